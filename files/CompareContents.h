#pragma once
// Whether a backup's copy still holds its source's bytes. Both are read in large
// blocks, the copy past the system's cache where its volume allows, so that what is
// compared is what the disk holds, not what memory kept of the copy's writing.
#include "files/FileTimes.h"
#include <windows.h>
#include <atomic>
#include <string>

enum class CopyState {
    Same,
    Different,   // other bytes
    Unreadable,  // the copy could not be opened or read: error says why
    Changed,     // the source no longer has the copy's size and write time, or it
                 // changed while it was read: its bytes tell nothing of the copy
    NotJudged,   // the source could not be read (error; ERROR_FILE_NOT_FOUND or
                 // ERROR_PATH_NOT_FOUND when it is gone), the copy is not there,
                 // either file is held by another program, or the check was stopped
};

struct CopyCheck {
    CopyState state;
    DWORD error;      // Unreadable, NotJudged: the system's error code
    ULONGLONG bytes;  // read of the copy, both readings counted
};

// Checks copies one after another, on one thread, with blocks of its own.
class CopyChecker {
public:
    // keeping: how the copies' file system keeps write times.
    explicit CopyChecker(const TimeKeeping& keeping);
    ~CopyChecker();
    CopyChecker(const CopyChecker&) = delete;
    CopyChecker& operator=(const CopyChecker&) = delete;

    // A copy that differs, or cannot be read, is read once more before it is judged: a
    // flaky cable or hub fails one reading, a damaged disk both. stop, when given, ends
    // the reading of a large file between blocks.
    CopyCheck Check(const std::wstring& source, const std::wstring& copy, const std::atomic<bool>* stop = nullptr);

private:
    CopyCheck ReadOnce(const std::wstring& source, const std::wstring& copy, const std::atomic<bool>* stop);

    TimeKeeping m_keeping;
    BYTE* m_source;
    BYTE* m_copy;
};
