// What a backup holds of a listed folder, and the versions of one file across the
// backups.
#include "restore/Restore.h"
#include "files/FileTimes.h"
#include "files/WidePath.h"
#include "folderlist/FolderList.h"
#include "platform/WideText.h"
#include <algorithm>
#include <map>

namespace {

// The names a folder holds now; false when that is not known (it exists but cannot
// be listed). A folder that is not there holds none.
bool NamesNow(const std::wstring& folder, std::vector<Item>& items)
{
    if (ListFolder(folder, items)) return true;
    DWORD error = ::GetLastError();
    items.clear();
    return error == ERROR_PATH_NOT_FOUND || error == ERROR_FILE_NOT_FOUND || error == ERROR_DIRECTORY;
}

}  // namespace

bool ListContents(const Backup& backup, const std::vector<std::string>& listed, const std::wstring& below,
                  std::vector<ContentItem>& items)
{
    items.clear();
    std::vector<Item> held;
    if (below.empty()) {
        if (!ListFolder(backup.folder, held) && held.empty()) return false;
        for (const auto& group : GroupByCopyName(listed)) {
            const Item* copy = Find(held, Widen(CopyName(group[0])));
            if (!copy || !IsPlainFolder(*copy)) continue;
            bool gone = true;
            for (const std::wstring& place : OriginalPlaces(group, copy->name)) gone = gone && !IsFolderPath(place);
            items.push_back({*copy, gone});
        }
        return true;
    }
    if (!ListFolder(backup.folder + L"\\" + below, held)) return false;
    // One listing of each original folder at this level tells which items it still holds.
    std::vector<std::vector<Item>> now;
    bool known = true;
    for (const std::wstring& place : OriginalPlaces(listed, below)) {
        now.emplace_back();
        known = NamesNow(place, now.back()) && known;
    }
    for (const Item& item : held) {
        bool gone = known && std::none_of(now.begin(), now.end(), [&](const std::vector<Item>& names) {
                        return Find(names, item.name) != nullptr;
                    });
        items.push_back({item, gone});
    }
    return true;
}

std::vector<Version> DistinctVersions(const std::vector<HeldCopy>& held)
{
    std::vector<Version> versions;
    std::map<std::pair<ULONGLONG, ULONGLONG>, size_t> found;
    for (const HeldCopy& copy : held) {
        auto at = found.emplace(std::make_pair(copy.size, copy.written), versions.size());
        if (at.second) {
            versions.push_back({copy.size, copy.written, copy.backup, 1, copy.copy});
            continue;
        }
        Version& version = versions[at.first->second];
        ++version.count;
        if (copy.backup < version.newest) {
            version.newest = copy.backup;
            version.copy = copy.copy;
        }
    }
    // By the newest backup that holds each: a file put back from an archive carries an
    // older time than the version it replaced, and is still the latest one.
    std::sort(versions.begin(), versions.end(), [](const Version& a, const Version& b) { return a.newest < b.newest; });
    return versions;
}

std::vector<Version> FindVersions(const std::vector<Backup>& backups, const std::wstring& below)
{
    std::vector<HeldCopy> held;
    if (below.empty()) return {};
    for (size_t i = 0; i < backups.size(); ++i) {
        if (!Offered(backups[i])) continue;
        std::wstring copy = backups[i].folder + L"\\" + below;
        WIN32_FILE_ATTRIBUTE_DATA data;
        if (!::GetFileAttributesExW(copy.c_str(), GetFileExInfoStandard, &data) ||
            (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            continue;
        FileStamp stamp = StampOf(data);
        held.push_back({i, stamp.size, stamp.written, copy});
    }
    return DistinctVersions(held);
}
