#include "web/RinkBrowser.h"

BOOL CRinkBrowser::Create(const RECT&, HWND, UINT) { return FALSE; }
void CRinkBrowser::OnInitialUpdate() {}
