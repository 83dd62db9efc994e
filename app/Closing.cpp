// Ending the program: the 終了 button, the tray menu's 終了 and the end of the
// Windows session. The worker threads are not waited for; they end with the process.
#include "app/Kuraban.h"
#include "log/BackupLog.h"

namespace {

const char kQuitDuringBackup[] = "バックアップ作業中です。\nバックアップを中断してソフトを終了しますか？";

// Asks whether to give up the run that is copying. What to do on yes is decided
// after the answer, under the log lock: the run may have ended while the question
// was open, and a manual run keeps no log.
bool ConfirmQuitDuringBackup(CKurabanDlg& dlg)
{
    if (dlg.m_state.Busy() == BackupRun::None) return true;
    if (AfxMessageBox(kQuitDuringBackup, MB_YESNO) != IDYES) return false;
    std::lock_guard<std::recursive_mutex> lock(BackupLogLock());
    if (dlg.m_state.Busy() == BackupRun::Scheduled) {
        dlg.FinishInterruptedRun();
        dlg.m_state.Release(BackupRun::Scheduled);
    }
    return true;
}

}  // namespace

void CKurabanDlg::OnExit()
{
    EndDialog(IDOK);
}

void CKurabanDlg::OnTrayExit()
{
    if (!ConfirmQuitDuringBackup(*this)) return;
    OnOK();
}

LRESULT CKurabanDlg::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_QUERYENDSESSION:
        // Zero refuses the end of the session.
        if (!ConfirmQuitDuringBackup(*this)) return 0;
        break;
    case WM_ENDSESSION:
        return 0;
    default:
        break;
    }
    return CDialog::WindowProc(msg, wParam, lParam);
}
