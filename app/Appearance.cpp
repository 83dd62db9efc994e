#include "app/Kuraban.h"

void CKurabanDlg::OnPaint() {}

HBRUSH CKurabanDlg::OnCtlColor(HDC, HWND, UINT, HBRUSH baseBrush) { return baseBrush; }

