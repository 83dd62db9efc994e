#include "files/CompareContents.h"
#include "files/FileOps.h"
#include "platform/Seams.h"
#include <cstring>

namespace {

// The most one reading asks for: enough that a disk streams. Every reading asks for
// a multiple of the page, which is a multiple of every sector size, as reading past
// the cache requires.
const DWORD kBlock = 1 << 20;
const DWORD kPage = 4096;

class Handle {
public:
    explicit Handle(HANDLE h) : m_h(h) {}
    ~Handle()
    {
        if (m_h != INVALID_HANDLE_VALUE) ::CloseHandle(m_h);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE Get() const { return m_h; }
    bool Valid() const { return m_h != INVALID_HANDLE_VALUE; }

private:
    HANDLE m_h;
};

// The source is read as any reader would; both files are left to others while they
// are read, so that a run may replace, rename or remove them meanwhile.
const DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE OpenSource(const std::wstring& path)
{
    return OpenToRead(path.c_str(), kShareAll, FILE_FLAG_SEQUENTIAL_SCAN);
}

// The copy past the cache; a volume that refuses that (some shares) is read through it.
HANDLE OpenCopy(const std::wstring& path)
{
    HANDLE h = OpenToRead(path.c_str(), kShareAll, FILE_FLAG_NO_BUFFERING | FILE_FLAG_SEQUENTIAL_SCAN);
    if (h != INVALID_HANDLE_VALUE || ::GetLastError() != ERROR_INVALID_PARAMETER) return h;
    return OpenToRead(path.c_str(), kShareAll, FILE_FLAG_SEQUENTIAL_SCAN);
}

CopyCheck CopyFault(DWORD error, bool opened, ULONGLONG bytes)
{
    return {CopyErrorState(error, opened), error, bytes};
}

// want bytes (the rest of the file, or a block), asking for whole pages. Under Wine
// asking for no more than that matters: it touches every page asked for first.
bool ReadBlock(HANDLE h, BYTE* block, DWORD want, DWORD& got)
{
    got = 0;
    while (got < want) {
        DWORD ask = (want - got + kPage - 1) / kPage * kPage, n = 0;
        if (!::ReadFile(h, block + got, ask, &n, nullptr)) return false;
        if (n == 0) break;
        got += n;
    }
    return true;
}

}  // namespace

bool IsOutOfReach(DWORD error)
{
    switch (error) {
    case ERROR_NOT_READY:             // a removable disk taken away
    case ERROR_REM_NOT_LIST:
    case ERROR_BAD_NETPATH:
    case ERROR_NETWORK_BUSY:
    case ERROR_DEV_NOT_EXIST:         // a share or device no longer there
    case ERROR_BAD_NET_RESP:
    case ERROR_UNEXP_NET_ERR:
    case ERROR_NETNAME_DELETED:       // a NAS gone to sleep under an open connection
    case ERROR_BAD_NET_NAME:
    case ERROR_SEM_TIMEOUT:           // a server that does not answer
    case ERROR_VC_DISCONNECTED:
    case ERROR_NO_MEDIA_IN_DRIVE:
    case ERROR_DEVICE_NOT_CONNECTED:  // a USB disk unplugged
    case ERROR_NO_NETWORK:
    case ERROR_CONNECTION_REFUSED:
    case ERROR_CONNECTION_INVALID:
    case ERROR_NETWORK_UNREACHABLE:
    case ERROR_HOST_UNREACHABLE:
    case ERROR_PORT_UNREACHABLE:
    case ERROR_CONNECTION_ABORTED:
    case ERROR_NOT_CONNECTED:
        return true;
    default:
        return false;
    }
}

CopyState CopyErrorState(DWORD error, bool opened)
{
    if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) return CopyState::NotJudged;
    if (IsOutOfReach(error)) return CopyState::OutOfReach;
    if (opened) return CopyState::Unreadable;
    // A copy that is not there is no damaged one: the run that did not make it says why.
    if (NotThere(error)) return CopyState::NotJudged;
    return CopyState::Unopened;
}

bool IsOnlineOnly(DWORD attributes)
{
    // Not in every SDK's headers.
    const DWORD kRecallOnOpen = 0x00040000, kRecallOnDataAccess = 0x00400000;
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & (FILE_ATTRIBUTE_OFFLINE | kRecallOnOpen | kRecallOnDataAccess)) != 0;
}

CopyChecker::CopyChecker(const TimeKeeping& keeping)
    : m_keeping(keeping),
      m_source(static_cast<BYTE*>(::VirtualAlloc(nullptr, kBlock, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE))),
      m_copy(static_cast<BYTE*>(::VirtualAlloc(nullptr, kBlock, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE)))
{
}

CopyChecker::~CopyChecker()
{
    if (m_source) ::VirtualFree(m_source, 0, MEM_RELEASE);
    if (m_copy) ::VirtualFree(m_copy, 0, MEM_RELEASE);
}

CopyCheck CopyChecker::Check(const std::wstring& source, const std::wstring& copy, const std::atomic<bool>* stop)
{
    if (!m_source || !m_copy) return {CopyState::NotJudged, ERROR_NOT_ENOUGH_MEMORY, 0};
    CopyCheck first = ReadOnce(source, copy, stop);
    if (first.state != CopyState::Different && first.state != CopyState::Unreadable) return first;
    CopyCheck second = ReadOnce(source, copy, stop);
    second.bytes += first.bytes;
    return second;
}

CopyCheck CopyChecker::ReadOnce(const std::wstring& source, const std::wstring& copy, const std::atomic<bool>* stop)
{
    Handle from(OpenSource(source));
    if (!from.Valid()) return {CopyState::NotJudged, ::GetLastError(), 0};
    Handle to(OpenCopy(copy));
    if (!to.Valid()) return CopyFault(::GetLastError(), false, 0);
    FileStamp before, copied;
    if (!StampOfHandle(from.Get(), before)) return {CopyState::NotJudged, ::GetLastError(), 0};
    if (!StampOfHandle(to.Get(), copied)) return CopyFault(::GetLastError(), true, 0);
    if (!SameStamp(before, copied, m_keeping)) return {CopyState::Changed, 0, 0};
    CopyCheck check{CopyState::Same, 0, 0};
    while (check.bytes < before.size) {
        if (stop && *stop) return {CopyState::NotJudged, ERROR_CANCELLED, check.bytes};
        ULONGLONG left = before.size - check.bytes;
        DWORD want = left < kBlock ? static_cast<DWORD>(left) : kBlock, gotSource = 0, gotCopy = 0;
        if (!ReadBlock(from.Get(), m_source, want, gotSource))
            return {CopyState::NotJudged, ::GetLastError(), check.bytes};
        if (!ReadBlock(to.Get(), m_copy, want, gotCopy)) return CopyFault(::GetLastError(), true, check.bytes);
        check.bytes += gotCopy;
        if (gotSource != want) return {CopyState::Changed, 0, check.bytes};
        if (gotCopy != want || std::memcmp(m_source, m_copy, want) != 0) {
            check.state = CopyState::Different;
            break;
        }
    }
    // A source written to while it was read tells nothing of the copy; equal bytes are
    // the copy's, whatever the source did.
    FileStamp after;
    if (check.state == CopyState::Different &&
        (!StampOfHandle(from.Get(), after) || after.size != before.size || after.written != before.written))
        return {CopyState::Changed, 0, check.bytes};
    return check;
}
