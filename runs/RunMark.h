#pragma once
// The mark a scheduled run leaves in the profile while it copies. A run that never
// reaches its end (a power cut, a crash, a killed process, or the closing question)
// leaves it behind, and the next start finds it: the run is reported and logged as
// failed, and nothing it wrote is trusted.
#include "log/BackupLog.h"
#include "settings/Profile.h"
#include <string>
#include <vector>

class RunReport;

// What a dated run's folder is renamed to when its run never ended.
extern const char kUnfinishedSuffix[];
// The report's word for such a run.
extern const char kInterruptedRun[];
// The report's notice when such a folder is set aside at a later run.
extern const char kSetAsideLater[];

struct RunMark {
    BackupMethod method;
    std::string folder;  // the generation, or BackUpFDate
    std::string stamp;   // the dated run's folder below it
    __int64 start;
};

void SetRunMark(const RunMark& mark);
// The mark of the run that copies now, or of one that never ended; false for none.
bool ReadRunMark(RunMark& mark);
// The run's end, 成功 or 失敗, logged.
void ClearRunMark();
// The closing question gave the run up and logged it.
void NoteRunMarkLogged();
// Deals with a mark left behind: the run goes into the report as 失敗, into its
// method's log unless the closing did that, its dated folder becomes
// <stamp>_未完了 and its generation is copied again whole. True when there was one.
// A dated folder that cannot be renamed now (its destination away, or held) stays
// untrusted until SetAsideUntrustedDatedFolders renames it at a later start or run.
bool RecoverInterruptedRun(BackupLog& log);
// Renames each untrusted dated folder to <stamp>_未完了 where that can be done now,
// and trusts again one known never to have been made; report, when given, is told
// of each rename.
void SetAsideUntrustedDatedFolders(RunReport* report);

// Whether the folder (a generation, or a dated folder that could not be renamed)
// holds what an interrupted run may have half written.
bool IsUntrusted(const std::string& folder);
// All of those folders, as the runs named them.
std::vector<std::string> UntrustedFolders();
// A generation's run copied every file again, 成功 or 失敗: a file it could not
// read stays as it was, and its item says so.
void Recopied(const std::string& generation);
