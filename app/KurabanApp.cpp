#include "app/Kuraban.h"
#include <ole2.h>

namespace {

CKurabanApp theApp;

// One instance per sign-in: two would share the generation counter, the list and
// the logs, and one's emptying could delete the other's copy in progress.
const char kInstanceMutex[] = "Local\\Kumoriza.Kuraban";
const char kCaption[] = "クラバン Ver1.13";

// Shows the running instance's window (also when it is hidden in the tray) in front.
void ShowRunningInstance()
{
    HWND window = ::FindWindowA(MAKEINTATOM(32770), kCaption);
    if (!window) return;
    DWORD_PTR result = 0;
    ::SendMessageTimeoutA(window, WM_COMMAND, ID_TRAY_OPEN, 0, SMTO_ABORTIFHUNG, 2000, &result);
    if (::IsIconic(window)) ::ShowWindowAsync(window, SW_RESTORE);
    ::SetForegroundWindow(window);
}

}  // namespace

BOOL CKurabanApp::InitInstance()
{
    ::CreateMutexA(nullptr, FALSE, kInstanceMutex);
    if (::GetLastError() == ERROR_ALREADY_EXISTS) {
        ShowRunningInstance();
        return FALSE;
    }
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
