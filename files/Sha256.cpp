/*
 * Hashes memory or whole files with one BCrypt provider shared by the process. HashFile opens the
 * path and passes the handle to HashOpenFile, which reads block after block into a Sha256Hasher
 * until a read gives nothing, then takes the hash from Finish. The hasher carries its first
 * failure in m_status, so later calls hash nothing more.
 */
#include "files/Sha256.h"
#include "platform/Seams.h"
#include <winternl.h>
#include <memory>

namespace {

bool Succeeded(NTSTATUS status) { return status >= 0; }

// BCrypt's statuses told as the system's error codes.
bool Fail(NTSTATUS status)
{
    ::SetLastError(RtlNtStatusToDosError(status));
    return false;
}

// The provider is opened once for the process; its handle may be used by any
// thread, each hash being its own.
struct Provider {
    // Stands before status: members are set in this order, and the call that gives status writes
    // handle, which a later nullptr would wipe out.
    BCRYPT_ALG_HANDLE handle = nullptr;
    NTSTATUS status;
    Provider() : status(::BCryptOpenAlgorithmProvider(&handle, BCRYPT_SHA256_ALGORITHM, nullptr, 0)) {}
};

const Provider& Sha256Provider()
{
    static const Provider provider;
    return provider;
}

const DWORD kBlock = 1 << 20;

}  // namespace

Sha256Hasher::Sha256Hasher()
{
    const Provider& provider = Sha256Provider();
    m_status = Succeeded(provider.status) ? ::BCryptCreateHash(provider.handle, &m_hash, nullptr, 0, nullptr, 0, 0)
                                          : provider.status;
}

Sha256Hasher::~Sha256Hasher()
{
    if (m_hash) ::BCryptDestroyHash(m_hash);
}

bool Sha256Hasher::Add(const void* bytes, size_t count)
{
    const UCHAR* at = static_cast<const UCHAR*>(bytes);
    while (Succeeded(m_status) && count > 0) {
        // BCryptHashData takes a ULONG count, which a size_t may exceed: 2.5 MiB go in as pieces
        // of 1, 1 and 0.5 MiB.
        ULONG piece = count < kBlock ? static_cast<ULONG>(count) : kBlock;
        m_status = ::BCryptHashData(m_hash, const_cast<UCHAR*>(at), piece, 0);
        at += piece;
        count -= piece;
    }
    return Succeeded(m_status) || Fail(m_status);
}

Sha256 Sha256Hasher::Finish()
{
    Sha256 hash = {};
    if (Succeeded(m_status)) m_status = ::BCryptFinishHash(m_hash, hash.data(), static_cast<ULONG>(hash.size()), 0);
    return hash;
}

bool HashFile(const std::wstring& path, Sha256& hash, const std::atomic<bool>* stop)
{
    HANDLE file = OpenToRead(path.c_str(), FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             FILE_FLAG_SEQUENTIAL_SCAN | FILE_FLAG_OPEN_REPARSE_POINT);
    if (file == INVALID_HANDLE_VALUE) return false;
    bool done = HashOpenFile(file, hash, stop);
    DWORD error = ::GetLastError();
    ::CloseHandle(file);
    ::SetLastError(error);
    return done;
}

bool HashOpenFile(HANDLE file, Sha256& hash, const std::atomic<bool>* stop)
{
    // A small file gets a block of its own size, not a megabyte taken from the system
    // and given back for each of many small files.
    LARGE_INTEGER size;
    DWORD bytes = kBlock;
    // One byte over the size, so that an empty file still has a block to read into: 0 bytes give
    // 1, 10 give 11. A file that has grown since is read on in further rounds.
    if (::GetFileSizeEx(file, &size) && size.QuadPart < kBlock) bytes = static_cast<DWORD>(size.QuadPart) + 1;
    std::unique_ptr<BYTE[]> block(new (std::nothrow) BYTE[bytes]);
    Sha256Hasher hasher;
    bool done = block != nullptr;
    DWORD error = done ? 0 : ERROR_NOT_ENOUGH_MEMORY;
    for (DWORD got = 0; done;) {
        if (stop && *stop) {
            done = false;
            error = ERROR_CANCELLED;
        } else if (!::ReadFile(file, block.get(), bytes, &got, nullptr) || !hasher.Add(block.get(), got)) {
            done = false;
            error = ::GetLastError();
        } else if (got == 0) {
            break;
        }
    }
    // The caller's hash is left alone when the reading failed or was stopped.
    if (done) hash = hasher.Finish();
    ::SetLastError(error);
    return done;
}

std::string Sha256Text(const Sha256& hash)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (unsigned char byte : hash) {
        // High half first, a leading zero kept: 0x0A gives 0a.
        text += kDigits[byte >> 4];
        text += kDigits[byte & 15];
    }
    return text;
}
