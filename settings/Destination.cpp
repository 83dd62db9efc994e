// Where scheduled backups go and how they are laid out there.
#include "app/Kuraban.h"
#include "platform/Mbcs.h"

// Only fills the edit field; the profile changes when OnApplyDest saves it.
void CKurabanDlg::OnBrowseDest()
{
    BrowseFolderIntoEdit(m_hWnd, IDC_EDT_DEST);
}

void CKurabanDlg::SaveDestination()
{
    AfxGetApp()->WriteProfileString("BackupPath", "Path", GetItemText(IDC_EDT_DEST));
}

// With neither button checked, the stored method stays as it was.
void CKurabanDlg::SaveMethod()
{
    if (GetItemCheck(IDC_RAD_GENERATIONS) == BST_CHECKED)
        AfxGetApp()->WriteProfileInt("BackupPath", "type", 1);
    else if (GetItemCheck(IDC_RAD_DATED) == BST_CHECKED)
        AfxGetApp()->WriteProfileInt("BackupPath", "type", 2);
}

std::string CKurabanDlg::DestinationRefusal() const
{
    std::string base = DestinationBase();
    for (const std::string& entry : FolderEntries())
        if (mbcs::SameOrInside(entry, base) || mbcs::SameOrInside(base, entry))
            return "バックアップするフォルダを含むフォルダや、バックアップするフォルダの中のフォルダは、"
                   "バックアップ先にできません。";
    return std::string();
}

// The refusal comes before the save, so a refused destination leaves the stored one in place.
void CKurabanDlg::OnApplyDest()
{
    std::string refusal = DestinationRefusal();
    if (!refusal.empty()) {
        AfxMessageBox(refusal, MB_OK);
        return;
    }
    SaveDestination();
    AfxMessageBox("バックアップ先を「" + GetItemText(IDC_EDT_DEST) + "」へ変更しました。", MB_OK);
}

void CKurabanDlg::OnApplyMethod()
{
    SaveMethod();
    AfxMessageBox("バックアップ方法を変更しました。", MB_OK);
}
