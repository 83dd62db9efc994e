#pragma once
// Copies that a check of a backup found damaged, kept for the next scheduled run
// that holds them: it reads them again first, and replaces them with new copies.
// FoundCopies.TXT in the data folder, UTF-8 (names of any language), one \\?\ path
// a line, always written whole.
#include <string>
#include <vector>

const char kFoundCopiesFileName[] = "FoundCopies.TXT";

std::string FoundCopiesPath(const std::string& dataFolder);
// The copies found so far; none when the file is missing or cannot be read.
std::vector<std::wstring> ReadFoundCopies(const std::string& dataFolder);
// Adds copies (a copy already there once); false when the file could not be written.
bool AddFoundCopies(const std::string& dataFolder, const std::vector<std::wstring>& copies);
// Keeps only the copies given: a run drops those it dealt with. An empty list removes the file.
bool KeepFoundCopies(const std::string& dataFolder, const std::vector<std::wstring>& copies);

// Where a found copy lies, for a run into runFolder (a generation, or BackUpFDate for
// the dated method): the path below the run's copies ("資料\報告\見積.xlsx") when the
// run holds that file, else false. A generation holds its own copies only; a dated run
// holds what every dated folder held, since it shares their unchanged files.
bool FoundInRun(const std::wstring& found, const std::wstring& runFolder, bool dated, std::wstring& below);
