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
    if (m_bBackupBusy == 1) {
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
    int idle = 0;
    if (!m_bBackupBusy.compare_exchange_strong(idle, 1)) {
        AfxMessageBox(kRefusedWhileBusy, MB_OK);
        return;
    }
    m_ctlStatus.SetWindowText("現在、手動バックアップ中");
    if (!AfxBeginThread(ManualBackupThread, this, THREAD_PRIORITY_NORMAL)) {
        m_ctlStatus.SetWindowText(kStatusWaiting);
        m_bBackupBusy = 0;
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
    dlg->m_stError.SetWindowText("");
    try {
        for (const std::string& source : ReadRunList(dlg->ListFilePath()))
            if (CopyFolder(source, destination) == 0) dlg->m_stError.SetWindowText(kErrorLastBackupFailed);
    } catch (...) {
        dlg->m_stError.SetWindowText(kErrorLastBackupFailed);
    }
    AfxMessageBox("バックアップ処理が終了しました。", MB_OK);
    dlg->m_ctlStatus.SetWindowText(kStatusWaiting);
    dlg->m_bBackupBusy = 0;
    return 0;
}
