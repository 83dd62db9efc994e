/*
 * Shows the shell's folder browser and returns the chosen path as text, or writes it into an edit
 * box; the starting folder travels in lParam to BrowseCallbackProc, which selects it once the
 * browser is ready.
 */
#include "platform/FolderBrowser.h"
#include "platform/Seams.h"

std::string BrowseForFolderPath(HWND owner, const char* current)
{
    IMalloc* allocator = nullptr;
    if (FAILED(::SHGetMalloc(&allocator)) || !allocator) return std::string();
    BROWSEINFOA info = {};
    info.hwndOwner = owner;
    info.lpszTitle = current;
    info.ulFlags = BIF_RETURNONLYFSDIRS;
    info.lpfn = BrowseCallbackProc;
    info.lParam = reinterpret_cast<LPARAM>(current);
    PIDLIST_ABSOLUTE item = BrowseForFolder(info);

    char chosen[MAX_PATH] = {};
    if (item) {
        ::SHGetPathFromIDListA(item, chosen);
        // The item list belongs to the caller and goes back to the shell's allocator.
        allocator->Free(item);
    }
    allocator->Release();
    return chosen;
}

int BrowseFolderIntoEdit(HWND hWnd, int editId)
{
    // The current text is both the browser's instruction line and its first selection.
    char current[MAX_PATH] = {};
    ::GetDlgItemTextA(hWnd, editId, current, sizeof(current));
    std::string chosen = BrowseForFolderPath(hWnd, current);
    return chosen.empty() ? 0 : ::SetDlgItemTextA(hWnd, editId, chosen.c_str());
}

int CALLBACK BrowseCallbackProc(HWND hWnd, UINT msg, LPARAM /*lParam*/, LPARAM data)
{
    // TRUE says that data is a path string, not an item list.
    if (msg == BFFM_INITIALIZED && data) ::SendMessageA(hWnd, BFFM_SETSELECTIONA, TRUE, data);
    return 0;
}
