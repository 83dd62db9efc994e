#include "runs/BackupDeletion.h"
#include "catalog/Catalog.h"
#include "engine/FolderOps.h"
#include "engine/Removal.h"
#include "files/FileOps.h"
#include "files/WidePath.h"
#include "log/RunReport.h"
#include "platform/WideText.h"
#include <algorithm>
#include <memory>

const char kDeletingSuffix[] = "_削除中";

namespace {

std::wstring DatedRoot(const std::string& destination)
{
    std::wstring root;
    return LongPath(Widen(destination + "\\BackUpFDate"), root) ? root : std::wstring();
}

// Removes a folder renamed for deletion, deepest first; what cannot be removed is
// told in the report with the system's error.
bool RemoveRenamed(const std::wstring& folder, RunReport& report, const std::atomic<bool>& stop)
{
    if (!EmptyTree(folder, {}, kFolderOpThreads, &report, &stop)) return false;
    ClearReadOnly(folder, ::GetFileAttributesW(folder.c_str()));
    if (::RemoveDirectoryW(folder.c_str())) return true;
    report.Failed(folder, ::GetLastError());
    return false;
}

// The catalog forgets the backup; where it cannot be written now, its next cataloguing
// finds the folder gone.
void DropFromCatalog(const std::string& destination, const std::wstring& stamp)
{
    std::wstring place, why;
    if (!LongPath(Widen(destination), place)) return;
    std::unique_ptr<Catalog> catalog = Catalog::Open(place, why);
    if (!catalog) return;
    const std::wstring folder = FoldedName(L"BackUpFDate\\" + stamp);
    for (const CatalogBackup& backup : catalog->Backups())
        if (backup.series == CatalogSeries::Dated && FoldedName(backup.folder) == folder) catalog->Drop(backup.seq, why);
}

}  // namespace

bool DeleteBackup(const std::string& destination, const std::string& stamp, RunReport& report,
                  const std::atomic<bool>& stop)
{
    const std::wstring root = DatedRoot(destination);
    const std::wstring from = root + L"\\" + Widen(stamp), to = from + Widen(kDeletingSuffix);
    // Renamed first: from then on no window offers it and no run links from it.
    if (root.empty() || !::MoveFileW(from.c_str(), to.c_str())) {
        report.Failed(Widen(destination + "\\BackUpFDate\\" + stamp), ::GetLastError());
        return false;
    }
    bool removed = RemoveRenamed(to, report, stop);
    DropFromCatalog(destination, Widen(stamp));
    return removed;
}

bool FinishDeletions(const std::string& destination, RunReport& report, const std::atomic<bool>& stop)
{
    const std::wstring root = DatedRoot(destination);
    std::vector<Item> items;
    if (root.empty() || !ListFolder(root, items)) return true;
    const std::wstring suffix = Widen(kDeletingSuffix);
    bool finished = true;
    for (const Item& item : items) {
        // <stamp>_削除中, or <stamp>_未完了_削除中 for a folder a cut-short run left.
        if (!IsPlainFolder(item) || item.name.size() < 14 + suffix.size() ||
            item.name.compare(item.name.size() - suffix.size(), std::wstring::npos, suffix) != 0 ||
            !std::all_of(item.name.begin(), item.name.begin() + 14, [](wchar_t c) { return c >= L'0' && c <= L'9'; }))
            continue;
        if (RemoveRenamed(root + L"\\" + item.name, report, stop))
            DropFromCatalog(destination, item.name.substr(0, 14));
        else
            finished = false;
    }
    return finished;
}
