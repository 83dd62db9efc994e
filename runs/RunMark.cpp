#include "runs/RunMark.h"
#include "files/WidePath.h"
#include "log/BackupReport.h"
#include "platform/Mbcs.h"
#include "platform/WideText.h"
#include <windows.h>
#include <vector>

const char kUnfinishedSuffix[] = "_未完了";
const char kInterruptedRun[] = "この実行は終わる前に中断されました（電源断、強制終了など）";
const char kSetAsideLater[] = "中断された実行のフォルダを、名前を変えて分けました";

std::vector<std::string> UntrustedFolders()
{
    std::vector<std::string> folders;
    std::string list = profile::Get(profile::kUntrustedFolders);
    for (size_t at = 0; at < list.size();) {
        size_t end = list.find('|', at);  // '|' is in no path, nor a trail byte of the code page
        if (end == std::string::npos) end = list.size();
        if (end > at) folders.push_back(list.substr(at, end - at));
        at = end + 1;
    }
    return folders;
}

namespace {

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

void Trust(const std::string& folder)
{
    std::vector<std::string> folders = UntrustedFolders(), kept;
    for (const std::string& untrusted : folders)
        if (!mbcs::EqualNoCase(untrusted, folder)) kept.push_back(untrusted);
    if (kept.size() != folders.size()) SetUntrustedFolders(kept);
}

// Where a run's dated folder stands.
enum class SetAside { Renamed, NeverMade, Failed };

// Renames the dated folder of a run that never ended to folder_未完了. Only a parent
// that is there without the folder shows that it was never made: a destination
// that is away (a drive letter missing) answers the same "not found".
SetAside SetAsideUnfinished(const std::string& folder, DWORD& error)
{
    std::wstring from, to;
    error = ERROR_INVALID_NAME;
    if (!LongPath(Widen(folder), from) || !LongPath(Widen(folder + kUnfinishedSuffix), to)) return SetAside::Failed;
    if (::MoveFileW(from.c_str(), to.c_str())) return SetAside::Renamed;
    error = ::GetLastError();
    if ((error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) &&
        IsFolderPath(from.substr(0, from.find_last_of(L'\\'))) &&
        ::GetFileAttributesW(from.c_str()) == INVALID_FILE_ATTRIBUTES)
        return SetAside::NeverMade;
    return SetAside::Failed;
}

bool IsGeneration(const std::string& folder)
{
    return GenerationIndex(mbcs::FolderName(folder)) >= 0;
}

}  // namespace

void SetRunMark(const RunMark& mark)
{
    profile::Set(profile::kRunMarkFolder, mark.folder);
    profile::Set(profile::kRunMarkStamp, mark.stamp);
    profile::SetTime(profile::kRunMarkStart, mark.start);
    profile::Set(profile::kRunMarkLogged, 0);
    // Last: a mark is whole once it names its method.
    profile::Set(profile::kRunMarkMethod, static_cast<int>(mark.method));
}

bool ReadRunMark(RunMark& mark)
{
    int method = profile::Get(profile::kRunMarkMethod);
    if (method == 0) return false;
    mark = {static_cast<BackupMethod>(method), profile::Get(profile::kRunMarkFolder), profile::Get(profile::kRunMarkStamp),
            profile::GetTime(profile::kRunMarkStart)};
    return true;
}

void ClearRunMark()
{
    profile::Set(profile::kRunMarkMethod, 0);
}

void NoteRunMarkLogged()
{
    if (profile::Get(profile::kRunMarkMethod) != 0) profile::Set(profile::kRunMarkLogged, 1);
}

bool RecoverInterruptedRun(BackupLog& log)
{
    std::lock_guard<std::recursive_mutex> lock(log.Lock());
    // Folders of earlier starts that could not be set aside then.
    SetAsideUntrustedDatedFolders(nullptr);
    RunMark mark;
    if (!ReadRunMark(mark)) return false;
    RunReport report;
    if (mark.method == BackupMethod::Generations) {
        Untrust(mark.folder);
        report.Failed(Widen(mark.folder), Widen(kInterruptedRun));
    } else if (!mark.stamp.empty()) {
        // The report names the folder as it is on disk.
        std::string dated = mark.folder + "\\" + mark.stamp;
        DWORD error = 0;
        SetAside done = SetAsideUnfinished(dated, error);
        report.Failed(Widen(done == SetAside::Renamed ? dated + kUnfinishedSuffix : dated), Widen(kInterruptedRun));
        if (done == SetAside::Failed) {
            // It keeps its name for now, no later run shares its files, and it is set
            // aside as soon as it can be.
            report.Failed(Widen(dated), error);
            Untrust(dated);
        }
    } else {
        report.Failed(Widen(mark.folder), Widen(kInterruptedRun));
    }

    std::string stamp = LogTimeStamp(mark.start);
    bool logged = profile::Get(profile::kRunMarkLogged) == 1 || log.Write(0, mark.folder, stamp, mark.method) == 1;
    WriteReport(log.DataFolder(), {stamp, false, RunKind::Scheduled, mark.folder, logged}, report);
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
    Trust(generation);
}

void SetAsideUntrustedDatedFolders(RunReport* report)
{
    for (const std::string& folder : UntrustedFolders()) {
        if (IsGeneration(folder)) continue;
        DWORD error = 0;
        switch (SetAsideUnfinished(folder, error)) {
        case SetAside::Renamed:
            if (report) report->Notice(Widen(folder + kUnfinishedSuffix), Widen(kSetAsideLater));
            Trust(folder);
            break;
        case SetAside::NeverMade:
            Trust(folder);
            break;
        case SetAside::Failed:
            break;
        }
    }
}
