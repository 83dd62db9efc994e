// Where the user finds the restore window: the 復元... button, the tray menu and the
// folder list's menu.
#include "app/Kuraban.h"
#include "app/RestoreWindow.h"
#include "settings/Profile.h"

BackupPlace CKurabanDlg::RestorePlace(BackupRun busy) const
{
    BackupPlace place;
    // Where the scheduled runs have written, which is what the profile says.
    place.destination = profile::Get(profile::kDestination);
    if (place.destination.empty()) place.destination = m_strDataFolder;
    place.dataFolder = m_strDataFolder;
    if (!ReadFolderList(ListFilePath(), place.listed) && m_bListLoaded) place.listed = FolderEntries();
    place.running = RunningFolder(busy, place.destination);
    return place;
}

void CKurabanDlg::OpenRestore(const std::string& original)
{
    if (m_pRestore && m_pRestore->m_hWnd) {
        m_pRestore->Refresh(RestorePlace(m_state.Busy()));
        if (::IsIconic(m_pRestore->m_hWnd)) m_pRestore->ShowWindow(SW_RESTORE);
        ::SetForegroundWindow(m_pRestore->m_hWnd);
    } else {
        m_pRestore.reset(new CRestoreDlg(RestorePlace(m_state.Busy()), m_state));
        if (!m_pRestore->Open()) {
            m_pRestore.reset();
            return;
        }
    }
    if (!original.empty()) m_pRestore->GoTo(original);
}

// Sent, not posted: the run goes on only once the window knows.
void CKurabanDlg::RunWaits(const std::string& folder)
{
    SendMessage(WM_RUN_WAITS, 0, reinterpret_cast<LPARAM>(&folder));
}

void CKurabanDlg::OnRunWaits(LPARAM folder)
{
    m_strRunWaiting = *reinterpret_cast<const std::string*>(folder);
    if (m_pRestore && m_pRestore->m_hWnd) m_pRestore->ShowRunWaiting(m_strRunWaiting);
}

void CKurabanDlg::OnRestore()
{
    OpenRestore(std::string());
}

void CKurabanDlg::OnFolderListMenu(LPARAM at)
{
    if (!m_bListLoaded) return;
    POINT point = {static_cast<short>(LOWORD(at)), static_cast<short>(HIWORD(at))};
    int index = m_lstFolders.GetCurSel();
    if (at == -1) {
        // From the keyboard: at the chosen folder.
        RECT item;
        if (index < 0 || m_lstFolders.SendMessage(LB_GETITEMRECT, index, reinterpret_cast<LPARAM>(&item)) == LB_ERR)
            return;
        point = {item.left, item.bottom};
        ::ClientToScreen(m_lstFolders.m_hWnd, &point);
    } else {
        // The folder under the mouse becomes the chosen one.
        POINT client = point;
        ::ScreenToClient(m_lstFolders.m_hWnd, &client);
        LRESULT hit = m_lstFolders.SendMessage(LB_ITEMFROMPOINT, 0, MAKELPARAM(client.x, client.y));
        if (HIWORD(hit)) return;
        index = LOWORD(hit);
        m_lstFolders.SendMessage(LB_SETCURSEL, index);
    }
    std::string folder;
    if (!m_lstFolders.GetText(index, folder)) return;
    HMENU menu = ::LoadMenuA(::GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDR_FOLDER_MENU));
    if (!menu) return;
    UINT picked = ::TrackPopupMenu(::GetSubMenu(menu, 0), TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, point.x,
                                   point.y, 0, m_hWnd, nullptr);
    ::DestroyMenu(menu);
    if (picked == ID_FOLDER_RESTORE) OpenRestore(folder);
}
