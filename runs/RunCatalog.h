#pragma once
// The catalog at a destination (catalog/Catalog.h) as the runs keep it: each
// scheduled run's backup recorded at its end from what its walks saw and the hashes
// of what it wrote, and the backups on the disk that the catalog does not know
// catalogued in the background.
#include "catalog/CatalogRules.h"
#include "runs/RunCheck.h"
#include <atomic>
#include <string>
#include <thread>
#include <vector>

class RunReport;

// The backups at a destination base as the catalog sees them: the generation folders
// there, the dated folders below BackUpFDate, each timed by its name, and the manual
// backup's copies of the listed folders; a folder a run cut short is none.
std::vector<PresentBackup> PresentBackups(const std::string& base, const std::vector<std::string>& listed);

// Records a scheduled run's backup: its folder (a generation, or the dated run's
// folder), the run's start and outcome, and what its copies hold. whole: the run's
// copying failed nowhere, whatever its check found. A run whose copying failed does
// not say what each failed file left: its folder's record is dropped instead, for the
// disk to be catalogued again. A catalog that cannot be written gives one 注意 line
// and fails nothing.
void RecordRun(const std::string& base, const std::string& folder, bool dated, __int64 start, bool whole,
               bool success, const RunCopies& copies, RunReport& report);
// Records a manual backup at its end, walking its copies of the listed folders: a
// file the catalog has the hash of (its path, size and time) is not read again.
void RecordManualRun(const std::string& destination, const std::vector<std::string>& listed, bool success,
                     RunReport& report);

// Brings the catalog at a destination up to what its disk holds, on a thread of its
// own at idle priority with background reading, so that a run never waits for it. A
// run starts it afresh at its own start: one still at work is stopped first, between
// two files, so that no backup a run writes is being catalogued meanwhile.
class CatalogKeeper {
public:
    CatalogKeeper() = default;
    ~CatalogKeeper() { Stop(); }
    CatalogKeeper(const CatalogKeeper&) = delete;
    CatalogKeeper& operator=(const CatalogKeeper&) = delete;

    // base: the destination base; writing: the folder the run writes, below base
    // ("BackUpA", "BackUpFDate\<stamp>"), left to the run's own record.
    void Restart(const std::string& base, const std::vector<std::string>& listed, const std::wstring& writing);
    void Stop();

private:
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
};
