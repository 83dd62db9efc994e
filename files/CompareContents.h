#pragma once
// Whether a backup's copy still holds the bytes it was written with: its SHA-256
// against the one recorded then, and its source's against the same, where the source
// still has the copy's size and write time. Both are read in large blocks, the copy
// past the system's cache where its volume allows, so that what is hashed is what the
// disk holds, not what memory kept of the copy's writing.
#include "files/FileTimes.h"
#include "files/Sha256.h"
#include <windows.h>
#include <atomic>
#include <optional>
#include <string>

enum class ReadState {
    Read,        // the copy was read whole
    Unreadable,  // a read of the opened copy failed: error says why
    Replaced,    // the copy no longer has the recorded size and write time: another
                 // file took its name, and nothing recorded tells of its bytes
    NotJudged,   // the copy is not there, another program holds it, or the check
                 // was stopped (error)
    Unopened,    // the copy could not be opened (its rights, an antivirus, a cloud
                 // provider: error says why); nothing is known of its bytes
    OutOfReach,  // the copy's share or device went away (error): so did every other copy there
};

// What an error met on a copy says of it: opened, whether the copy had been opened.
// Only a read of a copy that opened can find it damaged (Unreadable); a file held by
// another program, or gone, is NotJudged; a share or device that went away is OutOfReach
// whenever it comes; any other failure to open is Unopened.
ReadState CopyErrorState(DWORD error, bool opened);
// Errors of a share or a device that is no longer there, whatever file was asked for.
bool IsOutOfReach(DWORD error);

// A file a cloud provider keeps online only (or offline storage keeps away): reading it
// would fetch it, so the checks never open it.
bool IsOnlineOnly(DWORD attributes);

// What the checks say of a file or a destination they could not read.
const wchar_t kOnlineOnlyText[] = L"オンラインのみのファイルのため、読みませんでした";
const wchar_t kCopyUnopenedText[] = L"コピーを開けないため確認できません";
const wchar_t kOutOfReachText[] = L"保存先に接続できなくなったため、確認を打ち切りました";

// What becomes of a damaged copy: the next scheduled run that holds it makes it anew
// from its source, or nothing can, its source no longer having those bytes.
const wchar_t kReplacedNextText[] = L"（次の定期バックアップで置き換えます）";
const wchar_t kNotReplaceableText[] = L"（元のファイルにこの内容がもうないため、置き換えられません）";
// A source whose size and write time equal its copy's, the copy still with its hash,
// but whose bytes are other: its disk, or a program that put the time back, changed it.
const wchar_t kSourceChangedText[] = L"元のファイルの内容が、更新日時を変えずに変わっています（元のディスクの不具合の恐れ）";

struct CopyReading {
    ReadState state;
    DWORD error;      // Unreadable, NotJudged, Unopened, OutOfReach: the system's error code
    ULONGLONG bytes;  // read of the copy, both readings counted
    Sha256 copy;      // Read: the copy's hash
    // Read: the source's hash, when it had the recorded size and write time, and kept
    // them while it was read; none when it had not, or could not be read.
    std::optional<Sha256> source;
};

// Reads copies one after another, on one thread, with a block of its own.
class CopyChecker {
public:
    // keeping: how the copies' file system keeps write times.
    explicit CopyChecker(const TimeKeeping& keeping);
    ~CopyChecker();
    CopyChecker(const CopyChecker&) = delete;
    CopyChecker& operator=(const CopyChecker&) = delete;

    // Hashes the copy, which must still have the recorded size and write time, and the
    // source ("" for none) where it has them too. A reading in which either differs
    // from the recorded hash, or the copy cannot be read, is done once more before it
    // counts: a flaky cable or hub fails one reading, a damaged disk both. stop, when
    // given, ends the reading of a large file between blocks.
    CopyReading Read(const std::wstring& copy, const FileStamp& recorded, const Sha256& hash,
                     const std::wstring& source, const std::atomic<bool>* stop = nullptr);

private:
    CopyReading ReadOnce(const std::wstring& copy, const FileStamp& recorded, const std::wstring& source,
                         const std::atomic<bool>* stop);
    // The hash of an open file's size bytes; false with the system's error. bytes grows
    // by what was read.
    bool HashOpen(HANDLE file, ULONGLONG size, Sha256& hash, ULONGLONG& bytes, const std::atomic<bool>* stop);

    TimeKeeping m_keeping;
    BYTE* m_block;
};
