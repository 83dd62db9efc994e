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
    // The error is taken before items is touched, so that nothing in between can change it.
    DWORD error = ::GetLastError();
    items.clear();
    // ERROR_DIRECTORY means the path names something other than a folder, which holds no names
    // either. Any other error, such as access denied, gives false, and ListContents then marks
    // nothing at that level as gone.
    return error == ERROR_PATH_NOT_FOUND || error == ERROR_FILE_NOT_FOUND || error == ERROR_DIRECTORY;
}

// What the catalog says the backup holds at below, as a listing gives it.
bool CataloguedItems(Catalog& catalog, const Backup& backup, const std::wstring& below, std::vector<Item>& items)
{
    std::vector<CatalogFile> files;
    // items is cleared only after the catalog has answered, so on false the caller's list is as it
    // was and the folder can be listed from disk instead.
    if (!catalog.Contents(backup.catalogued, below, files)) return false;
    items.clear();
    for (const CatalogFile& file : files) {
        DWORD attributes = file.attributes | (file.folder ? FILE_ATTRIBUTE_DIRECTORY : 0);
        // The name is what follows the last backslash: "docs\a.txt" gives "a.txt". Without a
        // backslash, npos + 1 wraps to 0 and the whole path is the name.
        items.push_back({file.below.substr(file.below.find_last_of(L'\\') + 1), attributes, file.size, file.written, 0});
    }
    std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return CompareNames(a.name, b.name) < 0; });
    return true;
}

}  // namespace

bool ListContents(const Backup& backup, const std::vector<std::string>& listed, const std::wstring& below,
                  std::vector<ContentItem>& items, Catalog* catalog)
{
    items.clear();
    std::vector<Item> held;
    const bool catalogued = catalog && backup.catalogued && CataloguedItems(*catalog, backup, below, held);
    if (below.empty()) {
        // At the top a listing that failed but still gave some items is used; below it, any
        // failure gives false.
        if (!catalogued && !ListFolder(backup.folder, held) && held.empty()) return false;
        for (const auto& group : GroupByCopyName(listed)) {
            const Item* copy = Find(held, Widen(CopyName(group[0])));
            if (!copy || !IsPlainFolder(*copy)) continue;
            bool gone = true;
            // One original that is still a folder is enough to keep gone false, since several
            // originals can share one copy name.
            for (const std::wstring& place : OriginalPlaces(group, copy->name)) gone = gone && !IsFolderPath(place);
            items.push_back({*copy, gone});
        }
        return true;
    }
    if (!catalogued && !ListFolder(backup.folder + L"\\" + below, held)) return false;
    // One listing of each original folder at this level tells which items it still holds.
    std::vector<std::vector<Item>> now;
    bool known = true;
    for (const std::wstring& place : OriginalPlaces(listed, below)) {
        now.emplace_back();
        // NamesNow stands before known so that it runs for each place, even after one has failed.
        // A single place that cannot be listed makes known false for the whole level.
        known = NamesNow(place, now.back()) && known;
    }
    for (const Item& item : held) {
        // An item is gone only when no original folder holds its name. With no original places the
        // test holds for an empty list, so each item counts as gone.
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
        // The index offered is the one a new version would get; for a size and time already seen,
        // emplace keeps the earlier index. Copies (10, 5) in backup 0, (12, 7) in 1 and (10, 5) in
        // 2 give two versions, the first with count 2 and newest 0.
        auto at = found.emplace(std::make_pair(copy.size, copy.written), versions.size());
        if (at.second) {
            versions.push_back({copy.size, copy.written, copy.backup, 1, copy.copy});
            continue;
        }
        Version& version = versions[at.first->second];
        ++version.count;
        // A lower index is a newer backup. Size and time need no change here, being the key both
        // copies share.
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

bool HasStamp(const Version& version, const FileStamp& stamp)
{
    auto same = [&](const FileStamp& s) { return s.size == stamp.size && s.written == stamp.written; };
    return same({version.size, version.written}) || std::any_of(version.stamps.begin(), version.stamps.end(), same);
}

std::vector<Version> MergeVersions(std::vector<Version> catalogued, const std::vector<HeldCopy>& walked)
{
    const size_t known = catalogued.size();
    std::vector<HeldCopy> rest;
    for (const HeldCopy& copy : walked) {
        // Any stamp of a catalogued version will do, so a walked copy whose time differs from the
        // version's main one can still join it.
        auto joined = std::find_if(catalogued.begin(), catalogued.begin() + known,
                                   [&](const Version& v) { return HasStamp(v, {copy.size, copy.written}); });
        if (joined == catalogued.begin() + known) {
            rest.push_back(copy);
            continue;
        }
        ++joined->count;
        if (copy.backup < joined->newest) {
            // Size and time move along with the path, because the copy may have matched by another
            // of the version's stamps.
            joined->newest = copy.backup;
            joined->size = copy.size;
            joined->written = copy.written;
            joined->copy = copy.copy;
        }
    }
    // Copies the catalog does not know are grouped among themselves by size and time, then ordered
    // together with the others.
    for (Version& v : DistinctVersions(rest)) catalogued.push_back(std::move(v));
    std::stable_sort(catalogued.begin(), catalogued.end(),
                     [](const Version& a, const Version& b) { return a.newest < b.newest; });
    return catalogued;
}

std::vector<Version> FindVersions(const std::vector<Backup>& backups, const std::wstring& below, Catalog* catalog)
{
    if (below.empty()) return {};
    MarkedBackups all = MarkAll(backups, catalog);
    const std::vector<Backup>& marked = all.backups;
    std::vector<Version> catalogued;
    // The catalog is used below without a null test, so among has to be empty when there is none.
    if (!all.among.empty()) {
        for (const CatalogVersion& v : catalog->Versions(below, all.among)) {
            // The catalog's number for a backup is turned into its place in marked, the numbering
            // the walked copies use; MergeVersions compares and sorts the two together.
            size_t newest = all.index[v.newest];
            catalogued.push_back({v.file.size, v.file.written, newest, v.count, marked[newest].folder + L"\\" + below,
                                  v.file.hashed, v.file.hash, v.file.damaged, v.stamps});
        }
    }
    std::vector<HeldCopy> held;
    for (size_t i = 0; i < marked.size(); ++i) {
        // A catalogued backup is already in the counts from the catalog; walking it too would
        // count its copy twice.
        if (!Offered(marked[i]) || marked[i].catalogued) continue;
        std::wstring copy = marked[i].folder + L"\\" + below;
        WIN32_FILE_ATTRIBUTE_DATA data;
        // A backup without this path, or with a folder there, simply adds no version.
        if (!::GetFileAttributesExW(copy.c_str(), GetFileExInfoStandard, &data) ||
            (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            continue;
        FileStamp stamp = StampOf(data);
        held.push_back({i, stamp.size, stamp.written, copy});
    }
    return MergeVersions(catalogued, held);
}
