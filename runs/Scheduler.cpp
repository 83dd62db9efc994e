// The scheduler thread and the manual backup thread.
#include "runs/Scheduler.h"
#include "runs/BackupDeletion.h"
#include "runs/DiskSpace.h"
#include "engine/FolderOps.h"
#include "runs/Generations.h"
#include "runs/PrivateBackups.h"
#include "runs/RunCatalog.h"
#include "runs/RunCheck.h"
#include "runs/RunMark.h"
#include "runs/Schedule.h"
#include "runs/Thinning.h"
#include "folderlist/ExcludeList.h"
#include "folderlist/FolderList.h"
#include "platform/Mbcs.h"
#include "platform/Seams.h"
#include "platform/StdioFile.h"
#include "platform/WinApp.h"
#include "files/CompareContents.h"
#include "files/WidePath.h"
#include "log/BackupReport.h"
#include <algorithm>
#include <memory>
#include <vector>

namespace {

// How long a backup thread waits for a log, the list or the report that another
// program holds, before it gives up on it.
const DWORD kBackupHeldFileWaitMs = 30000;

// The longest a fixed-time run can keep the clock inside its minute, plus margin.
const int kLeaveMinuteSeconds = 66;

// The report's line of a run that waited for a restore or a check.
const wchar_t kWaitedForReaders[] = L"復元か確認がこのバックアップを読み終わるまで待ってから実行しました";

// A manual run that is still copying, and the backups' folders being made private,
// are waited for; false when 停止 is pressed or the program ends meanwhile.
bool WaitForOtherWork(const BackupState& state)
{
    while (state.Busy() == BackupRun::Manual || state.MakingPrivate()) {
        if (state.Ending() || state.Stopped()) return false;
        ClockSleep(1000);
    }
    return true;
}

void ShowScheduled(BackupContext& context, BackupWindow::Line line, const std::string& text)
{
    context.window.ShowLine(BackupRun::Scheduled, line, text);
}

// The end of a run: its report, and the window told. A closing that gave a
// scheduled run up has written all there is of it.
void EndRun(BackupContext& context, BackupRun run, const ReportedRun& ended, const RunReport& report)
{
    if (run == BackupRun::Scheduled && context.state.Busy() != BackupRun::Scheduled) return;
    WriteReport(context.log.DataFolder(), ended, report);
    RunReport::Counts counts = report.GetCounts();
    std::string changedSource;
    for (const RunReport::Item& item : report.Items())
        if (item.kind == RunReport::Kind::Failed && item.why == kSourceChangedText) {
            changedSource = Narrow(PlainPath(item.path));
            break;
        }
    context.window.RunEnded(
        {run, ended.success, ended.target, counts.failed, report.DiskFull(), counts.damaged, changedSource});
}

// Logs the run, unless told to keep it moves the generation on, and writes its
// report. A closing that gave the run up has done all of it already. recopied: the
// run copied its generation again whole, trusting nothing of it.
void LogRun(BackupContext& context, int success, const std::string& runFolder, bool nextGeneration,
            const RunReport& report, bool recopied = false)
{
    ReportedRun ended{LogTimeStamp(), success == 1, RunKind::Scheduled, runFolder, true};
    {
        std::lock_guard<std::recursive_mutex> lock(context.log.Lock());
        if (context.state.Busy() != BackupRun::Scheduled) return;
        ended.logWritten = context.log.Write(success, runFolder, ended.stamp) == 1;
        if (nextGeneration) profile::Set(profile::kGenerationCounter, NextGeneration(runFolder));
        ClearRunMark();
        if (recopied) Recopied(runFolder);
    }
    EndRun(context, BackupRun::Scheduled, ended, report);
}

// The scheduler's watch over the clock from a run's end, or a wait's start, to the
// next due moment: a jump forward of more than a minute between two looks is a
// sleep, one backwards a clock set back.
struct ClockWatch {
    __int64 lookBefore = 0;  // 0 until the watch starts
    __int64 last = 0;        // what an interval counts from
    // One run makes up for every moment missed, and holds the schedule's own moments
    // back: when it starts, 0 for none.
    __int64 makeUpAt = 0;

