#pragma once
// Copies that a check of a backup found damaged, kept for the next scheduled run
// that holds them: it reads them again first, and replaces them with new copies.
// FoundCopies.TXT in the data folder, UTF-8 (names of any language), one \\?\ path
// a line, always written whole, and changed by one caller at a time: each change
// reads the file as it is then, so that what another added meanwhile stays.
#include <string>
#include <vector>

const char kFoundCopiesFileName[] = "FoundCopies.TXT";

std::string FoundCopiesPath(const std::string& dataFolder);
// The copies found so far; none when the file is missing or cannot be read.
std::vector<std::wstring> ReadFoundCopies(const std::string& dataFolder);
// Adds copies (a copy already there once); false when the file could not be read or
// written, and then it is as it was.
bool AddFoundCopies(const std::string& dataFolder, const std::vector<std::wstring>& copies);
// Removes the copies given, those a run dealt with, and nothing added since; the file
// goes with the last of them. False when it could not be read or written.
bool DropFoundCopies(const std::string& dataFolder, const std::vector<std::wstring>& copies);

// Where a found copy lies, for a run into runFolder (a generation, or BackUpFDate for
// the dated method): the path below the run's copies ("資料\報告\見積.xlsx") when the
// run holds that file, else false. A generation holds its own copies only; a dated run
// holds what every dated folder held, since it shares their unchanged files.
bool FoundInRun(const std::wstring& found, const std::wstring& runFolder, bool dated, std::wstring& below);
