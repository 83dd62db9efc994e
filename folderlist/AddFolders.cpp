#include "app/Kuraban.h"

void CKurabanDlg::OnBrowseSource() {}

void CKurabanDlg::OnAddFolder() {}

BOOL CKurabanDlg::PreTranslateMessage(MSG* msg) { return CDialog::PreTranslateMessage(msg); }

void CKurabanDlg::DropFolders(HDROP) {}

