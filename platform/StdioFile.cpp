#include "StdioFile.h"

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
    m_buffer.clear();
    m_pos = 0;
    m_eof = false;
    return TRUE;
}

bool CStdioFile::FillBuffer()
{
    if (m_eof) return false;
    char chunk[4096];
    DWORD got = 0;
    if (!::ReadFile(m_hFile, chunk, sizeof(chunk), &got, nullptr)) throw CFileException(::GetLastError());
    if (got == 0) {
        m_eof = true;
        return false;
    }
    m_buffer.erase(m_buffer.begin(), m_buffer.begin() + static_cast<std::ptrdiff_t>(m_pos));
    m_pos = 0;
    m_buffer.insert(m_buffer.end(), chunk, chunk + got);
    return true;
}

BOOL CStdioFile::ReadString(std::string& line)
{
    line.clear();
    for (;;) {
        while (m_pos < m_buffer.size()) {
            char c = m_buffer[m_pos++];
            if (c == '\n') {
                if (!line.empty() && line.back() == '\r') line.pop_back();
                return TRUE;
            }
            line.push_back(c);
        }
        if (!FillBuffer()) return line.empty() ? FALSE : TRUE;
    }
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

void CStdioFile::Close()
{
    if (m_hFile != INVALID_HANDLE_VALUE) {
        ::CloseHandle(m_hFile);
        m_hFile = INVALID_HANDLE_VALUE;
    }
}

bool ReplaceTextFile(const std::string& path, const std::vector<std::string>& lines)
{
    std::string temp = path + ".new";
    try {
        CStdioFile file(temp, CStdioFile::modeCreate | CStdioFile::modeWrite | CStdioFile::typeText);
        for (const std::string& line : lines) file.WriteString(line + "\n");
        file.Close();
    } catch (const CFileException&) {
        ::DeleteFileA(temp.c_str());
        return false;
    }
    bool replaced = RetryWhileHeld([&](DWORD& error) {
        if (::MoveFileExA(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
        error = ::GetLastError();
        return false;
    });
    if (!replaced) {
        ::DeleteFileA(temp.c_str());
        return false;
    }
    return true;
}

bool RetryWhileHeld(const std::function<bool(DWORD& osError)>& operation, DWORD* osError)
{
    DWORD error = 0;
    for (int attempt = 0; attempt < 40; ++attempt) {
        if (operation(error)) return true;
        // A held file is reported as a sharing violation, or as access denied to a
        // replace or delete.
        if (error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED) break;
        ::Sleep(50);
    }
    if (osError) *osError = error;
    return false;
}

BOOL OpenShared(CStdioFile& file, const std::string& path, UINT flags, DWORD* osError)
{
    return RetryWhileHeld([&](DWORD& error) { return file.Open(path, flags, &error) != FALSE; }, osError);
}
