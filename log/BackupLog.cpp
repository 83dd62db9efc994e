#include "app/Kuraban.h"

int CKurabanDlg::WriteBackupLog(int, const std::string&) { return 0; }