    // One look at the clock; true when it jumped since the look before.
    bool Look(BackupContext& context, const Schedule& schedule, __int64 now)
    {
        bool asleep = NotWatched(lookBefore, now), setBack = SetBack(lookBefore, now);
        if (asleep) {
            context.window.Woke();
            // A make-up still waited for waits a minute after this wake too, for the
            // drives to come back.
            if (makeUpAt || MissedWhileAsleep(schedule, last, lookBefore, now)) makeUpAt = MakeUpStart(now);
        }
        if (setBack) {
            // Counted from a start still to come, the interval would wait for the clock to
            // catch up; so would a make-up run.
            last = now;
            if (makeUpAt) makeUpAt = MakeUpStart(now);
        }
        lookBefore = now;
        return asleep || setBack;
    }
};

// While a run copies the computer does not go to sleep; the display may.
class AwakeWhileCopying {
public:
    AwakeWhileCopying() { SetExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED); }
    ~AwakeWhileCopying() { SetExecutionState(ES_CONTINUOUS); }
    AwakeWhileCopying(const AwakeWhileCopying&) = delete;
    AwakeWhileCopying& operator=(const AwakeWhileCopying&) = delete;
};

// The tray's tip tells that a run copies, and every item done moves it on, at most
// once a second.
void ShowProgressOf(BackupContext& context, RunReport& report)
{
    context.window.ShowProgress(0);
    report.SetProgress([&context](unsigned done) { context.window.ShowProgress(done); });
}

ULONGLONG LastRunWritten()
{
    return static_cast<ULONGLONG>(std::max(profile::Get(profile::kLastRunWrittenMB), 0)) * kMegabyte;
}

// Before a run: a destination short of space is told in the report and, while the
// window is hidden, in a balloon once the next run may not fit.
void CheckSpace(BackupContext& context, const std::string& destination, RunReport& report)
{
    ULONGLONG available = 0;
    ULONGLONG lastRun = LastRunWritten();
    if (!VolumeSpace(destination, available) || !SpaceIsLow(available, lastRun)) return;
    std::string text = LowSpaceText(available);
    report.Notice(Widen(destination), Widen(text));
    if (SpaceIsShort(available, lastRun))
        ShowScheduled(context, BackupWindow::Line::Notice, destination + "\r\n" + text);
}

// What a run leaves out, read at its start: a missing list is the defaults (a user
// who wants none empties it). A list that cannot be read is the defaults too, and
// the report names it with the system's error; false then, and the run is no success.
bool ReadExclusions(const std::string& dataFolder, Exclusions& exclusions, RunReport& report)
{
    std::string path = ExcludeListPath(dataFolder);
    std::vector<std::string> patterns;
    DWORD error = 0;
    if (ReadExcludeList(path, patterns, &error)) {
        exclusions = Exclusions(patterns);
        return true;
    }
    exclusions = Exclusions(DefaultExcludes());
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return true;
    report.Failed(Widen(path), error);
    return false;
}

