#pragma once
// The catalog at a destination (catalog/Catalog.h) as the runs keep it: each
// scheduled run's backup recorded at its end from what its walks saw and the hashes
// of what it wrote, and the backups on the disk that the catalog does not know
// catalogued in the background.
#include "catalog/CatalogRules.h"
#include "runs/RunCheck.h"
#include <string>
#include <vector>

class RunReport;

// The backups at a destination base as the catalog sees them: the generation folders
// there, and the dated folders below BackUpFDate, each timed by its name; a folder a
// run cut short is none.
std::vector<PresentBackup> PresentBackups(const std::string& base);

// Records a scheduled run's backup: its folder (a generation, or the dated run's
// folder), the run's start and outcome, and what its copies hold. whole: the run's
// copying failed nowhere, whatever its check found. A run whose copying failed does
// not say what each failed file left: its folder's record is dropped instead, for the
// disk to be catalogued again. A catalog that cannot be written gives one 注意 line
// and fails nothing.
void RecordRun(const std::string& base, const std::string& folder, bool dated, __int64 start, bool whole,
               bool success, const RunCopies& copies, RunReport& report);
