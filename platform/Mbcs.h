#pragma once
// Text searches over paths in the ANSI code page. A double-byte character is one
// character: its second byte may be 0x5C or 0x2F and is never taken for a
// backslash or a slash.
#include <string>

namespace mbcs {

const std::string::size_type npos = std::string::npos;

std::string::size_type FindFirst(const std::string& s, char c);
std::string::size_type FindLast(const std::string& s, char c);
// The text after the last backslash; the whole text when it has none.
std::string FolderName(const std::string& path);
// Equal when only the case of single-byte letters differs.
bool EqualNoCase(const std::string& a, const std::string& b);

}  // namespace mbcs
