#pragma once
// Points where a test puts in its own answers in place of the user, the shell's
// folder browser, the clock and the machine's folders. The program leaves every
// one of them empty and so uses the real thing.
#include <windows.h>
#include <shlobj.h>
#include <shellapi.h>
#include <functional>
#include <optional>
#include <string>

struct Seams {
    // Answers a message box instead of showing it: text, type flags, caption.
    std::function<int(const std::string&, UINT, const std::string&)> messageBox;
    // Stands in for SHBrowseForFolderA; returns an item list or nullptr for cancel.
    std::function<PIDLIST_ABSOLUTE(BROWSEINFOA*)> browseForFolder;
    // Replaces the shell's common application data folder.
    std::string commonAppData;
    // Replaces Software\<company>\<application> below HKEY_CURRENT_USER.
    std::string profileRoot;
    // Replace the scheduler's clock (seconds since 1970) and its sleep.
    std::function<__int64()> now;
    std::function<void(DWORD)> sleep;
    // Replaces the machine's time zone, for the local times of the clock.
    std::optional<TIME_ZONE_INFORMATION> timeZone;
    // Stands in for ShellExecuteA (owner, verb, file, parameters, folder, show command),
    // so that a test sees what would be opened without starting another program.
    std::function<HINSTANCE(HWND, const char*, const char*, const char*, const char*, int)> shellExecute;
    // The same for ShellExecuteW, which reaches names the code page cannot hold.
    std::function<HINSTANCE(HWND, const wchar_t*, const wchar_t*, const wchar_t*, const wchar_t*, int)>
        shellExecuteWide;
    // Stands in for SHFileOperationW, so that a test sees what the shell is given.
    std::function<int(SHFILEOPSTRUCTW&)> shellFileOperation;
    // Sees every tray icon record on its way to Shell_NotifyIconA; false refuses it
    // as a shell without a taskbar does, true lets the real call follow.
    std::function<bool(DWORD, const NOTIFYICONDATAA&)> notifyIcon;
    // Stands in for SetThreadExecutionState.
    std::function<EXECUTION_STATE(EXECUTION_STATE)> setExecutionState;
    // Stands in for CreateHardLinkW (new link, existing file), to make links fail.
    std::function<BOOL(const wchar_t*, const wchar_t*)> createHardLink;
    // Stands in for CopyFileW (source, new file, fail if it exists), to make copies fail
    // as a full disk does: part way, leaving what they wrote.
    std::function<BOOL(const wchar_t*, const wchar_t*, BOOL)> copyFile;
    // Sees every entry the copy engine's listings give (path: the entry's own, in the
    // \\?\ form) and may change it: Wine makes no cloud files to show their reparse tags.
    std::function<void(const std::wstring&, WIN32_FIND_DATAW&)> listedEntry;
    // Sees what GetFileAttributesExW gives a check of a file (\\?\ form) and may change
    // it, as listedEntry does for listings.
    std::function<void(const std::wstring&, WIN32_FILE_ATTRIBUTE_DATA&)> fileAttributes;
    // Stands in for CreateFileW where a check opens a file to read it (path, share mode,
    // flags): Wine fails no open as a share gone away, an antivirus or a cloud provider does.
    std::function<HANDLE(const wchar_t*, DWORD, DWORD)> openToRead;
    // Stands in for GetDiskFreeSpaceExW (folder, bytes free to the caller, bytes of the volume).
    std::function<BOOL(const wchar_t*, ULARGE_INTEGER*, ULARGE_INTEGER*)> diskFreeSpace;
    // Stand in for the file system flags of GetVolumeInformationW (volume root), and
    // for GetNamedSecurityInfoW and SetNamedSecurityInfoW on a folder's owner and
    // rights: Wine keeps no rights of its own, it makes them up from the unix modes.
    std::function<BOOL(const wchar_t*, DWORD*)> volumeFlags;
    std::function<DWORD(const wchar_t*, PSID*, PACL*, PSECURITY_DESCRIPTOR*)> getFolderRights;
    std::function<DWORD(const wchar_t*, PACL)> setFolderRights;
    // Stands in for SetFileAttributesW on the marks of copies and of the folders that
    // hold them: Wine takes FILE_ATTRIBUTE_NOT_CONTENT_INDEXED and never shows it again.
    std::function<BOOL(const wchar_t*, DWORD)> setFileAttributes;
};

