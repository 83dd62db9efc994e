#include "folderlist/FolderList.h"
#include <algorithm>
#include "platform/Mbcs.h"
#include "platform/StdioFile.h"
#include "platform/WideText.h"

namespace {

bool Overlap(const std::string& a, const std::string& b)
{
    return mbcs::SameOrInside(a, b) || mbcs::SameOrInside(b, a);
}

}  // namespace

std::string FolderListPath(const std::string& dataFolder)
{
    return dataFolder + "\\BackUpFileList.TXT";
}

bool ReadFolderList(const std::string& path, std::vector<std::string>& entries, DWORD* osError)
{
    std::vector<std::string> lines;
    if (!ReadTextLines(path, lines, osError)) return false;
    entries.clear();
    for (const std::string& line : lines) {
        std::string read = mbcs::AsWindowsReads(line);
        if (read.empty()) read = line;
        if (std::none_of(entries.begin(), entries.end(),
                         [&](const std::string& entry) { return CompareNames(Widen(entry), Widen(read)) == 0; }))
            entries.push_back(read);
    }
    return true;
}

bool WriteFolderList(const std::string& path, const std::vector<std::string>& entries, DWORD* osError)
{
    return ReplaceTextFile(path, entries, osError);
}

bool DeleteFolderList(const std::string& path)
{
    DWORD error = 0;
    return RetryWhileHeld([&](DWORD& failure) {
        if (::DeleteFileA(path.c_str())) return true;
        failure = HeldOrError(path, ::GetLastError());
        return false;
    }, &error) || error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

std::string CopyName(const std::string& folder)
{
    return mbcs::FolderName(mbcs::AsWindowsReads(folder));
}

bool SameCopyName(const std::string& a, const std::string& b)
{
    return CompareNames(Widen(CopyName(a)), Widen(CopyName(b))) == 0;
}

std::vector<std::vector<std::string>> GroupByCopyName(const std::vector<std::string>& entries)
{
    std::vector<std::vector<std::string>> groups;
    for (const std::string& entry : entries) {
        auto group = std::find_if(groups.begin(), groups.end(),
                                  [&](const std::vector<std::string>& g) { return SameCopyName(g[0], entry); });
        if (group == groups.end())
            groups.push_back({entry});
        else
            group->push_back(entry);
    }
    return groups;
}

std::string ListEntryRefusal(const std::string& folder, const std::string& destinationBase)
{
    if (!mbcs::HasFolderName(folder)) return "ドライブ全体は、バックアップできません。フォルダを選択して下さい。";
    if (Overlap(folder, destinationBase))
        return "バックアップ先のフォルダを含むフォルダや、バックアップ先の中のフォルダは、バックアップできません。";
    return std::string();
}

std::string DestinationRefusal(const std::string& base, const std::vector<std::string>& entries)
{
    for (const std::string& entry : entries)
        if (Overlap(entry, base))
            return "バックアップするフォルダを含むフォルダや、バックアップするフォルダの中のフォルダは、"
                   "バックアップ先にできません。";
    return std::string();
}
