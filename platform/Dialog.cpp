/*
 * Runs dialogs whose windows belong to a C++ object, and draws buttons from bitmaps. Create
 * installs a hook for the span of the creation call, and the hook has Subclass tie the new window
 * to its object. From then on a message goes through SubclassProc to WindowProc, which offers it
 * to OnWndMsg and hands what that refuses to Default. DoModal adds an owner and a message loop
 * around Create, and EndDialog only sets the flag and result that the loop reads.
 */
#include "Dialog.h"
#include "WinApp.h"

namespace {

const char kDialogProp[] = "KurabanDialogObject";
// A hook procedure receives no pointer of ours, so Create leaves the object here; each thread has
// its own, since the hook covers one thread.
thread_local CDialog* t_pCreating = nullptr;
thread_local HHOOK t_hCreationHook = nullptr;

}  // namespace

CDialog::CDialog(UINT templateId, CWnd* parent) : m_nTemplateId(templateId), m_pParent(parent) {}

CDialog::~CDialog()
{
    // By now the derived part is gone, so the messages of this destruction reach only CDialog's
    // own handlers. Without it the window's property would point at a dead object.
    if (m_hWnd && ::IsWindow(m_hWnd)) ::DestroyWindow(m_hWnd);
}

// Subclass fills m_hWnd, so the controls created after the dialog fail the test and stay as they
// are. Create therefore has to start with m_hWnd null.
LRESULT CALLBACK CDialog::CreationHook(int code, WPARAM wParam, LPARAM lParam)
{
    // The first window created while our dialog is being created is the dialog itself.
    if (code == HCBT_CREATEWND && t_pCreating && !t_pCreating->m_hWnd)
        t_pCreating->Subclass(reinterpret_cast<HWND>(wParam));
    return ::CallNextHookEx(t_hCreationHook, code, wParam, lParam);
}

void CDialog::Subclass(HWND hWnd)
{
    // The handle and the property come before the new procedure, because SubclassProc finds the
    // object through the property and Default needs the handle.
    m_hWnd = hWnd;
    ::SetPropA(hWnd, kDialogProp, this);
    m_pfnSuper = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrA(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(SubclassProc)));
}

BOOL CDialog::Create(HWND parent)
{
    // Reset before the window exists: OnInitDialog runs inside CreateDialogParamA and may call
    // EndDialog, in which case DoModal skips its loop and returns that result.
    m_bEnded = false;
    m_nModalResult = -1;
    t_pCreating = this;
    t_hCreationHook = ::SetWindowsHookExA(WH_CBT, CreationHook, nullptr, ::GetCurrentThreadId());
    HWND hWnd = ::CreateDialogParamA(::GetModuleHandleA(nullptr), MAKEINTRESOURCEA(m_nTemplateId), parent,
                                     DialogProc, 0);
    ::UnhookWindowsHookEx(t_hCreationHook);
    t_hCreationHook = nullptr;
    t_pCreating = nullptr;
    if (!hWnd) m_hWnd = nullptr;
    return hWnd != nullptr;
}

// Returns -1 when creation fails, and also when the window goes away without a call to EndDialog.
INT_PTR CDialog::DoModal()
{
    HWND owner = m_pParent ? m_pParent->m_hWnd : AfxGetMainHwnd();
    if (owner && !::IsWindow(owner)) owner = nullptr;
    if (!Create(owner)) return -1;
    // A modal dialog shows itself, as the system's own dialog boxes do, whether or
    // not its template says visible.
    if (!::IsWindowVisible(m_hWnd)) ::ShowWindow(m_hWnd, SW_SHOWNORMAL);
    m_bModal = true;
    // An owner that was already disabled, say by another modal dialog, must stay so afterwards;
    // only one disabled here is enabled again.
    bool ownerWasEnabled = owner && ::IsWindowEnabled(owner);
    if (ownerWasEnabled) ::EnableWindow(owner, FALSE);
    MSG msg;
    while (!m_bEnded && ::IsWindow(m_hWnd)) {
        int got = ::GetMessageA(&msg, nullptr, 0, 0);
        if (got <= 0) {
            // GetMessageA has taken WM_QUIT off the queue, so it is posted again with the same
            // exit code for the loop outside this one.
            if (got == 0) ::PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        PumpMessage(msg);
    }
    // Give the activation back to the owner before this window goes.
    if (ownerWasEnabled) ::EnableWindow(owner, TRUE);
    if (owner) ::SetActiveWindow(owner);
    if (m_hWnd) ::DestroyWindow(m_hWnd);
    m_bModal = false;
    return m_nModalResult;
}

void CDialog::EndDialog(int result)
{
    m_nModalResult = result;
    m_bEnded = true;
    // GetMessageA would otherwise sleep until some other message came, and the loop would not test
    // m_bEnded.
    if (m_bModal) ::PostMessageA(m_hWnd, WM_NULL, 0, 0);  // wake the loop
}

void CDialog::PumpMessage(MSG& msg)
{
    if (!PreTranslateMessage(&msg)) {
        ::TranslateMessage(&msg);
        ::DispatchMessageA(&msg);
    }
}

void CDialog::PumpWaitingMessages()
{
    MSG msg;
    while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) PumpMessage(msg);
}

