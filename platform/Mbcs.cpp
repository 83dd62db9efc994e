#include "Mbcs.h"
#include <windows.h>

namespace mbcs {

namespace {

template <typename Visit>
void ForEachChar(const std::string& s, Visit visit)
{
    for (std::string::size_type i = 0; i < s.size(); ++i) {
        bool lead = ::IsDBCSLeadByte(static_cast<BYTE>(s[i])) && i + 1 < s.size();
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

}  // namespace mbcs
