// The colours of the main dialog and of the weekday dialog, the size of the
// weekday dialog's bitmap buttons, and room for every label's text.
#include "tests/support/TestSupport.h"
#include "app/RestoreWindow.h"
#include "app/ThinningDialog.h"
#include "settings/WeekSetting.h"

using namespace test;

namespace {

const COLORREF kRed = RGB(255, 0, 0);
const COLORREF kBeige = RGB(251, 225, 183);

// What a dialog's colour message leaves in a device context.
struct Colours {
    HBRUSH brush;
    COLORREF text;
    int backgroundMode;
};

Colours AskColours(HWND dialog, UINT msg, HWND control, bool defaultProcessing)
{
    HDC dc = ::CreateCompatibleDC(nullptr);
    ::SetTextColor(dc, RGB(1, 2, 3));
    ::SetBkMode(dc, OPAQUE);
    WPARAM wParam = reinterpret_cast<WPARAM>(dc);
    LPARAM lParam = reinterpret_cast<LPARAM>(control);
    LRESULT brush = defaultProcessing ? ::DefDlgProcA(dialog, msg, wParam, lParam)
                                      : ::SendMessageA(dialog, msg, wParam, lParam);
    Colours colours = {reinterpret_cast<HBRUSH>(brush), ::GetTextColor(dc), ::GetBkMode(dc)};
    ::DeleteDC(dc);
    return colours;
}

COLORREF BrushColour(HBRUSH brush)
{
    LOGBRUSH logBrush = {};
    ::GetObjectA(brush, sizeof(logBrush), &logBrush);
    return logBrush.lbColor;
}

// Pixels of a window, read back from the screen, that are pure red.
int RedPixels(HWND window)
{
    RECT rect;
    ::GetClientRect(window, &rect);
    HDC screen = ::GetDC(window);
    HDC memory = ::CreateCompatibleDC(screen);
    HBITMAP bitmap = ::CreateCompatibleBitmap(screen, rect.right, rect.bottom);
    HGDIOBJ old = ::SelectObject(memory, bitmap);
    ::BitBlt(memory, 0, 0, rect.right, rect.bottom, screen, 0, 0, SRCCOPY);
    int red = 0;
    for (int y = 0; y < rect.bottom; ++y)
        for (int x = 0; x < rect.right; ++x)
            if (::GetPixel(memory, x, y) == kRed) ++red;
    ::SelectObject(memory, old);
    ::DeleteObject(bitmap);
    ::DeleteDC(memory);
    ::ReleaseDC(window, screen);
    return red;
}

class Appearance : public DialogFixture {};

}  // namespace

// Only the error line is red; texts over the dialog are transparent; every brush
// is the system's.
TEST_F(Appearance, MainDialogColours)
{
    Open();
    HWND dialog = m_dlg->m_hWnd;
    const struct {
        UINT msg;
        int control;  // 0: the dialog itself
        bool red;
        bool transparent;
    } cases[] = {
        {WM_CTLCOLORSTATIC, IDC_STC_ERROR, true, true},
        {WM_CTLCOLORSTATIC, IDC_STC_STATUS, false, true},
        {WM_CTLCOLORSTATIC, IDC_CHK_APP_START, false, true},
        {WM_CTLCOLORSTATIC, IDC_GRP_WEB_PANEL, false, true},
        {WM_CTLCOLORDLG, 0, false, true},
        {WM_CTLCOLOREDIT, IDC_EDT_SOURCE, false, false},
        {WM_CTLCOLOREDIT, IDC_STC_ERROR, false, false},
        {WM_CTLCOLORLISTBOX, IDC_LST_FOLDERS, false, false},
        {WM_CTLCOLORBTN, IDC_BTN_START, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.msg) + " " + std::to_string(c.control));
        HWND control = c.control ? m_dlg->GetDlgItem(c.control) : dialog;
        Colours base = AskColours(dialog, c.msg, control, true);
        Colours got = AskColours(dialog, c.msg, control, false);
        EXPECT_EQ(got.brush, base.brush);
        EXPECT_EQ(got.text, c.red ? kRed : base.text);
        EXPECT_EQ(got.backgroundMode, c.transparent ? TRANSPARENT : base.backgroundMode);
    }
    EXPECT_NE(BrushColour(AskColours(dialog, WM_CTLCOLORDLG, dialog, false).brush), kBeige);

    // And on the screen: the failure text is drawn red, the status line is not.
    m_dlg->m_stError.SetWindowText(kErrorLastBackupFailed);
    ::RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    PumpFor(200, m_dlg.get());
    EXPECT_GT(RedPixels(m_dlg->GetDlgItem(IDC_STC_ERROR)), 0);
    EXPECT_EQ(RedPixels(m_dlg->GetDlgItem(IDC_STC_STATUS)), 0);
}

