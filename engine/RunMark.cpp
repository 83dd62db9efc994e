/*
 * Keeps a mark of the run under way in the profile, so that the next start can tell a run that was
 * cut short. SetRunMark writes it and ClearRunMark ends it; a mark still found by
 * RecoverInterruptedRun is turned into a log line and a report. What such a run wrote is either
 * renamed or put on the list of untrusted folders, which is stored as one text and rewritten whole
 * at each change. IsUntrusted consults that list, and Recopied takes a folder off it.
 */
#include "engine/RunMark.h"
#include "engine/WidePath.h"
#include "log/BackupReport.h"
#include "platform/Mbcs.h"
#include "platform/WideText.h"
#include <windows.h>
#include <vector>

const char kUnfinishedSuffix[] = "_未完了";
const char kInterruptedRun[] = "この実行は終わる前に中断されました（電源断、強制終了など）";

namespace {

std::vector<std::string> UntrustedFolders()
{
    std::vector<std::string> folders;
    std::string list = profile::Get(profile::kUntrustedFolders);
    // "A||B" gives A and B: empty pieces are skipped. After the last piece, at is past the end,
    // which ends the loop.
    for (size_t at = 0; at < list.size();) {
        size_t end = list.find('|', at);  // '|' is in no path, nor a trail byte of the code page
        if (end == std::string::npos) end = list.size();
        if (end > at) folders.push_back(list.substr(at, end - at));
        at = end + 1;
    }
    return folders;
}

void SetUntrustedFolders(const std::vector<std::string>& folders)
{
    std::string list;
    for (const std::string& folder : folders) list += (list.empty() ? "" : "|") + folder;
    profile::Set(profile::kUntrustedFolders, list);
}

void Untrust(const std::string& folder)
{
    if (IsUntrusted(folder)) return;
    std::vector<std::string> folders = UntrustedFolders();
    folders.push_back(folder);
    SetUntrustedFolders(folders);
}

// Renames the dated folder of a run that never ended to folder_未完了; the error
// when that cannot be done, 0 when it is done or the folder was never made.
DWORD SetAsideUnfinished(const std::string& folder)
{
    std::wstring from, to;
    if (!LongPath(Widen(folder), from) || !LongPath(Widen(folder + kUnfinishedSuffix), to)) return ERROR_INVALID_NAME;
    // Fails when the new name is already taken; the caller then distrusts the folder under its old
    // name.
    if (::MoveFileW(from.c_str(), to.c_str())) return 0;
    DWORD error = ::GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? 0 : error;
}

}  // namespace

void SetRunMark(const RunMark& mark)
{
    profile::Set(profile::kRunMarkFolder, mark.folder);
    profile::Set(profile::kRunMarkStamp, mark.stamp);
    profile::SetTime(profile::kRunMarkStart, mark.start);
    // Reset for each run, or the flag of an earlier one would keep this run's log line from being
    // written.
    profile::Set(profile::kRunMarkLogged, 0);
    // Last: a mark is whole once it names its method.
    profile::Set(profile::kRunMarkMethod, static_cast<int>(mark.method));
}

void ClearRunMark()
{
    // Method 0 alone means "no mark"; the other values stay behind and are not looked at.
    profile::Set(profile::kRunMarkMethod, 0);
}

void NoteRunMarkLogged()
{
    if (profile::Get(profile::kRunMarkMethod) != 0) profile::Set(profile::kRunMarkLogged, 1);
}

bool RecoverInterruptedRun(BackupLog& log)
{
    std::lock_guard<std::recursive_mutex> lock(log.Lock());
    int method = profile::Get(profile::kRunMarkMethod);
    if (method == 0) return false;
    RunMark mark{static_cast<BackupMethod>(method), profile::Get(profile::kRunMarkFolder),
                 profile::Get(profile::kRunMarkStamp), profile::GetTime(profile::kRunMarkStart)};
    RunReport report;
    if (mark.method == BackupMethod::Generations) {
        // A generation folder is used again under its own name, so it is listed as untrusted
        // rather than renamed.
        Untrust(mark.folder);
        report.Failed(Widen(mark.folder), Widen(kInterruptedRun));
    } else if (!mark.stamp.empty()) {
        std::string dated = mark.folder + "\\" + mark.stamp;
        DWORD error = SetAsideUnfinished(dated);
        // Names the folder where the files now are: the old name if the renaming failed, the new
        // one otherwise.
        report.Failed(Widen(error ? dated : dated + kUnfinishedSuffix), Widen(kInterruptedRun));
        if (error) {
            // It keeps its name, but no later run shares its files.
            report.Failed(Widen(dated), error);
            Untrust(dated);
        }
    } else {
        report.Failed(Widen(mark.folder), Widen(kInterruptedRun));
    }

    std::string stamp = LogTimeStamp(mark.start);
    // When the closing program has already logged the run, log.Write is not reached, and the log
    // gets no second line.
    bool logged = profile::Get(profile::kRunMarkLogged) == 1 || log.Write(0, mark.folder, stamp, mark.method) == 1;
    WriteReport(log.DataFolder(), {stamp, false, true, mark.folder, logged}, report);
    // Cleared last: if the program ends during the recovery, the mark is still there and the next
    // start does it again. A folder already renamed is then simply not found, which counts as
    // done.
    ClearRunMark();
    return true;
}

bool IsUntrusted(const std::string& folder)
{
    for (const std::string& untrusted : UntrustedFolders())
        if (mbcs::EqualNoCase(untrusted, folder)) return true;
    return false;
}

void Recopied(const std::string& generation)
{
    std::vector<std::string> folders = UntrustedFolders(), kept;
    for (const std::string& folder : folders)
        if (!mbcs::EqualNoCase(folder, generation)) kept.push_back(folder);
    // The profile is written only when the generation was in the list.
    if (kept.size() != folders.size()) SetUntrustedFolders(kept);
}
