// Ending the program: the 終了 button, the tray menu's 終了 and the end of the
// Windows session. The worker threads are not waited for; they end with the process.
#include "app/Kuraban.h"

namespace {

const char kQuitDuringBackup[] = "バックアップ作業中です。\nバックアップを中断してソフトを終了しますか？";

// Asks whether to give up the run that is copying; on yes its bookkeeping is done.
bool ConfirmQuitDuringBackup(CKurabanDlg& dlg)
{
    if (AfxMessageBox(kQuitDuringBackup, MB_YESNO) != IDYES) return false;
    dlg.FinishInterruptedRun();
    return true;
}

}  // namespace

void CKurabanDlg::OnExit()
{
    EndDialog(IDOK);
}

void CKurabanDlg::OnTrayExit()
{
    if (m_bBackupBusy == 1 && !ConfirmQuitDuringBackup(*this)) return;
    OnOK();
}

LRESULT CKurabanDlg::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_QUERYENDSESSION:
        // Zero refuses the end of the session.
        if (m_bBackupBusy == 1 && !ConfirmQuitDuringBackup(*this)) return 0;
        break;
    case WM_ENDSESSION:
        return 0;
    default:
        break;
    }
    return CDialog::WindowProc(msg, wParam, lParam);
}
