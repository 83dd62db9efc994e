// Removing folders from the backup list: the selected one, or all after asking.
#include "app/Kuraban.h"
#include "platform/StdioFile.h"
#include <vector>

namespace {

// True when the list file is gone (or was never there).
bool DeleteListFile(const std::string& path)
{
    DWORD error = 0;
    return RetryWhileHeld([&](DWORD& failure) {
        if (::DeleteFileA(path.c_str())) return true;
        failure = HeldOrError(path, ::GetLastError());
        return false;
    }, &error) || error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

}  // namespace

void CKurabanDlg::OnDeleteFolder()
{
    if (!EnsureListLoaded()) return;
    std::vector<std::string> before = FolderEntries();
    int selected = m_lstFolders.GetCurSel();
    if (selected == LB_ERR)
        AfxMessageBox("リストから削除する項目が選択されていません。", MB_OK);
    else
        m_lstFolders.DeleteString(selected);
    CommitFolderList(before);
}

void CKurabanDlg::OnDeleteAll()
{
    if (!EnsureListLoaded()) return;
    if (AfxMessageBox("全てのバックアップリストの内容を削除してよろしいですか？", MB_YESNO) != IDYES) return;
    // Emptied only with the file, so that the list box never hides entries that come back later.
    if (!DeleteListFile(ListFilePath())) {
        AfxMessageBox("バックアップリストを削除できませんでした。しばらくしてから、もう一度操作して下さい。", MB_OK);
        return;
    }
    ShowFolderEntries({});
}
