#pragma once
// Keeping the dated backups within what the user chose (runs/Retention.h decides):
// after a scheduled dated run that ended 成功 the thinning deletes what it does not
// keep, and before a dated run, when asked, the oldest backups nothing keeps make
// room. Each deletion is a line of the run's report.
#include "runs/Retention.h"
#include <string>
#include <vector>

class BackupState;
class RunReport;

// The dated backups below <base>\BackUpFDate as the rules see them, newest first: the
// stamped folders and the 未完了 ones, with the copies each holds, the pins, the
// outcome the catalog recorded of each, and the one running (its stamp, "" for none).
std::vector<DatedBackup> DatedBackupsAt(const std::string& base, const std::string& running);
// The names of the listed folders' copies, as the runs name them.
std::vector<std::wstring> ListedCopies(const std::vector<std::string>& listed);
// The rule the user set (off by default).
ThinningRule StoredThinningRule();

// The deletions are the run's, which holds busy: a backup a restore or a check reads
// now is left for a later run.
// After a scheduled dated run that ended 成功: deletes each backup the rule keeps for no reason.
void ThinAfterRun(const std::string& base, const std::vector<std::string>& listed, const ThinningRule& rule,
                  BackupState& state, RunReport& report);
// Before a dated run, when the rule asks for it: while less than twice what the last
// run wrote is free, deletes the oldest backup nothing always keeps.
void MakeRoom(const std::string& base, const std::vector<std::string>& listed, unsigned long long lastRunWritten,
              BackupState& state, RunReport& report);
