/*
 * Reads and writes small text files through Win32 handles, and reads or replaces whole files that
 * another open may be holding. The first ReadString loads all lines and later calls hand them out
 * one by one, while WriteString goes straight to the handle. OpenShared, ReadFileBytes and the
 * final move in ReplaceFileBytes run inside RetryWhileHeld, which tries again while IsHeldError
 * accepts the error and the thread's wait, set by HeldFileWait, has not run out.
 */
#include "StdioFile.h"
#include "Mbcs.h"

CStdioFile::CStdioFile(const std::string& path, UINT flags)
{
    DWORD error = 0;
    // A failed Open leaves no handle behind, so nothing is lost although the destructor does not
    // run after this throw.
    if (!Open(path, flags, &error)) throw CFileException(error);
}

CStdioFile::~CStdioFile()
{
    Close();
}

BOOL CStdioFile::Open(const std::string& path, UINT flags, DWORD* osError)
{
    Close();
    // Access is either write or read, so ReadString on a file opened with modeWrite throws.
    DWORD access = (flags & modeWrite) ? GENERIC_WRITE : GENERIC_READ;
    DWORD disposition = OPEN_EXISTING;
    // modeNoTruncate matters only together with modeCreate; without modeCreate the file must
    // already exist.
    if (flags & modeCreate) disposition = (flags & modeNoTruncate) ? OPEN_ALWAYS : CREATE_ALWAYS;
    m_hFile = ::CreateFileA(path.c_str(), access, 0, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (m_hFile == INVALID_HANDLE_VALUE) {
        if (osError) *osError = ::GetLastError();
        return FALSE;
    }
    // Forgets the lines of a file opened earlier, so that the next ReadString loads the new one.
    m_lines.clear();
    m_next = 0;
    m_read = false;
    return TRUE;
}

namespace {

// The rest of an open file's bytes; false with the system's error.
bool ReadRest(HANDLE file, std::string& bytes, DWORD& error)
{
    char chunk[65536];
    DWORD got = 0;
    do {
        if (!::ReadFile(file, chunk, sizeof(chunk), &got, nullptr)) {
            error = ::GetLastError();
            return false;
        }
        // At the end of the file ReadFile succeeds with zero bytes, which appends nothing and ends
        // the loop.
        bytes.append(chunk, got);
    } while (got > 0);
    return true;
}

}  // namespace

// The program's text files are a list and logs of a few kilobytes: read at once.
void CStdioFile::ReadAll()
{
    std::string bytes;
    DWORD error = 0;
    if (!ReadRest(m_hFile, bytes, error)) throw CFileException(error);
    m_lines = mbcs::SplitLines(bytes);
    m_read = true;
}

BOOL CStdioFile::ReadString(std::string& line)
{
    if (!m_read) ReadAll();
    if (m_next >= m_lines.size()) {
        line.clear();
        return FALSE;
    }
    line = m_lines[m_next++];
    return TRUE;
}

void CStdioFile::WriteString(const std::string& text)
{
    std::string out;
    out.reserve(text.size() + 16);
    for (char c : text) {
        // "a\nb" goes out as the four bytes a, CR, LF, b. No line end is added after the text, so
        // callers pass their own "\n".
        if (c == '\n') out.push_back('\r');
        out.push_back(c);
    }
    DWORD written = 0;
    if (!::WriteFile(m_hFile, out.data(), static_cast<DWORD>(out.size()), &written, nullptr) ||
        written != out.size())
        throw CFileException(::GetLastError());
}

void CStdioFile::Close()
{
    if (m_hFile != INVALID_HANDLE_VALUE) {
        ::CloseHandle(m_hFile);
        // Makes a repeated Close harmless, such as the destructor's after an explicit one.
        m_hFile = INVALID_HANDLE_VALUE;
    }
}

bool ReplaceFileBytes(const std::string& path, const std::string& bytes, DWORD* osError)
{
    // The same folder means the same volume, so the move below is a rename and not a copy.
    std::string temp = path + ".new";
    HANDLE file = ::CreateFileA(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        if (osError) *osError = ::GetLastError();
        return false;
    }
    DWORD written = 0;
    // The flush must come before the move, or a crash could leave the path naming a file whose
    // bytes never reached the disk.
    bool whole = ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                 written == bytes.size() && ::FlushFileBuffers(file);
    // Saved first, because CloseHandle and DeleteFileA may change the last error.
    DWORD error = whole ? 0 : ::GetLastError();
    ::CloseHandle(file);
    if (!whole) {
        ::DeleteFileA(temp.c_str());
        if (osError) *osError = error;
        return false;
    }
    bool replaced = RetryWhileHeld([&](DWORD& failure) {
        if (::MoveFileExA(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
        // A held target can be reported as access denied, which RetryWhileHeld would not repeat
        // without this translation.
        failure = HeldOrError(path, ::GetLastError());
        return false;
    }, osError);
    if (!replaced) ::DeleteFileA(temp.c_str());
    return replaced;
}

// The lines "a" and "b" become "a\r\nb\r\n"; an empty list writes an empty file.
bool ReplaceTextFile(const std::string& path, const std::vector<std::string>& lines, DWORD* osError)
{
    std::string bytes;
    for (const std::string& line : lines) {
        for (char c : line) {
            if (c == '\n') bytes.push_back('\r');
            bytes.push_back(c);
        }
        bytes += "\r\n";
    }
    return ReplaceFileBytes(path, bytes, osError);
}

bool ReadFileBytes(const std::string& path, std::string& bytes, DWORD* osError)
{
    return RetryWhileHeld([&](DWORD& error) {
        HANDLE file = ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            error = ::GetLastError();
            return false;
        }
        // An attempt that broke off midway may have left bytes here, and ReadRest only appends.
        bytes.clear();
        bool read = ReadRest(file, bytes, error);
        ::CloseHandle(file);
        return read;
    }, osError);
}

DWORD HeldOrError(const std::string& path, DWORD error)
{
    if (error != ERROR_ACCESS_DENIED) return error;
    // Read access, since an open that asks for none is never refused for sharing.
    HANDLE probe = ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
    if (probe != INVALID_HANDLE_VALUE) {
        ::CloseHandle(probe);
        // The file can be opened for reading, so the refusal is passed on as it came.
        return error;
    }
    return IsHeldError(::GetLastError()) ? ERROR_SHARING_VIOLATION : error;
}

bool IsHeldError(DWORD error)
{
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}

namespace {

// One value per thread, so a longer wait on one thread does not slow the others.
thread_local DWORD t_heldFileWaitMs = 500;

}  // namespace

// Keeps the previous wait and puts it back at the end, so nested objects work if they end in
// reverse order on the same thread.
HeldFileWait::HeldFileWait(DWORD ms) : m_before(t_heldFileWaitMs)
{
    t_heldFileWaitMs = ms;
}

HeldFileWait::~HeldFileWait()
{
    t_heldFileWaitMs = m_before;
}

bool RetryWhileHeld(const std::function<bool(DWORD& osError)>& operation, DWORD* osError)
{
    DWORD error = 0;
    // Tries at once, then every 50 ms. A wait of 0 gives a single attempt, and the unsigned
    // subtraction stays right when the tick count wraps.
    for (DWORD start = ::GetTickCount();; ::Sleep(50)) {
        if (operation(error)) return true;
        if (!IsHeldError(error) || ::GetTickCount() - start >= t_heldFileWaitMs) break;
    }
    if (osError) *osError = error;
    return false;
}

BOOL OpenShared(CStdioFile& file, const std::string& path, UINT flags, DWORD* osError)
{
    return RetryWhileHeld([&](DWORD& error) { return file.Open(path, flags, &error) != FALSE; }, osError);
}

// Only the open is retried. The caller's lines are replaced after a complete read and stay as they
// were on failure.
bool ReadTextLines(const std::string& path, std::vector<std::string>& lines, DWORD* osError)
{
    CStdioFile file;
    if (!OpenShared(file, path, CStdioFile::modeRead | CStdioFile::typeText, osError)) return false;
    std::vector<std::string> read;
    try {
        std::string line;
        while (file.ReadString(line)) read.push_back(line);
    } catch (const CFileException& e) {
        if (osError) *osError = e.m_lOsError;
        return false;
    }
    lines = std::move(read);
    return true;
}
