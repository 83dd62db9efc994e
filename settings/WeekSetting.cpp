// The weekday dialog and the main dialog's button that opens it.
#include "settings/WeekSetting.h"
#include "app/Kuraban.h"

namespace {

const char kSection[] = "WeekSetting";

// The day boxes in the order they are read and written, Monday first.
const struct {
    int id;
    const char* key;
} kDays[] = {
    {IDC_CHK_MONDAY, "Monday"},     {IDC_CHK_TUESDAY, "Tuesday"}, {IDC_CHK_WEDNESDAY, "Wednesday"},
    {IDC_CHK_THURSDAY, "Thursday"}, {IDC_CHK_FRIDAY, "Friday"},   {IDC_CHK_SATURDAY, "Saturday"},
    {IDC_CHK_SUNDAY, "Sunday"},
};

const COLORREF kBackgroundColour = RGB(251, 225, 183);

}  // namespace

CWeekSetting::CWeekSetting(CWnd* parent) : CDialog(IDD_WEEK_SETTING, parent) {}

CWeekSetting::~CWeekSetting()
{
    // The window goes first: it paints with the brush until then.
    if (m_hWnd && ::IsWindow(m_hWnd)) ::DestroyWindow(m_hWnd);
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

    CWinApp* app = AfxGetApp();
    for (const auto& day : kDays) SetItemCheck(day.id, app->GetProfileInt(kSection, day.key, 1));
    return TRUE;
}

void CWeekSetting::OnOK()
{
    CWinApp* app = AfxGetApp();
    for (const auto& day : kDays) app->WriteProfileInt(kSection, day.key, GetItemCheck(day.id));
    CDialog::OnOK();
}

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
    if (kind == CTLCOLOR_STATIC) {
        ::SetBkMode(dc, TRANSPARENT);
        return m_brBackground;
    }
    return baseBrush;
}

void CKurabanDlg::OnWeekSetting()
{
    CWeekSetting dialog;
    dialog.DoModal();
}
