#include "StdioFile.h"
#include "Mbcs.h"

CStdioFile::CStdioFile(const std::string& path, UINT flags)
{
    DWORD error = 0;
    if (!Open(path, flags, &error)) throw CFileException(error);
}

CStdioFile::~CStdioFile()
{
    Close();
}

BOOL CStdioFile::Open(const std::string& path, UINT flags, DWORD* osError)
{
    Close();
    DWORD access = (flags & modeWrite) ? GENERIC_WRITE : GENERIC_READ;
    DWORD disposition = OPEN_EXISTING;
    if (flags & modeCreate) disposition = (flags & modeNoTruncate) ? OPEN_ALWAYS : CREATE_ALWAYS;
    m_hFile = ::CreateFileA(path.c_str(), access, 0, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (m_hFile == INVALID_HANDLE_VALUE) {
        if (osError) *osError = ::GetLastError();
        return FALSE;
    }
    m_lines.clear();
    m_next = 0;
    m_read = false;
    return TRUE;
}

// The program's text files are a list and logs of a few kilobytes: read at once.
void CStdioFile::ReadAll()
{
    std::string bytes;
    char chunk[4096];
    DWORD got = 0;
    do {
        if (!::ReadFile(m_hFile, chunk, sizeof(chunk), &got, nullptr)) throw CFileException(::GetLastError());
        bytes.append(chunk, got);
    } while (got > 0);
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
        if (c == '\n') out.push_back('\r');
        out.push_back(c);
    }
    DWORD written = 0;
    if (!::WriteFile(m_hFile, out.data(), static_cast<DWORD>(out.size()), &written, nullptr) ||
        written != out.size())
        throw CFileException(::GetLastError());
}

void CStdioFile::Flush()
{
    if (!::FlushFileBuffers(m_hFile)) throw CFileException(::GetLastError());
}

void CStdioFile::Close()
{
    if (m_hFile != INVALID_HANDLE_VALUE) {
        ::CloseHandle(m_hFile);
        m_hFile = INVALID_HANDLE_VALUE;
    }
}

bool ReplaceTextFile(const std::string& path, const std::vector<std::string>& lines, DWORD* osError)
{
    std::string temp = path + ".new";
    DWORD error = 0;
    try {
        CStdioFile file;
        if (!file.Open(temp, CStdioFile::modeCreate | CStdioFile::modeWrite | CStdioFile::typeText, &error))
            throw CFileException(error);
        for (const std::string& line : lines) file.WriteString(line + "\n");
        file.Flush();
        file.Close();
    } catch (const CFileException& e) {
        ::DeleteFileA(temp.c_str());
        if (osError) *osError = e.m_lOsError;
        return false;
    }
    bool replaced = RetryWhileHeld([&](DWORD& failure) {
        if (::MoveFileExA(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
        failure = HeldOrError(path, ::GetLastError());
        return false;
    }, osError);
    if (!replaced) ::DeleteFileA(temp.c_str());
    return replaced;
}

DWORD HeldOrError(const std::string& path, DWORD error)
{
    if (error != ERROR_ACCESS_DENIED) return error;
    // Read access, since an open that asks for none is never refused for sharing.
    HANDLE probe = ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
    if (probe != INVALID_HANDLE_VALUE) {
        ::CloseHandle(probe);
        return error;
    }
    return IsHeldError(::GetLastError()) ? ERROR_SHARING_VIOLATION : error;
}

bool IsHeldError(DWORD error)
{
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}

namespace {

thread_local DWORD t_heldFileWaitMs = 500;

}  // namespace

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
