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
    Unreadable,  // a read of the opened copy failed: error says why
    Changed,     // the source no longer has the copy's size and write time, or it
                 // changed while it was read: its bytes tell nothing of the copy
    NotJudged,   // the source could not be read (error; ERROR_FILE_NOT_FOUND or
                 // ERROR_PATH_NOT_FOUND when it is gone), the copy is not there,
                 // either file is held by another program, or the check was stopped
    Unopened,    // the copy could not be opened (its rights, an antivirus, a cloud
                 // provider: error says why); nothing is known of its bytes
    OutOfReach,  // the copy's share or device went away (error): so did every other copy there
};

// What an error met on a copy says of it: opened, whether the copy had been opened.
// Only a read of a copy that opened can find it damaged (Unreadable); a file held by
// another program, or gone, is NotJudged; a share or device that went away is OutOfReach
// whenever it comes; any other failure to open is Unopened.
CopyState CopyErrorState(DWORD error, bool opened);
// Errors of a share or a device that is no longer there, whatever file was asked for.
bool IsOutOfReach(DWORD error);

// A file a cloud provider keeps online only (or offline storage keeps away): reading it
// would fetch it, so the checks never open it.
bool IsOnlineOnly(DWORD attributes);

// What the checks say of a file or a destination they could not read.
const wchar_t kOnlineOnlyText[] = L"オンラインのみのファイルのため、読みませんでした";
const wchar_t kCopyUnopenedText[] = L"コピーを開けないため確認できません";
const wchar_t kOutOfReachText[] = L"保存先に接続できなくなったため、確認を打ち切りました";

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