TEST_F(Appearance, WeekdayDialogIsBeigeWithBitmapButtons)
{
    Open();
    CWeekSetting week(m_dlg.get());
    ASSERT_TRUE(week.Create(m_dlg->m_hWnd));
    HWND dialog = week.m_hWnd;
    const struct {
        UINT msg;
        int control;
        bool beige;
        bool transparent;
    } cases[] = {
        {WM_CTLCOLORDLG, 0, true, false},
        {WM_CTLCOLORSTATIC, IDC_CHK_MONDAY, true, true},
        {WM_CTLCOLORSTATIC, IDC_CHK_SUNDAY, true, true},
        {WM_CTLCOLORBTN, IDOK, false, false},
        {WM_CTLCOLOREDIT, IDC_CHK_MONDAY, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.msg) + " " + std::to_string(c.control));
        HWND control = c.control ? ::GetDlgItem(dialog, c.control) : dialog;
        Colours base = AskColours(dialog, c.msg, control, true);
        Colours got = AskColours(dialog, c.msg, control, false);
        if (c.beige)
            EXPECT_EQ(BrushColour(got.brush), kBeige);
        else
            EXPECT_EQ(got.brush, base.brush);
        EXPECT_EQ(got.backgroundMode, c.transparent ? TRANSPARENT : base.backgroundMode);
    }
    for (int id : {IDOK, IDCANCEL}) {
        SCOPED_TRACE(id);
        RECT rect;
        ::GetWindowRect(::GetDlgItem(dialog, id), &rect);
        EXPECT_EQ(rect.right - rect.left, 134);
        EXPECT_EQ(rect.bottom - rect.top, 39);
    }
}

namespace {

// The room a label needs beside its text, as the button class lays the text out:
// inside the 3-D edge of a push button, after the box of a check box or radio
// button, indented in a group box's top line. -1 for the controls whose text is
// no label: owner-drawn buttons draw bitmaps, edits, lists and combo boxes show data.
int Margin(HWND control)
{
    char kind[32] = {};
    ::GetClassNameA(control, kind, sizeof(kind));
    if (!::lstrcmpiA(kind, "Static")) return 0;
    if (::lstrcmpiA(kind, "Button")) return -1;
    switch (::GetWindowLongA(control, GWL_STYLE) & BS_TYPEMASK) {
    case BS_PUSHBUTTON:
    case BS_DEFPUSHBUTTON:
        return 2 * ::GetSystemMetrics(SM_CXEDGE);
    case BS_CHECKBOX:
    case BS_AUTOCHECKBOX:
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON:
        return ::GetSystemMetrics(SM_CXMENUCHECK) + 4;
    case BS_GROUPBOX:
        return 2 * 7;
    default:
        return -1;
    }
}

// The blank a text's last character leaves after its ink: cutting that cuts
// nothing (the closing full-width bracket of the dated-folder radio button).
int TrailingBlank(HDC dc, const char* text)
{
    wchar_t wide[512] = {};
    int length = ::MultiByteToWideChar(CP_ACP, 0, text, -1, wide, 512) - 1;
    ABC abc = {};
    if (length <= 0 || !::GetCharABCWidthsW(dc, wide[length - 1], wide[length - 1], &abc)) return 0;
    return abc.abcC > 0 ? abc.abcC : 0;
}

// Every label of a dialog that the user can see has room for its whole text in
// the dialog's own font: a static wraps its text into its height, a button keeps
// it on one line.
void ExpectLabelsFit(HWND dialog)
{
    HFONT font = reinterpret_cast<HFONT>(::SendMessageA(dialog, WM_GETFONT, 0, 0));
    ASSERT_NE(font, nullptr);
    HDC dc = ::GetDC(dialog);
    HGDIOBJ oldFont = ::SelectObject(dc, font);
    for (HWND control = ::GetWindow(dialog, GW_CHILD); control; control = ::GetWindow(control, GW_HWNDNEXT)) {
        int margin = Margin(control);
        char text[512] = {};
        ::GetWindowTextA(control, text, sizeof(text));
        // Hidden controls are never seen, and an empty text (the bare schedule radio
        // buttons) has nothing to cut.
        if (margin < 0 || !(::GetWindowLongA(control, GWL_STYLE) & WS_VISIBLE) || !text[0]) continue;
        RECT room;
        ::GetClientRect(control, &room);
        RECT need = {0, 0, room.right - margin, 0};
        ::DrawTextA(dc, text, -1, &need, DT_CALCRECT | (margin ? DT_SINGLELINE : DT_WORDBREAK | DT_EXPANDTABS));
        SCOPED_TRACE(text);
        EXPECT_LE(need.right + margin - TrailingBlank(dc, text), room.right);
        EXPECT_LE(need.bottom, room.bottom);
    }
    ::SelectObject(dc, oldFont);
    ::ReleaseDC(dialog, dc);
}

}  // namespace

TEST_F(Appearance, EveryLabelShowsItsWholeText)
{
    Open();
    CWeekSetting week(m_dlg.get());
    ASSERT_TRUE(week.Create(m_dlg->m_hWnd));
    BackupState state;
    CRestoreDlg restore(BackupPlace{}, state);
    ASSERT_TRUE(restore.Open());
    // The line of a run that waits for the restore, as long as it gets.
    restore.ShowRunWaiting("C:\\保存先\\BackUpE");
    // The question names a long file and both of its versions, and says the longest
    // of what 置き換える would do.
    ExistingQuestion question{std::wstring(L"C:\\") + std::wstring(60, L'\u8cc7') + L".txt", L"",
                              Replacing::NotByShell, Answer::Skip, false};
    CExistingDlg existing(&restore, question);
    ASSERT_TRUE(existing.Create(restore.m_hWnd));
    CThinningDlg thinning(&restore, {}, {}, {}, "");
    ASSERT_TRUE(thinning.Create(restore.m_hWnd));
    for (HWND dialog : {m_dlg->m_hWnd, week.m_hWnd, restore.m_hWnd, existing.m_hWnd, thinning.m_hWnd})
        ExpectLabelsFit(dialog);
}
