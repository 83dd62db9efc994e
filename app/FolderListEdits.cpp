// The folder list as the user edits it: the list box 1007 shows the file
// BackUpFileList.TXT; folders are added with 追加 (typed or browsed) or dropped from
// the shell, and removed one at a time or all at once. The box and the file agree
// after every change.
#include "app/Kuraban.h"
#include "folderlist/FolderList.h"
#include "platform/FolderBrowser.h"
#include "platform/Mbcs.h"
#include "platform/StdioFile.h"
#include "platform/WideText.h"
#include <shellapi.h>
#include <shlwapi.h>
#include <algorithm>

namespace {

// Shown in place of the entries while the file cannot be read, so that nobody takes
// the list for empty; never saved, since every change waits for a good load.
const char kListNotLoaded[] = "（バックアップリストを読み込めませんでした）";
// The ANSI file functions the backup goes through take at most MAX_PATH - 1 bytes:
// a longer path is refused rather than stored cut short.
const char kPathTooLong[] =
    "パスが長すぎるフォルダは、バックアップできません。パスは半角259文字以内にして下さい。";
const char kNotInCodePage[] = "フォルダ名に使えない文字が含まれている為、追加できません。";
const char kNameListed[] = "既に同一のフォルダ名がある場合は、バックアップリストに追加できません。";
// Windows drops the spaces and dots at the end of a path: a folder whose name ends in
// them is listed without them, when that is still the folder.
const char kTrimmedNotFound[] = "名前の末尾の空白とピリオドを除いたフォルダが見つからない為、追加できません。";
const char kEndsInSpaceOrDot[] = "名前の末尾が空白かピリオドのフォルダは、バックアップできません。";

// Folder names must differ, since every folder lands in the destination under its own name.
bool NameListed(const std::vector<std::string>& entries, const std::string& path)
{
    return std::any_of(entries.begin(), entries.end(),
                       [&](const std::string& entry) { return SameCopyName(entry, path); });
}

bool FitsAnsiPath(std::string::size_type length)
{
    return length < MAX_PATH;
}

// The folder a typed or dropped path (without a trailing backslash) names, as
// Windows reads it, into entry; "" when it may be listed, else the refusal. A last
// name that loses spaces or dots at its end must still name that folder without
// them: some name is left, it is a folder, and no other item has the name as written.
std::string WindowsReadingRefusal(const std::string& path, std::string& entry)
{
    entry = mbcs::AsWindowsReads(path);
    std::string name = mbcs::FolderName(path);
    bool trimmed = !name.empty() && name != "." && name != ".." && name != mbcs::FolderName(entry);
    if (trimmed && LiteralItemExists(path)) return kEndsInSpaceOrDot;
    if (entry.empty() || (trimmed && !::PathIsDirectoryA(entry.c_str()))) return kTrimmedNotFound;
    return std::string();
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

void CKurabanDlg::LoadFolderList()
{
    std::vector<std::string> entries;
    DWORD error = 0;
    // A missing file is an empty list.
    m_bListLoaded = ReadFolderList(ListFilePath(), entries, &error) || error == ERROR_FILE_NOT_FOUND ||
                    error == ERROR_PATH_NOT_FOUND;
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
    return WriteFolderList(ListFilePath(), lines, osError) ? 1 : 0;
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
    std::string reading = WindowsReadingRefusal(mbcs::TrimBackslash(path), path);
    if (!reading.empty()) {
        AfxMessageBox(reading, MB_OK);
        return;
    }
    if (!FitsAnsiPath(path.size())) {
        AfxMessageBox(kPathTooLong, MB_OK);
        return;
    }
    std::string refusal = ListEntryRefusal(path, DestinationBase());
    if (!refusal.empty()) {
        AfxMessageBox(refusal, MB_OK);
        return;
    }

    std::vector<std::string> before = FolderEntries();
    if (NameListed(before, path)) {
        AfxMessageBox(kNameListed, MB_OK);
        return;
    }
    m_lstFolders.AddString(path);
    CommitFolderList(before);
}

void CKurabanDlg::OnDropFiles(HDROP drop)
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
        std::string dropped, path;
        if (!DroppedPath(drop, i, dropped)) {
            refuse(kNotInCodePage);
            continue;
        }
        std::string reading = WindowsReadingRefusal(dropped, path);
        if (!reading.empty()) {
            refuse(reading);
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
        std::string refusal = ListEntryRefusal(path, DestinationBase());
        if (!refusal.empty()) {
            refuse(refusal);
            continue;
        }
        if (std::find(entries.begin(), entries.end(), path) != entries.end()) continue;
        if (NameListed(entries, path)) {
            refuse(kNameListed);
            continue;
        }
        m_lstFolders.AddString(path);
        entries.push_back(path);
    }
    for (const std::string& text : refusals) MessageBox(text, "Error", MB_ICONERROR);
    ::DragFinish(drop);
    CommitFolderList(before);
}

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
    if (!DeleteFolderList(ListFilePath())) {
        AfxMessageBox("バックアップリストを削除できませんでした。しばらくしてから、もう一度操作して下さい。", MB_OK);
        return;
    }
    ShowFolderEntries({});
}
