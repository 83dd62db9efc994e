#pragma once
// The web panel: the system's browser control hosted in a child window.
#include "platform/Wnd.h"

class CRinkBrowser : public CWnd {
public:
    // Creates the panel's window over rect inside parent, with the given identifier.
    BOOL Create(const RECT& rect, HWND parent, UINT id);
    // Loads the panel page.
    void OnInitialUpdate();
};
