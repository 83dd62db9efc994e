#include "app/Kuraban.h"

int CKurabanDlg::OnCreate() { return 0; }

LRESULT CKurabanDlg::OnTrayNotify(WPARAM, LPARAM) { return 0; }

void CKurabanDlg::ShowTrayMenu() {}

void CKurabanDlg::OnTrayOpen() {}

void CKurabanDlg::OnHide() {}

