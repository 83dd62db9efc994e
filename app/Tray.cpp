// The notification-area icon and its menu, and hiding and showing the window.
#include "app/Kuraban.h"
#include "platform/Seams.h"

namespace {

const char kTrayTip[] = "バックアップ";
// One icon per window: any fixed identifier serves.
const UINT kTrayIconId = 1;

}  // namespace

int CKurabanDlg::OnCreate()
{
    NOTIFYICONDATAA data = {};
    data.cbSize = sizeof(data);
    data.hWnd = m_hWnd;
    data.uID = kTrayIconId;
    data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    data.uCallbackMessage = WM_TRAYNOTIFY;
    data.hIcon = m_hIcon;
    lstrcpynA(data.szTip, kTrayTip, sizeof(data.szTip));
    // Without a taskbar the shell refuses the icon; the program works on all the same.
    NotifyIcon(NIM_ADD, data);
    m_nTrayIconId = kTrayIconId;
    return 0;
}

// The shell would otherwise keep a dead icon until the mouse passes over it.
void CKurabanDlg::RemoveTrayIcon()
{
    NOTIFYICONDATAA data = {};
    data.cbSize = sizeof(data);
    data.hWnd = m_hWnd;
    data.uID = m_nTrayIconId;
    NotifyIcon(NIM_DELETE, data);
}

LRESULT CKurabanDlg::OnTrayNotify(WPARAM, LPARAM lParam)
{
    if (lParam == WM_LBUTTONDOWN) ShowTrayMenu();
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
