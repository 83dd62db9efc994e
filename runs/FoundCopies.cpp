#include "runs/FoundCopies.h"
#include "files/FileOps.h"
#include "files/WidePath.h"
#include "platform/StdioFile.h"
#include "platform/WideText.h"
#include <algorithm>
#include <mutex>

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

namespace {

// One change of the file at a time in the program: a run's check and a whole check on
// the restore's thread both read it and write it whole, through one temporary name.
std::mutex g_changing;

// Under g_changing. False when the file is there but cannot be read: writing it then
// would lose what it holds.
bool Read(const std::string& dataFolder, std::vector<std::wstring>& copies)
{
    copies.clear();
    std::string bytes;
    DWORD error = 0;
    if (!ReadFileBytes(FoundCopiesPath(dataFolder), bytes, &error))
        return NotThere(error);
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
    return true;
}

// Under g_changing. An empty list removes the file.
bool Write(const std::string& dataFolder, const std::vector<std::wstring>& copies)
{
    std::string path = FoundCopiesPath(dataFolder);
    if (copies.empty()) return ::DeleteFileA(path.c_str()) || ::GetLastError() == ERROR_FILE_NOT_FOUND;
    std::string bytes = kBom;
    for (const std::wstring& copy : copies) bytes += Utf8(copy) + "\r\n";
    return ReplaceFileBytes(path, bytes);
}

bool Listed(const std::vector<std::wstring>& copies, const std::wstring& copy)
{
    return std::any_of(copies.begin(), copies.end(), [&](const std::wstring& c) { return SamePath(c, copy); });
}

}  // namespace

std::vector<std::wstring> ReadFoundCopies(const std::string& dataFolder)
{
    std::lock_guard<std::mutex> lock(g_changing);
    std::vector<std::wstring> copies;
    Read(dataFolder, copies);
    return copies;
}

bool AddFoundCopies(const std::string& dataFolder, const std::vector<std::wstring>& copies)
{
    std::lock_guard<std::mutex> lock(g_changing);
    std::vector<std::wstring> all;
    if (!Read(dataFolder, all)) return false;
    for (const std::wstring& copy : copies)
        if (!Listed(all, copy)) all.push_back(copy);
    return Write(dataFolder, all);
}

bool DropFoundCopies(const std::string& dataFolder, const std::vector<std::wstring>& copies)
{
    std::lock_guard<std::mutex> lock(g_changing);
    std::vector<std::wstring> all, left;
    if (!Read(dataFolder, all)) return false;
    for (const std::wstring& copy : all)
        if (!Listed(copies, copy)) left.push_back(copy);
    return left.size() == all.size() || Write(dataFolder, left);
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
