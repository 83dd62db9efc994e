// Files found by a part of their name in every backup, each version once.
#include "restore/Restore.h"
#include "files/WidePath.h"
#include <algorithm>
#include <unordered_set>

bool SearchBackups(const std::vector<Backup>& backups, const std::wstring& text,
                   const std::function<void(const Found&)>& found, const std::atomic<bool>& stop)
{
    const std::wstring needle = FoldedName(text);
    std::unordered_set<std::wstring> seen;  // below, size and write time of each version told
    std::vector<Item> items;
    for (size_t i = 0; i < backups.size(); ++i) {
        const Backup& backup = backups[i];
        if (!Offered(backup)) continue;
        if (stop) return false;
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
                if (IsPlainFolder(item)) {
                    pending.push_back(below + L"\\" + item.name);
                } else if (IsPlainFile(item) && FoldedName(item.name).find(needle) != std::wstring::npos) {
                    std::wstring path = below + L"\\" + item.name;
                    std::wstring key = FoldedName(path) + L'\t' + std::to_wstring(item.size) + L'\t' +
                                       std::to_wstring(item.written);
                    if (seen.insert(key).second)
                        found({path, {item.size, item.written, i, 1, backup.folder + L"\\" + path}});
                }
            }
            // Folders in name order, the first listed first.
            std::reverse(pending.begin() + folders, pending.end());
        }
    }
    return true;
}
