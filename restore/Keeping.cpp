// The dated backups as the keeping rules see them, and their deletion by hand.
#include "restore/Keeping.h"
#include "log/BackupLog.h"
#include "platform/Mbcs.h"
#include "platform/WideText.h"
#include "runs/BackupDeletion.h"
#include "runs/Generations.h"
#include "runs/Thinning.h"
#include <algorithm>
#include <cstdio>

namespace {

std::wstring FolderName(const std::wstring& folder)
{
    // With no backslash in the path, npos + 1 wraps to 0 and the whole string comes back.
    return folder.substr(folder.find_last_of(L'\\') + 1);
}

}  // namespace

DatedList DatedBackupsOf(const BackupPlace& place, const std::vector<Backup>& backups)
{
    DatedList dated;
    // A dated run writes the folder of its stamp; no stamp is the name of another run's folder.
    dated.backups = DatedBackupsAt(mbcs::TrimBackslash(place.destination), mbcs::FolderName(place.running));
    for (const DatedBackup& d : dated.backups) {
        // The stamp alone is not enough: a whole folder and one cut short are told apart by the
        // second test, so an entry never points at a backup in the other state.
        auto same = std::find_if(backups.begin(), backups.end(), [&](const Backup& b) {
            return b.kind == BackupKind::Dated && b.name == d.stamp &&
                   (b.result == BackupResult::Unfinished) == d.unfinished;
        });
        // One push for each backup, npos included, keeps index[i] belonging to backups[i].
        dated.index.push_back(same == backups.end() ? std::string::npos : static_cast<size_t>(same - backups.begin()));
    }
    return dated;
}

std::string DatedRoot(const std::string& destination)
{
    return RunFolder(BackupMethod::Dated, mbcs::TrimBackslash(destination));
}

std::string SpaceText(ULONGLONG bytes)
{
    if (bytes < 1024) return std::to_string(bytes) + " バイト";
    const char* const units[] = {"KB", "MB", "GB", "TB"};
    double size = static_cast<double>(bytes) / 1024;
    size_t unit = 0;
    // 5,242,880 bytes come in as 5120 KB and leave as 5.0 MB. The bound on unit stops at TB, so
    // larger sizes just get a larger number.
    while (size >= 1024 && unit + 1 < sizeof(units) / sizeof(units[0])) {
        size /= 1024;
        ++unit;
    }
    // The largest ULONGLONG gives "16777216.0 TB", 13 characters, so 32 are enough.
    char text[32];
    std::snprintf(text, sizeof(text), "%.1f %s", size, units[unit]);
    return text;
}

DeletionCounts DeleteBackups(const std::string& destination, const std::vector<Backup>& chosen,
                             const std::function<void(size_t, unsigned)>& progress, const std::atomic<bool>& stop,
                             RunReport& report)
{
    DeletionCounts counts;
    // A stop seen here, between two backups, leaves counts.stopped false: that flag is for a
    // backup cut off midway.
    for (size_t i = 0; i < chosen.size() && !stop; ++i) {
        const Backup& backup = chosen[i];
        // What it frees now: the catalog has dropped those deleted before it.
        ULONGLONG freed = 0;
        std::unique_ptr<Catalog> catalog = backup.catalogued ? ReadCatalog(destination) : nullptr;
        bool known = catalog != nullptr;
        if (catalog) freed = catalog->FreedSpace({backup.catalogued});
        // Closed before DeleteBackup runs, and opened anew for the next backup, so that each
        // figure is read after the deletions before it.
        catalog.reset();
        // A folder cut short is named <stamp>_未完了: it goes by its own name.
        const std::wstring name = FolderName(backup.folder);
        // A fresh report for each backup, so that the failures copied below are its own and none
        // is copied twice.
        RunReport deletion;
        deletion.SetProgress([&](unsigned items) { progress(i, items); });
        bool deleted = DeleteBackup(destination, Narrow(name), deletion, stop);
        for (const RunReport::Item& item : deletion.Items()) report.Failed(item.path, item.why);
        if (!deleted && stop) {
            // Renamed already, it is no backup any more: the next start removes the rest.
            counts.stopped = true;
            report.Deleted(name, L"中止（残りは次の起動時に削除します）");
            break;
        }
        // A failure doesn't end the loop, and leaves freed and freedKnown as they were.
        if (!deleted) {
            ++counts.failed;
            continue;
        }
        ++counts.deleted;
        counts.freed += freed;
        // One deleted backup of unknown size makes this false for good; freed is then a partial
        // sum, which ReportDeletion leaves out.
        counts.freedKnown = counts.freedKnown && known;
        report.Deleted(name, known ? Widen(SpaceText(freed) + " を空けました") : std::wstring(L"削除しました"));
    }
    return counts;
}

bool ReportDeletion(const std::string& dataFolder, const std::string& destination, const DeletionCounts& counts,
                    const RunReport& report)
{
    std::string line = "削除 " + std::to_string(counts.deleted) + " 件、失敗 " + std::to_string(counts.failed) + " 件";
    if (counts.freedKnown) line += "、" + SpaceText(counts.freed) + " を空けました";
    if (counts.stopped) line += "、中止";
    // A single failure or a deletion cut off midway marks the whole run as failed, however many
    // backups went.
    bool success = counts.failed == 0 && !counts.stopped;
    return WriteReport(dataFolder, {LogTimeStamp(), success, RunKind::Delete, DatedRoot(destination), true}, line, report);
}
