#pragma once
// The application object: its name, its registry profile, the message box and
// worker threads.
#include "Wnd.h"
#include <string>

class CWinApp {
public:
    CWinApp();
    virtual ~CWinApp();
    virtual BOOL InitInstance() { return FALSE; }

    // Roots the profile at HKCU\Software\<company>\<application name>.
    void SetRegistryKey(const char* company);
    UINT GetProfileInt(const char* section, const char* entry, int defaultValue) const;
    std::string GetProfileString(const char* section, const char* entry, const char* defaultValue = "") const;
    BOOL WriteProfileInt(const char* section, const char* entry, int value) const;
    BOOL WriteProfileString(const char* section, const char* entry, const std::string& value) const;
    // A text that may hold names the code page cannot (a path of files), kept whole.
    std::wstring GetProfileWideString(const char* section, const char* entry) const;
    BOOL WriteProfileWideString(const char* section, const char* entry, const std::wstring& value) const;
    // The profile's key below HKEY_CURRENT_USER.
    std::string ProfileRoot() const;

    std::string m_strAppName;     // the executable's base name without extension
    CWnd* m_pMainWnd = nullptr;

private:
    std::string m_strRegistryKey;
};

CWinApp* AfxGetApp();
HWND AfxGetMainHwnd();
// The application's message box: caption = application name, exclamation icon
// on an OK box, question icon on a Yes/No box.
int AfxMessageBox(const std::string& text, UINT type = MB_OK);

typedef UINT (*AFX_THREADPROC)(LPVOID);
// Starts a worker thread at once with the given priority; nothing keeps its handle.
bool AfxBeginThread(AFX_THREADPROC proc, LPVOID param, int priority);
