// Files found by a part of their name in every backup, each version once: in the
// catalog for the backups it knows, by walking the others.
#include "restore/Restore.h"
#include "files/WidePath.h"
#include <algorithm>
#include <map>
#include <unordered_map>
#include <unordered_set>

namespace {

// Walks a backup for the files whose names contain needle (folded), folders in name
// order; file is told each by its below path. False when stopped.
bool Walk(const Backup& backup, const std::wstring& needle,
          const std::function<void(const std::wstring&, const Item&)>& file, const std::atomic<bool>& stop)
{
    std::vector<Item> items;
    std::vector<std::wstring> pending;  // below paths of the folders still to list
    if (backup.kind == BackupKind::Manual) {
        pending.assign(backup.copies.rbegin(), backup.copies.rend());
    } else {
        ListFolder(backup.folder, items);
        for (auto item = items.rbegin(); item != items.rend(); ++item)
            if (IsPlainFolder(*item)) pending.push_back(item->name);
    }
    while (!pending.empty()) {
        if (stop) return false;
        std::wstring below = std::move(pending.back());
        pending.pop_back();
        ListFolder(backup.folder + L"\\" + below, items);
        size_t folders = pending.size();
        for (const Item& item : items) {
            if (IsPlainFolder(item))
                pending.push_back(below + L"\\" + item.name);
            else if (IsPlainFile(item) && FoldedName(item.name).find(needle) != std::wstring::npos)
                file(below + L"\\" + item.name, item);
        }
        // Folders in name order, the first listed first.
        std::reverse(pending.begin() + folders, pending.end());
    }
    return true;
}

// A version of a below path by its size and write time.
std::wstring VersionKey(const std::wstring& below, const FileStamp& stamp)
{
    return FoldedName(below) + L'\t' + std::to_wstring(stamp.size) + L'\t' + std::to_wstring(stamp.written);
}

}  // namespace

bool SearchBackups(const std::vector<Backup>& given, const std::wstring& text,
                   const std::function<void(const Found&)>& found, const std::atomic<bool>& stop, Catalog* catalog)
{
    MarkedBackups marked = MarkAll(given, catalog);
    const std::vector<Backup>& backups = marked.backups;

    // The catalog's versions, told in the place of the newest backup that holds each
    // (or of a walked one that holds it too, newer).
    std::vector<Found> listed;
    if (!marked.among.empty() && !catalog->Search(text, [&](const CatalogFound& f) {
            size_t newest = marked.index[f.version.newest];
            const CatalogFile& file = f.version.file;
            listed.push_back({f.below, {file.size, file.written, newest, 1, backups[newest].folder + L"\\" + f.below,
                                        file.hashed, file.hash, file.damaged, f.version.stamps}});
        }, stop, marked.among))
        return false;
    std::stable_sort(listed.begin(), listed.end(),
                     [](const Found& a, const Found& b) { return a.version.newest < b.version.newest; });
    std::vector<bool> told(listed.size(), false);
    std::unordered_map<std::wstring, size_t> known;  // each stamp of a version listed, by VersionKey
    for (size_t n = 0; n < listed.size(); ++n) {
        known.emplace(VersionKey(listed[n].below, {listed[n].version.size, listed[n].version.written}), n);
        for (const FileStamp& stamp : listed[n].version.stamps) known.emplace(VersionKey(listed[n].below, stamp), n);
    }

    const std::wstring needle = FoldedName(text);
    std::unordered_set<std::wstring> seen;  // the walked versions told
    size_t next = 0;
    for (size_t i = 0; i < backups.size(); ++i) {
        const Backup& backup = backups[i];
        if (!Offered(backup)) continue;
        if (stop) return false;
        for (; next < listed.size() && listed[next].version.newest <= i; ++next) {
            if (told[next]) continue;
            told[next] = true;
            found(listed[next]);
        }
        if (backup.catalogued) continue;
        bool whole = Walk(backup, needle, [&](const std::wstring& below, const Item& item) {
            std::wstring key = VersionKey(below, {item.size, item.written});
            auto of = known.find(key);
            if (of != known.end()) {
                // The catalog's version, held here too: told here, with its hash.
                if (told[of->second]) return;
                told[of->second] = true;
                Found here = listed[of->second];
                here.version.size = item.size;
                here.version.written = item.written;
                here.version.newest = i;
                here.version.copy = backup.folder + L"\\" + below;
                found(here);
                return;
            }
            if (seen.insert(key).second)
                found({below, {item.size, item.written, i, 1, backup.folder + L"\\" + below}});
        }, stop);
        if (!whole) return false;
    }
    for (; next < listed.size(); ++next)
        if (!told[next]) found(listed[next]);
    return true;
}
