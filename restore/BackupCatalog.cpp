// The backups as the destination's catalog knows them: which of them it holds, and
// the hashes it recorded of their copies.
#include "restore/Restore.h"
#include "files/WidePath.h"
#include "platform/Mbcs.h"
#include "platform/WideText.h"

// Null when the destination has no long form or the catalog does not open; callers then go on
// without recorded hashes.
std::unique_ptr<Catalog> ReadCatalog(const std::string& destination)
{
    std::wstring folder;
    if (!LongPath(Widen(mbcs::TrimBackslash(destination)), folder)) return nullptr;
    return Catalog::OpenToRead(folder);
}

// A dated backup is named by its bare stamp, even where its folder on disk carries the unfinished
// suffix. A manual backup falls to the default: false, with series and folder left as they were.
bool CatalogName(const Backup& backup, CatalogSeries& series, std::wstring& folder)
{
    switch (backup.kind) {
    case BackupKind::Dated:
        series = CatalogSeries::Dated;
        folder = L"BackUpFDate\\" + Widen(backup.name);
        return true;
    case BackupKind::Generation:
        series = CatalogSeries::Generations;
        folder = Widen(backup.name);
        return true;
    default:
        return false;
    }
}

void MarkCatalogued(std::vector<Backup>& backups, Catalog& catalog)
{
    std::vector<CatalogBackup> recorded = catalog.Backups();
    for (Backup& backup : backups) {
        // 0 means not in the catalog; it is reset first so that a mark from an earlier call cannot
        // survive.
        backup.catalogued = 0;
        CatalogSeries series;
        std::wstring folder;
        if (!Offered(backup) || !CatalogName(backup, series, folder)) continue;
        for (const CatalogBackup& b : recorded)
            if (b.series == series && FoldedName(b.folder) == FoldedName(folder)) backup.catalogued = b.seq;
    }
}

MarkedBackups MarkAll(const std::vector<Backup>& backups, Catalog* catalog)
{
    MarkedBackups marked{backups, {}, {}};
    if (catalog) MarkCatalogued(marked.backups, *catalog);
    for (size_t i = 0; i < marked.backups.size(); ++i)
        if (marked.backups[i].catalogued) {
            // Maps the catalog's number back to the position in marked.backups, so that vector
            // must not be reordered afterwards.
            marked.index[marked.backups[i].catalogued] = i;
            marked.among.push_back(marked.backups[i].catalogued);
        }
    return marked;
}

RecordedHash RecordedHashes(const std::string& destination, const std::vector<Backup>& backups)
{
    struct Known {
        std::string destination;
        std::vector<Backup> backups;
        bool opened = false;
        std::unique_ptr<Catalog> catalog;
    };
    // Copies of a std::function share this state, so the catalog is opened once for all of them,
    // at the first lookup. Nothing locks it: calls must not overlap.
    auto known = std::make_shared<Known>();
    known->destination = destination;
    known->backups = backups;
    return [known](const std::wstring& copy, const FileStamp& stamp, Sha256& hash) {
        if (!known->opened) {
            // Set before the attempt, so a catalog that fails to open is not tried again for every
            // file.
            known->opened = true;
            known->catalog = ReadCatalog(known->destination);
            if (known->catalog) MarkCatalogued(known->backups, *known->catalog);
        }
        if (!known->catalog) return false;
        for (const Backup& backup : known->backups) {
            // The backslash test keeps D:\B\10\a.txt out of the backup D:\B\1: the character after
            // the prefix is 0. D:\B\1\Docs\a.txt passes and is looked up as Docs\a.txt.
            const std::wstring& folder = backup.folder;
            if (!backup.catalogued || copy.size() <= folder.size() + 1 || copy[folder.size()] != L'\\' ||
                CompareNames(copy.substr(0, folder.size()), folder) != 0)
                continue;
            // The first backup that contains the path decides. A hash counts only if size and
            // write time are exactly those recorded, since otherwise it may describe other bytes.
            CatalogFile file;
            if (!known->catalog->Held(backup.catalogued, copy.substr(folder.size() + 1), file) || file.folder ||
                !file.hashed || file.size != stamp.size || file.written != stamp.written)
                return false;
            hash = file.hash;
            return true;
        }
        return false;
    };
}
