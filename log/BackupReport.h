#pragma once
// BackupReport.TXT in the data folder: what the latest runs did, newest first, so
// that a user can learn which file failed and why. UTF-8 with a byte-order mark,
// CR LF. A run is one line (time stamp, outcome, kind, target, counts), then one
// line per item that failed, was left out or replaced another's file, and per notice
// about the destination.
#include "log/RunReport.h"
#include <string>
#include <vector>

const char kReportFileName[] = "BackupReport.TXT";
// Runs kept in the report.
const size_t kReportRuns = 20;

// What a run was: a scheduled backup (定期), a manual one (手動), a restore (復元), a
// check of a backup against its sources (確認), a deletion of backups by hand (削除).
enum class RunKind { Scheduled, Manual, Restore, Check, Delete };
// The report's word for a kind.
const char* RunKindWord(RunKind kind);

struct ReportedRun {
    std::string stamp;   // as the log writes it
    bool success;
    RunKind kind;
    std::string target;  // the run's folder; a restore's place
    bool logWritten;     // false when its log line could not be written
};

std::string ReportPath(const std::string& dataFolder);
// Puts the run first and keeps the runs before it up to kReportRuns. A report that
// exists but cannot be read is never written over: the run waits, in this process,
// for a later write or FlushReport. True when the report was written.
bool WriteReport(const std::string& dataFolder, const ReportedRun& run, const RunReport& report);
// The same, with the counts part of the run's line given: a run of another kind
// counts other things.
bool WriteReport(const std::string& dataFolder, const ReportedRun& run, const std::string& counts,
                 const RunReport& report);
// Writes the runs that wait for the report; true when none waits any more.
bool FlushReport(const std::string& dataFolder);
// What the report remembers of scheduled runs: when the newest ended, and the newest
// that ended 成功 (0 for none). Beyond the runs it keeps, the report keeps these two.
// Runs that wait for the report count. known is false when the report could not be
// read and no waiting run tells the newest good one: nothing may be concluded then.
// Runs stamped after now (the clock was set back since) are passed over; goodLater
// tells that a 成功 run was among them.
struct RunHistory {
    __int64 newestScheduled = 0;
    __int64 newestGoodScheduled = 0;
    bool known = true;
    bool goodLater = false;
};
RunHistory ReadRunHistory(const std::string& dataFolder, __int64 now);
// The runs the report knows, newest first (the runs waiting for it included):
// stamp, outcome, kind and target; logWritten is not kept and reads true. A report
// that cannot be read gives the waiting runs only.
std::vector<ReportedRun> ReadReportRuns(const std::string& dataFolder);
// Whether the newest run in the report lists items.
bool NewestRunHasItems(const std::string& dataFolder);
