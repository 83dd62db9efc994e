// Switching scheduled backup on and off, and the controls locked while it is on.
#include "app/Kuraban.h"
#include "platform/Seams.h"
#include "settings/Profile.h"

namespace {

// Switched together by EnableControls, in this order.
const int kSettingsControls[] = {
    IDC_EDT_SOURCE,       IDC_BTN_BROWSE_SOURCE, IDC_BTN_ADD,          IDC_BTN_DELETE,      IDC_BTN_DELETE_ALL,
    IDC_BTN_EXCLUDES,
    IDC_RAD_TIME,         IDC_CMB_TIME_HOUR,     IDC_CMB_TIME_MINUTE,  IDC_RAD_SPAN,        IDC_CMB_SPAN_HOUR,
    IDC_CMB_SPAN_MINUTE,  IDC_BTN_WEEK_SETTING,  IDC_BTN_TIME_SETTING, IDC_EDT_DEST,        IDC_BTN_BROWSE_DEST,
    IDC_BTN_SET_DEST,     IDC_RAD_GENERATIONS,   IDC_RAD_DATED,        IDC_BTN_SET_METHOD,  IDC_BTN_MANUAL_BACKUP,
    IDC_CHK_APP_START,
};

}  // namespace

void CKurabanDlg::EnableControls(bool settings, bool start, bool stop)
{
    EnableItem(IDC_BTN_START, start);
    EnableItem(IDC_BTN_STOP, stop);
    for (int id : kSettingsControls) EnableItem(id, settings);
    EnableTimeControls(settings);
}

namespace {

const WPARAM kSettings = 1, kStart = 2, kStop = 4;  // bits of WM_SCHEDULER_CONTROLS

struct BackupLine {
    BackupRun run;
    BackupWindow::Line line;
    std::string text;
};

}  // namespace

// Sent, not posted: the thread goes on once the window shows what it said.
void CKurabanDlg::SwitchControls(bool settings, bool start, bool stop)
{
    SendMessage(WM_SCHEDULER_CONTROLS, (settings ? kSettings : 0) | (start ? kStart : 0) | (stop ? kStop : 0));
}

void CKurabanDlg::ShowLine(BackupRun run, Line line, const std::string& text)
{
    BackupLine message{run, line, text};
    SendMessage(WM_BACKUP_LINE, 0, reinterpret_cast<LPARAM>(&message));
}

void CKurabanDlg::OnSchedulerControls(WPARAM flags)
{
    // A 停止 pressed while the request was on its way wins: the stopped state stays whole.
    if (m_state.Stopped()) return;
    EnableControls((flags & kSettings) != 0, (flags & kStart) != 0, (flags & kStop) != 0);
}

void CKurabanDlg::OnBackupLine(LPARAM lParam)
{
    const BackupLine& message = *reinterpret_cast<const BackupLine*>(lParam);
    if (message.run == BackupRun::Scheduled && m_state.Stopped() && !m_state.RunningNow()) return;
    switch (message.line) {
    case Line::Status:
        m_ctlStatus.SetWindowText(message.text);
        break;
    case Line::Error:
        m_strRunError = message.text;
        ShowErrorLine();
        break;
    case Line::Destination:
        m_edtDest.SetWindowText(message.text);
        break;
    case Line::Notice:
        if (!::IsWindowVisible(m_hWnd)) ShowBalloon("注意", message.text);
        break;
    case Line::Work:
        m_strWork = message.text;
        if (!m_strWork.empty())
            m_ctlStatus.SetWindowText(m_strWork);
        else if (m_state.Busy() == BackupRun::None)
            m_ctlStatus.SetWindowText(m_state.Stopped() ? kStatusStopped : kStatusWaiting);
        break;
    }
}

bool CKurabanDlg::ListHasFolders()
{
    if (!EnsureListLoaded()) return false;
    if (m_lstFolders.GetCount() <= 0) {
        AfxMessageBox("バックアップするフォルダが選択されていません。", MB_OK);
        return false;
    }
    return true;
}

void CKurabanDlg::OnStart()
{
    if (!ListHasFolders()) return;
    // With neither mode ticked the interval is what runs.
    if (GetItemCheck(IDC_RAD_TIME) != BST_CHECKED && GetItemText(IDC_CMB_SPAN_HOUR) == "0" &&
        GetItemText(IDC_CMB_SPAN_MINUTE) == "0") {
        AfxMessageBox("バック間隔を0時0分に設定する事は、できません。", MB_OK);
        return;
    }
    // 開始 stores the destination as it stands in the edit.
    if (!AcceptDestination()) return;
    SaveScheduleSettings();
    SaveDestination();
    SaveMethod();
    // Backups are overdue from the first start on, until a run succeeds.
    if (!profile::GetTime(profile::kFirstStarted)) profile::SetTime(profile::kFirstStarted, ClockNow());
    EnableControls(false, false, true);
    m_state.Start();
    m_ctlStatus.SetWindowText(m_strWork.empty() ? kStatusWaiting : m_strWork);
}

void CKurabanDlg::OnStop()
{
    m_state.Stop();
    EnableControls(true, true, false);
    m_ctlStatus.SetWindowText(m_strWork.empty() ? kStatusStopped : m_strWork);
}
