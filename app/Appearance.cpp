// The main dialog's look: the icon when minimised and the colours of its texts.
#include "app/Kuraban.h"

namespace {

const COLORREF kErrorTextColour = RGB(255, 0, 0);

}  // namespace

// Only reached while the window is minimised; otherwise the dialog paints itself.
void CKurabanDlg::OnPaint()
{
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(m_hWnd, &ps);
    SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    int iconWidth = ::GetSystemMetrics(SM_CXICON);
    int iconHeight = ::GetSystemMetrics(SM_CYICON);
    RECT rect;
    ::GetClientRect(m_hWnd, &rect);
    int x = (rect.right - rect.left - iconWidth + 1) / 2;
    int y = (rect.bottom - rect.top - iconHeight + 1) / 2;
    ::DrawIcon(dc, x, y, m_hIcon);
    ::EndPaint(m_hWnd, &ps);
}

// The error line stands out in red; texts, check boxes, radio buttons and group
// boxes are drawn over the dialog's own background.
HBRUSH CKurabanDlg::OnCtlColor(HDC dc, HWND control, UINT kind, HBRUSH baseBrush)
{
    if (kind == CTLCOLOR_DLG || kind == CTLCOLOR_STATIC) {
        if (control == m_stError.m_hWnd) ::SetTextColor(dc, kErrorTextColour);
        ::SetBkMode(dc, TRANSPARENT);
    }
    return baseBrush;
}
