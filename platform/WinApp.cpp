/*
 * Holds the application object and gives the program its registry profile, message box and worker
 * threads. The constructor registers the object in a global pointer, through which the free
 * functions find the caption and the main window. Each profile call builds its path with
 * ProfileRoot, opens the section through OpenSection, handles one value and closes the key again,
 * so nothing stays open between calls. SetRegistryKey has to run before the profile is used,
 * because its text is part of that path.
 */
#include "WinApp.h"
#include "WideText.h"
#include "Mbcs.h"
#include "Seams.h"

namespace {

CWinApp* g_pApp = nullptr;

std::string ExecutableBaseName()
{
    char path[MAX_PATH] = {};
    ::GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string name = mbcs::FolderName(path);
    std::string::size_type dot = name.rfind('.');
    // Only the last extension goes: "my.tool.exe" gives "my.tool".
    if (dot != std::string::npos) name.erase(dot);
    return name;
}

// Returns null on failure; otherwise the caller must close the key. Reading does not create a
// missing section, while writing creates it along with any missing parent keys.
HKEY OpenSection(const std::string& root, const char* section, bool create)
{
    std::string path = root + "\\" + section;
    HKEY key = nullptr;
    LONG rc = create
        ? ::RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                            KEY_WRITE | KEY_READ, nullptr, &key, nullptr)
        : ::RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key);
    return rc == ERROR_SUCCESS ? key : nullptr;
}

// Carries the two values through the single pointer that CreateThread passes on.
struct ThreadStart {
    AFX_THREADPROC proc;
    LPVOID param;
};

DWORD WINAPI ThreadTrampoline(LPVOID p)
{
    ThreadStart start = *static_cast<ThreadStart*>(p);
    // Freed before the procedure runs, so the block is gone even if the procedure ends the thread
    // itself.
    delete static_cast<ThreadStart*>(p);
    return start.proc(start.param);
}

}  // namespace

CWinApp::CWinApp() : m_strAppName(ExecutableBaseName())
{
    g_pApp = this;
}

CWinApp::~CWinApp()
{
    // A later object may have taken the pointer over, and it must keep it.
    if (g_pApp == this) g_pApp = nullptr;
}

void CWinApp::SetRegistryKey(const char* company)
{
    m_strRegistryKey = company;
}

std::string CWinApp::ProfileRoot() const
{
    // A root set by the tests replaces the whole path, which keeps them out of the user's own
    // settings.
    if (!TestSeams().profileRoot.empty()) return TestSeams().profileRoot;
    return "Software\\" + m_strRegistryKey + "\\" + m_strAppName;
}

