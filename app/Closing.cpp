// Ending the program: the 終了 button, the tray menu's 終了 and the end of the
// Windows session. The worker threads are not waited for; they end with the process.
#include "app/Kuraban.h"
#include "runs/Generations.h"
#include "log/BackupReport.h"

namespace {

const char kQuitDuringBackup[] = "バックアップ作業中です。\nバックアップを中断してソフトを終了しますか？";

}  // namespace

// What to do on yes is decided after the answer, under the log lock: the run may
// have ended while the question was open, and a manual run keeps no log.
bool CKurabanDlg::ConfirmQuitDuringBackup()
{
    if (m_state.Busy() == BackupRun::None) return true;
    if (AfxMessageBox(kQuitDuringBackup, MB_YESNO) != IDYES) return false;
    std::lock_guard<std::recursive_mutex> lock(m_log.Lock());
    if (m_state.Busy() == BackupRun::Scheduled) {
        FinishInterruptedRun(m_log);
        m_state.Release(BackupRun::Scheduled);
    }
    return true;
}

void CKurabanDlg::OnExit()
{
    EndDialog(IDOK);
}

void CKurabanDlg::OnTrayExit()
{
    if (ConfirmQuitDuringBackup()) OnOK();
}

LRESULT CKurabanDlg::OnQueryEndSession()
{
    return ConfirmQuitDuringBackup() ? TRUE : FALSE;
}

void CKurabanDlg::OnOK()
{
    m_state.End();
    // Runs that wait for a report another program holds are kept only in memory.
    FlushReport(m_strDataFolder);
    CDialog::OnOK();
}

void CKurabanDlg::OnCancel()
{
    CDialog::OnCancel();
}
