#pragma once
// SHA-256 through Windows' own cryptography (BCrypt), so that a user can confirm a
// copy by hand with Get-FileHash or certutil -hashfile.
#include <windows.h>
#include <bcrypt.h>
#include <array>
#include <atomic>
#include <string>

using Sha256 = std::array<unsigned char, 32>;

// One content hashed in pieces, on one thread. A hasher that could not be made (or a
// piece that failed) fails Add with the error in GetLastError.
class Sha256Hasher {
public:
    Sha256Hasher();
    ~Sha256Hasher();
    Sha256Hasher(const Sha256Hasher&) = delete;
    Sha256Hasher& operator=(const Sha256Hasher&) = delete;

    bool Add(const void* bytes, size_t count);
    // The hash of what was added; the hasher is done with then.
    Sha256 Finish();

private:
    BCRYPT_HASH_HANDLE m_hash = nullptr;
    NTSTATUS m_status;
};

// The hash of a file's bytes, read in large blocks, shared with every other reader
// and writer; a link is not followed. stop, when given, ends the reading between
// blocks (ERROR_CANCELLED). False with the error in GetLastError.
bool HashFile(const std::wstring& path, Sha256& hash, const std::atomic<bool>* stop = nullptr);
// The same for a file open for reading, from where it stands.
bool HashOpenFile(HANDLE file, Sha256& hash, const std::atomic<bool>* stop = nullptr);

// 64 lowercase hexadecimal digits, as certutil prints them (Get-FileHash prints
// them uppercase).
std::string Sha256Text(const Sha256& hash);