Seams& TestSeams();

// The shell's common application data folder (all users), or the seam's.
std::string CommonAppDataFolder(HWND owner);

// The clock every timed part of the program goes through.
__int64 ClockNow();
// The clock value of a file time (100 ns steps from 1601).
__int64 ClockOfFileTime(ULONGLONG fileTime);
void ClockSleep(DWORD ms);
// Local date and time of a clock value in the time zone Windows has now (or the
// seam's); false when it cannot be converted.
bool ClockLocalTime(__int64 t, SYSTEMTIME& st);
// The clock value of a local date and time (its day of the week is ignored); -1 when
// it is no date. A time the zone skips or repeats is taken as Windows takes it.
__int64 ClockFromLocal(const SYSTEMTIME& st);
// A date and time as seconds since 1970, and back, with no zone: for arithmetic on
// local dates. -1 and false for what is no date.
__int64 CalendarSeconds(const SYSTEMTIME& st);
bool CalendarTime(__int64 seconds, SYSTEMTIME& st);

// ShellExecuteA, or the seam's stand-in.
HINSTANCE ShellExecuteFile(HWND owner, const char* verb, const char* file, const char* parameters,
                           const char* folder, int show);
// ShellExecuteW, or the seam's stand-in.
HINSTANCE ShellExecuteWide(HWND owner, const wchar_t* verb, const wchar_t* file, const wchar_t* parameters,
                           const wchar_t* folder, int show);
// SHFileOperationW, or the seam's stand-in.
int ShellFileOperation(SHFILEOPSTRUCTW& operation);
// Shell_NotifyIconA, shown to the seam's observer first.
BOOL NotifyIcon(DWORD message, NOTIFYICONDATAA& data);
// SetThreadExecutionState, or the seam's stand-in.
EXECUTION_STATE SetExecutionState(EXECUTION_STATE state);
// CreateHardLinkW, or the seam's stand-in.
BOOL CreateHardLinkFile(const wchar_t* link, const wchar_t* existing);
// CopyFileExW, telling progress when given a routine, or the seam's stand-in (which
// tells none).
BOOL CopyOneFile(const wchar_t* from, const wchar_t* to, BOOL failIfExists, LPPROGRESS_ROUTINE progress = nullptr,
                 void* data = nullptr);
// An entry that a listing of folder gave, shown to the seam first.
void ListedEntry(const std::wstring& folder, WIN32_FIND_DATAW& entry);
// GetFileAttributesExW (GetFileExInfoStandard), its answer shown to the seam first.
BOOL FileAttributes(const std::wstring& path, WIN32_FILE_ATTRIBUTE_DATA& data);
// CreateFileW opening an existing file for reading, or the seam's stand-in.
HANDLE OpenToRead(const wchar_t* path, DWORD share, DWORD flags);
// GetDiskFreeSpaceExW, or the seam's stand-in.
BOOL DiskFreeSpace(const wchar_t* folder, ULARGE_INTEGER* available, ULARGE_INTEGER* total);
// The file system flags GetVolumeInformationW gives for a volume root, or the seam's.
BOOL VolumeFlags(const wchar_t* root, DWORD* flags);
// The owner and rights of a file or folder as GetNamedSecurityInfoW gives them (the
// descriptor to free with LocalFree), or the seam's; 0 or the error.
DWORD GetFolderRights(const wchar_t* path, PSID* owner, PACL* dacl, PSECURITY_DESCRIPTOR* descriptor);
// Gives a folder the rights dacl, inheriting none from its parent, through
// SetNamedSecurityInfoW or the seam; 0 or the error.
DWORD SetFolderRights(const wchar_t* path, PACL dacl);
// SetFileAttributesW, or the seam's stand-in.
BOOL SetFileMarks(const wchar_t* path, DWORD attributes);
// SHBrowseForFolderA, or the seam's answer.
PIDLIST_ABSOLUTE BrowseForFolder(BROWSEINFOA& info);
