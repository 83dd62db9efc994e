/*
 * Goes through the backup folders below each base on a worker thread and sets private rights on
 * those that need it. BackupFolders gives the order, and a list in the profile names the folders
 * whose setting has begun but not ended. PrivateBackupsThread adds a folder to that list before
 * setting it and takes it off afterwards, so a later start knows which ones to do again. The
 * worker looks at Ending between folders and clears MakingPrivate as its last step.
 */
#include "runs/PrivateBackups.h"
#include "files/FileOps.h"
#include "files/FolderRights.h"
#include "files/Listing.h"
#include "files/WidePath.h"
#include "log/BackupLog.h"
#include "platform/Mbcs.h"
#include "settings/Profile.h"
#include <algorithm>
#include <memory>

namespace {

const char kDatedFolder[] = "BackUpFDate";
// Windows allows no such character in a file name, so it cannot split a path.
const wchar_t kJoint = L'|';

bool Among(const std::vector<std::wstring>& folders, const std::wstring& folder)
{
    return std::any_of(folders.begin(), folders.end(),
                       [&](const std::wstring& f) { return CompareNames(f, folder) == 0; });
}

bool IsRealFolder(const std::wstring& path)
{
    // The entry itself is examined, so a link to a folder is turned down and its target left
    // alone.
    WIN32_FIND_DATAW entry;
    return FindEntry(path, entry) && (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
           !IsLink(entry.dwFileAttributes, entry.dwReserved0);
}

std::vector<std::wstring> UnderWay()
{
    std::vector<std::wstring> folders;
    std::wstring text = profile::GetWide(profile::kPrivateUnderWay);
    for (size_t at = 0; at < text.size();) {
        // At the last name find gives npos, which min brings down to the text's size; empty pieces
        // between two joints are skipped.
        size_t end = std::min(text.find(kJoint, at), text.size());
        if (end > at) folders.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return folders;
}

void KeepUnderWay(const std::vector<std::wstring>& folders)
{
    std::wstring text;
    for (const std::wstring& folder : folders) text += (text.empty() ? L"" : std::wstring(1, kJoint)) + folder;
    profile::SetWide(profile::kPrivateUnderWay, text);
}

}  // namespace

std::vector<std::wstring> BackupFolders(const std::string& base)
{
    std::vector<std::wstring> folders;
    std::wstring root;
    if (!LongPath(Widen(base), root)) return folders;
    // A drive's root ends in a backslash, which would be doubled in the paths joined below.
    if (root.back() == L'\\') root.pop_back();
    for (int i = 0; i < kGenerationCount; ++i) {
        std::wstring generation = root + L"\\" + Widen(GenerationName(i));
        if (IsRealFolder(generation)) folders.push_back(generation);
    }
    std::wstring dated = root + L"\\" + Widen(kDatedFolder);
    if (!IsRealFolder(dated)) return folders;
    std::vector<Item> items;
    ListFolder(dated, items);
    for (const Item& item : items)
        if (IsPlainFolder(item)) folders.push_back(dated + L"\\" + item.name);
    folders.push_back(dated);
    return folders;
}

bool InBackupFolders(const std::string& place, const std::string& base)
{
    // The one turn beyond the last generation index tests the dated folder.
    for (int i = 0; i <= kGenerationCount; ++i)
        if (mbcs::SameOrInside(place, base + "\\" + (i < kGenerationCount ? GenerationName(i) : kDatedFolder)))
            return true;
    return false;
}

UINT PrivateBackupsThread(LPVOID param)
{
    // Owned from the first line, so the object is deleted however the thread function returns.
    std::unique_ptr<PrivateBackupsWork> work(static_cast<PrivateBackupsWork*>(param));
    BackupState& state = work->state;
    // Its reading and writing of the disk give way to the user's.
    ::SetThreadPriority(::GetCurrentThread(), THREAD_MODE_BACKGROUND_BEGIN);
    std::vector<std::wstring> folders;
    // Bases that name the same place give the same folders, and Among keeps each of them once.
    for (const std::string& base : work->bases)
        for (std::wstring& folder : BackupFolders(base))
            if (!Among(folders, folder)) folders.push_back(std::move(folder));

    std::vector<std::wstring> underWay = UnderWay();
    bool shown = false;
    for (const std::wstring& folder : folders) {
        if (state.Ending()) break;
        MarkBackupFolder(folder);
        bool again = Among(underWay, folder);
        // A folder still on the list is set again without asking RightsToSet, as its last setting
        // did not finish.
        if (!again && !RightsToSet(folder)) continue;
        work->window.ShowLine(BackupRun::None, BackupWindow::Line::Work,
                              "現在" + Narrow(PlainPath(folder)) + "フォルダのアクセス権を設定中");
        shown = true;
        if (!again) {
            underWay.push_back(folder);
            // Stored before the setting starts, so the name is still in the profile if the program
            // ends in the middle of it.
            KeepUnderWay(underWay);
        }
        // A setting that failed part way is tried again at the next start; a folder the
        // program may not set was left as it was.
        if (MakeFolderPrivate(folder, true) != Rights::Failed) {
            underWay.erase(std::remove_if(underWay.begin(), underWay.end(),
                                          [&](const std::wstring& f) { return CompareNames(f, folder) == 0; }),
                           underWay.end());
            KeepUnderWay(underWay);
        }
    }
    // When the program is ending, the list stays as stored for the next start and the window is
    // sent nothing more.
    if (!state.Ending()) {
        // What is gone is done with.
        size_t before = underWay.size();
        underWay.erase(std::remove_if(underWay.begin(), underWay.end(),
                                      [](const std::wstring& f) { return !IsFolderPath(f); }),
                       underWay.end());
        if (underWay.size() != before) KeepUnderWay(underWay);
        if (shown) work->window.ShowLine(BackupRun::None, BackupWindow::Line::Work, "");
    }
    // Reached after an early break too; while this stays set, no run begins.
    state.SetMakingPrivate(false);
    return 0;
}
