#pragma once
// The restore window's side of keeping dated backups: the backups it lists as the
// keeping rules see them (runs/Retention.h), the deletion of those a user chose, and
// its run in the report. Nothing here needs a window.
#include "restore/Restore.h"
#include "runs/Retention.h"
#include <atomic>
#include <functional>
#include <string>
#include <vector>

// The dated backups at the place as the rules see them (runs/Thinning.h), newest
// first, with each one's index in backups, which FindBackups gave (npos where it
// has none): the thinning and the window decide from the same backups.
struct DatedList {
    std::vector<DatedBackup> backups;
    std::vector<size_t> index;
};
DatedList DatedBackupsOf(const BackupPlace& place, const std::vector<Backup>& backups);
// <destination>\BackUpFDate, where the pins are kept.
std::string DatedRoot(const std::string& destination);

// Bytes as a user reads a size of space: 512 バイト, 1.2 MB.
std::string SpaceText(ULONGLONG bytes);

struct DeletionCounts {
    unsigned deleted = 0, failed = 0;
    ULONGLONG freed = 0;
    bool freedKnown = true;  // every backup deleted was catalogued, so what it freed is known
    bool stopped = false;    // 中止 left a backup to be finished at the next start
};
// Deletes the chosen dated backups one after another (runs/BackupDeletion.h). Before
// each goes, the catalog tells what deleting it frees, with those deleted before it
// gone. progress is told which of them is removed and its items removed so far;
// stop ends the deletion between two items. Each backup gets its line in report.
DeletionCounts DeleteBackups(const std::string& destination, const std::vector<Backup>& chosen,
                             const std::function<void(size_t, unsigned)>& progress, const std::atomic<bool>& stop,
                             RunReport& report);
// The deletion's run in the report, of its own kind 削除, with what it freed.
bool ReportDeletion(const std::string& dataFolder, const std::string& destination, const DeletionCounts& counts,
                    const RunReport& report);
