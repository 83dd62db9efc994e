// The public face of the copy engine: ANSI paths in, checks that refuse what must
// not be copied, then the wide tree walks.
#include "engine/FolderOps.h"
#include "engine/PrivateFolders.h"
#include "engine/Removal.h"
#include "engine/TreeSync.h"
#include "files/FileOps.h"
#include "files/WidePath.h"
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

// A copy onto an existing copy, when nothing is excluded, goes to the shell, which
// asks before it replaces.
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

// The long form of a copy's source, checked. 0 for a source that may be copied into
// the folder destination (in long form); else the error.
DWORD PrepareSource(const std::string& source, const std::wstring& destination, std::wstring& from)
{
    // The copy is named after the source's last component: a drive root has none.
    std::wstring path = Widen(source);
    if (!path.empty() && path.back() == L'\\') path.pop_back();
    if (path.empty() || path.back() == L':' || path.back() == L'\\' || path.back() == L'/') return ERROR_INVALID_NAME;
    if (!LongPath(path, from) || from.back() == L'\\') return ERROR_INVALID_NAME;
    DWORD attributes = ::GetFileAttributesW(from.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return ::GetLastError();
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return ERROR_DIRECTORY;
    if (SameOrInside(destination, from)) return ERROR_INVALID_PARAMETER;
    return 0;
}

// A copy that cannot begin fails as one item.
int Refused(RunReport* report, const std::wstring& path, DWORD error)
{
    if (report) report->Failed(path, error);
    return 0;
}

// One copy of listed folders that share a name: their long forms (empty for one
// that is refused or cannot be reached) and destination\<name>.
struct Copy {
    std::vector<std::wstring> from;
    std::wstring target;
    bool whole = true;  // every source was taken
};

// Checks the sources, each failure told to the report, and makes the destination.
// False, with nothing written, when no source can be copied.
bool PrepareCopy(const std::vector<std::string>& sources, const std::string& destination, Copy& copy,
                 RunReport* report)
{
    std::wstring destinationPath;
    if (!LongPath(Widen(destination), destinationPath)) return Refused(report, Widen(destination), ERROR_INVALID_NAME);
    if (destinationPath.back() == L'\\') destinationPath.pop_back();
    std::wstring name;
    for (const std::string& source : sources) {
        std::wstring from;
        if (DWORD error = PrepareSource(source, destinationPath, from)) {
            Refused(report, Widen(source), error);
            from.clear();
            copy.whole = false;
        } else if (name.empty()) {
            name = from.substr(from.find_last_of(L'\\') + 1);
        }
        copy.from.push_back(from);
    }
    if (name.empty()) return false;
    if (!MakeFolders(destinationPath)) {
        DWORD error = ::GetLastError();
        // Out of space, the copy's files are counted as left instead.
        if (!report || !IsDiskFullError(error)) return Refused(report, Widen(destination), error);
        report->RanOutOfSpace();
    }
    copy.target = destinationPath + L"\\" + name;
    return true;
}

bool Exists(const std::wstring& path)
{
    return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Copies into the prepared target: made anew when it is missing (or is a file or a
// link), else brought up to date.
int SyncInto(const Copy& copy, const std::wstring& previous, RunReport* report, int threads, SyncRules rules,
             WalkedCopy* walked = nullptr)
{
    const std::wstring& target = copy.target;
    if (walked) {
        *walked = {copy.from, target, {}, {}};
        rules.walked = &walked->files;
        rules.hashes = &walked->hashes;
    }
    WIN32_FIND_DATAW entry;
    SyncTarget state = FindEntry(target, entry) ? SyncTarget::Existing : SyncTarget::Missing;
    if (state == SyncTarget::Existing &&
        (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || IsLink(entry.dwFileAttributes, entry.dwReserved0))) {
        // A file or a link where the copy belongs goes; a link is not followed.
        DWORD attributes = entry.dwFileAttributes;
        if (attributes & FILE_ATTRIBUTE_READONLY) ::SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL);
        bool removed = (attributes & FILE_ATTRIBUTE_DIRECTORY) ? ::RemoveDirectoryW(target.c_str())
                                                               : ::DeleteFileW(target.c_str());
        if (!removed) return Refused(report, target, ::GetLastError());
        state = SyncTarget::Missing;
    }
    return SyncTree(copy.from, target, state, previous, report, threads, rules) && copy.whole ? 1 : 0;
}

// The copy named name in the newest of the earlier dated folders that holds one as
// a folder; "" for none.
std::wstring EarlierCopy(const std::vector<std::string>& earlier, const std::wstring& name)
{
    for (const std::string& folder : earlier) {
        std::wstring path;
        if (!LongPath(Widen(folder), path)) continue;
        if (path.back() == L'\\') path.pop_back();
        path += L"\\" + name;
        WIN32_FIND_DATAW entry;
        if (FindEntry(path, entry) && (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
            !IsLink(entry.dwFileAttributes, entry.dwReserved0))
            return path;
    }
    return std::wstring();
}

}  // namespace

void EnsureFolder(const std::string& path)
{
    std::wstring folder;
    if (LongPath(Widen(path), folder) && !Exists(folder)) ::CreateDirectoryW(folder.c_str(), nullptr);
}

int EnsurePrivateFolder(const std::string& path, RunReport* report)
{
    EnsureFolder(path);
    std::wstring folder;
    if (!LongPath(Widen(path), folder) || !IsFolderPath(folder)) return 1;
    MarkBackupFolder(folder);
    return KeepPrivate(folder, report) ? 1 : 0;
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

int CopyFolder(const std::string& source, const std::string& destination, RunReport* report, int threads,
               const Exclusions& exclusions)
{
    Copy copy;
    if (!PrepareCopy({source}, destination, copy, report)) return 0;
    if (!Exists(copy.target)) return SyncInto(copy, std::wstring(), report, threads, {false, false, &exclusions});
    // Out of space, the shell is not asked to copy: the source's files are counted as left.
    if (report && report->DiskFull())
        return SyncTree(copy.from, copy.target, SyncTarget::Left, std::wstring(), report, threads,
                        {false, false, &exclusions}) ? 1 : 0;
    // The walk makes the copy private before it writes; the shell does not.
    if (!exclusions.Empty())
        return SyncTree(copy.from, copy.target, SyncTarget::Existing, std::wstring(), report, threads,
                        {false, true, &exclusions}) ? 1 : 0;
    if (IsFolderPath(copy.target) && !KeepPrivate(copy.target, report)) return 0;
    if (ShellCopy(source, destination)) return 1;
    return Refused(report, copy.from[0], ERROR_GEN_FAILURE);
}

int UpdateFolder(const std::vector<std::string>& sources, const std::string& destination, RunReport* report,
                 int threads, const Exclusions& exclusions, WalkedCopy* walked)
{
    Copy copy;
    if (!PrepareCopy(sources, destination, copy, report)) return 0;
    return SyncInto(copy, std::wstring(), report, threads, {false, false, &exclusions}, walked);
}

int RecopyFolder(const std::vector<std::string>& sources, const std::string& destination, RunReport* report,
                 int threads, const Exclusions& exclusions, WalkedCopy* walked)
{
    Copy copy;
    if (!PrepareCopy(sources, destination, copy, report)) return 0;
    return SyncInto(copy, std::wstring(), report, threads, {true, false, &exclusions}, walked);
}

int CopyFolderSharing(const std::vector<std::string>& sources, const std::string& destination,
                      const std::vector<std::string>& earlier, RunReport* report, int threads,
                      const Exclusions& exclusions, WalkedCopy* walked)
{
    Copy copy;
    if (!PrepareCopy(sources, destination, copy, report)) return 0;
    return SyncInto(copy, EarlierCopy(earlier, copy.target.substr(copy.target.find_last_of(L'\\') + 1)), report,
                    threads, {false, false, &exclusions}, walked);
}
