#include "app/Kuraban.h"

void CKurabanDlg::OnManualBackup() {}

std::string CKurabanDlg::BrowseForManualDest() { return std::string(); }

UINT ManualBackupThread(LPVOID) { return 0; }

