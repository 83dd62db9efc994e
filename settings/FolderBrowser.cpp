// The shell's folder browser, shared by every "参照" button and the manual backup.
#include "app/Kuraban.h"
#include "platform/Seams.h"

int BrowseFolderIntoEdit(HWND hWnd, int editId)
{
    IMalloc* allocator = nullptr;
    if (FAILED(::SHGetMalloc(&allocator)) || !allocator) return 0;

    // The current text is both the browser's instruction line and its first selection.
    char current[MAX_PATH] = {};
    ::GetDlgItemTextA(hWnd, editId, current, sizeof(current));
    BROWSEINFOA info = {};
    info.hwndOwner = hWnd;
    info.lpszTitle = current;
    info.ulFlags = BIF_RETURNONLYFSDIRS;
    info.lpfn = BrowseCallbackProc;
    info.lParam = reinterpret_cast<LPARAM>(current);
    PIDLIST_ABSOLUTE item = BrowseForFolder(info);

    int result = 0;
    if (item) {
        char chosen[MAX_PATH] = {};
        if (::SHGetPathFromIDListA(item, chosen)) result = ::SetDlgItemTextA(hWnd, editId, chosen);
        allocator->Free(item);
    }
    allocator->Release();
    return result;
}

int CALLBACK BrowseCallbackProc(HWND hWnd, UINT msg, LPARAM /*lParam*/, LPARAM data)
{
    if (msg == BFFM_INITIALIZED && data) ::SendMessageA(hWnd, BFFM_SETSELECTIONA, TRUE, data);
    return 0;
}
