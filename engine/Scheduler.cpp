// The scheduler thread: waits for the configured moment, then copies every listed
// folder into the run's folder, logs the outcome and moves the generation on. It
// polls once a second and is steered only by the stop flag, the end flag and the
// schedule in the profile.
#include "app/Kuraban.h"
#include "engine/FolderOps.h"
#include "engine/Generations.h"
#include "engine/RunList.h"
#include "log/BackupLog.h"
#include "platform/Mbcs.h"
#include "platform/Seams.h"
#include <cstdio>
#include <cstdlib>

namespace {

// The longest a fixed-time run can keep the clock inside its minute, plus margin.
const int kLeaveMinuteSeconds = 66;

int ProfileNumber(const char* section, const char* entry, const char* defaultText)
{
    return std::atoi(AfxGetApp()->GetProfileString(section, entry, defaultText).c_str());
}

// Fixed time: the whole minute H:M of every day. Interval: strictly more than the
// interval has gone by since the wait began.
bool IsDue(__int64 waitStart)
{
    __int64 now = ClockNow();
    if (AfxGetApp()->GetProfileInt("BackupTimeType", "Time", 1) == 1) {
        int hour = ProfileNumber("TimeString", "HourTimeString", "0");
        int minute = ProfileNumber("TimeString", "MinutesTimeString", "0");
        SYSTEMTIME st;
        int nowHour = -1, nowMinute = -1;
        if (ClockLocalTime(now, st)) {
            nowHour = st.wHour;
            nowMinute = st.wMinute;
        }
        return nowHour == hour && nowMinute == minute;
    }
    __int64 hours = ProfileNumber("TimeString", "HourString", "12");
    __int64 minutes = ProfileNumber("TimeString", "MinutesString", "0");
    // A zero or negative interval from an edited profile would copy without pause.
    __int64 interval = hours * 60 + minutes;
    return now > waitStart + (interval < 1 ? 1 : interval) * 60;
}

// Sakamoto's rule; 0 is Sunday.
int DayOfWeek(int year, int month, int day)
{
    static const int offsets[12] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    if (month < 3) --year;
    return (year + year / 4 - year / 100 + year / 400 + offsets[month - 1] + day) % 7;
}

bool IsTickedWeekday()
{
    static const char* const days[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
    SYSTEMTIME st;
    if (!ClockLocalTime(ClockNow(), st)) return false;
    return AfxGetApp()->GetProfileInt("WeekSetting", days[DayOfWeek(st.wYear, st.wMonth, st.wDay)], 1) != 0;
}

std::string RunStamp()
{
    SYSTEMTIME st = {};
    ClockLocalTime(ClockNow(), st);
    char text[32];
    std::snprintf(text, sizeof(text), "%04d%02d%02d%02d%02d%02d", st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute,
                  st.wSecond);
    return text;
}

// A manual run that is still copying is waited for; false when 停止 is pressed or
// the program ends meanwhile.
bool WaitForManualRun(const BackupState& state)
{
    while (state.Busy() == BackupRun::Manual) {
        if (state.Ending() || state.Stopped()) return false;
        ClockSleep(1000);
    }
    return true;
}

// Logs the run and, unless told to keep it, moves the generation on. A closing
// that gave the run up has done both already.
void LogRun(CKurabanDlg* dlg, int success, const std::string& runFolder, bool nextGeneration)
{
    std::lock_guard<std::recursive_mutex> lock(BackupLogLock());
    if (dlg->m_state.Busy() != BackupRun::Scheduled) return;
    dlg->WriteBackupLog(success, runFolder);
    if (nextGeneration) AfxGetApp()->WriteProfileString("BuckNuNo", "DirNo", dlg->NextGeneration(runFolder));
}

bool ListsFolderIn(const std::vector<std::string>& folders, const std::string& runFolder)
{
    for (const std::string& folder : folders)
        if (mbcs::SameOrInside(folder, runFolder)) return true;
    return false;
}

// The run folder of the repeated method is emptied before it is filled, unless that
// would delete a listed folder. False when the run cannot go on.
bool PrepareGeneration(CKurabanDlg* dlg, const std::vector<std::string>& folders, const std::string& runFolder)
{
    // A listed folder inside the run folder (a list made by hand, or before such lists
    // were refused) would be deleted: the run fails and the same generation waits for
    // the list to be mended.
    if (ListsFolderIn(folders, runFolder)) {
        LogRun(dlg, 0, runFolder, false);
        return false;
    }
    WIN32_FIND_DATAA found;
    HANDLE search = ::FindFirstFileA(runFolder.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return true;
    ::FindClose(search);
    if (EmptyFolder(runFolder) != 0) return true;
    // Not emptied: the generation is skipped, logged as failed, and the next one takes its turn.
    LogRun(dlg, 0, runFolder, true);
    return false;
}

// Copies every listed folder into the run folder (below it, into one stamped folder,
// for the dated method), then logs the outcome and moves the generation on.
void RunBackup(CKurabanDlg* dlg, int method, const std::string& runFolder, const std::string& listFile)
{
    std::vector<std::string> folders;
    try {
        folders = ReadRunList(listFile);
    } catch (...) {
        // A list file that cannot be read: nothing is touched, no log line, and the
        // same generation is used again next time.
        dlg->ShowLine(BackupRun::Scheduled, BackupWindow::Line::Error, kErrorLastBackupFailed);
        return;
    }
    if (method == 1 && !PrepareGeneration(dlg, folders, runFolder)) {
        dlg->ShowLine(BackupRun::Scheduled, BackupWindow::Line::Error, kErrorLastBackupFailed);
        return;
    }
    int success = 1;
    dlg->ShowLine(BackupRun::Scheduled, BackupWindow::Line::Error, "");
    std::string stamp = RunStamp();
    for (const std::string& source : folders) {
        std::string destination = runFolder;
        if (method != 1) {
            EnsureFolder(runFolder);
            destination = runFolder + "\\" + stamp;
            EnsureFolder(destination);
        }
        if (CopyFolder(source, destination) == 0) {
            success = 0;
            dlg->ShowLine(BackupRun::Scheduled, BackupWindow::Line::Error, kErrorLastBackupFailed);
        }
    }
    LogRun(dlg, success, runFolder, true);
}

// The end of a run, good or not: busy is given back and the window shows the wait.
void EndRun(CKurabanDlg* dlg)
{
    dlg->m_state.Release(BackupRun::Scheduled);
    dlg->SwitchControls(false, false, true);
    dlg->ShowLine(BackupRun::Scheduled, BackupWindow::Line::Status, kStatusWaiting);
}

}  // namespace

UINT SchedulerThread(LPVOID param)
{
    CKurabanDlg* dlg = static_cast<CKurabanDlg*>(param);
    BackupState& state = dlg->m_state;
    CWinApp* app = AfxGetApp();
    for (;;) {
        if (state.Ending()) return 0;
        if (state.Stopped()) {
            ClockSleep(1000);
            continue;
        }

        dlg->SwitchControls(false, false, true);
        {
            std::lock_guard<std::recursive_mutex> lock(BackupLogLock());
            for (int i = 0; i < kGenerationCount; ++i) GenerationLogLine(*dlg, i).clear();
        }

        int method = static_cast<int>(app->GetProfileInt("BackupPath", "type", 2));
        std::string base = app->GetProfileString("BackupPath", "Path", "");
        if (base.empty()) base = dlg->m_strDataFolder;
        dlg->ShowLine(BackupRun::Scheduled, BackupWindow::Line::Destination, base);
        // Any method but the repeated one keeps every run: nothing is ever deleted then.
        std::string runFolder =
            method == 1 ? base + "\\" + GenerationOfCounter(app->GetProfileString("BuckNuNo", "DirNo", "BackUpA"))
                        : base + "\\BackUpFDate";

        // 停止 does not end a wait: its due moment is dropped instead.
        __int64 waitStart = ClockNow();
        bool due = false, stopSeen = false;
        while (!due) {
            if (state.Ending()) return 0;
            due = IsDue(waitStart);
            ClockSleep(1000);
            if (state.Stopped()) stopSeen = true;
        }
        if (stopSeen || state.ListEmpty() || !WaitForManualRun(state)) continue;

        dlg->SwitchControls(false, false, false);
        if (!IsTickedWeekday() || !state.Claim(BackupRun::Scheduled)) continue;
        // A 停止 that came in since the due moment: nothing has been touched yet.
        if (state.Stopped()) {
            state.Release(BackupRun::Scheduled);
            continue;
        }
        dlg->ShowLine(BackupRun::Scheduled, BackupWindow::Line::Status, "現在" + runFolder + "フォルダへバックアップ中");
        dlg->ReadGenerationLog();
        RunBackup(dlg, method, runFolder, dlg->ListFilePath());
        EndRun(dlg);

        // A fixed-time run must not come due again within its own minute.
        if (app->GetProfileInt("BackupTimeType", "Time", 1) == 1) {
            for (int i = 0; i < kLeaveMinuteSeconds && !state.Stopped() && !state.Ending(); ++i) ClockSleep(1000);
        }
    }
}
