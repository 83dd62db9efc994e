// A backup made on demand: the whole folder list, once, into a folder the user
// picks, on a thread of its own. It keeps no log and leaves the generations alone.
#include "app/Kuraban.h"
#include "engine/FolderOps.h"
#include "engine/RunList.h"

namespace {

const char kRefusedWhileBusy[] = "バックアップ中の為、バックアップ処理を行えません。";

}  // namespace

void CKurabanDlg::OnManualBackup()
{
    if (m_state.Busy() != BackupRun::None) {
        AfxMessageBox(kRefusedWhileBusy, MB_OK);
        return;
    }
    m_strManualDest.clear();
    m_strManualDest = BrowseForManualDest();
    if (m_strManualDest.empty()) {
        AfxMessageBox("バックアップをキャンセルします。", MB_OK);
        return;
    }
    if (AfxMessageBox(m_strManualDest + "フォルダへバックアップを開始して宜しいですか", MB_YESNO) != IDYES) return;
    // A scheduled run may have begun while the browser or the question was open.
    if (!m_state.Claim(BackupRun::Manual)) {
        AfxMessageBox(kRefusedWhileBusy, MB_OK);
        return;
    }
    m_ctlStatus.SetWindowText("現在、手動バックアップ中");
    if (!AfxBeginThread(ManualBackupThread, this, THREAD_PRIORITY_NORMAL)) {
        m_ctlStatus.SetWindowText(kStatusWaiting);
        m_state.Release(BackupRun::Manual);
    }
}

std::string CKurabanDlg::BrowseForManualDest()
{
    return BrowseForFolderPath(m_hWnd, nullptr);
}

UINT ManualBackupThread(LPVOID param)
{
    CKurabanDlg* dlg = static_cast<CKurabanDlg*>(param);
    std::string destination = dlg->m_strManualDest;
    dlg->ShowLine(BackupRun::Manual, BackupWindow::Line::Error, "");
    try {
        for (const std::string& source : ReadRunList(dlg->ListFilePath()))
            if (CopyFolder(source, destination) == 0)
                dlg->ShowLine(BackupRun::Manual, BackupWindow::Line::Error, kErrorLastBackupFailed);
    } catch (...) {
        dlg->ShowLine(BackupRun::Manual, BackupWindow::Line::Error, kErrorLastBackupFailed);
    }
    // The copying is over: a scheduled run need not wait for the user's OK. The
    // status goes first, so that it cannot cover the status of that run.
    dlg->ShowLine(BackupRun::Manual, BackupWindow::Line::Status, kStatusWaiting);
    dlg->m_state.Release(BackupRun::Manual);
    AfxMessageBox("バックアップ処理が終了しました。", MB_OK);
    return 0;
}
