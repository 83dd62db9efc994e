#include "Seams.h"
#include <aclapi.h>

Seams& TestSeams()
{
    // Built at the first call, so it is ready even for code that runs during static
    // initialisation.
    static Seams seams;
    return seams;
}

std::string CommonAppDataFolder(HWND owner)
{
    // An empty string counts as not set. FALSE in the call below asks Windows not to create the
    // folder.
    if (!TestSeams().commonAppData.empty()) return TestSeams().commonAppData;
    char path[MAX_PATH] = {};
    ::SHGetSpecialFolderPathA(owner, path, CSIDL_COMMON_APPDATA, FALSE);
    return path;
}

namespace {

// FILETIME counts 100 ns from 1601.
const __int64 kSecondsFrom1601 = 11644473600LL;
const __int64 kTicksPerSecond = 10000000LL;

__int64 SecondsOf(const FILETIME& ft)
{
    // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    return ClockOfFileTime((static_cast<ULONGLONG>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime);
}

// The seam's zone, or nullptr for the one Windows has at this moment: read at each
// use, so that a change of the zone counts at once.
const TIME_ZONE_INFORMATION* Zone()
{
    return TestSeams().timeZone ? &*TestSeams().timeZone : nullptr;
}

}  // namespace

// Drops the fraction of a second: 116444736015000000 steps are 11644473601 whole seconds from
// 1601, which gives 1.
__int64 ClockOfFileTime(ULONGLONG fileTime)
{
    return static_cast<__int64>(fileTime / kTicksPerSecond) - kSecondsFrom1601;
}

__int64 ClockNow()
{
    if (TestSeams().now) return TestSeams().now();
    FILETIME ft;
    ::GetSystemTimeAsFileTime(&ft);
    return SecondsOf(ft);
}

void ClockSleep(DWORD ms)
{
    if (TestSeams().sleep) TestSeams().sleep(ms);
    else ::Sleep(ms);
}

__int64 CalendarSeconds(const SYSTEMTIME& st)
{
    SYSTEMTIME exact = st;
    // The result holds whole seconds anyway, and a value above 999 left in this field would make
    // the conversion fail.
    exact.wMilliseconds = 0;
    FILETIME ft;
    if (!::SystemTimeToFileTime(&exact, &ft)) return -1;
    return SecondsOf(ft);
}

bool CalendarTime(__int64 seconds, SYSTEMTIME& st)
{
    // The lowest value allowed, -11644473600, is the start of 1601 and becomes tick 0; one below
    // it would wrap to a huge number in the unsigned cast.
    if (seconds < -kSecondsFrom1601) return false;
    ULARGE_INTEGER ticks;
    ticks.QuadPart = static_cast<ULONGLONG>(seconds + kSecondsFrom1601) * kTicksPerSecond;
    FILETIME ft = {ticks.LowPart, ticks.HighPart};
    return ::FileTimeToSystemTime(&ft, &st) != FALSE;
}

bool ClockLocalTime(__int64 t, SYSTEMTIME& st)
{
    SYSTEMTIME universal;
    return CalendarTime(t, universal) && ::SystemTimeToTzSpecificLocalTime(Zone(), &universal, &st);
}

// Takes the zone off first and counts seconds after: in a zone nine hours ahead of UTC, 09:00 on 1
// January 1970 becomes 00:00 and gives 0.
__int64 ClockFromLocal(const SYSTEMTIME& st)
{
    SYSTEMTIME local = st, universal;
    local.wMilliseconds = 0;
    if (!::TzSpecificLocalTimeToSystemTime(Zone(), &local, &universal)) return -1;
    return CalendarSeconds(universal);
}

HINSTANCE ShellExecuteFile(HWND owner, const char* verb, const char* file, const char* parameters,
                           const char* folder, int show)
{
    if (TestSeams().shellExecute) return TestSeams().shellExecute(owner, verb, file, parameters, folder, show);
    return ::ShellExecuteA(owner, verb, file, parameters, folder, show);
}

