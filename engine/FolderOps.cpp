// The public face of the copy engine: ANSI paths in, checks that refuse what must
// not be copied, then the wide tree walks.
#include "engine/FolderOps.h"
#include "engine/TreeSync.h"
#include "engine/WidePath.h"
#include "platform/WinApp.h"
#include <windows.h>
#include <shellapi.h>
#include <cstring>

namespace {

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

// The long forms of a copy's source and of destination\<name>, with the destination
// made. False, with nothing written, for what must not be copied.
bool PrepareCopy(const std::string& source, const std::string& destination, std::wstring& from, std::wstring& target)
{
    // The copy is named after the source's last component: a drive root has none.
    std::wstring path = Widen(source);
    if (!path.empty() && path.back() == L'\\') path.pop_back();
    if (path.empty() || path.back() == L':' || path.back() == L'\\' || path.back() == L'/') return false;
    std::wstring destinationPath;
    if (!LongPath(path, from) || !LongPath(Widen(destination), destinationPath)) return false;
    std::wstring name = from.substr(from.find_last_of(L'\\') + 1);
    if (name.empty() || !IsFolderPath(from) || SameOrInside(destinationPath, from)) return false;
    if (destinationPath.back() == L'\\') destinationPath.pop_back();
    if (!MakeFolders(destinationPath)) return false;
    target = destinationPath + L"\\" + name;
    return true;
}

bool Exists(const std::wstring& path)
{
    return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// A new folder for a copy, with the marks of its source.
bool StartCopy(const std::wstring& from, const std::wstring& target)
{
    if (!::CreateDirectoryW(target.c_str(), nullptr)) return false;
    DWORD marks = ::GetFileAttributesW(from.c_str()) & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE);
    if (marks) ::SetFileAttributesW(target.c_str(), marks);
    return true;
}

}  // namespace

void EnsureFolder(const std::string& path)
{
    std::wstring folder;
    if (LongPath(Widen(path), folder) && !Exists(folder)) ::CreateDirectoryW(folder.c_str(), nullptr);
}

int EmptyFolder(const std::string& folder, const std::vector<std::string>& keep, int threads)
{
    EnsureFolder(folder);
    std::wstring path;
    if (!LongPath(Widen(folder), path) || !IsFolderPath(path)) return 0;
    std::vector<std::wstring> names;
    for (const std::string& name : keep) names.push_back(Widen(name));
    return EmptyTree(path, names, threads) ? 1 : 0;
}

int CopyFolder(const std::string& source, const std::string& destination, int threads)
{
    return CopyFolderSharing(source, destination, std::string(), threads);
}

int UpdateFolder(const std::string& source, const std::string& destination, int threads)
{
    std::wstring from, target;
    if (!PrepareCopy(source, destination, from, target)) return 0;
    DWORD attributes = ::GetFileAttributesW(target.c_str());
    bool fresh = attributes == INVALID_FILE_ATTRIBUTES;
    if (!fresh && (!(attributes & FILE_ATTRIBUTE_DIRECTORY) || (attributes & FILE_ATTRIBUTE_REPARSE_POINT))) {
        // A file or a link where the copy belongs goes; a link is not followed.
        if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
            if (!::RemoveDirectoryW(target.c_str())) return 0;
        } else {
            if (attributes & FILE_ATTRIBUTE_READONLY) ::SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL);
            if (!::DeleteFileW(target.c_str())) return 0;
        }
        fresh = true;
    }
    if (fresh && !StartCopy(from, target)) return 0;
    return SyncTree(from, target, fresh, std::wstring(), threads) ? 1 : 0;
}

int CopyFolderSharing(const std::string& source, const std::string& destination, const std::string& previous,
                      int threads)
{
    std::wstring from, target;
    if (!PrepareCopy(source, destination, from, target)) return 0;
    if (Exists(target)) return ShellCopy(source, destination);
    std::wstring earlier;
    if (!previous.empty() && LongPath(Widen(previous), earlier)) {
        if (earlier.back() == L'\\') earlier.pop_back();
        earlier += target.substr(target.find_last_of(L'\\'));
        if (!IsFolderPath(earlier)) earlier.clear();
    }
    if (!StartCopy(from, target)) return 0;
    return SyncTree(from, target, true, earlier, threads) ? 1 : 0;
}
