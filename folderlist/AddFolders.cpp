// Adding folders to the backup list: typed or browsed into the edit box and added
// with 追加, or dropped from the shell onto the list box.
#include "app/Kuraban.h"
#include "platform/Mbcs.h"
#include "platform/StdioFile.h"
#include <shellapi.h>
#include <shlwapi.h>
#include <algorithm>
#include <vector>

namespace {

// The ANSI file functions the backup goes through take at most MAX_PATH - 1 bytes:
// a longer path is refused rather than stored cut short.
const char kPathTooLong[] =
    "パスが長すぎるフォルダは、バックアップできません。パスは半角259文字以内にして下さい。";

bool FitsAnsiPath(std::string::size_type length)
{
    return length < MAX_PATH;
}

}  // namespace

void CKurabanDlg::OnBrowseSource()
{
    BrowseFolderIntoEdit(m_hWnd, IDC_EDT_SOURCE);
}

void CKurabanDlg::OnAddFolder()
{
    std::string path = GetItemText(IDC_EDT_SOURCE);
    if (mbcs::FindFirst(path, '/') != mbcs::npos) {
        AfxMessageBox("パスに'/'が含まれているフォルダは、バックアップできません。", MB_OK);
        return;
    }
    std::string::size_type firstBackslash = mbcs::FindFirst(path, '\\');
    if (firstBackslash == 0) {
        AfxMessageBox("ネットワークドライブを指定する場合は、ネットワークドライブの割り当て\n"
                      "を行い選択してください。",
                      MB_OK);
        return;
    }
    if (path.empty() || firstBackslash == path.size() - 1) {
        AfxMessageBox("少なくとも１つ以上のフォルダを選択してください。", MB_OK);
        return;
    }
    if (!FitsAnsiPath(path.size())) {
        AfxMessageBox(kPathTooLong, MB_OK);
        return;
    }

    // Folder names must differ, since every folder lands in the destination under its own name.
    CStdioFile file;
    if (OpenShared(file, ListFilePath(), CStdioFile::modeRead | CStdioFile::typeText)) {
        try {
            std::string name = mbcs::FolderName(path);
            std::string line;
            while (file.ReadString(line)) {
                if (mbcs::EqualNoCase(name, mbcs::FolderName(line))) {
                    AfxMessageBox("既に同一のフォルダ名がある場合は、バックアップリストに追加できません。", MB_OK);
                    return;
                }
            }
        } catch (const CFileException&) {
            // An unreadable list cannot hold a duplicate we could see.
        }
        file.Close();
    }

    std::vector<std::string> before = FolderEntries();
    m_lstFolders.AddString(path);
    CommitFolderList(before);
}

BOOL CKurabanDlg::PreTranslateMessage(MSG* msg)
{
    if (msg->message == WM_DROPFILES && msg->hwnd == m_lstFolders.m_hWnd)
        DropFolders(reinterpret_cast<HDROP>(msg->wParam));
    return CDialog::PreTranslateMessage(msg);
}

void CKurabanDlg::DropFolders(HDROP drop)
{
    std::vector<std::string> before = FolderEntries();
    std::vector<std::string> entries = before;
    bool notFolder = false;
    bool tooLong = false;
    UINT count = ::DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
        // Asked for its length first, so that no path is ever cut to a buffer.
        UINT length = ::DragQueryFileA(drop, i, nullptr, 0);
        if (!FitsAnsiPath(length)) {
            tooLong = true;
            continue;
        }
        std::vector<char> buffer(length + 1);
        ::DragQueryFileA(drop, i, buffer.data(), length + 1);
        std::string path(buffer.data());
        if (!::PathIsDirectoryA(path.c_str())) {
            notFolder = true;
            continue;
        }
        if (std::find(entries.begin(), entries.end(), path) != entries.end()) continue;
        m_lstFolders.AddString(path);
        entries.push_back(path);
    }
    if (notFolder) MessageBox("フォルダ以外は、追加できません。フォルダをドラッグして下さい。", "Error", MB_ICONERROR);
    if (tooLong) MessageBox(kPathTooLong, "Error", MB_ICONERROR);
    ::DragFinish(drop);
    CommitFolderList(before);
}
