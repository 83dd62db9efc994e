#pragma once
// How a destination keeps the time of a file's last write, and when a copy counts
// as equal to its source by it. A time kept coarser than the source's must not
// make a copy look changed at every run; a time kept exactly must not hide a
// change. A destination that rounds times and says otherwise (a share) costs a
// copy at each run, never a missed change.
#include <windows.h>
#include <string>

struct TimeKeeping {
    ULONGLONG step;  // the least step of the times it keeps, in 100 ns; 0 for exact
    bool local;      // kept as local time: a copy's time moves by the daylight-saving hour
};

// Of a file system by its name: FAT and FAT32 keep times to 2 s, exFAT to 10 ms,
// both in local time; every other file system, and one whose name is not known
// (""), keeps them exactly.
TimeKeeping TimeKeepingOf(const std::wstring& fileSystem);
// Of the file system that holds path.
TimeKeeping TimeKeepingAt(const std::wstring& path);

// A file's size and last write (100 ns steps).
struct FileStamp {
    ULONGLONG size;
    ULONGLONG written;
};

// Of a file's attribute data.
FileStamp StampOf(const WIN32_FILE_ATTRIBUTE_DATA& data);
// Of an open file, asked of its handle; false with the system's error.
bool StampOfHandle(HANDLE h, FileStamp& stamp);

// Whether a copy is unchanged from its source: the same size, and times no further
// apart than the copy's file system keeps them (or the daylight-saving hour apart,
// as far, where it keeps local time).
bool SameStamp(const FileStamp& source, const FileStamp& copy, const TimeKeeping& keeping);
