/*
 * Keeps the exclude patterns as lines of a text file and judges single lines. Reading drops blank
 * lines, while writing puts down what it is given without asking ExcludeLineRefused, so that check
 * is left to the caller. EnsureExcludeList writes the defaults only when it finds nothing at the
 * path.
 */
#include "folderlist/ExcludeList.h"
#include "platform/StdioFile.h"
#include "platform/WideText.h"
#include <algorithm>

namespace {

// A pattern longer than a path may be can match nothing.
const size_t kLongestPattern = MAX_PATH;

}  // namespace

std::string ExcludeListPath(const std::string& dataFolder)
{
    return dataFolder + "\\ExcludeList.TXT";
}

const std::vector<std::string>& DefaultExcludes()
{
    static const std::vector<std::string> defaults = {
        "~$*", "Thumbs.db", "ehthumbs.db", "desktop.ini", "$RECYCLE.BIN\\", "System Volume Information\\",
    };
    return defaults;
}

bool IsBlankExcludeLine(const std::string& line)
{
    return line.find_first_not_of(" \t") == std::string::npos;
}

bool ReadExcludeList(const std::string& path, std::vector<std::string>& patterns, DWORD* osError)
{
    std::vector<std::string> lines;
    if (!ReadTextLines(path, lines, osError)) return false;
    // Cleared only after a good read: on failure the caller keeps the patterns it had.
    patterns.clear();
    for (const std::string& line : lines)
        if (!IsBlankExcludeLine(line)) patterns.push_back(line);
    return true;
}

bool WriteExcludeList(const std::string& path, const std::vector<std::string>& patterns, DWORD* osError)
{
    return ReplaceTextFile(path, patterns, osError);
}

bool EnsureExcludeList(const std::string& path)
{
    if (::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
    return WriteExcludeList(path, DefaultExcludes());
}

bool ExcludeLineRefused(const std::string& line)
{
    std::wstring text = Widen(line);
    if (text.size() > kLongestPattern) return true;
    if (std::any_of(text.begin(), text.end(), [](wchar_t c) { return c < L' ' || c == 0x7F; })) return true;
    // Leading spaces must not hide a drive or UNC start: in "  C:\x" start is 2 and the colon is
    // found at 3.
    size_t start = text.find_first_not_of(L' ');
    if (start == std::wstring::npos) return false;
    if (text.compare(start, 2, L"\\\\") == 0 || text.compare(start, 2, L"//") == 0) return true;
    if (text.size() >= start + 2 && text[start + 1] == L':') return true;
    // .. as a part climbs out of the listed folder.
    for (size_t begin = 0; begin <= text.size();) {
        size_t end = text.find_first_of(L"\\/", begin);
        if (end == std::wstring::npos) end = text.size();
        std::wstring part = text.substr(begin, end - begin);
        while (!part.empty() && part.back() == L' ') part.pop_back();
        while (!part.empty() && part.front() == L' ') part.erase(0, 1);
        if (part == L"..") return true;
        // After the last part begin is size + 1, which ends the loop.
        begin = end + 1;
    }
    return false;
}
