// Native fuzz target for the program's text handling that needs no window: the
// double-byte scans over paths, the path shape and overlap checks, a path as
// Windows reads it, the splitting of the list and log files into lines, and a log
// line's generation. Beyond the sanitizers' checks it holds each function to what
// its callers rely on.
#include "log/LogLine.h"
#include "platform/Mbcs.h"
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void Require(bool condition)
{
    if (!condition) std::abort();
}

void CheckPath(const std::string& path)
{
    std::string name = mbcs::FolderName(path);
    Require(name.size() <= path.size() && path.compare(path.size() - name.size(), name.size(), name) == 0);
    Require(mbcs::FindFirst(name, '\\') == mbcs::npos);
    std::string::size_type first = mbcs::FindFirst(path, '\\'), last = mbcs::FindLast(path, '\\');
    Require((first == mbcs::npos) == (last == mbcs::npos));
    if (first != mbcs::npos) Require(first <= last && path[first] == '\\' && path[last] == '\\');

    std::string trimmed = mbcs::TrimBackslash(path);
    Require(trimmed == path || (trimmed.size() + 1 == path.size() && last == trimmed.size()));
    Require(mbcs::EqualNoCase(path, path));
    if (!trimmed.empty() && mbcs::TrimBackslash(trimmed) == trimmed)
        Require(mbcs::SameOrInside(path, trimmed) && mbcs::SameOrInside(trimmed, path));
}

// The path as Windows reads it is read once for all, is never longer, and its last
// name (a relative path's "." or ".." aside) ends in no space or dot.
void CheckWindowsReading(const std::string& path)
{
    std::string read = mbcs::AsWindowsReads(path);
    Require(mbcs::AsWindowsReads(read) == read);
    Require(read.size() <= path.size());
    if (read.compare(0, 4, "\\\\?\\") == 0) return;
    // A share's server and name are its root, kept as written.
    if (read.compare(0, 2, "\\\\") == 0) {
        std::string rest = read.substr(2);
        std::string::size_type share = mbcs::FindFirst(rest, '\\');
        if (share == mbcs::npos || mbcs::FindFirst(rest.substr(share + 1), '\\') == mbcs::npos) return;
    }
    std::string name = mbcs::FolderName(read);
    if (name.empty() || name == "." || name == "..") return;
    // The last character, cut as the native build cuts code page 932.
    std::string::size_type last = 0;
    for (std::string::size_type i = 0; i < name.size(); ++i) {
        last = i;
        unsigned char c = static_cast<unsigned char>(name[i]);
        if (((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) && i + 1 < name.size()) ++i;
    }
    Require(name.substr(last) != " " && name.substr(last) != ".");
}

void CheckPair(const std::string& a, const std::string& b)
{
    Require(mbcs::EqualNoCase(a, b) == mbcs::EqualNoCase(b, a));
    // Inside each other both ways only when they are the same folder.
    if (mbcs::SameOrInside(a, b) && mbcs::SameOrInside(b, a))
        Require(mbcs::EqualNoCase(mbcs::TrimBackslash(a), mbcs::TrimBackslash(b)));
    // A folder below another: the child is inside the parent, never the other way.
    std::string parent = mbcs::TrimBackslash(a);
    if (!parent.empty() && mbcs::TrimBackslash(parent) == parent && mbcs::FindLast(parent + "\\", '\\') == parent.size() && !b.empty() && b[0] != '\\' &&
        mbcs::FindFirst(b, '\\') == mbcs::npos) {
        std::string child = parent + "\\" + b;
        if (mbcs::FolderName(child) == b) {
            Require(mbcs::SameOrInside(child, parent));
            Require(!mbcs::SameOrInside(parent, child));
        }
    }
}

void CheckLines(const std::string& bytes)
{
    std::string joined;
    for (const std::string& line : mbcs::SplitLines(bytes)) {
        Require(line.find('\n') == std::string::npos);
        joined += line + "\n";
        LogLineGeneration(line);
    }
    // Without CRs the lines give the bytes back, but for a last line end.
    if (bytes.find('\r') == std::string::npos) {
        std::string expected = bytes;
        if (!expected.empty() && expected.back() != '\n') expected += "\n";
        Require(joined == expected);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string input(reinterpret_cast<const char*>(data), size);
    std::string::size_type split = input.find('\0');
    std::string a = input.substr(0, split), b = split == std::string::npos ? std::string() : input.substr(split + 1);
    CheckPath(a);
    CheckPath(b);
    CheckWindowsReading(a);
    CheckPair(a, b);
    CheckLines(input);
    if (a.find('\t') == std::string::npos) Require(LogLineGeneration(a) == mbcs::FolderName(a));
    return 0;
}
