#pragma once
// Text between the ANSI code page, UTF-16 and UTF-8: the program's strings are in
// the code page, file names in the file system are UTF-16, the report is UTF-8.
#include <string>

std::wstring Widen(const std::string& text);
// In the code page: a character it cannot hold becomes its stand-in.
std::string Narrow(const std::wstring& text);
std::string Utf8(const std::wstring& text);
std::wstring Utf16(const std::string& utf8);
// A path as the user knows it, without the \\?\ form the engine works in.
std::wstring PlainPath(const std::wstring& path);
// Orders names as the file system matches them: ignoring case, full-width letters too.
int CompareNames(const std::wstring& a, const std::wstring& b);
