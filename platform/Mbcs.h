#pragma once
// Text searches over paths in the ANSI code page. A double-byte character is one
// character: its second byte may be 0x5C or 0x2F and is never taken for a
// backslash or a slash.
#include <string>
#include <vector>

namespace mbcs {

const std::string::size_type npos = std::string::npos;

std::string::size_type FindFirst(const std::string& s, char c);
std::string::size_type FindLast(const std::string& s, char c);
// The text after the last backslash; the whole text when it has none.
std::string FolderName(const std::string& path);
// Equal when only the case of single-byte letters differs.
bool EqualNoCase(const std::string& a, const std::string& b);

// The path without one trailing backslash.
std::string TrimBackslash(const std::string& path);
// False for a drive root ("C:\", "C:"), a bare backslash and the empty path: they
// have no last component for a copy to be named after.
bool HasFolderName(const std::string& path);
// True when path is folder or lies below it, ignoring the case of single-byte
// letters and a trailing backslash on either.
bool SameOrInside(const std::string& path, const std::string& folder);

// A listed folder's path as Windows reads it, for the one name of that folder in the
// list, its copy and every check: a trailing backslash dropped (as from every
// listed path), slashes taken for backslashes and runs of them for one, "." and
// ".." names resolved (a relative path keeps them), a single dot dropped from the
// end of each name but the last ("x." is x, "x.." and "..." stay), and every space
// and dot from the end of the last. "" when nothing is left of the last name: the
// path names no folder of its own. A \\?\ path is read as written.
std::string AsWindowsReads(const std::string& path);

// The lines of a text file's bytes, without their LF or CR LF; a last line without
// a line end is a line.
std::vector<std::string> SplitLines(const std::string& bytes);

}  // namespace mbcs
