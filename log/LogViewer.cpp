#include "app/Kuraban.h"

void CKurabanDlg::OnOpenLogFolder() {}

