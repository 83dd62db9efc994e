#include "app/Kuraban.h"

void CKurabanDlg::OnDeleteFolder() {}

void CKurabanDlg::OnDeleteAll() {}

