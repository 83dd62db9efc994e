#include "runs/FoundCopies.h"
#include "files/WidePath.h"
#include "platform/StdioFile.h"
#include "platform/WideText.h"
#include <algorithm>

namespace {

const char kBom[] = "\xEF\xBB\xBF";

bool SamePath(const std::wstring& a, const std::wstring& b)
{
    return CompareNames(a, b) == 0;
}

}  // namespace

std::string FoundCopiesPath(const std::string& dataFolder)
{
    return dataFolder + "\\" + kFoundCopiesFileName;
}

std::vector<std::wstring> ReadFoundCopies(const std::string& dataFolder)
{
    std::string bytes;
    std::vector<std::wstring> copies;
    if (!ReadFileBytes(FoundCopiesPath(dataFolder), bytes)) return copies;
    if (bytes.compare(0, 3, kBom) == 0) bytes.erase(0, 3);
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find('\n', start);
        if (end == std::string::npos) end = bytes.size();
        std::string line = bytes.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) copies.push_back(Utf16(line));
        start = end + 1;
    }
    return copies;
}

bool KeepFoundCopies(const std::string& dataFolder, const std::vector<std::wstring>& copies)
{
    std::string path = FoundCopiesPath(dataFolder);
    if (copies.empty()) return ::DeleteFileA(path.c_str()) || ::GetLastError() == ERROR_FILE_NOT_FOUND;
    std::string bytes = kBom;
    for (const std::wstring& copy : copies) bytes += Utf8(copy) + "\r\n";
    return ReplaceFileBytes(path, bytes);
}

bool AddFoundCopies(const std::string& dataFolder, const std::vector<std::wstring>& copies)
{
    std::vector<std::wstring> all = ReadFoundCopies(dataFolder);
    for (const std::wstring& copy : copies)
        if (std::none_of(all.begin(), all.end(), [&](const std::wstring& c) { return SamePath(c, copy); }))
            all.push_back(copy);
    return KeepFoundCopies(dataFolder, all);
}

bool FoundInRun(const std::wstring& found, const std::wstring& runFolder, bool dated, std::wstring& below)
{
    std::wstring top = runFolder + L"\\";
    if (found.size() <= top.size() || !SamePath(found.substr(0, top.size()), top)) return false;
    std::wstring rest = found.substr(top.size());
    if (dated) {
        // Past the stamped folder's name.
        size_t slash = rest.find(L'\\');
        if (slash == std::wstring::npos) return false;
        rest = rest.substr(slash + 1);
    }
    if (rest.empty() || rest.find(L'\\') == std::wstring::npos) return false;
    below = rest;
    return true;
}
