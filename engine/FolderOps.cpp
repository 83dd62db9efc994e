// Our own tree walk in wide characters with \\?\ paths, so that names the ANSI
// code page cannot hold and paths longer than MAX_PATH inside a tree are copied,
// and so that every item that fails is counted, where the shell would leave it out.
#include "engine/FolderOps.h"
#include "engine/FileWorkers.h"
#include "platform/WinApp.h"
#include <windows.h>
#include <shellapi.h>
#include <cstring>
#include <vector>

namespace {

std::wstring Widen(const std::string& text)
{
    if (text.empty()) return std::wstring();
    int length = ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(length, L'\0');
    ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), &wide[0], length);
    return wide;
}

// The absolute \\?\ form of a path (\\?\UNC\ for a share); false when it has none.
bool LongPath(const std::wstring& path, std::wstring& result)
{
    if (path.empty()) return false;
    DWORD length = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (length == 0) return false;
    std::wstring full(length, L'\0');
    length = ::GetFullPathNameW(path.c_str(), length, &full[0], nullptr);
    if (length == 0 || length >= full.size()) return false;
    full.resize(length);
    if (full.compare(0, 4, L"\\\\?\\") == 0)
        result = full;
    else if (full.compare(0, 2, L"\\\\") == 0)
        result = L"\\\\?\\UNC\\" + full.substr(2);
    else
        result = L"\\\\?\\" + full;
    return true;
}

