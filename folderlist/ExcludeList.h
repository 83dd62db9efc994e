#pragma once
// ExcludeList.TXT in the data folder: what no backup copies, one pattern a line, in
// the code page of the folder list. `*` and `?` are wildcards, a trailing \ names
// folders only, a pattern without \ names an item at any depth, one with \ a path
// from the top of a listed folder.
#include <windows.h>
#include <string>
#include <vector>

std::string ExcludeListPath(const std::string& dataFolder);

// What a new list holds, and what 既定に戻す puts back: few, and each one a file or
// folder that is never the user's work.
const std::vector<std::string>& DefaultExcludes();

// The patterns, blank lines left out. False with the system's error when the file
// cannot be read, a missing one included (ERROR_FILE_NOT_FOUND).
bool ReadExcludeList(const std::string& path, std::vector<std::string>& patterns, DWORD* osError = nullptr);
// Puts the patterns in the file's place in one step; on failure the old file stays whole.
bool WriteExcludeList(const std::string& path, const std::vector<std::string>& patterns, DWORD* osError = nullptr);
// Makes the list with the defaults when there is none: a list the user emptied stays empty.
bool EnsureExcludeList(const std::string& path);

// Whether a line is no pattern of its own: only blanks.
bool IsBlankExcludeLine(const std::string& line);
// Whether a line may not stand in the list: a drive or a UNC start, .. as a part,
// control characters, more than 260 characters.
bool ExcludeLineRefused(const std::string& line);
