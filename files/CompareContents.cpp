#include "files/CompareContents.h"
#include <cstring>

namespace {

// One reading's block: large enough that a disk streams, a multiple of every sector
// size, and page-aligned as reading past the cache requires.
const DWORD kBlock = 1 << 20;

// The two blocks of one check; memory only a large file's reading touches past its first page.
struct Blocks {
    BYTE* source = static_cast<BYTE*>(::VirtualAlloc(nullptr, kBlock, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    BYTE* copy = static_cast<BYTE*>(::VirtualAlloc(nullptr, kBlock, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    Blocks() = default;
    Blocks(const Blocks&) = delete;
    Blocks& operator=(const Blocks&) = delete;
    ~Blocks()
    {
        if (source) ::VirtualFree(source, 0, MEM_RELEASE);
        if (copy) ::VirtualFree(copy, 0, MEM_RELEASE);
    }
};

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

bool IsHeld(DWORD error)
{
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}

// The source is read as any reader would, and left to others while it is.
HANDLE OpenSource(const std::wstring& path)
{
    return ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
}

// The copy past the cache; a volume that refuses that (some shares) is read through it.
HANDLE OpenCopy(const std::wstring& path)
{
    HANDLE h = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                             FILE_FLAG_NO_BUFFERING | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (h != INVALID_HANDLE_VALUE || ::GetLastError() != ERROR_INVALID_PARAMETER) return h;
    return ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                         FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
}

// The source's size and last write, to learn whether it changed while it was read.
bool SourceStamp(HANDLE h, ULONGLONG& size, FILETIME& written)
{
    BY_HANDLE_FILE_INFORMATION info;
    if (!::GetFileInformationByHandle(h, &info)) return false;
    size = (static_cast<ULONGLONG>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    written = info.ftLastWriteTime;
    return true;
}

// Full blocks until the end: a read past the cache may return less than asked only there.
bool ReadBlock(HANDLE h, BYTE* block, DWORD& got)
{
    got = 0;
    while (got < kBlock) {
        DWORD n = 0;
        if (!::ReadFile(h, block + got, kBlock - got, &n, nullptr)) return false;
        if (n == 0) break;
        got += n;
    }
    return true;
}

CopyCheck ReadOnce(const std::wstring& source, const std::wstring& copy, const std::atomic<bool>* stop, Blocks& blocks)
{
    Handle from(OpenSource(source));
    if (!from.Valid()) return {CopyState::NotJudged, ::GetLastError(), 0};
    Handle to(OpenCopy(copy));
    if (!to.Valid()) {
        DWORD error = ::GetLastError();
        return {IsHeld(error) ? CopyState::NotJudged : CopyState::Unreadable, error, 0};
    }
    ULONGLONG size = 0, sizeAfter = 0;
    FILETIME written, writtenAfter;
    if (!SourceStamp(from.Get(), size, written)) return {CopyState::NotJudged, ::GetLastError(), 0};
    CopyCheck check{CopyState::Same, 0, 0};
    for (;;) {
        if (stop && *stop) return {CopyState::NotJudged, ERROR_CANCELLED, check.bytes};
        DWORD gotSource = 0, gotCopy = 0;
        if (!ReadBlock(from.Get(), blocks.source, gotSource)) return {CopyState::NotJudged, ::GetLastError(), check.bytes};
        if (!ReadBlock(to.Get(), blocks.copy, gotCopy)) {
            DWORD error = ::GetLastError();
            return {IsHeld(error) ? CopyState::NotJudged : CopyState::Unreadable, error, check.bytes};
        }
        check.bytes += gotCopy;
        if (gotSource != gotCopy || std::memcmp(blocks.source, blocks.copy, gotCopy) != 0) {
            check.state = CopyState::Different;
            break;
        }
        if (gotCopy < kBlock) break;
    }
    // A source written to while it was read tells nothing of the copy.
    if (!SourceStamp(from.Get(), sizeAfter, writtenAfter) || sizeAfter != size ||
        ::CompareFileTime(&written, &writtenAfter) != 0)
        return {CopyState::NotJudged, 0, check.bytes};
    return check;
}

}  // namespace

CopyCheck CheckCopy(const std::wstring& source, const std::wstring& copy, const std::atomic<bool>* stop)
{
    Blocks blocks;
    if (!blocks.source || !blocks.copy) return {CopyState::NotJudged, ERROR_NOT_ENOUGH_MEMORY, 0};
    CopyCheck first = ReadOnce(source, copy, stop, blocks);
    if (first.state != CopyState::Different && first.state != CopyState::Unreadable) return first;
    CopyCheck second = ReadOnce(source, copy, stop, blocks);
    second.bytes += first.bytes;
    return second;
}
