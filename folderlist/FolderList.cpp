// The folder list: the list box 1007 and its file BackUpFileList.TXT.
#include "app/Kuraban.h"
#include "platform/StdioFile.h"
#include <vector>

namespace {

// An entry is fetched into 1024 bytes with its terminating zero.
const int kMaxEntryBytes = 1023;

}  // namespace

void CKurabanDlg::LoadFolderList()
{
    CStdioFile file;
    DWORD error = 0;
    if (!OpenShared(file, ListFilePath(), CStdioFile::modeRead | CStdioFile::typeText, &error)) {
        // A missing file is an empty list. A file that cannot be read now leaves the
        // list box as it is, so that the next save cannot lose what it holds.
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) m_lstFolders.ResetContent();
        return;
    }
    std::vector<std::string> entries;
    try {
        std::string line;
        while (file.ReadString(line)) entries.push_back(line);
    } catch (const CFileException&) {
        return;
    }
    ShowFolderEntries(entries);
}

int CKurabanDlg::SaveFolderList()
{
    int count = m_lstFolders.GetCount();
    if (count == LB_ERR) return 0;
    std::vector<std::string> lines;
    for (int i = 0; i < count; ++i) {
        std::string entry;
        if (m_lstFolders.GetTextLen(i) > kMaxEntryBytes || !m_lstFolders.GetText(i, entry)) return 0;
        lines.push_back(entry);
    }
    return ReplaceTextFile(ListFilePath(), lines) ? 1 : 0;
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
}

void CKurabanDlg::CommitFolderList(const std::vector<std::string>& before)
{
    if (SaveFolderList()) {
        LoadFolderList();
        return;
    }
    ShowFolderEntries(before);
    AfxMessageBox("バックアップリストを保存できなかった為、変更を取り消しました。"
                  "しばらくしてから、もう一度操作して下さい。",
                  MB_OK);
}