// Copies every listed folder into the run folder (below it, into one stamped folder,
// for the dated method), then logs the outcome and moves the generation on. Listed
// folders that share a name share one copy, in list order and without asking. The
// copies are brought up to date in their generation, or share what is unchanged
// with their own copies in the latest dated folder that holds them.
void RunBackup(BackupContext& context, CatalogKeeper& keeper, BackupMethod method, const std::string& destination,
               const std::string& runFolder, bool waited)
{
    AwakeWhileCopying awake;
    RunReport report;
    ShowProgressOf(context, report);
    if (waited) report.Notice(Widen(runFolder), kWaitedForReaders);
    std::vector<std::string> folders;
    DWORD error = 0;
    if (!ReadFolderList(FolderListPath(context.log.DataFolder()), folders, &error)) {
        // Nothing is touched, no log line, and the same generation is used again next time.
        ShowScheduled(context, BackupWindow::Line::Error, kErrorLastBackupFailed);
        report.Failed(Widen(FolderListPath(context.log.DataFolder())), error);
        EndRun(context, BackupRun::Scheduled, {LogTimeStamp(), false, RunKind::Scheduled, runFolder, true}, report);
        return;
    }
    bool generations = method == BackupMethod::Generations;
    // A listed folder inside the run folder (a list made by hand, or before such lists
    // were refused) would be removed from it: the run fails and the same generation
    // waits for the list to be mended.
    bool refused = false;
    for (const std::string& folder : folders) {
        if (generations && mbcs::SameOrInside(folder, runFolder)) {
            report.Failed(Widen(folder), ERROR_INVALID_PARAMETER);
            refused = true;
        }
    }
    if (refused) {
        ShowScheduled(context, BackupWindow::Line::Error, kErrorLastBackupFailed);
        LogRun(context, 0, runFolder, false, report);
        return;
    }
    const ThinningRule rule = StoredThinningRule();
    if (!generations && rule.forSpace) MakeRoom(destination, folders, LastRunWritten(), context.state, report);
    CheckSpace(context, destination, report);
    int success = 1;
    ShowScheduled(context, BackupWindow::Line::Error, "");
    auto fail = [&] {
        success = 0;
        ShowScheduled(context, BackupWindow::Line::Error, kErrorLastBackupFailed);
    };
    Exclusions exclusions;
    if (!ReadExclusions(context.log.DataFolder(), exclusions, report)) fail();
    std::vector<std::vector<std::string>> groups = GroupByCopyName(folders);

    // Marked until its end: a run that never gets there is found at the next start.
    __int64 start = ClockNow();
    std::string stamp = generations ? std::string() : RunStamp(start);
    SetRunMark({method, runFolder, stamp, start});
    // Backups the catalog does not know are catalogued meanwhile, all but this run's own.
    keeper.Restart(destination, folders, generations ? Widen(mbcs::FolderName(runFolder)) : L"BackUpFDate\\" + Widen(stamp));
    // What a run cut short wrote may look whole by size and time.
    bool recopy = generations && IsUntrusted(runFolder);
    std::string target = runFolder;
    std::vector<std::string> earlier;
    if (generations) {
        // What is no listed folder's copy goes; the copies stay to be brought up to date.
        std::vector<std::string> names;
        for (const auto& group : groups) names.push_back(CopyName(group[0]));
        if (EnsurePrivateFolder(runFolder, &report) == 0) fail();
        if (IsFolderPath(Widen(runFolder)) && EmptyFolder(runFolder, names, &report) == 0) fail();
    } else {
        if (EnsurePrivateFolder(runFolder, &report) == 0) fail();
        // A folder an interrupted run left, and could not set aside, is never shared with.
        SetAsideUntrustedDatedFolders(&report);
        earlier = EarlierDatedFolders(runFolder, stamp);
        earlier.erase(std::remove_if(earlier.begin(), earlier.end(), IsUntrusted), earlier.end());
        target = runFolder + "\\" + stamp;
        if (EnsurePrivateFolder(target, &report) == 0) fail();
    }
    RunCopies copies;
    for (const auto& group : groups) {
        copies.copies.emplace_back();
        WalkedCopy* walked = &copies.copies.back();
        int copied = !generations ? CopyFolderSharing(group, target, earlier, &report, kFolderOpThreads, exclusions, walked)
                     : recopy     ? RecopyFolder(group, target, &report, kFolderOpThreads, exclusions, walked)
                                  : UpdateFolder(group, target, &report, kFolderOpThreads, exclusions, walked);
        if (copied == 0) fail();
    }
    // A copy may have been damaged on the disk since it was written, and a source may
    // have changed under its size and time: a share of the destination is read back
    // each run, and what is damaged made anew where its source still can.
    // What the copying left is known whatever the check finds: the catalog takes it.
    const bool whole = success == 1;
    long long place = profile::CheckPlace(destination);
    CheckTally checked = CheckRunCopies(copies, destination, context.log.DataFolder(), runFolder, !generations, report,
                                        kFolderOpThreads, place);
    profile::SetCheckPlace(destination, place);
    if (checked.damaged || checked.sourceChanged) fail();
    RecordRun(destination, target, !generations, start, whole, success == 1, copies, report);
    // Old backups go only once a new one is good.
    if (!generations && success == 1) ThinAfterRun(destination, folders, rule, context.state, report);
    report.TellDestination(Widen(destination));
    profile::Set(profile::kLastRunWrittenMB,
                 static_cast<int>((report.GetCounts().written + kMegabyte - 1) / kMegabyte));
    // A generation that could not be reached, or filled up, was not copied again whole.
    LogRun(context, success, runFolder, true, report, recopy && IsFolderPath(Widen(runFolder)) && !report.DiskFull());
}

