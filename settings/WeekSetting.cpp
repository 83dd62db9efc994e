// The weekday dialog.
#include "settings/WeekSetting.h"
#include "res/resource.h"
#include "settings/Profile.h"

namespace {

// The day boxes, Sunday first as the profile's days are.
const int kDayBoxes[7] = {IDC_CHK_SUNDAY,   IDC_CHK_MONDAY, IDC_CHK_TUESDAY,  IDC_CHK_WEDNESDAY,
                          IDC_CHK_THURSDAY, IDC_CHK_FRIDAY, IDC_CHK_SATURDAY};

// The same colour fills the dialog and lies behind its static text, since both get the one brush
// made from it.
const COLORREF kBackgroundColour = RGB(251, 225, 183);

}  // namespace

CWeekSetting::CWeekSetting(CWnd* parent) : CDialog(IDD_WEEK_SETTING, parent) {}

CWeekSetting::~CWeekSetting()
{
    // The window goes first: it paints with the brush until then.
    if (m_hWnd && ::IsWindow(m_hWnd)) ::DestroyWindow(m_hWnd);
    // The dialog owns this brush: OnColor requests hand it out without giving it away, so it is
    // deleted once, here.
    if (m_brBackground) ::DeleteObject(m_brBackground);
}

void CWeekSetting::DoDataExchange()
{
    BindControl(IDOK, m_bbOK);
    BindControl(IDCANCEL, m_bbCancel);
}

BOOL CWeekSetting::OnInitDialog()
{
    CDialog::OnInitDialog();

    m_brBackground = ::CreateSolidBrush(kBackgroundColour);
    m_bbOK.LoadBitmaps(IDB_OK_NORMAL, IDB_OK_PRESSED);
    m_bbCancel.LoadBitmaps(IDB_CANCEL_NORMAL, IDB_CANCEL_PRESSED);
    m_bbOK.SizeToContent();
    m_bbCancel.SizeToContent();

    // Box and profile value share one index, 0 for Sunday to 6 for Saturday, so the two arrays
    // must keep the same order.
    for (int day = 0; day < 7; ++day) SetItemCheck(kDayBoxes[day], profile::Get(profile::kWeekdays[day]));
    return TRUE;
}

void CWeekSetting::OnOK()
{
    // All seven days are written, changed or not, and the boxes are read before the base call ends
    // the dialog.
    for (int day = 0; day < 7; ++day) profile::Set(profile::kWeekdays[day], GetItemCheck(kDayBoxes[day]));
    CDialog::OnOK();
}

// Nothing is written on this path, so the stored days stay as they were.
void CWeekSetting::OnCancel()
{
    CDialog::OnCancel();
}

bool CWeekSetting::OnWndMsg(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    switch (msg) {
    case WM_DRAWITEM: {
        // The two owner-drawn buttons draw their bitmap faces.
        const DRAWITEMSTRUCT& dis = *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        // A draw request for another control is reported as not handled.
        if (dis.CtlID == IDOK) m_bbOK.DrawItem(dis);
        else if (dis.CtlID == IDCANCEL) m_bbCancel.DrawItem(dis);
        else return false;
        result = TRUE;
        return true;
    }
    default:
        return CDialog::OnWndMsg(msg, wParam, lParam, result);
    }
}

HBRUSH CWeekSetting::OnCtlColor(HDC dc, HWND /*control*/, UINT kind, HBRUSH baseBrush)
{
    if (kind == CTLCOLOR_DLG) return m_brBackground;
    // Check boxes ask for their colours as static text does. Transparent mode keeps the text from
    // painting its own background over the brush.
    if (kind == CTLCOLOR_STATIC) {
        ::SetBkMode(dc, TRANSPARENT);
        return m_brBackground;
    }
    return baseBrush;
}
