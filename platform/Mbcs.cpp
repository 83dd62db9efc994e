#include "Mbcs.h"
#ifdef _WIN32
#include <windows.h>
#endif

namespace mbcs {

namespace {

#ifdef _WIN32
bool IsLeadByte(unsigned char c)
{
    return ::IsDBCSLeadByte(c) != 0;
}
#else
// Built natively for the fuzz tests: the lead bytes of code page 932.
bool IsLeadByte(unsigned char c)
{
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}
#endif

template <typename Visit>
void ForEachChar(const std::string& s, Visit visit)
{
    for (std::string::size_type i = 0; i < s.size(); ++i) {
        bool lead = IsLeadByte(static_cast<unsigned char>(s[i])) && i + 1 < s.size();
        if (!visit(i, lead)) return;
        if (lead) ++i;
    }
}

char FoldAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

std::string::size_type FindFirst(const std::string& s, char c)
{
    std::string::size_type found = npos;
    ForEachChar(s, [&](std::string::size_type i, bool lead) {
        if (!lead && s[i] == c) { found = i; return false; }
        return true;
    });
    return found;
}

std::string::size_type FindLast(const std::string& s, char c)
{
    std::string::size_type found = npos;
    ForEachChar(s, [&](std::string::size_type i, bool lead) {
        if (!lead && s[i] == c) found = i;
        return true;
    });
    return found;
}

std::string FolderName(const std::string& path)
{
    std::string::size_type pos = FindLast(path, '\\');
    return pos == npos ? path : path.substr(pos + 1);
}

bool EqualNoCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size()) return false;
    bool equal = true;
    ForEachChar(a, [&](std::string::size_type i, bool lead) {
        if (lead) equal = a[i] == b[i] && a[i + 1] == b[i + 1];
        else equal = FoldAscii(a[i]) == FoldAscii(b[i]);
        return equal;
    });
    return equal;
}

std::string TrimBackslash(const std::string& path)
{
    std::string::size_type last = FindLast(path, '\\');
    return last != npos && last + 1 == path.size() ? path.substr(0, last) : path;
}

bool HasFolderName(const std::string& path)
{
    std::string name = FolderName(TrimBackslash(path));
    return !name.empty() && FindFirst(name, ':') == npos;
}

bool SameOrInside(const std::string& path, const std::string& folder)
{
    std::string inner = TrimBackslash(path), outer = TrimBackslash(folder);
    if (outer.empty() || inner.size() < outer.size()) return false;
    if (inner.size() == outer.size()) return EqualNoCase(inner, outer);
    // The folder must end where a character of the path ends, just before a backslash.
    bool boundary = false;
    ForEachChar(inner, [&](std::string::size_type i, bool) {
        if (i < outer.size()) return true;
        boundary = i == outer.size() && inner[i] == '\\';
        return false;
    });
    return boundary && EqualNoCase(inner.substr(0, outer.size()), outer);
}

std::vector<std::string> SplitLines(const std::string& bytes)
{
    std::vector<std::string> lines;
    std::string::size_type start = 0;
    while (start < bytes.size()) {
        std::string::size_type end = bytes.find('\n', start);
        std::string line = bytes.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (end != std::string::npos && !line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

}  // namespace mbcs
