#include "app/Kuraban.h"

void CKurabanDlg::OnExit() {}

void CKurabanDlg::OnTrayExit() {}

LRESULT CKurabanDlg::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) { return CDialog::WindowProc(msg, wParam, lParam); }