// A missing value, another type or data longer than four bytes gives the default. A stored -1
// comes back as 4294967295 and is -1 again once cast to int.
UINT CWinApp::GetProfileInt(const char* section, const char* entry, int defaultValue) const
{
    HKEY key = OpenSection(ProfileRoot(), section, false);
    if (!key) return defaultValue;
    DWORD type = 0, value = 0, size = sizeof(value);
    LONG rc = ::RegQueryValueExA(key, entry, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    ::RegCloseKey(key);
    return (rc == ERROR_SUCCESS && type == REG_DWORD) ? value : static_cast<UINT>(defaultValue);
}

std::string CWinApp::GetProfileString(const char* section, const char* entry, const char* defaultValue) const
{
    std::string result = defaultValue;
    HKEY key = OpenSection(ProfileRoot(), section, false);
    if (!key) return result;
    DWORD type = 0, size = 0;
    if (::RegQueryValueExA(key, entry, nullptr, &type, nullptr, &size) == ERROR_SUCCESS && type == REG_SZ) {
        // The spare zero ends the text even if it was stored without a terminator. "abc" stored
        // with its terminator has size 4, so the buffer holds 5 and the result 3 characters.
        std::string buf(size + 1, '\0');
        DWORD got = size + 1;
        // If the value has grown since the size was asked, this call fails and the default stays.
        if (::RegQueryValueExA(key, entry, nullptr, &type, reinterpret_cast<BYTE*>(&buf[0]), &got) == ERROR_SUCCESS)
            result.assign(buf.c_str());
    }
    ::RegCloseKey(key);
    return result;
}

BOOL CWinApp::WriteProfileInt(const char* section, const char* entry, int value) const
{
    HKEY key = OpenSection(ProfileRoot(), section, true);
    if (!key) return FALSE;
    DWORD v = static_cast<DWORD>(value);
    LONG rc = ::RegSetValueExA(key, entry, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof(v));
    ::RegCloseKey(key);
    return rc == ERROR_SUCCESS;
}

BOOL CWinApp::WriteProfileString(const char* section, const char* entry, const std::string& value) const
{
    HKEY key = OpenSection(ProfileRoot(), section, true);
    if (!key) return FALSE;
    // The size of a REG_SZ value includes the terminator, hence the + 1.
    LONG rc = ::RegSetValueExA(key, entry, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                               static_cast<DWORD>(value.size() + 1));
    ::RegCloseKey(key);
    return rc == ERROR_SUCCESS;
}

// Uses the wide registry calls, so the text never passes through the code page. A missing value
// and an empty one both give an empty string.
std::wstring CWinApp::GetProfileWideString(const char* section, const char* entry) const
{
    std::wstring result;
    HKEY key = OpenSection(ProfileRoot(), section, false);
    if (!key) return result;
    std::wstring name = Widen(entry);
    DWORD type = 0, size = 0;
    if (::RegQueryValueExW(key, name.c_str(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS && type == REG_SZ) {
        // The size is in bytes: "ab" with its terminator takes 6, which gives 6 / 2 + 1 = 4
        // characters, the last one a spare zero.
        std::wstring buf(size / sizeof(wchar_t) + 1, L'\0');
        DWORD got = static_cast<DWORD>(buf.size() * sizeof(wchar_t));
        if (::RegQueryValueExW(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&buf[0]), &got) ==
            ERROR_SUCCESS)
            result.assign(buf.c_str());
    }
    ::RegCloseKey(key);
    return result;
}

BOOL CWinApp::WriteProfileWideString(const char* section, const char* entry, const std::wstring& value) const
{
    HKEY key = OpenSection(ProfileRoot(), section, true);
    if (!key) return FALSE;
    LONG rc = ::RegSetValueExW(key, Widen(entry).c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                               static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    ::RegCloseKey(key);
    return rc == ERROR_SUCCESS;
}

CWinApp* AfxGetApp()
{
    return g_pApp;
}

HWND AfxGetMainHwnd()
{
    // Null until there is a main window; a message box shown then simply has no owner.
    return (g_pApp && g_pApp->m_pMainWnd) ? g_pApp->m_pMainWnd->m_hWnd : nullptr;
}

int AfxMessageBox(const std::string& text, UINT type)
{
    // An icon chosen by the caller is kept. Without one, button sets other than the two Yes/No
    // forms get the exclamation mark.
    if ((type & MB_ICONMASK) == 0) {
        UINT buttons = type & MB_TYPEMASK;
        type |= (buttons == MB_YESNO || buttons == MB_YESNOCANCEL) ? MB_ICONQUESTION : MB_ICONEXCLAMATION;
    }
    std::string caption = g_pApp ? g_pApp->m_strAppName : std::string();
    return CWnd(AfxGetMainHwnd()).MessageBox(text, caption, type);
}

bool AfxBeginThread(AFX_THREADPROC proc, LPVOID param, int priority)
{
    // On the heap because this function may return before the thread reads it. ThreadTrampoline
    // deletes it, or the failure branch below when no thread was made.
    ThreadStart* start = new ThreadStart{proc, param};
    // Starts suspended so that the priority is in force before the procedure's first instruction.
    // Closing the handle afterwards does not stop the thread.
    HANDLE thread = ::CreateThread(nullptr, 0, ThreadTrampoline, start, CREATE_SUSPENDED, nullptr);
    if (!thread) {
        delete start;
        return false;
    }
    ::SetThreadPriority(thread, priority);
    ::ResumeThread(thread);
    ::CloseHandle(thread);
    return true;
}