// A manual backup's copying: the whole list, once, into the destination.
void CopyManually(BackupContext& context, const std::string& destination)
{
    AwakeWhileCopying awake;
    auto show = [&](BackupWindow::Line line, const std::string& text) {
        context.window.ShowLine(BackupRun::Manual, line, text);
    };
    RunReport report;
    ShowProgressOf(context, report);
    bool success = true;
    auto fail = [&] {
        success = false;
        show(BackupWindow::Line::Error, kErrorLastBackupFailed);
    };
    show(BackupWindow::Line::Error, "");
    std::vector<std::string> folders;
    DWORD error = 0;
    if (!ReadFolderList(FolderListPath(context.log.DataFolder()), folders, &error)) {
        report.Failed(Widen(FolderListPath(context.log.DataFolder())), error);
        fail();
    }
    Exclusions exclusions;
    if (!ReadExclusions(context.log.DataFolder(), exclusions, report)) fail();
    // Onto an earlier copy, the user is there: the shell asks before it replaces a file
    // of it. What is excluded the shell would copy: the copy is brought up to date,
    // and nothing of it removed, instead.
    for (const std::string& source : folders)
        if (CopyFolder(source, destination, &report, kFolderOpThreads, exclusions) == 0) fail();
    RecordManualRun(destination, folders, success, report);
    report.TellDestination(Widen(destination));
    EndRun(context, BackupRun::Manual, {LogTimeStamp(), success, RunKind::Manual, destination, true}, report);
}

// Where the runs go: the destination in the profile, else the data folder.
std::string DestinationBase(const BackupContext& context)
{
    std::string base = profile::Get(profile::kDestination);
    return base.empty() ? context.log.DataFolder() : base;
}

// What a run writes into that a restore or a check may be reading: its generation.
// A dated run makes a new folder, and only reads the earlier ones.
std::vector<std::wstring> WrittenFolders(BackupMethod method, const std::string& runFolder)
{
    std::wstring folder;
    if (method != BackupMethod::Generations || !LongPath(Widen(runFolder), folder)) return {};
    return {folder};
}

void ShowWaiting(BackupContext& context, const std::string& runFolder)
{
    context.window.RunWaits(runFolder);
    if (!runFolder.empty())
        ShowScheduled(context, BackupWindow::Line::Status,
                      runFolder + "フォルダへのバックアップは、復元か確認が終わるのを待っています");
}

// Claims busy for a run and the folders it writes into; the controls are locked
// already. A manual run that copies is waited for, and so is a restore or a whole
// check that reads one of the folders: waited tells, the window is told, and 停止
// is at hand meanwhile. False when the run is given up: the program ends, or 停止 is
// pressed (a run asked for now goes on while stopped).
bool ClaimRun(BackupContext& context, const std::string& runFolder, const std::vector<std::wstring>& writes,
              bool runNow, bool& waited)
{
    BackupState& state = context.state;
    bool claimed = false;
    for (; !state.Ending() && (runNow || !state.Stopped()); ClockSleep(1000)) {
        if (!state.Claim(BackupRun::Scheduled)) continue;
        if (state.StartWriting(writes)) {
            if (waited) context.window.SwitchControls(false, false, false);
            // A 停止 that came in meanwhile: nothing has been touched yet.
            claimed = runNow || !state.Stopped();
            if (!claimed) {
                state.EndWriting();
                state.Release(BackupRun::Scheduled);
            }
            break;
        }
        state.Release(BackupRun::Scheduled);
        if (!waited) {
            context.window.SwitchControls(false, false, true);
            ShowWaiting(context, runFolder);
        }
        waited = true;
    }
    if (waited) ShowWaiting(context, std::string());
    return claimed;
}

