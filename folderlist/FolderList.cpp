// The folder list: the list box 1007 and its file BackUpFileList.TXT.
#include "app/Kuraban.h"
#include "platform/StdioFile.h"
#include <vector>

namespace {

// Shown in place of the entries while the file cannot be read, so that nobody takes
// the list for empty; never saved, since every change waits for a good load.
const char kListNotLoaded[] = "（バックアップリストを読み込めませんでした）";

}  // namespace

void CKurabanDlg::LoadFolderList()
{
    CStdioFile file;
    DWORD error = 0;
    std::vector<std::string> entries;
    bool read = OpenShared(file, ListFilePath(), CStdioFile::modeRead | CStdioFile::typeText, &error);
    if (read) {
        try {
            std::string line;
            while (file.ReadString(line)) entries.push_back(line);
        } catch (const CFileException&) {
            read = false;
        }
    }
    // A missing file is an empty list.
    m_bListLoaded = read || error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    if (m_bListLoaded) {
        ShowFolderEntries(entries);
    } else {
        m_lstFolders.ResetContent();
        m_lstFolders.AddString(kListNotLoaded);
        m_state.SetListEmpty(false);  // a run reads the file itself
    }
}

bool CKurabanDlg::EnsureListLoaded()
{
    if (!m_bListLoaded) LoadFolderList();
    if (!m_bListLoaded)
        AfxMessageBox("バックアップリストを読み込めませんでした。しばらくしてから、もう一度操作して下さい。", MB_OK);
    return m_bListLoaded;
}

int CKurabanDlg::SaveFolderList(DWORD* osError)
{
    if (!m_bListLoaded) return 0;
    int count = m_lstFolders.GetCount();
    if (count == LB_ERR) return 0;
    std::vector<std::string> lines;
    for (int i = 0; i < count; ++i) {
        std::string entry;
        if (!m_lstFolders.GetText(i, entry)) return 0;
        lines.push_back(entry);
    }
    return ReplaceTextFile(ListFilePath(), lines, osError) ? 1 : 0;
}

std::vector<std::string> CKurabanDlg::FolderEntries() const
{
    std::vector<std::string> entries;
    std::string entry;
    for (int i = 0; i < m_lstFolders.GetCount(); ++i)
        if (m_lstFolders.GetText(i, entry)) entries.push_back(entry);
    return entries;
}

void CKurabanDlg::ShowFolderEntries(const std::vector<std::string>& entries)
{
    m_lstFolders.ResetContent();
    for (const std::string& entry : entries) m_lstFolders.AddString(entry);
    m_state.SetListEmpty(entries.empty());
}

void CKurabanDlg::CommitFolderList(const std::vector<std::string>& before)
{
    DWORD error = 0;
    if (SaveFolderList(&error)) {
        LoadFolderList();
        return;
    }
    ShowFolderEntries(before);
    if (IsHeldError(error))
        AfxMessageBox("バックアップリストを保存できなかった為、変更を取り消しました。"
                      "しばらくしてから、もう一度操作して下さい。",
                      MB_OK);
    else
        AfxMessageBox("バックアップリストを保存できなかった為、変更を取り消しました。"
                      "データフォルダのバックアップリストのファイルに書き込めるか確かめて下さい。",
                      MB_OK);
}
