// 今すぐバックアップ from the tray menu: one run of the chosen method at once, made by
// the scheduler as a scheduled run is, whether scheduled backup is started or stopped.
#include "app/Kuraban.h"

namespace {

const char kAlreadyRunning[] = "バックアップは実行中です。終わるまでお待ち下さい。";
const char kAlreadyWaiting[] = "バックアップは、復元か確認が終わるのを待っています。終わると実行します。";

}  // namespace

void CKurabanDlg::OnBackupNow()
{
    if (m_state.Busy() != BackupRun::None || m_state.RunNowPending()) {
        ShowBalloon("今すぐバックアップ", kAlreadyRunning);
        return;
    }
    if (!m_strRunWaiting.empty()) {
        ShowBalloon("今すぐバックアップ", kAlreadyWaiting);
        return;
    }
    if (!ListHasFolders()) return;
    // Stopped, the window may show a destination and a method newer than the ones
    // stored: the run takes what the window shows, as 開始 would.
    if (m_state.Stopped()) {
        if (!AcceptDestination()) return;
        SaveDestination();
        SaveMethod();
    }
    m_state.AskRunNow();
}