// 今すぐバックアップ: one run of the method in force, begun, logged and reported as a
// scheduled run is, into the folder the next scheduled run would have taken. The
// window asked for it only while no run copied.
void RunNow(BackupContext& context, CatalogKeeper& keeper)
{
    BackupState& state = context.state;
    context.window.SwitchControls(false, false, false);
    // Never into a folder whose rights are being set.
    while (state.MakingPrivate() && !state.Ending()) ClockSleep(1000);
    BackupMethod method = profile::Method();
    std::string base = DestinationBase(context);
    std::string runFolder = RunFolder(method, base);
    bool waited = false;
    if (!state.Ending() && ClaimRun(context, runFolder, WrittenFolders(method, runFolder), true, waited)) {
        ShowScheduled(context, BackupWindow::Line::Status, "現在" + runFolder + "フォルダへバックアップ中");
        context.log.ClearGenerationLines();
        context.log.ReadGenerationLog();
        RunBackup(context, keeper, method, base, runFolder, waited);
        state.EndWriting();
        state.Release(BackupRun::Scheduled);
    }
    context.window.SwitchControls(false, false, true);
    // Started or stopped as the user left it meanwhile.
    ShowScheduled(context, BackupWindow::Line::Status, state.Stopped() ? kStatusStopped : kStatusWaiting);
    state.EndRunNow();
}

}  // namespace

