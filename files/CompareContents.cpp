#include "files/CompareContents.h"
#include "files/FileOps.h"
#include "platform/Seams.h"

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

CopyReading CopyFault(DWORD error, bool opened, ULONGLONG bytes)
{
    return {CopyErrorState(error, opened), error, bytes, {}, std::nullopt};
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

ReadState CopyErrorState(DWORD error, bool opened)
{
    if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) return ReadState::NotJudged;
    if (IsOutOfReach(error)) return ReadState::OutOfReach;
    if (opened) return ReadState::Unreadable;
    // A copy that is not there is no damaged one: the run that did not make it says why.
    if (NotThere(error)) return ReadState::NotJudged;
    return ReadState::Unopened;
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
      m_block(static_cast<BYTE*>(::VirtualAlloc(nullptr, kBlock, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE)))
{
}

CopyChecker::~CopyChecker()
{
    if (m_block) ::VirtualFree(m_block, 0, MEM_RELEASE);
}

CopyReading CopyChecker::Read(const std::wstring& copy, const FileStamp& recorded, const Sha256& hash,
                              const std::wstring& source, const std::atomic<bool>* stop)
{
    if (!m_block) return {ReadState::NotJudged, ERROR_NOT_ENOUGH_MEMORY, 0, {}, std::nullopt};
    auto differs = [&](const CopyReading& r) {
        return r.state == ReadState::Unreadable ||
               (r.state == ReadState::Read && (r.copy != hash || (r.source && *r.source != hash)));
    };
    CopyReading first = ReadOnce(copy, recorded, source, stop);
    if (!differs(first)) return first;
    CopyReading second = ReadOnce(copy, recorded, source, stop);
    second.bytes += first.bytes;
    return second;
}

bool CopyChecker::HashOpen(HANDLE file, ULONGLONG size, Sha256& hash, ULONGLONG& bytes, const std::atomic<bool>* stop)
{
    Sha256Hasher hasher;
    for (ULONGLONG done = 0; done < size;) {
        if (stop && *stop) {
            ::SetLastError(ERROR_CANCELLED);
            return false;
        }
        ULONGLONG left = size - done;
        DWORD want = left < kBlock ? static_cast<DWORD>(left) : kBlock, got = 0;
        if (!ReadBlock(file, m_block, want, got) || !hasher.Add(m_block, got)) return false;
        bytes += got;
        done += got;
        if (got < want) break;  // shorter than its size said: the hash tells
    }
    hash = hasher.Finish();
    return true;
}

CopyReading CopyChecker::ReadOnce(const std::wstring& copy, const FileStamp& recorded, const std::wstring& source,
                                  const std::atomic<bool>* stop)
{
    CopyReading reading{ReadState::Read, 0, 0, {}, std::nullopt};
    {
        Handle to(OpenCopy(copy));
        if (!to.Valid()) return CopyFault(::GetLastError(), false, 0);
        FileStamp copied;
        if (!StampOfHandle(to.Get(), copied)) return CopyFault(::GetLastError(), true, 0);
        if (!SameStamp(recorded, copied, m_keeping)) return {ReadState::Replaced, 0, 0, {}, std::nullopt};
        if (!HashOpen(to.Get(), copied.size, reading.copy, reading.bytes, stop)) {
            DWORD error = ::GetLastError();
            if (error == ERROR_CANCELLED) return {ReadState::NotJudged, error, reading.bytes, {}, std::nullopt};
            return CopyFault(error, true, reading.bytes);
        }
    }
    if (source.empty()) return reading;
    // A source that cannot be read, or is written to while it is read, tells nothing.
    Handle from(OpenSource(source));
    FileStamp before, after;
    if (!from.Valid() || !StampOfHandle(from.Get(), before) || !SameStamp(before, recorded, m_keeping))
        return reading;
    Sha256 hash;
    ULONGLONG sourceBytes = 0;
    if (!HashOpen(from.Get(), before.size, hash, sourceBytes, stop)) {
        if (::GetLastError() == ERROR_CANCELLED) return {ReadState::NotJudged, ERROR_CANCELLED, reading.bytes, {}, std::nullopt};
        return reading;
    }
    if (StampOfHandle(from.Get(), after) && after.size == before.size && after.written == before.written)
        reading.source = hash;
    return reading;
}
