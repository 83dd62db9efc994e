#pragma once
// The web panel: the system's web browser control, hosted by atl.dll's AtlAxWin
// window class in a child window. Created with new, it frees itself when its
// window is destroyed.
#include "platform/Wnd.h"

class CRinkBrowser : public CWnd {
public:
    // Creates the panel's window over rect inside parent, with the given identifier.
    BOOL Create(const RECT& rect, HWND parent, UINT id);
    // Loads the panel page.
    void OnInitialUpdate();

private:
    static LRESULT CALLBACK SubclassProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam,
                                         UINT_PTR id, DWORD_PTR data);
};
