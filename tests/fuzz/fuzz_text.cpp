// Native fuzz target for the program's text handling that needs no window: the
// double-byte scans over paths, the path shape and overlap checks, the splitting
// of the list and log files into lines, and a log line's generation. Beyond the
// sanitizers' checks it holds each function to what its callers rely on.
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
    CheckPair(a, b);
    CheckLines(input);
    if (a.find('\t') == std::string::npos) Require(LogLineGeneration(a) == mbcs::FolderName(a));
    return 0;
}
