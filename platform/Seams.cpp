#include "Seams.h"
#include <ctime>

Seams& TestSeams()
{
    static Seams seams;
    return seams;
}

std::string CommonAppDataFolder(HWND owner)
{
    if (!TestSeams().commonAppData.empty()) return TestSeams().commonAppData;
    char path[MAX_PATH] = {};
    ::SHGetSpecialFolderPathA(owner, path, CSIDL_COMMON_APPDATA, FALSE);
    return path;
}

__int64 ClockNow()
{
    if (TestSeams().now) return TestSeams().now();
    return _time64(nullptr);
}

void ClockSleep(DWORD ms)
{
    if (TestSeams().sleep) TestSeams().sleep(ms);
    else ::Sleep(ms);
}

bool ClockLocalTime(__int64 t, SYSTEMTIME& st)
{
    struct tm tmLocal;
    __time64_t t64 = t;
    if (_localtime64_s(&tmLocal, &t64) != 0) return false;
    st = SYSTEMTIME();
    st.wYear = static_cast<WORD>(tmLocal.tm_year + 1900);
    st.wMonth = static_cast<WORD>(tmLocal.tm_mon + 1);
    st.wDayOfWeek = static_cast<WORD>(tmLocal.tm_wday);
    st.wDay = static_cast<WORD>(tmLocal.tm_mday);
    st.wHour = static_cast<WORD>(tmLocal.tm_hour);
    st.wMinute = static_cast<WORD>(tmLocal.tm_min);
    st.wSecond = static_cast<WORD>(tmLocal.tm_sec);
    return true;
}

__int64 ClockFromLocal(const SYSTEMTIME& st)
{
    struct tm tmLocal = {};
    tmLocal.tm_year = st.wYear - 1900;
    tmLocal.tm_mon = st.wMonth - 1;
    tmLocal.tm_mday = st.wDay;
    tmLocal.tm_hour = st.wHour;
    tmLocal.tm_min = st.wMinute;
    tmLocal.tm_sec = st.wSecond;
    tmLocal.tm_isdst = -1;
    return _mktime64(&tmLocal);
}

HINSTANCE ShellExecuteFile(HWND owner, const char* verb, const char* file, const char* parameters,
                           const char* folder, int show)
{
    if (TestSeams().shellExecute) return TestSeams().shellExecute(owner, verb, file, parameters, folder, show);
    return ::ShellExecuteA(owner, verb, file, parameters, folder, show);
}

BOOL NotifyIcon(DWORD message, NOTIFYICONDATAA& data)
{
    if (TestSeams().notifyIcon && !TestSeams().notifyIcon(message, data)) return FALSE;
    return ::Shell_NotifyIconA(message, &data);
}

PIDLIST_ABSOLUTE BrowseForFolder(BROWSEINFOA& info)
{
    if (TestSeams().browseForFolder) return TestSeams().browseForFolder(&info);
    return ::SHBrowseForFolderA(&info);
}

EXECUTION_STATE SetExecutionState(EXECUTION_STATE state)
{
    if (TestSeams().setExecutionState) return TestSeams().setExecutionState(state);
    return ::SetThreadExecutionState(state);
}

BOOL CreateHardLinkFile(const wchar_t* link, const wchar_t* existing)
{
    if (TestSeams().createHardLink) return TestSeams().createHardLink(link, existing);
    return ::CreateHardLinkW(link, existing, nullptr);
}

BOOL CopyOneFile(const wchar_t* from, const wchar_t* to, BOOL failIfExists)
{
    if (TestSeams().copyFile) return TestSeams().copyFile(from, to, failIfExists);
    return ::CopyFileW(from, to, failIfExists);
}

void ListedEntry(const std::wstring& folder, WIN32_FIND_DATAW& entry)
{
    if (TestSeams().listedEntry) TestSeams().listedEntry(folder + L"\\" + entry.cFileName, entry);
}

BOOL DiskFreeSpace(const wchar_t* folder, ULARGE_INTEGER* available, ULARGE_INTEGER* total)
{
    if (TestSeams().diskFreeSpace) return TestSeams().diskFreeSpace(folder, available, total);
    return ::GetDiskFreeSpaceExW(folder, available, total, nullptr);
}
