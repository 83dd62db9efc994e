/*
 * Hosts the browser control in a child window and sends it to the panel page. Create has to
 * succeed before OnInitialUpdate, which asks that window for its control and returns quietly if
 * there is none. The atl.dll functions are looked up at run time, so a missing library makes
 * Create return FALSE.
 */
#include "web/RinkBrowser.h"
#include "web/WebPages.h"
#include <commctrl.h>
#include <exdisp.h>
#include <vector>

namespace {

const char kPanelPage[] = "/Kuraban/ListKuraban.php";
// The window text names the control to host: the system's web browser control.
const char kBrowserControl[] = "{8856F961-340A-11D0-A96B-00C04FD705A2}";

typedef BOOL(WINAPI* AtlAxWinInitFn)();
typedef HRESULT(WINAPI* AtlAxGetControlFn)(HWND, IUnknown**);

// atl.dll stays loaded for the life of the process: the panel's window class lives in it.
HMODULE AtlLibrary()
{
    static HMODULE atl = ::LoadLibraryA("atl.dll");
    return atl;
}

// Gives null when the library or the export is missing, so callers test the pointer before calling
// through it.
template <typename Fn>
Fn AtlFunction(const char* name)
{
    HMODULE atl = AtlLibrary();
    return atl ? reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(atl, name))) : nullptr;
}

// Reads the text in the system's ANSI code page. The caller frees the result with SysFreeString;
// it is null if the conversion fails.
BSTR AllocBstr(const std::string& text)
{
    // A length of -1 counts the terminating null too, so "abc" gives 4 and SysAllocString finds
    // the end of the text.
    int length = ::MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
    if (length <= 0) return nullptr;
    std::vector<wchar_t> wide(length);
    ::MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, wide.data(), length);
    return ::SysAllocString(wide.data());
}

}  // namespace

BOOL CRinkBrowser::Create(const RECT& rect, HWND parent, UINT id)
{
    // Registers the AtlAxWin class once: some versions refuse a second registration.
    static const bool registered = [] {
        AtlAxWinInitFn init = AtlFunction<AtlAxWinInitFn>("AtlAxWinInit");
        return init && init();
    }();
    // The first result is kept, so after a failed registration each later call fails as well.
    if (!registered) return FALSE;
    m_hWnd = ::CreateWindowExA(0, "AtlAxWin", kBrowserControl, WS_CHILD | WS_VISIBLE, rect.left, rect.top,
                               rect.right - rect.left, rect.bottom - rect.top, parent,
                               reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), ::GetModuleHandleA(nullptr),
                               nullptr);
    // No subclass is attached yet, so nothing deletes the object on this path and it stays with
    // the caller.
    if (!m_hWnd) return FALSE;
    ::SetWindowSubclass(m_hWnd, SubclassProc, 0, reinterpret_cast<DWORD_PTR>(this));
    return TRUE;
}

void CRinkBrowser::OnInitialUpdate()
{
    AtlAxGetControlFn getControl = AtlFunction<AtlAxGetControlFn>("AtlAxGetControl");
    IUnknown* control = nullptr;
    if (!m_hWnd || !getControl || FAILED(getControl(m_hWnd, &control)) || !control) return;
    IWebBrowser2* browser = nullptr;
    if (SUCCEEDED(control->QueryInterface(IID_IWebBrowser2, reinterpret_cast<void**>(&browser)))) {
        BSTR address = AllocBstr(PanelPageAddress(kPanelPage));
        VARIANT none;
        ::VariantInit(&none);
        if (address) browser->Navigate(address, &none, &none, &none, &none);
        ::SysFreeString(address);
        // QueryInterface added its own reference, released here apart from the one on control.
        browser->Release();
    }
    control->Release();
}

LRESULT CALLBACK CRinkBrowser::SubclassProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                            DWORD_PTR data)
{
    // Default handling runs first and its result is saved, because the object may be deleted
    // below.
    LRESULT result = ::DefSubclassProc(hWnd, msg, wParam, lParam);
    if (msg == WM_NCDESTROY) {
        ::RemoveWindowSubclass(hWnd, SubclassProc, id);
        CRinkBrowser* self = reinterpret_cast<CRinkBrowser*>(data);
        self->m_hWnd = nullptr;
        // Requires an object made with new; nothing may use it after its window is destroyed.
        delete self;
    }
    return result;
}
