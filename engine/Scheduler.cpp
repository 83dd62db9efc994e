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
    return now > waitStart + (hours * 60 + minutes) * 60;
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

// The counter names a folder right below the destination, which a run empties:
// anything that could lead elsewhere is taken as the first generation.
std::string SafeGeneration(const std::string& counter)
{
    if (counter.empty() || counter == "." || counter == ".." || mbcs::FindFirst(counter, '\\') != mbcs::npos ||
        mbcs::FindFirst(counter, '/') != mbcs::npos || mbcs::FindFirst(counter, ':') != mbcs::npos)
        return "BackUpA";
    return counter;
}

// A manual run that is still copying holds the busy flag: wait for its end, and
// give up when 停止 is pressed or the program ends.
bool ClaimBusy(CKurabanDlg* dlg)
{
    for (;;) {
        int idle = 0;
        if (dlg->m_bBackupBusy.compare_exchange_strong(idle, 1)) return true;
        if (g_bSchedulerRun == 0 || dlg->m_bStopped == 1) return false;
        ClockSleep(1000);
    }
}

// The generation folder of the run exists and cannot be emptied: the generation is
// skipped, logged as failed, and the next one takes its turn.
bool SkipUnemptiedGeneration(CKurabanDlg* dlg, const std::string& runFolder)
{
    WIN32_FIND_DATAA found;
    HANDLE search = ::FindFirstFileA(runFolder.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return false;
    ::FindClose(search);
    if (EmptyFolder(runFolder) != 0) return false;
    std::lock_guard<std::recursive_mutex> lock(BackupLogLock());
    dlg->WriteBackupLog(0, runFolder);
    AfxGetApp()->WriteProfileString("BuckNuNo", "DirNo", dlg->NextGeneration(runFolder));
    return true;
}

// Copies every listed folder into the run folder (below it, into one stamped folder,
// for the dated method), then logs the outcome and moves the generation on.
void CopyListedFolders(CKurabanDlg* dlg, int method, const std::string& runFolder, const std::string& listFile)
{
    try {
        int success = 1;
        dlg->m_stError.SetWindowText("");
        std::string stamp = RunStamp();
        for (const std::string& source : ReadRunList(listFile)) {
            std::string destination = runFolder;
            if (method != 1) {
                EnsureFolder(runFolder);
                destination = runFolder + "\\" + stamp;
                EnsureFolder(destination);
            }
            if (CopyFolder(source, destination) == 0) {
                success = 0;
                dlg->m_stError.SetWindowText(kErrorLastBackupFailed);
            }
        }
        std::lock_guard<std::recursive_mutex> lock(BackupLogLock());
        dlg->WriteBackupLog(success, runFolder);
        AfxGetApp()->WriteProfileString("BuckNuNo", "DirNo", dlg->NextGeneration(runFolder));
    } catch (...) {
        // Above all a list file that cannot be read: no log line, and the same
        // generation is used again next time.
        dlg->m_stError.SetWindowText(kErrorLastBackupFailed);
    }
}

}  // namespace

UINT SchedulerThread(LPVOID param)
{
    CKurabanDlg* dlg = static_cast<CKurabanDlg*>(param);
    CWinApp* app = AfxGetApp();
    for (;;) {
        if (g_bSchedulerRun == 0) return 0;
        if (dlg->m_bStopped == 1) {
            ClockSleep(1000);
            continue;
        }

        // The busy flag is left alone: only the run that set it clears it.
        dlg->EnableControlsFromScheduler(false, false, true);
        {
            std::lock_guard<std::recursive_mutex> lock(BackupLogLock());
            for (int i = 0; i < kGenerationCount; ++i) GenerationLogLine(*dlg, i).clear();
        }

        int method = static_cast<int>(app->GetProfileInt("BackupPath", "type", 2));
        std::string base = app->GetProfileString("BackupPath", "Path", "");
        if (base.empty()) base = dlg->m_strDataFolder;
        dlg->m_edtDest.SetWindowText(base);
        // Any method but the repeated one keeps every run: nothing is ever deleted then.
        std::string runFolder =
            method == 1 ? base + "\\" + SafeGeneration(app->GetProfileString("BuckNuNo", "DirNo", "BackUpA"))
                        : base + "\\BackUpFDate";

        // 停止 does not end a wait: its due moment is dropped instead.
        __int64 waitStart = ClockNow();
        bool due = false, stopSeen = false;
        while (!due) {
            if (g_bSchedulerRun == 0) return 0;
            due = IsDue(waitStart);
            ClockSleep(1000);
            if (dlg->m_bStopped == 1) stopSeen = true;
        }
        if (stopSeen || dlg->m_lstFolders.GetCount() <= 0 || !ClaimBusy(dlg)) continue;

        dlg->EnableControlsFromScheduler(false, false, false);
        if (!IsTickedWeekday()) {
            dlg->m_bBackupBusy = 0;
            continue;
        }
        dlg->m_ctlStatus.SetWindowText("現在" + runFolder + "フォルダへバックアップ中");
        dlg->ReadGenerationLog();
        if (method == 1 && SkipUnemptiedGeneration(dlg, runFolder)) {
            dlg->m_bBackupBusy = 0;
            continue;
        }
        CopyListedFolders(dlg, method, runFolder, dlg->ListFilePath());
        dlg->m_bBackupBusy = 0;
        dlg->EnableControlsFromScheduler(false, false, true);
        dlg->m_ctlStatus.SetWindowText(kStatusWaiting);

        // A fixed-time run must not come due again within its own minute.
        if (app->GetProfileInt("BackupTimeType", "Time", 1) == 1) {
            for (int i = 0; i < kLeaveMinuteSeconds && dlg->m_bStopped != 1 && g_bSchedulerRun != 0; ++i)
                ClockSleep(1000);
        }
    }
}
