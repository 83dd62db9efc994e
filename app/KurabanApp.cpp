#include "app/Kuraban.h"
#include <ole2.h>

namespace {
CKurabanApp theApp;
}

BOOL CKurabanApp::InitInstance()
{
    // The web panel hosts an ActiveX control.
    ::OleInitialize(nullptr);
    SetRegistryKey("Kumoriza");
    CKurabanDlg dlg;
    m_pMainWnd = &dlg;
    dlg.DoModal();
    // The worker threads hold a pointer to the dialog and are never waited for:
    // end them with the process before the dialog object goes away.
    ::ExitProcess(0);
}

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    return theApp.InitInstance();
}
