// Removing folders from the backup list: the selected one, or all after asking.
#include "app/Kuraban.h"
#include <vector>

namespace {

// A backup run holds the list file for a moment while it reads it; deleting it
// fails meanwhile, so wait up to two seconds as every other open of it does.
bool DeleteListFile(const std::string& path)
{
    for (int attempt = 0; attempt < 40; ++attempt) {
        if (::DeleteFileA(path.c_str())) return true;
        DWORD error = ::GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return true;
        if (error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED) return false;
        ::Sleep(50);
    }
    return false;
}

}  // namespace

void CKurabanDlg::OnDeleteFolder()
{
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
    if (AfxMessageBox("全てのバックアップリストの内容を削除してよろしいですか？", MB_YESNO) != IDYES) return;
    // Emptied only with the file, so that the list box never hides entries that come back later.
    if (!DeleteListFile(ListFilePath())) {
        AfxMessageBox("バックアップリストを削除できませんでした。しばらくしてから、もう一度操作して下さい。", MB_OK);
        return;
    }
    m_lstFolders.ResetContent();
}
