// Where scheduled backups go and how they are laid out there.
#include "app/Kuraban.h"
#include "folderlist/FolderList.h"
#include "platform/FolderBrowser.h"
#include "settings/Profile.h"

void CKurabanDlg::OnBrowseDest()
{
    BrowseFolderIntoEdit(m_hWnd, IDC_EDT_DEST);
}

// Stores the edit's text unchecked, so OnApplyDest and OnBackupNow call AcceptDestination first.
void CKurabanDlg::SaveDestination()
{
    profile::Set(profile::kDestination, GetItemText(IDC_EDT_DEST));
}

// With neither radio button checked, the stored method stays as it was.
void CKurabanDlg::SaveMethod()
{
    if (GetItemCheck(IDC_RAD_GENERATIONS) == BST_CHECKED)
        profile::Set(profile::kMethod, static_cast<int>(BackupMethod::Generations));
    else if (GetItemCheck(IDC_RAD_DATED) == BST_CHECKED)
        profile::Set(profile::kMethod, static_cast<int>(BackupMethod::Dated));
}

std::string CKurabanDlg::DestinationBase() const
{
    std::string base = GetItemText(IDC_EDT_DEST);
    // An empty edit stands for the data folder, so callers have a folder to check even then.
    return base.empty() ? m_strDataFolder : base;
}

bool CKurabanDlg::AcceptDestination()
{
    // Kept as Windows reads it: "D:\Backup " is D:\Backup to every later use.
    std::string read;
    std::string refusal = DestinationReadingRefusal(GetItemText(IDC_EDT_DEST), read);
    // The edit is rewritten before the second check because DestinationBase reads it again. A path
    // refused by the first check stays as typed; one refused by the second stays in its rewritten
    // form.
    if (refusal.empty()) {
        SetItemText(IDC_EDT_DEST, read);
        refusal = DestinationRefusal(DestinationBase(), FolderEntries());
    }
    if (!refusal.empty()) AfxMessageBox(refusal, MB_OK);
    return refusal.empty();
}

void CKurabanDlg::OnApplyDest()
{
    if (!AcceptDestination()) return;
    SaveDestination();
    AfxMessageBox("バックアップ先を「" + GetItemText(IDC_EDT_DEST) + "」へ変更しました。", MB_OK);
}

void CKurabanDlg::OnApplyMethod()
{
    SaveMethod();
    AfxMessageBox("バックアップ方法を変更しました。", MB_OK);
}
