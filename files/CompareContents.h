#pragma once
// Whether a backup's copy still holds its source's bytes. Both are read in large
// blocks, the copy past the system's cache where its volume allows, so that what is
// compared is what the disk holds, not what memory kept of the copy's writing.
#include <windows.h>
#include <atomic>
#include <string>

enum class CopyState {
    Same,
    Different,   // another length or other bytes
    Unreadable,  // the copy could not be opened or read: error says why
    NotJudged,   // the source could not be read, either file is held by another
                 // program, or the check was stopped: nothing is known of the copy
};

struct CopyCheck {
    CopyState state;
    DWORD error;      // Unreadable, NotJudged: the system's error code; NotJudged 0: the
                      // source changed while it was read
    ULONGLONG bytes;  // read of the copy, both readings counted
};

// A copy that differs, or cannot be read, is read once more before it is judged: a
// flaky cable or hub fails one reading, a damaged disk both. stop, when given, ends
// the reading of a large file between blocks.
CopyCheck CheckCopy(const std::wstring& source, const std::wstring& copy, const std::atomic<bool>* stop = nullptr);
