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

bool IsSeparator(char c)
{
    return c == '\\' || c == '/';
}

// Where the text's characters begin, in order.
std::vector<std::string::size_type> CharStarts(const std::string& s)
{
    std::vector<std::string::size_type> starts;
    ForEachChar(s, [&](std::string::size_type i, bool) {
        starts.push_back(i);
        return true;
    });
    return starts;
}

// Whether the character k of the text, whose characters begin at starts, is the
// single byte c (a trail byte is never one).
bool IsChar(const std::string& s, const std::vector<std::string::size_type>& starts, size_t k, char c)
{
    std::string::size_type end = k + 1 < starts.size() ? starts[k + 1] : s.size();
    return end - starts[k] == 1 && s[starts[k]] == c;
}

// "x." is x: the single dot that Windows drops from the end of a name before a
// separator. "x.." keeps its dots.
std::string WithoutOneDot(const std::string& name)
{
    std::vector<std::string::size_type> starts = CharStarts(name);
    size_t n = starts.size();
    if (n == 0 || !IsChar(name, starts, n - 1, '.') || (n > 1 && IsChar(name, starts, n - 2, '.'))) return name;
    return name.substr(0, starts[n - 1]);
}

// The name without the spaces and dots that Windows drops from the end of a path.
std::string WithoutTrailingSpacesAndDots(const std::string& name)
{
    std::vector<std::string::size_type> starts = CharStarts(name);
    size_t n = starts.size();
    while (n > 0 && (IsChar(name, starts, n - 1, ' ') || IsChar(name, starts, n - 1, '.'))) --n;
    return name.substr(0, n == starts.size() ? name.size() : starts[n]);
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

std::string AsWindowsReads(const std::string& path)
{
    if (path.compare(0, 4, "\\\\?\\") == 0) return path;
    // The names between separators; a byte of a double-byte character is none.
    std::vector<std::string> names(1);
    ForEachChar(path, [&](std::string::size_type i, bool lead) {
        if (!lead && IsSeparator(path[i]))
            names.emplace_back();
        else
            names.back().append(path, i, lead ? 2 : 1);
        return true;
    });
    // The root is kept as written: a share (\\server\share), a drive (C:\, or C: for a
    // path relative to its current folder) or the current drive's root (\).
    std::string root;
    size_t first = 0;
    bool share = names.size() > 2 && names[0].empty() && names[1].empty();
    if (share) {
        root = "\\\\" + names[2] + "\\";
        if (names.size() > 3) root += names[3] + "\\";
        first = 4;
    } else if (names.size() > 1 && names[0].empty()) {
        root = "\\";
        first = 1;
    } else if (names[0].size() >= 2 && !IsLeadByte(static_cast<unsigned char>(names[0][0])) && names[0][1] == ':') {
        root = names[0].substr(0, 2);
        names[0].erase(0, 2);
        if (names[0].empty() && names.size() > 1) {
            root += "\\";
            first = 1;
        }
    }
    std::vector<std::string> kept;
    for (size_t i = first; i < names.size(); ++i) {
        const std::string& name = names[i];
        if (name.empty()) continue;
        bool relative = name == "." || name == "..";
        // Those of a relative path depend on its current folder: they stay.
        if (relative && root.empty()) {
            kept.push_back(name);
        } else if (name == "..") {
            if (!kept.empty()) kept.pop_back();  // above the root is the root
        } else if (name != ".") {
            kept.push_back(i + 1 < names.size() ? WithoutOneDot(name) : name);
        }
    }
    if (!kept.empty() && kept.back() != "." && kept.back() != "..") {
        kept.back() = WithoutTrailingSpacesAndDots(kept.back());
        if (kept.back().empty()) return std::string();
    }
    std::string read = root;
    for (size_t i = 0; i < kept.size(); ++i) read += (i ? "\\" : "") + kept[i];
    // A share without a folder below it ends in its name.
    if (share && kept.empty()) read.pop_back();
    return read;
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
