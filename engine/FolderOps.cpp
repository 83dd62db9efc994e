// The public face of the copy engine: ANSI paths in, checks that refuse what must
// not be copied, then the wide tree walks.
#include "engine/FolderOps.h"
#include "engine/TreeSync.h"
#include "engine/WidePath.h"
#include "log/RunReport.h"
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
// made. 0, with nothing written, for what must not be copied; else the error.
DWORD PrepareCopy(const std::string& source, const std::string& destination, std::wstring& from, std::wstring& target)
{
    // The copy is named after the source's last component: a drive root has none.
    std::wstring path = Widen(source);
    if (!path.empty() && path.back() == L'\\') path.pop_back();
    if (path.empty() || path.back() == L':' || path.back() == L'\\' || path.back() == L'/') return ERROR_INVALID_NAME;
    std::wstring destinationPath;
    if (!LongPath(path, from) || !LongPath(Widen(destination), destinationPath)) return ERROR_INVALID_NAME;
    std::wstring name = from.substr(from.find_last_of(L'\\') + 1);
    if (name.empty()) return ERROR_INVALID_NAME;
    DWORD attributes = ::GetFileAttributesW(from.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return ::GetLastError();
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return ERROR_DIRECTORY;
    if (SameOrInside(destinationPath, from)) return ERROR_INVALID_PARAMETER;
    if (destinationPath.back() == L'\\') destinationPath.pop_back();
    if (!MakeFolders(destinationPath)) return ::GetLastError();
    target = destinationPath + L"\\" + name;
    return 0;
}

bool Exists(const std::wstring& path)
{
    return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// A copy that cannot begin fails as one item.
int Refused(RunReport* report, const std::wstring& path, DWORD error)
{
    if (report) report->Failed(path, error);
    return 0;
}

// Copies from into the prepared target: made anew when it is missing (or is a file
// or a link), else brought up to date or merged into, as mode says.
int SyncInto(const std::wstring& from, const std::wstring& target, SyncMode mode, const std::string& previous,
             RunReport* report, int threads)
{
    DWORD attributes = ::GetFileAttributesW(target.c_str());
    bool fresh = attributes == INVALID_FILE_ATTRIBUTES;
    if (!fresh && (!(attributes & FILE_ATTRIBUTE_DIRECTORY) || (attributes & FILE_ATTRIBUTE_REPARSE_POINT))) {
        // A file or a link where the copy belongs goes; a link is not followed.
        if (attributes & FILE_ATTRIBUTE_READONLY) ::SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL);
        bool removed = (attributes & FILE_ATTRIBUTE_DIRECTORY) ? ::RemoveDirectoryW(target.c_str())
                                                               : ::DeleteFileW(target.c_str());
        if (!removed) return Refused(report, target, ::GetLastError());
        fresh = true;
    }
    if (fresh && !MakeCopyFolder(target, ::GetFileAttributesW(from.c_str())))
        return Refused(report, from, ::GetLastError());
    std::wstring earlier;
    if (!previous.empty() && LongPath(Widen(previous), earlier)) {
        if (earlier.back() == L'\\') earlier.pop_back();
        earlier += target.substr(target.find_last_of(L'\\'));
        if (!IsFolderPath(earlier)) earlier.clear();
    }
    return SyncTree(from, target, fresh, mode, earlier, report, threads) ? 1 : 0;
}

}  // namespace

void EnsureFolder(const std::string& path)
{
    std::wstring folder;
    if (LongPath(Widen(path), folder) && !Exists(folder)) ::CreateDirectoryW(folder.c_str(), nullptr);
}

int EmptyFolder(const std::string& folder, const std::vector<std::string>& keep, RunReport* report, int threads)
{
    EnsureFolder(folder);
    std::wstring path;
    if (!LongPath(Widen(folder), path) || !IsFolderPath(path)) return Refused(report, Widen(folder), ::GetLastError());
    std::vector<std::wstring> names;
    for (const std::string& name : keep) names.push_back(Widen(name));
    return EmptyTree(path, names, threads, report) ? 1 : 0;
}

int CopyFolder(const std::string& source, const std::string& destination, RunReport* report, int threads)
{
    std::wstring from, target;
    if (DWORD error = PrepareCopy(source, destination, from, target)) return Refused(report, Widen(source), error);
    if (!Exists(target)) return SyncInto(from, target, SyncMode::Mirror, std::string(), report, threads);
    if (ShellCopy(source, destination)) return 1;
    return Refused(report, from, ERROR_GEN_FAILURE);
}

int UpdateFolder(const std::string& source, const std::string& destination, RunReport* report, int threads)
{
    std::wstring from, target;
    if (DWORD error = PrepareCopy(source, destination, from, target)) return Refused(report, Widen(source), error);
    return SyncInto(from, target, SyncMode::Mirror, std::string(), report, threads);
}

int RecopyFolder(const std::string& source, const std::string& destination, RunReport* report, int threads)
{
    std::wstring from, target;
    if (DWORD error = PrepareCopy(source, destination, from, target)) return Refused(report, Widen(source), error);
    return SyncInto(from, target, SyncMode::Recopy, std::string(), report, threads);
}

int MergeFolder(const std::string& source, const std::string& destination, RunReport* report, int threads)
{
    std::wstring from, target;
    if (DWORD error = PrepareCopy(source, destination, from, target)) return Refused(report, Widen(source), error);
    return SyncInto(from, target, SyncMode::Merge, std::string(), report, threads);
}

int CopyFolderSharing(const std::string& source, const std::string& destination, const std::string& previous,
                      RunReport* report, int threads)
{
    std::wstring from, target;
    if (DWORD error = PrepareCopy(source, destination, from, target)) return Refused(report, Widen(source), error);
    // A folder of this stamp is already there (the clock went back): what it holds is
    // added to, never written into, since its files may be shared.
    if (Exists(target)) return SyncInto(from, target, SyncMode::Merge, std::string(), report, threads);
    return SyncInto(from, target, SyncMode::Mirror, previous, report, threads);
}
