// The warning when scheduled backups stop succeeding, and the error line it goes before.
#include "app/Kuraban.h"
#include "runs/Schedule.h"
#include "log/BackupReport.h"
#include "platform/Seams.h"
#include "platform/StdioFile.h"
#include "settings/Profile.h"

namespace {

const __int64 kDay = 24 * 60 * 60;

std::string OverdueText(int days)
{
    return "最後にバックアップが成功してから " + std::to_string(days) + " 日たっています。";
}

}  // namespace

void CKurabanDlg::ShowErrorLine()
{
    m_stError.SetWindowText(m_strOverdue.empty() ? m_strRunError : m_strOverdue);
}

void CKurabanDlg::CheckBackupAge(bool announce)
{
    __int64 now = ClockNow();
    {
        // Runs that a held report could not take go in once it is free; the window
        // does not wait for it.
        HeldFileWait once(0);
        FlushReport(m_strDataFolder);
    }
    RunHistory history = ReadRunHistory(m_strDataFolder, now);
    // A report that cannot be read tells nothing: the warning stays as it is.
    if (!history.known) return;
    // Before any run has succeeded, backups are overdue from the first start on. A good
    // run stamped after now (the clock was set back) is no start to count from, but no
    // sign of trouble either.
    __int64 lastGood = history.newestGoodScheduled;
    if (!lastGood && !history.goodLater) lastGood = profile::GetTime(profile::kFirstStarted);
    int days = lastGood ? DaysWithoutBackup(StoredSchedule(), lastGood, now) : 0;
    std::string overdue = days ? OverdueText(days) : std::string();
    if (overdue != m_strOverdue) {
        m_strOverdue = overdue;
        ShowErrorLine();
        if (m_state.Busy() == BackupRun::None) SetTrayTip(IdleTrayTip());
    }
    if (days && !IsWindowVisible() && (announce || now - m_lastOverdueBalloon >= kDay)) {
        m_lastOverdueBalloon = now;
        ShowBalloon("バックアップが止まっています", overdue);
    }
}