HINSTANCE ShellExecuteWide(HWND owner, const wchar_t* verb, const wchar_t* file, const wchar_t* parameters,
                           const wchar_t* folder, int show)
{
    if (TestSeams().shellExecuteWide) return TestSeams().shellExecuteWide(owner, verb, file, parameters, folder, show);
    return ::ShellExecuteW(owner, verb, file, parameters, folder, show);
}

int ShellFileOperation(SHFILEOPSTRUCTW& operation)
{
    // The structure goes by reference, so the caller can read what the operation writes back, such
    // as whether it was aborted.
    if (TestSeams().shellFileOperation) return TestSeams().shellFileOperation(operation);
    return ::SHFileOperationW(&operation);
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

// Windows keeps this state for each thread, so a lasting request has to be cleared from the thread
// that made it.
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

BOOL CopyOneFile(const wchar_t* from, const wchar_t* to, BOOL failIfExists, LPPROGRESS_ROUTINE progress, void* data)
{
    if (TestSeams().copyFile) return TestSeams().copyFile(from, to, failIfExists);
    // No cancel flag is passed, so a running copy can be stopped only through the return value of
    // progress.
    return ::CopyFileExW(from, to, progress, data, nullptr, failIfExists ? COPY_FILE_FAIL_IF_EXISTS : 0);
}

BOOL SetFileMarks(const wchar_t* path, DWORD attributes)
{
    if (TestSeams().setFileAttributes) return TestSeams().setFileAttributes(path, attributes);
    return ::SetFileAttributesW(path, attributes);
}

void ListedEntry(const std::wstring& folder, WIN32_FIND_DATAW& entry)
{
    // The folder is expected without a trailing backslash, or the seam would see two in the path.
    if (TestSeams().listedEntry) TestSeams().listedEntry(folder + L"\\" + entry.cFileName, entry);
}

BOOL FileAttributes(const std::wstring& path, WIN32_FILE_ATTRIBUTE_DATA& data)
{
    if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return FALSE;
    if (TestSeams().fileAttributes) TestSeams().fileAttributes(path, data);
    return TRUE;
}

// Failure is INVALID_HANDLE_VALUE, not null; a handle that opens is the caller's to close.
HANDLE OpenToRead(const wchar_t* path, DWORD share, DWORD flags)
{
    if (TestSeams().openToRead) return TestSeams().openToRead(path, share, flags);
    return ::CreateFileW(path, GENERIC_READ, share, nullptr, OPEN_EXISTING, flags, nullptr);
}

BOOL DiskFreeSpace(const wchar_t* folder, ULARGE_INTEGER* available, ULARGE_INTEGER* total)
{
    if (TestSeams().diskFreeSpace) return TestSeams().diskFreeSpace(folder, available, total);
    return ::GetDiskFreeSpaceExW(folder, available, total, nullptr);
}

BOOL VolumeFlags(const wchar_t* root, DWORD* flags)
{
    if (TestSeams().volumeFlags) return TestSeams().volumeFlags(root, flags);
    return ::GetVolumeInformationW(root, nullptr, 0, nullptr, nullptr, flags, nullptr, 0);
}

// The owner and dacl returned by Windows point into the descriptor: they are not freed on their
// own and must not be used once it is.
DWORD GetFolderRights(const wchar_t* path, PSID* owner, PACL* dacl, PSECURITY_DESCRIPTOR* descriptor)
{
    if (TestSeams().getFolderRights) return TestSeams().getFolderRights(path, owner, dacl, descriptor);
    return ::GetNamedSecurityInfoW(path, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, owner,
                                   nullptr, dacl, nullptr, descriptor);
}

// Only the access list is replaced and the owner stays. Windows takes a null dacl as full access
// for everyone, not as no change.
DWORD SetFolderRights(const wchar_t* path, PACL dacl)
{
    if (TestSeams().setFolderRights) return TestSeams().setFolderRights(path, dacl);
    return ::SetNamedSecurityInfoW(const_cast<wchar_t*>(path), SE_FILE_OBJECT,
                                   DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                   dacl, nullptr);
}
