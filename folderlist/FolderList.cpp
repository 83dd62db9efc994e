/*
 * Reads, writes and deletes the list of folders and decides which folders and destinations go
 * together. Listed lines and copy names go through AsWindowsReads before they are compared, so
 * that another spelling does not pass as another folder. Overlap is the one test behind
 * ListEntryRefusal and DestinationRefusal, so a pair is judged alike whichever of the two is new.
 * The refusals are texts for the user, and an empty one means yes.
 */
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
        // The first spelling stays: after C:\Work a line C:\WORK is dropped. Each line is compared
        // with those kept so far, so the list order holds.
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
        // GetLastError is read before HeldOrError runs, whose own calls could change it.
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
        // Only the first folder of each group is compared, the one the copy is named after:
        // D:\Work, E:\Docs, F:\WORK give {D:\Work, F:\WORK} and {E:\Docs}.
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

// Whether the item a path names with its last name as written, spaces and dots at
// its end kept, exists; only an absolute path (C:\..., \\server\...) is looked at.
bool LiteralItemExists(const std::string& path)
{
    std::wstring wide = Widen(path), literal;
    if (wide.size() > 2 && wide[1] == L':' && wide[2] == L'\\')
        literal = L"\\\\?\\" + wide;
    else if (wide.compare(0, 2, L"\\\\") == 0)
        literal = L"\\\\?\\UNC\\" + wide.substr(2);
    else
        return false;
    return ::GetFileAttributesW(literal.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string DestinationReadingRefusal(const std::string& typed, std::string& read)
{
    read = typed.empty() ? typed : mbcs::AsWindowsReads(typed);
    if (read == typed) return std::string();
    if (read.empty()) return "名前の末尾の空白とピリオドを除くと名前が残らない為、バックアップ先にできません。";
    // Only a change of the last name counts. "D:\Copy." read as "D:\Copy" is refused if an item
    // really named "Copy." exists, and otherwise passes with read as the path to use.
    bool trimmed = mbcs::FolderName(read) != mbcs::FolderName(mbcs::TrimBackslash(typed));
    if (trimmed && LiteralItemExists(typed)) return "名前の末尾が空白かピリオドのフォルダは、バックアップ先にできません。";
    return std::string();
}