UINT SchedulerThread(LPVOID param)
{
    HeldFileWait patience(kBackupHeldFileWaitMs);
    BackupContext& context = *static_cast<BackupContext*>(param);
    BackupState& state = context.state;
    // The time before the program ran is looked at once, at its first start.
    const __int64 launched = ClockNow();
    bool awayChecked = false;
    ClockWatch watch;
    CatalogKeeper keeper;
    {
        // Deletions of backups that a stop or the program's end cut short.
        RunReport deletions;
        std::atomic<bool> never{false};
        std::string base = DestinationBase(context);
        bool finished = FinishDeletions(base, deletions, never);
        if (!finished || deletions.GetCounts().removed)
            WriteReport(context.log.DataFolder(), {LogTimeStamp(), finished, RunKind::Delete, base + "\\BackUpFDate", true},
                        deletions);
    }
    for (;;) {
        if (state.Ending()) return 0;
        if (state.Stopped()) {
            // Time spent stopped is no sleep: the next wait watches afresh.
            watch = ClockWatch();
            if (state.TakeRunNow()) RunNow(context, keeper);
            ClockSleep(1000);
            continue;
        }

        context.window.SwitchControls(false, false, true);
        context.log.ClearGenerationLines();
        BackupMethod method = profile::Method();
        std::string base = DestinationBase(context);
        ShowScheduled(context, BackupWindow::Line::Destination, base);

        __int64 waitStart = ClockNow();
        Schedule schedule = StoredSchedule();
        __int64 newestRun = ReadRunHistory(context.log.DataFolder(), waitStart).newestScheduled;
        watch.last = IntervalStart(schedule, newestRun, waitStart);
        // A watch handed on from the pause after a run goes on; else it starts now.
        if (!watch.lookBefore) watch.lookBefore = waitStart;
        if (!awayChecked) {
            awayChecked = true;
            __int64 notBefore = std::max(profile::GetTime(profile::kScheduleChanged), profile::GetTime(profile::kStoppedUntil));
            if (MissedWhileAway(schedule, newestRun, notBefore, launched)) watch.makeUpAt = MakeUpStart(waitStart);
        }

        // 停止 does not end a wait: its due moment is dropped instead.
        bool due = false, stopSeen = false;
        while (!due) {
            if (state.Ending()) return 0;
            if (state.TakeRunNow()) {
                RunNow(context, keeper);
                // The due moment stays: the run's own time is no sleep, and a moment
                // that went by while it copied is run at its end.
                __int64 after = ClockNow();
                if (!watch.makeUpAt && !DueMoments(schedule, watch.last, watch.lookBefore, after, 1).empty())
                    watch.makeUpAt = after;
                watch.lookBefore = after;
            }
            schedule = StoredSchedule();
            __int64 now = ClockNow();
            watch.Look(context, schedule, now);
            due = watch.makeUpAt ? now >= watch.makeUpAt : IsDue(schedule, now, watch.last);
            ClockSleep(1000);
            if (state.Stopped()) stopSeen = true;
        }
        // Until the next wait nothing goes by unnoticed: a run, and a manual one waited
        // for, keep the computer awake, and the rest takes no time. The watch starts
        // again at the run's end, or at the next wait.
        bool makeUp = watch.makeUpAt != 0;
        watch = ClockWatch();
        if (stopSeen || state.ListEmpty() || !WaitForOtherWork(state)) continue;

        context.window.SwitchControls(false, false, false);
        // A run that makes up for missed moments was due on their weekdays.
        if (!makeUp && !IsTickedWeekday(schedule, ClockNow())) continue;
        // Any method but the repeated one keeps every run: nothing is ever deleted then.
        // Taken at the run, after any run asked for now moved the generation on.
        std::string runFolder = RunFolder(method, base);
        // A run that waited for a restore or a check is the one run for every moment
        // that passed meanwhile, as a make-up run is.
        bool waited = false;
        if (!ClaimRun(context, runFolder, WrittenFolders(method, runFolder), false, waited)) continue;
        ShowScheduled(context, BackupWindow::Line::Status, "現在" + runFolder + "フォルダへバックアップ中");
        context.log.ReadGenerationLog();
        RunBackup(context, keeper, method, base, runFolder, waited);
        state.EndWriting();
        state.Release(BackupRun::Scheduled);
        context.window.SwitchControls(false, false, true);
        ShowScheduled(context, BackupWindow::Line::Status, kStatusWaiting);

        // The computer may sleep from the run's end on: the watch starts there. A
        // fixed-time run must not come due again within its own minute; a jump of the
        // clock has left that minute already.
        watch.lookBefore = watch.last = ClockNow();
        if (StoredSchedule().fixedTime) {
            for (int i = 0; i < kLeaveMinuteSeconds && !state.Stopped() && !state.Ending(); ++i) {
                ClockSleep(1000);
                if (state.TakeRunNow()) {
                    RunNow(context, keeper);
                    watch.lookBefore = ClockNow();
                }
                if (watch.Look(context, StoredSchedule(), ClockNow())) break;
            }
        }
    }
}

UINT ManualBackupThread(LPVOID param)
{
    HeldFileWait patience(kBackupHeldFileWaitMs);
    std::unique_ptr<ManualRun> run(static_cast<ManualRun*>(param));
    BackupContext& context = run->context;
    // Never into a folder whose rights are being set.
    while (context.state.MakingPrivate() && !context.state.Ending() &&
           (InBackupFolders(run->destination, context.log.DataFolder()) ||
            InBackupFolders(run->destination, DestinationBase(context))))
        ClockSleep(1000);
    CopyManually(context, run->destination);
    // The copying is over: a scheduled run need not wait for the user's OK. The
    // status goes first, so that it cannot cover the status of that run.
    context.window.ShowLine(BackupRun::Manual, BackupWindow::Line::Status, kStatusWaiting);
    context.state.EndWriting();
    context.state.Release(BackupRun::Manual);
    AfxMessageBox("バックアップ処理が終了しました。", MB_OK);
    return 0;
}

std::vector<std::wstring> ManualCopies(const std::string& destination, const std::vector<std::string>& listed)
{
    std::vector<std::wstring> copies;
    std::wstring copy;
    for (const auto& group : GroupByCopyName(listed))
        if (LongPath(Widen(destination + "\\" + CopyName(group[0])), copy)) copies.push_back(copy);
    return copies;
}
