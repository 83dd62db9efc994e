// バックアップ開始: the whole folder list, once, into a folder the user picks, on a
// thread of its own. It keeps no log and leaves the generations alone.
#include "app/Kuraban.h"
#include "platform/FolderBrowser.h"

namespace {

const char kRefusedWhileBusy[] = "バックアップ中の為、バックアップ処理を行えません。";
// The user is here: told at once, rather than kept waiting behind a question that may
// stay open for hours.
const char kRefusedWhileRead[] =
    "復元か確認がこの場所のバックアップを読んでいる為、バックアップ処理を行えません。終わってから、もう一度お試し下さい。";

}  // namespace

void CKurabanDlg::OnManualBackup()
{
    // A run asked for now counts as copying from the moment it is asked for.
    if (m_state.Busy() != BackupRun::None || m_state.RunNowPending()) {
        AfxMessageBox(kRefusedWhileBusy, MB_OK);
        return;
    }
    std::string destination = BrowseForFolderPath(m_hWnd, nullptr);
    if (destination.empty()) {
        AfxMessageBox("バックアップをキャンセルします。", MB_OK);
        return;
    }
    if (AfxMessageBox(destination + "フォルダへバックアップを開始して宜しいですか", MB_YESNO) != IDYES) return;
    // A scheduled run may have begun while the browser or the question was open.
    if (m_state.RunNowPending() || !m_state.Claim(BackupRun::Manual)) {
        AfxMessageBox(kRefusedWhileBusy, MB_OK);
        return;
    }
    // The copies of the list the run reads.
    std::vector<std::string> listed;
    if (!ReadFolderList(ListFilePath(), listed)) listed = FolderEntries();
    if (!m_state.StartWriting(ManualCopies(destination, listed))) {
        m_state.Release(BackupRun::Manual);
        AfxMessageBox(kRefusedWhileRead, MB_OK);
        return;
    }
    m_ctlStatus.SetWindowText("現在、手動バックアップ中");
    ManualRun* run = new ManualRun{m_backup, destination};
    if (!AfxBeginThread(ManualBackupThread, run, THREAD_PRIORITY_NORMAL)) {
        delete run;
        m_ctlStatus.SetWindowText(kStatusWaiting);
        m_state.EndWriting();
        m_state.Release(BackupRun::Manual);
    }
}
