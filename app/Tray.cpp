// The notification-area icon and its menu, and hiding and showing the window.
#include "app/Kuraban.h"
#include "app/RestoreWindow.h"
#include "files/CompareContents.h"
#include "platform/Seams.h"
#include "platform/WideText.h"

namespace {

const char kTrayTip[] = "バックアップ";
// One icon per window: any fixed identifier serves.
const UINT kTrayIconId = 1;
const UINT kTrayRetryMs = 5000;

}  // namespace

// Sent, not posted: a progress the thread sent before cannot come after it.
void CKurabanDlg::ShowProgress(unsigned done)
{
    SendMessage(WM_BACKUP_PROGRESS, done);
}

void CKurabanDlg::RunEnded(const RunEnd& end)
{
    SendMessage(WM_BACKUP_ENDED, 0, reinterpret_cast<LPARAM>(&end));
}

// The record that names our icon, with the members flags says are filled.
NOTIFYICONDATAA CKurabanDlg::TrayIconData(UINT flags) const
{
    NOTIFYICONDATAA data = {};
    data.cbSize = sizeof(data);
    data.hWnd = m_hWnd;
    data.uID = m_nTrayIconId;
    data.uFlags = flags;
    return data;
}

int CKurabanDlg::OnCreate()
{
    m_nTrayIconId = kTrayIconId;
    AddTrayIcon();
    return 0;
}

void CKurabanDlg::OnTaskbarCreated()
{
    AddTrayIcon();
}

// At sign-in the taskbar may not be ready to take the icon yet.
void CKurabanDlg::AddTrayIcon()
{
    NOTIFYICONDATAA data = TrayIconData(NIF_MESSAGE | NIF_ICON | NIF_TIP);
    data.uCallbackMessage = WM_TRAYNOTIFY;
    data.hIcon = m_hIcon;
    lstrcpynA(data.szTip, IdleTrayTip().c_str(), sizeof(data.szTip));
    if (NotifyIcon(NIM_ADD, data))
        KillTimer(kTrayRetryTimer);
    else
        SetTimer(kTrayRetryTimer, kTrayRetryMs);
}

std::string CKurabanDlg::IdleTrayTip() const
{
    return m_strOverdue.empty() ? kTrayTip : m_strOverdue;
}

void CKurabanDlg::SetTrayTip(const std::string& tip)
{
    NOTIFYICONDATAA data = TrayIconData(NIF_TIP);
    lstrcpynA(data.szTip, tip.c_str(), sizeof(data.szTip));
    NotifyIcon(NIM_MODIFY, data);
}

// Nobody sees the error line of a hidden window.
void CKurabanDlg::ShowBalloon(const std::string& title, const std::string& text)
{
    NOTIFYICONDATAA data = TrayIconData(NIF_INFO);
    data.dwInfoFlags = NIIF_WARNING;
    lstrcpynA(data.szInfoTitle, title.c_str(), sizeof(data.szInfoTitle));
    lstrcpynA(data.szInfo, text.c_str(), sizeof(data.szInfo));
    NotifyIcon(NIM_MODIFY, data);
}

// A damaged copy, or a source changed under its time, says more than the failure it
// makes: a disk may be failing.
void CKurabanDlg::ShowFailureBalloon(const RunEnd& end)
{
    if (end.damaged) {
        ShowBalloon("バックアップの一部が壊れています",
                    end.target + "\r\n壊れていたコピー: " + std::to_string(end.damaged) + " 件");
        return;
    }
    if (!end.changedSource.empty()) {
        ShowBalloon("バックアップに失敗しました", Narrow(kSourceChangedText) + "\r\n" + end.changedSource);
        return;
    }
    std::string text = end.target + "\r\n失敗した項目: " + std::to_string(end.failed) + " 件";
    if (end.diskFull) text += "\r\n保存先の空き容量が足りません";
    ShowBalloon("バックアップに失敗しました", text);
}

void CKurabanDlg::OnBackupProgress(WPARAM done)
{
    SetTrayTip("バックアップ中 " + std::to_string(done) + " 件");
    // A run begun while the restore window is open: the backup it writes becomes 実行中.
    if (m_pRestore && m_pRestore->m_hWnd && m_pRestore->Running().empty())
        m_pRestore->Refresh(RestorePlace(m_state.Busy()));
}

void CKurabanDlg::OnBackupEnded(LPARAM lParam)
{
    const RunEnd& end = *reinterpret_cast<const RunEnd*>(lParam);
    SetTrayTip(IdleTrayTip());
    // The run still holds its claim here, and has written all it will.
    if (m_pRestore && m_pRestore->m_hWnd) m_pRestore->Refresh(RestorePlace(BackupRun::None));
    if (end.run != BackupRun::Scheduled) return;
    if (!end.success && !IsWindowVisible()) ShowFailureBalloon(end);
    CheckBackupAge(false);
}

void CKurabanDlg::Woke()
{
    PostMessage(WM_CHECK_BACKUP_AGE, TRUE);
}

void CKurabanDlg::OnCheckBackupAge(WPARAM announce)
{
    CheckBackupAge(announce != FALSE);
}

void CKurabanDlg::OnTimer(UINT_PTR id)
{
    if (id == kTrayRetryTimer) AddTrayIcon();
    if (id == kBackupAgeTimer) CheckBackupAge(false);
}

// The shell would otherwise keep a dead icon until the mouse passes over it.
void CKurabanDlg::RemoveTrayIcon()
{
    NOTIFYICONDATAA data = TrayIconData(0);
    NotifyIcon(NIM_DELETE, data);
}

LRESULT CKurabanDlg::OnTrayNotify(WPARAM, LPARAM lParam)
{
    if (lParam == WM_LBUTTONDOWN) ShowTrayMenu();
    if (lParam == NIN_BALLOONUSERCLICK) {
        OnTrayOpen();
        ::SetForegroundWindow(m_hWnd);
    }
    return 0;
}

void CKurabanDlg::ShowTrayMenu()
{
    HMENU menu = ::LoadMenuA(::GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDR_TRAY_MENU));
    if (!menu) return;
    POINT at = {};
    ::GetCursorPos(&at);
    // A menu of a window that is not in front would not close when the user clicks elsewhere.
    ::SetForegroundWindow(m_hWnd);
    ::TrackPopupMenu(::GetSubMenu(menu, 0), 0, at.x, at.y, 0, m_hWnd, nullptr);
    // Without a message after it, the next tray menu can close as soon as it opens.
    ::PostMessageA(m_hWnd, WM_NULL, 0, 0);
    ::DestroyMenu(menu);
}

void CKurabanDlg::OnTrayOpen()
{
    ShowWindow(SW_SHOW);
}

void CKurabanDlg::OnHide()
{
    ShowWindow(SW_HIDE);
}