bool IsFolder(const std::wstring& path)
{
    DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool SameOrInside(const std::wstring& path, const std::wstring& folder)
{
    if (path.size() < folder.size()) return false;
    if (::CompareStringOrdinal(path.c_str(), static_cast<int>(folder.size()), folder.c_str(),
                               static_cast<int>(folder.size()), TRUE) != CSTR_EQUAL)
        return false;
    return path.size() == folder.size() || path[folder.size()] == L'\\';
}

// Makes the folder and whatever of its parents is missing.
bool MakeFolders(const std::wstring& path)
{
    if (::CreateDirectoryW(path.c_str(), nullptr) || ::GetLastError() == ERROR_ALREADY_EXISTS) return IsFolder(path);
    if (::GetLastError() != ERROR_PATH_NOT_FOUND) return false;
    std::wstring::size_type slash = path.find_last_of(L'\\');
    if (slash == std::wstring::npos || slash < 7) return false;
    return MakeFolders(path.substr(0, slash)) && ::CreateDirectoryW(path.c_str(), nullptr);
}

// What identifies a folder whichever path or link leads to it.
struct FolderId {
    DWORD volume = 0, high = 0, low = 0;
    bool operator==(const FolderId& o) const { return volume == o.volume && high == o.high && low == o.low; }
};

bool IdOf(const std::wstring& folder, FolderId& id)
{
    HANDLE handle = ::CreateFileW(folder.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info;
    bool ok = ::GetFileInformationByHandle(handle, &info) != 0;
    ::CloseHandle(handle);
    id = {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
    return ok;
}

// The entries of one folder, "." and ".." left out.
class FolderScan {
public:
    explicit FolderScan(const std::wstring& folder) : m_folder(folder) {}
    FolderScan(FolderScan&& other) noexcept : m_folder(std::move(other.m_folder)), m_find(other.m_find),
                                              m_started(other.m_started), m_failed(other.m_failed)
    {
        other.m_find = INVALID_HANDLE_VALUE;
    }
    FolderScan(const FolderScan&) = delete;
    FolderScan& operator=(const FolderScan&) = delete;
    ~FolderScan()
    {
        if (m_find != INVALID_HANDLE_VALUE) ::FindClose(m_find);
    }

    const std::wstring& Folder() const { return m_folder; }
    // False at the end; Failed() then tells whether the folder could not be read whole.
    bool Next(WIN32_FIND_DATAW& entry)
    {
        for (;;) {
            if (!Step(entry)) return false;
            if (std::wcscmp(entry.cFileName, L".") != 0 && std::wcscmp(entry.cFileName, L"..") != 0) return true;
        }
    }
    bool Failed() const { return m_failed; }

private:
    bool Step(WIN32_FIND_DATAW& entry)
    {
        if (!m_started) {
            m_started = true;
            m_find = ::FindFirstFileExW((m_folder + L"\\*").c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch,
                                        nullptr, FIND_FIRST_EX_LARGE_FETCH);
            if (m_find != INVALID_HANDLE_VALUE) return true;
            m_failed = ::GetLastError() != ERROR_FILE_NOT_FOUND;
            return false;
        }
        if (m_find == INVALID_HANDLE_VALUE) return false;
        if (::FindNextFileW(m_find, &entry)) return true;
        m_failed = ::GetLastError() != ERROR_NO_MORE_FILES;
        ::FindClose(m_find);
        m_find = INVALID_HANDLE_VALUE;
        return false;
    }

    std::wstring m_folder;
    HANDLE m_find = INVALID_HANDLE_VALUE;
    bool m_started = false;
    bool m_failed = false;
};

bool IsFolderEntry(const WIN32_FIND_DATAW& entry)
{
    return (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool IsLink(const WIN32_FIND_DATAW& entry)
{
    return (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// The copy is always new: failing if it exists spares Wine a look for the target.
bool CopyOneFile(const FileJob& job)
{
    return ::CopyFileW(job.from.c_str(), job.to.c_str(), TRUE) != 0;
}

void ClearReadOnly(const std::wstring& path, DWORD attributes)
{
    if (attributes & FILE_ATTRIBUTE_READONLY) ::SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
}

bool DeleteOneFile(const FileJob& job)
{
    ClearReadOnly(job.from, job.attributes);
    return ::DeleteFileW(job.from.c_str()) != 0;
}

// A folder of the copy gets the hidden, system and archive marks of its source.
// Read-only is left off: on a folder it means nothing to Windows, and a file system
// that honours it would refuse the folder's own contents.
void CopyFolderMarks(const std::wstring& folder, DWORD sourceAttributes)
{
    DWORD marks = sourceAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE);
    if (marks) ::SetFileAttributesW(folder.c_str(), marks);
}

// Copies the tree below source into the new folder target. A folder that leads
// back to one being walked (a link to an ancestor) is not entered, and neither is
// the copy itself, should a link make it part of the source.
bool CopyTree(const std::wstring& source, const std::wstring& target, int threads)
{
    if (!::CreateDirectoryW(target.c_str(), nullptr)) return false;
    CopyFolderMarks(target, ::GetFileAttributesW(source.c_str()));
    FolderId targetId, sourceId;
    if (!IdOf(target, targetId) || !IdOf(source, sourceId)) return false;

    struct Level {
        FolderScan scan;
        std::wstring to;
        FolderId id;
    };
    std::vector<Level> walk;
    walk.push_back({FolderScan(source), target, sourceId});
    bool complete = true;
    FileWorkers workers(threads, CopyOneFile);
    while (!walk.empty()) {
        WIN32_FIND_DATAW entry;
        if (!walk.back().scan.Next(entry)) {
            if (walk.back().scan.Failed()) complete = false;
            walk.pop_back();
            continue;
        }
        const Level& level = walk.back();
        FileJob job{level.scan.Folder() + L"\\" + entry.cFileName, level.to + L"\\" + entry.cFileName,
                    entry.dwFileAttributes};
        if (!IsFolderEntry(entry)) {
            workers.Add(std::move(job));
            continue;
        }
        FolderId id;
        if (!IdOf(job.from, id)) {
            complete = false;
            continue;
        }
        if (id == targetId) {
            complete = false;
            continue;
        }
        bool loop = false;
        for (const Level& outer : walk) loop = loop || outer.id == id;
        if (loop) continue;
        if (!::CreateDirectoryW(job.to.c_str(), nullptr)) {
            complete = false;
            continue;
        }
        CopyFolderMarks(job.to, entry.dwFileAttributes);
        walk.push_back({FolderScan(job.from), job.to, id});
    }
    return workers.Finish() && complete;
}

// Empties folder; its subfolders are removed once the workers have deleted their files.
bool EmptyTree(const std::wstring& folder, int threads)
{
    struct Level {
        FolderScan scan;
        DWORD attributes;
    };
    std::vector<Level> walk;
    walk.push_back({FolderScan(folder), 0});
    std::vector<FileJob> emptied;  // subfolders, children before their parents
    bool complete = true;
    FileWorkers workers(threads, DeleteOneFile);
    while (!walk.empty()) {
        WIN32_FIND_DATAW entry;
        if (!walk.back().scan.Next(entry)) {
            if (walk.back().scan.Failed()) complete = false;
            if (walk.size() > 1) emptied.push_back({walk.back().scan.Folder(), std::wstring(), walk.back().attributes});
            walk.pop_back();
            continue;
        }
        std::wstring path = walk.back().scan.Folder() + L"\\" + entry.cFileName;
        if (!IsFolderEntry(entry))
            workers.Add({path, std::wstring(), entry.dwFileAttributes});
        else if (IsLink(entry))
            complete = ::RemoveDirectoryW(path.c_str()) && complete;
        else
            walk.push_back({FolderScan(path), entry.dwFileAttributes});
    }
    complete = workers.Finish() && complete;
    for (const FileJob& subfolder : emptied) {
        ClearReadOnly(subfolder.from, subfolder.attributes);
        complete = ::RemoveDirectoryW(subfolder.from.c_str()) && complete;
    }
    return complete;
}

// The shell's path lists: one path, then two terminating zero bytes.
const size_t kPathListBytes = 1024;

bool FillPathList(std::vector<char>& list, const std::string& path)
{
    list.assign(kPathListBytes, '\0');
    if (path.size() + 2 > kPathListBytes) return false;
    std::memcpy(list.data(), path.data(), path.size());
    return true;
}

// A copy onto an existing copy goes to the shell, which asks before it replaces.
int ShellCopy(const std::string& source, const std::string& destination)
{
    std::vector<char> from, to;
    if (!FillPathList(from, source) || !FillPathList(to, destination)) return 0;
    SHFILEOPSTRUCTA op = {};
    op.hwnd = AfxGetMainHwnd();
    op.wFunc = FO_COPY;
    op.pFrom = from.data();
    op.pTo = to.data();
    op.fFlags = FOF_SILENT | FOF_NOCONFIRMMKDIR | FOF_NOERRORUI;
    return ::SHFileOperationA(&op) == 0 ? 1 : 0;
}

}  // namespace

void EnsureFolder(const std::string& path)
{
    std::wstring folder;
    if (LongPath(Widen(path), folder) && ::GetFileAttributesW(folder.c_str()) == INVALID_FILE_ATTRIBUTES)
        ::CreateDirectoryW(folder.c_str(), nullptr);
}

int EmptyFolder(const std::string& folder, int threads)
{
    EnsureFolder(folder);
    std::wstring path;
    if (!LongPath(Widen(folder), path) || !IsFolder(path)) return 0;
    return EmptyTree(path, threads) ? 1 : 0;
}

int CopyFolder(const std::string& source, const std::string& destination, int threads)
{
    // The copy is named after the source's last component: a drive root has none.
    std::wstring from = Widen(source);
    if (!from.empty() && from.back() == L'\\') from.pop_back();
    if (from.empty() || from.back() == L':' || from.back() == L'\\' || from.back() == L'/') return 0;
    std::wstring sourcePath, destinationPath;
    if (!LongPath(from, sourcePath) || !LongPath(Widen(destination), destinationPath)) return 0;
    std::wstring::size_type slash = sourcePath.find_last_of(L'\\');
    std::wstring name = sourcePath.substr(slash + 1);
    if (name.empty() || !IsFolder(sourcePath) || SameOrInside(destinationPath, sourcePath)) return 0;

    if (destinationPath.back() == L'\\') destinationPath.pop_back();
    if (!MakeFolders(destinationPath)) return 0;
    std::wstring target = destinationPath + L"\\" + name;
    if (::GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES) return ShellCopy(source, destination);
    return CopyTree(sourcePath, target, threads) ? 1 : 0;
}
