#include "files/FileOps.h"
#include "files/WidePath.h"
#include "platform/Seams.h"
#include <atomic>
#include <memory>

namespace {

// The marks that can be set on a file (a reparse point's tag cannot).
const DWORD kSettableMarks = kFileMarks | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED | FILE_ATTRIBUTE_OFFLINE |
                             FILE_ATTRIBUTE_TEMPORARY;

const DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// A copy's source is shared with readers only, as CopyFileExW shares it: a file another
// program is writing is held, and tried again after the walk, rather than copied as a
// mixture of its old and new bytes.
const DWORD kShareSource = FILE_SHARE_READ | FILE_SHARE_DELETE;

bool SetBasicInfo(HANDLE file, DWORD attributes, LARGE_INTEGER written = {})
{
    FILE_BASIC_INFO basic = {};  // times of zero stay as they are
    basic.LastWriteTime = written;
    attributes &= kSettableMarks;
    basic.FileAttributes = attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
    return ::SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof(basic)) != 0;
}

// Deletes one name of a read-only file. Marks belong to the file, not to its name:
// the file's other names (links in other dated folders) keep the mark, which is
// off only between the delete's request and the restoring.
bool DeleteReadOnly(const std::wstring& path, DWORD attributes)
{
    HANDLE file = ::CreateFileW(path.c_str(), DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, kShareAll,
                                nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    FILE_DISPOSITION_INFO dispose = {TRUE};
    bool done = SetBasicInfo(file, attributes & ~FILE_ATTRIBUTE_READONLY) &&
                ::SetFileInformationByHandle(file, FileDispositionInfo, &dispose, sizeof(dispose));
    DWORD error = ::GetLastError();
    SetBasicInfo(file, attributes);
    ::CloseHandle(file);
    ::SetLastError(error);
    return done;
}

std::atomic<unsigned> g_temporaryNumber{0};

// A name in folder for a file of a moment; the number makes it this process's own.
std::wstring TemporaryName(const std::wstring& folder)
{
    return folder + L"\\~kuraban" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
           std::to_wstring(++g_temporaryNumber) + L".tmp";
}

bool NameTaken(DWORD error) { return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS; }

DWORD CALLBACK TellProgress(LARGE_INTEGER size, LARGE_INTEGER done, LARGE_INTEGER, LARGE_INTEGER, DWORD, DWORD, HANDLE,
                            HANDLE, LPVOID progress)
{
    bool goOn = (*static_cast<const CopyProgress*>(progress))(done.QuadPart, size.QuadPart);
    return goOn ? PROGRESS_CONTINUE : PROGRESS_CANCEL;
}

// The most one reading asks for: enough that a disk streams.
const DWORD kCopyBlock = 1 << 20;

// What a copy takes of its source, read from its handle: not GetFileInformationByHandle,
// which asks the volume too (under Wine, a look for a disk label at every file).
struct SourceInfo {
    FILE_BASIC_INFO basic;
    LARGE_INTEGER size;
};

bool ReadSourceInfo(HANDLE file, SourceInfo& info)
{
    return ::GetFileInformationByHandleEx(file, FileBasicInfo, &info.basic, sizeof(info.basic)) &&
           ::GetFileSizeEx(file, &info.size);
}

// The source of a copy, a link not followed. A reparse
// point that is data (a cloud provider's file, a deduplicated one) is opened again
// through its filter, which gives its bytes as CopyFileExW reads them.
HANDLE OpenCopySource(const std::wstring& from, SourceInfo& info)
{
    HANDLE file = ::CreateFileW(from.c_str(), GENERIC_READ, kShareSource, nullptr, OPEN_EXISTING,
                                FILE_FLAG_SEQUENTIAL_SCAN | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) return file;
    bool known = ReadSourceInfo(file, info);
    if (known && !(info.basic.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) return file;
    FILE_ATTRIBUTE_TAG_INFO tag = {};
    known = known && ::GetFileInformationByHandleEx(file, FileAttributeTagInfo, &tag, sizeof(tag));
    DWORD error = known ? ERROR_CANT_ACCESS_FILE : ::GetLastError();
    ::CloseHandle(file);
    if (!known || IsLink(tag.FileAttributes, tag.ReparseTag)) {
        ::SetLastError(error);
        return INVALID_HANDLE_VALUE;
    }
    file = ::CreateFileW(from.c_str(), GENERIC_READ, kShareSource, nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN,
                         nullptr);
    if (file == INVALID_HANDLE_VALUE || ReadSourceInfo(file, info)) return file;
    error = ::GetLastError();
    ::CloseHandle(file);
    ::SetLastError(error);
    return INVALID_HANDLE_VALUE;
}

// Copies from as the new file to by our own reading, each block hashed as it passes.
// The copy is left as CopyFileExW leaves one: the source's write time and marks, a
// creation time of its own. Nothing is left when it fails.
bool CopyHashing(const std::wstring& from, const std::wstring& to, const CopyProgress& progress, Sha256& hash)
{
    SourceInfo info;
    HANDLE source = OpenCopySource(from, info);
    if (source == INVALID_HANDLE_VALUE) return false;
    HANDLE copy = ::CreateFileW(to.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (copy == INVALID_HANDLE_VALUE) {
        DWORD error = ::GetLastError();
        ::CloseHandle(source);
        ::SetLastError(error);
        return false;
    }
    ULONGLONG size = static_cast<ULONGLONG>(info.size.QuadPart), done = 0;
    // A block no larger than the file needs: most files are small.
    DWORD block = size < kCopyBlock ? static_cast<DWORD>((size / 4096 + 1) * 4096) : kCopyBlock;
    std::unique_ptr<BYTE[]> bytes(new (std::nothrow) BYTE[block]);
    Sha256Hasher hasher;
    DWORD error = bytes ? 0 : ERROR_NOT_ENOUGH_MEMORY;
    if (!error && progress && !progress(0, size)) error = ERROR_REQUEST_ABORTED;
    for (DWORD got = 0, put = 0; !error;) {
        if (!::ReadFile(source, bytes.get(), block, &got, nullptr)) {
            error = ::GetLastError();
        } else if (got == 0) {
            break;
        } else if (!::WriteFile(copy, bytes.get(), got, &put, nullptr) || !hasher.Add(bytes.get(), got)) {
            error = ::GetLastError();
        } else if (progress && !progress(done += got, size)) {
            error = ERROR_REQUEST_ABORTED;
        }
    }
    if (!error && !SetBasicInfo(copy, info.basic.FileAttributes, info.basic.LastWriteTime)) error = ::GetLastError();
    ::CloseHandle(copy);
    ::CloseHandle(source);
    if (error) {
        ::SetLastError(error);
        return Discard(to);
    }
    hash = hasher.Finish();
    return true;
}

}  // namespace

bool SetMarks(const std::wstring& path, DWORD marks)
{
    return SetFileMarks(path.c_str(), marks ? marks : FILE_ATTRIBUTE_NORMAL) != 0;
}

void ClearReadOnly(const std::wstring& path, DWORD attributes)
{
    if (attributes & FILE_ATTRIBUTE_READONLY) ::SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
}

bool MakeCopyFolder(const std::wstring& folder, DWORD sourceAttributes, DWORD ownMarks)
{
    if (!::CreateDirectoryW(folder.c_str(), nullptr)) return false;
    DWORD marks = (sourceAttributes & kFolderMarks) | ownMarks;
    if (marks) SetMarks(folder, marks);
    return true;
}

bool MarkBackupFolder(const std::wstring& folder)
{
    DWORD attributes = ::GetFileAttributesW(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
    return (attributes & kBackupFolderMark) || SetMarks(folder, (attributes & kSettableMarks) | kBackupFolderMark);
}

bool DeleteOneFile(const std::wstring& path, DWORD attributes)
{
    if (attributes & FILE_ATTRIBUTE_READONLY) return DeleteReadOnly(path, attributes);
    return ::DeleteFileW(path.c_str()) != 0;
}

DWORD LinkCount(const std::wstring& path)
{
    HANDLE file = ::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 0;
    BY_HANDLE_FILE_INFORMATION information;
    DWORD links = ::GetFileInformationByHandle(file, &information) ? information.nNumberOfLinks : 0;
    ::CloseHandle(file);
    return links;
}

// A rename that changes only the case goes through another name: some file
// systems take the direct one for a rename onto itself and do nothing.
bool RenameCase(const std::wstring& folder, const std::wstring& from, const std::wstring& to)
{
    std::wstring between = folder + L"\\~kuraban-rename-" + std::to_wstring(::GetCurrentProcessId());
    if (!::MoveFileW((folder + L"\\" + from).c_str(), between.c_str())) return false;
    if (::MoveFileW(between.c_str(), (folder + L"\\" + to).c_str())) return true;
    ::MoveFileW(between.c_str(), (folder + L"\\" + from).c_str());
    return false;
}

bool PutInPlace(const std::wstring& folder, const std::wstring& temporary, const std::wstring& target,
                DWORD targetAttributes)
{
    // A read-only file cannot be replaced, nor can an open one, even when its reader
    // shares its removal as a check reading it does: its name moves aside, and then
    // the file goes alone, once it is closed.
    if (!(targetAttributes & FILE_ATTRIBUTE_READONLY)) {
        if (::MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
        if (::GetLastError() != ERROR_ACCESS_DENIED) return false;
    }
    std::wstring aside;
    for (;;) {
        aside = TemporaryName(folder);
        if (::MoveFileW(target.c_str(), aside.c_str())) break;
        if (!NameTaken(::GetLastError())) return false;
    }
    if (!::MoveFileW(temporary.c_str(), target.c_str())) {
        DWORD error = ::GetLastError();
        ::MoveFileW(aside.c_str(), target.c_str());
        ::SetLastError(error);
        return false;
    }
    // Should the earlier file stay, the next run that brings this copy up to date removes it.
    DeleteReadOnly(aside, targetAttributes);
    return true;
}

bool Discard(const std::wstring& temporary)
{
    DWORD error = ::GetLastError();
    DWORD attributes = ::GetFileAttributesW(temporary.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) DeleteOneFile(temporary, attributes);
    ::SetLastError(error);
    return false;
}

// Without a hash, the system copies. A test's stand-in for the system's copy copies
// with a hash too, and what it wrote is then read for the hash.
bool CopyNew(const std::wstring& from, const std::wstring& to, const CopyProgress& progress, Sha256* hash)
{
    if (hash && !TestSeams().copyFile) return CopyHashing(from, to, progress, *hash);
    if (!CopyOneFile(from.c_str(), to.c_str(), TRUE, progress ? TellProgress : nullptr,
                     const_cast<CopyProgress*>(&progress)))
        return NameTaken(::GetLastError()) ? false : Discard(to);  // a name taken is another file
    return !hash || HashFile(to, *hash) || Discard(to);
}

bool CopyBeside(const std::wstring& from, const std::wstring& to, std::wstring& temporary,
                const CopyProgress& progress, Sha256* hash)
{
    std::wstring folder = to.substr(0, to.find_last_of(L'\\'));
    for (;;) {
        temporary = TemporaryName(folder);
        if (CopyNew(from, temporary, progress, hash)) return true;
        if (!NameTaken(::GetLastError())) return false;  // else a name of the source's own
    }
}

bool CopyIntoPlace(const std::wstring& from, const std::wstring& to, bool replace, DWORD targetAttributes,
                   const CopyProgress& progress, Sha256* hash)
{
    std::wstring temporary;
    if (!CopyBeside(from, to, temporary, progress, hash)) return false;
    bool placed = replace ? PutInPlace(to.substr(0, to.find_last_of(L'\\')), temporary, to, targetAttributes)
                          : ::MoveFileW(temporary.c_str(), to.c_str()) != 0;
    return placed || Discard(temporary);
}