BOOL CDialog::PreTranslateMessage(MSG* msg)
{
    // Handles Tab, the arrow keys, Enter and Esc; TRUE means the message is already dealt with and
    // must not be dispatched again.
    return m_hWnd && ::IsDialogMessageA(m_hWnd, msg);
}

BOOL CDialog::OnInitDialog()
{
    DoDataExchange();
    return TRUE;
}

LRESULT CDialog::Default(UINT msg, WPARAM wParam, LPARAM lParam)
{
    return ::CallWindowProcA(m_pfnSuper, m_hWnd, msg, wParam, lParam);
}

LRESULT CDialog::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    if (OnWndMsg(msg, wParam, lParam, result)) return result;
    return Default(msg, wParam, lParam);
}

bool CDialog::OnWndMsg(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    switch (msg) {
    case WM_INITDIALOG:
        result = OnInitDialog();
        return true;
    case WM_CTLCOLORMSGBOX: case WM_CTLCOLOREDIT: case WM_CTLCOLORLISTBOX: case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG: case WM_CTLCOLORSCROLLBAR: case WM_CTLCOLORSTATIC: {
        // The default runs first, so OnCtlColor can still change the colours it set in the device
        // context. The subtraction gives the kind: WM_CTLCOLOREDIT is 0x0133, less 0x0132 is 1,
        // CTLCOLOR_EDIT.
        HBRUSH base = reinterpret_cast<HBRUSH>(Default(msg, wParam, lParam));
        result = reinterpret_cast<LRESULT>(OnCtlColor(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam),
                                                      msg - WM_CTLCOLORMSGBOX, base));
        return true;
    }
    case WM_COMMAND: {
        UINT code = HIWORD(wParam);
        // Menus and button clicks carry 0, accelerators 1. Other notifications, such as EN_CHANGE,
        // go to Default unless an override of OnWndMsg takes them.
        if (code != BN_CLICKED && code != 1) return false;  // menus, accelerators and button clicks only
        result = 0;
        return OnCommand(LOWORD(wParam), code);
    }
    default:
        return false;
    }
}

bool CDialog::OnCommand(UINT id, UINT /*code*/)
{
    if (id == IDOK) { OnOK(); return true; }
    if (id == IDCANCEL) { OnCancel(); return true; }
    return false;
}

LRESULT CALLBACK CDialog::SubclassProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    CDialog* dlg = static_cast<CDialog*>(::GetPropA(hWnd, kDialogProp));
    if (!dlg) return ::DefWindowProcA(hWnd, msg, wParam, lParam);
    LRESULT result = dlg->WindowProc(msg, wParam, lParam);
    // The last message a window gets. The object is let go only after WindowProc, which still
    // needs m_hWnd and m_pfnSuper, so no handler of this message may delete the dialog.
    if (msg == WM_NCDESTROY) {
        ::SetWindowLongPtrA(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(dlg->m_pfnSuper));
        ::RemovePropA(hWnd, kDialogProp);
        dlg->m_hWnd = nullptr;
    }
    return result;
}

CBitmapButton::~CBitmapButton()
{
    if (m_hNormal) ::DeleteObject(m_hNormal);
    if (m_hSelected) ::DeleteObject(m_hSelected);
}

BOOL CBitmapButton::LoadBitmaps(UINT normalId, UINT selectedId)
{
    HINSTANCE inst = ::GetModuleHandleA(nullptr);
    m_hNormal = ::LoadBitmapA(inst, MAKEINTRESOURCEA(normalId));
    m_hSelected = ::LoadBitmapA(inst, MAKEINTRESOURCEA(selectedId));
    // The pressed face is optional: DrawItem falls back to the normal one.
    return m_hNormal != nullptr;
}

void CBitmapButton::SizeToContent() const
{
    BITMAP bm = {};
    if (!m_hNormal || !::GetObjectA(m_hNormal, sizeof(bm), &bm)) return;
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, bm.bmWidth, bm.bmHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CBitmapButton::DrawItem(const DRAWITEMSTRUCT& dis) const
{
    HBITMAP face = ((dis.itemState & ODS_SELECTED) && m_hSelected) ? m_hSelected : m_hNormal;
    if (!face) return;
    HDC mem = ::CreateCompatibleDC(dis.hDC);
    // The old bitmap is selected back before the context is deleted, so that the face is free for
    // the next drawing.
    HGDIOBJ old = ::SelectObject(mem, face);
    BITMAP bm = {};
    ::GetObjectA(face, sizeof(bm), &bm);
    ::BitBlt(dis.hDC, dis.rcItem.left, dis.rcItem.top, bm.bmWidth, bm.bmHeight, mem, 0, 0, SRCCOPY);
    ::SelectObject(mem, old);
    ::DeleteDC(mem);
}
