#pragma once
// A text file opened without sharing: "\n" in memory, CR LF on disk, the ANSI
// code page, no byte-order mark. Errors after the open arrive as CFileException.
#include <windows.h>
#include <functional>
#include <string>
#include <vector>

class CFileException {
public:
    explicit CFileException(DWORD osError) : m_lOsError(osError) {}
    DWORD m_lOsError;
};

class CStdioFile {
public:
    enum OpenFlags : UINT {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeCreate = 0x1000,
        modeNoTruncate = 0x2000,
        typeText = 0x4000,
    };

    CStdioFile() = default;
    // Opens or throws CFileException.
    CStdioFile(const std::string& path, UINT flags);
    ~CStdioFile();
    CStdioFile(const CStdioFile&) = delete;
    CStdioFile& operator=(const CStdioFile&) = delete;

    // Opens without sharing; on failure returns FALSE and the system's error code.
    BOOL Open(const std::string& path, UINT flags, DWORD* osError = nullptr);
    // Reads one line without its line end (a CR before the LF is dropped);
    // FALSE at the end of the file. A last line without a line end is a line.
    BOOL ReadString(std::string& line);
    void WriteString(const std::string& text);
    void Close();

private:
    void ReadAll();

    HANDLE m_hFile = INVALID_HANDLE_VALUE;
    std::vector<std::string> m_lines;
    size_t m_next = 0;
    bool m_read = false;
};

// Repeats a file operation while the file is held by another open of it: for about
// half a second, since the user-interface thread may be the one waiting and the
// program's own readers hold their files only for a moment, or for as long as the
// calling thread's HeldFileWait allows. Other errors are not retried. The operation
// returns true on success and sets the system's error code otherwise.
bool RetryWhileHeld(const std::function<bool(DWORD& osError)>& operation, DWORD* osError = nullptr);

// While it lives, RetryWhileHeld on this thread waits up to ms for a held file: a
// backup thread would rather wait for a viewer or a virus scanner to let go of a
// log than lose the log's line. On the user-interface thread only to wait less.
class HeldFileWait {
public:
    explicit HeldFileWait(DWORD ms);
    ~HeldFileWait();
    HeldFileWait(const HeldFileWait&) = delete;
    HeldFileWait& operator=(const HeldFileWait&) = delete;

private:
    DWORD m_before;
};

// Writes the bytes to a new file beside the path, puts them on the disk and the file
// in the path's place in one step (waiting while the old one is held). On any
// failure the old file stays as it was, the new one is removed and the result is false.
bool ReplaceFileBytes(const std::string& path, const std::string& bytes, DWORD* osError = nullptr);
// The same for text lines, each ended by CR LF.
bool ReplaceTextFile(const std::string& path, const std::vector<std::string>& lines, DWORD* osError = nullptr);
// Every byte of a file, read while other programs may hold it open to read or write
// (the file is only ever replaced whole); false with the system's error when it
// cannot be read whole, a missing file included. Waits as RetryWhileHeld does.
bool ReadFileBytes(const std::string& path, std::string& bytes, DWORD* osError = nullptr);

// A replace or delete refused with access denied because another open holds the
// file is a sharing violation; any other error stays what it is.
DWORD HeldOrError(const std::string& path, DWORD error);
// True for the errors of a file that another open holds.
bool IsHeldError(DWORD error);

// Opens a file that another part of this program may be holding for a moment.
BOOL OpenShared(CStdioFile& file, const std::string& path, UINT flags, DWORD* osError = nullptr);

// Every line of a text file, opened as OpenShared does and closed again at once.
// False with the system's error when it cannot be read whole, a missing file included.
bool ReadTextLines(const std::string& path, std::vector<std::string>& lines, DWORD* osError = nullptr);
