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
const char kDriveRoot[] = "ドライブ全体は、バックアップできません。フォルダを選択して下さい。";
// A listed folder that holds the destination would copy earlier backups into every new
// one; one inside the destination would be overwritten by the runs.
const char kOverlapsDestination[] =
    "バックアップ先のフォルダを含むフォルダや、バックアップ先の中のフォルダは、バックアップできません。";
const char kNotInCodePage[] = "フォルダ名に使えない文字が含まれている為、追加できません。";

bool FitsAnsiPath(std::string::size_type length)
{
    return length < MAX_PATH;
}

// A dropped path in the ANSI code page; false when a character has no place in it.
bool DroppedPath(HDROP drop, UINT index, std::string& path)
{
    UINT length = ::DragQueryFileW(drop, index, nullptr, 0);
    std::wstring wide(length + 1, L'\0');
    ::DragQueryFileW(drop, index, &wide[0], length + 1);
    wide.resize(length);
    BOOL lost = FALSE;
    int bytes = ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.c_str(), static_cast<int>(wide.size()),
                                      nullptr, 0, nullptr, &lost);
    path.assign(bytes, '\0');
    if (bytes > 0)
        ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.c_str(), static_cast<int>(wide.size()), &path[0],
                              bytes, nullptr, &lost);
    return !lost;
}

}  // namespace

std::string CKurabanDlg::DestinationBase() const
{
    std::string base = GetItemText(IDC_EDT_DEST);
    return base.empty() ? m_strDataFolder : base;
}

std::string CKurabanDlg::ListEntryRefusal(const std::string& folder) const
{
    if (!mbcs::HasFolderName(folder)) return kDriveRoot;
    std::string base = DestinationBase();
    if (mbcs::SameOrInside(folder, base) || mbcs::SameOrInside(base, folder)) return kOverlapsDestination;
    return std::string();
}

void CKurabanDlg::OnBrowseSource()
{
    BrowseFolderIntoEdit(m_hWnd, IDC_EDT_SOURCE);
}

void CKurabanDlg::OnAddFolder()
{
    if (!EnsureListLoaded()) return;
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
    path = mbcs::TrimBackslash(path);
    if (!FitsAnsiPath(path.size())) {
        AfxMessageBox(kPathTooLong, MB_OK);
        return;
    }
    std::string refusal = ListEntryRefusal(path);
    if (!refusal.empty()) {
        AfxMessageBox(refusal, MB_OK);
        return;
    }

    // Folder names must differ, since every folder lands in the destination under its own name.
    std::string name = mbcs::FolderName(path);
    for (const std::string& entry : FolderEntries()) {
        if (mbcs::EqualNoCase(name, mbcs::FolderName(mbcs::TrimBackslash(entry)))) {
            AfxMessageBox("既に同一のフォルダ名がある場合は、バックアップリストに追加できません。", MB_OK);
            return;
        }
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
    if (!EnsureListLoaded()) {
        ::DragFinish(drop);
        return;
    }
    std::vector<std::string> before = FolderEntries();
    std::vector<std::string> entries = before;
    std::vector<std::string> refusals;  // each said once, in the order met
    auto refuse = [&](const std::string& text) {
        if (std::find(refusals.begin(), refusals.end(), text) == refusals.end()) refusals.push_back(text);
    };
    UINT count = ::DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
        std::string path;
        if (!DroppedPath(drop, i, path)) {
            refuse(kNotInCodePage);
            continue;
        }
        if (!FitsAnsiPath(path.size())) {
            refuse(kPathTooLong);
            continue;
        }
        if (!::PathIsDirectoryA(path.c_str())) {
            refuse("フォルダ以外は、追加できません。フォルダをドラッグして下さい。");
            continue;
        }
        std::string refusal = ListEntryRefusal(path);
        if (!refusal.empty()) {
            refuse(refusal);
            continue;
        }
        if (std::find(entries.begin(), entries.end(), path) != entries.end()) continue;
        m_lstFolders.AddString(path);
        entries.push_back(path);
    }
    for (const std::string& text : refusals) MessageBox(text, "Error", MB_ICONERROR);
    ::DragFinish(drop);
    CommitFolderList(before);
}
