/*
 * Reduces open handles and attribute data to one size-and-time pair, and a file system's name to
 * the tolerance its times need, so that SameStamp compares plain integers in 100 ns units.
 */
#include "files/FileTimes.h"
#include <cwchar>

namespace {

const ULONGLONG kSecond = 10000000ULL;
const ULONGLONG kHour = 3600 * kSecond;

}  // namespace

TimeKeeping TimeKeepingOf(const std::wstring& fileSystem)
{
    if (_wcsicmp(fileSystem.c_str(), L"exFAT") == 0) return {kSecond / 100, true};
    // Three letters match FAT, FAT32 and the like, whatever the case.
    if (_wcsnicmp(fileSystem.c_str(), L"FAT", 3) == 0) return {2 * kSecond, true};
    return {0, false};
}

TimeKeeping TimeKeepingAt(const std::wstring& path)
{
    wchar_t volume[MAX_PATH + 1], system[MAX_PATH + 1];
    // A volume that cannot be asked counts as exact, the strictest comparison: times 100 ns apart
    // already differ.
    if (!::GetVolumePathNameW(path.c_str(), volume, MAX_PATH) ||
        !::GetVolumeInformationW(volume, nullptr, 0, nullptr, nullptr, nullptr, system, MAX_PATH))
        return TimeKeepingOf(L"");
    return TimeKeepingOf(system);
}

bool SameStamp(const FileStamp& source, const FileStamp& copy, const TimeKeeping& keeping)
{
    if (source.size != copy.size) return false;
    // The smaller is taken from the larger, as an unsigned difference below zero would wrap to a
    // huge one.
    ULONGLONG apart = source.written > copy.written ? source.written - copy.written : copy.written - source.written;
    if (apart <= keeping.step) return true;
    // With a 2 s step, 3598 to 3602 s apart passes, whichever is later; 3 s or 3603 s does not.
    return keeping.local && apart + keeping.step >= kHour && apart <= kHour + keeping.step;
}

// Size and write time asked for alone: GetFileInformationByHandle would ask the
// volume for its serial number too, which under Wine costs a millisecond a file.
bool StampOfHandle(HANDLE h, FileStamp& stamp)
{
    LARGE_INTEGER size;
    FILETIME written;
    if (!::GetFileSizeEx(h, &size) || !::GetFileTime(h, nullptr, nullptr, &written)) return false;
    stamp.size = static_cast<ULONGLONG>(size.QuadPart);
    stamp.written = (static_cast<ULONGLONG>(written.dwHighDateTime) << 32) | written.dwLowDateTime;
    return true;
}

FileStamp StampOf(const WIN32_FILE_ATTRIBUTE_DATA& data)
{
    return {(static_cast<ULONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow,
            (static_cast<ULONGLONG>(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime};
}
