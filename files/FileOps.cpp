#include "files/FileOps.h"
#include "platform/Seams.h"
#include <atomic>

namespace {

// The marks that can be set on a file (a reparse point's tag cannot).
const DWORD kSettableMarks = kFileMarks | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED | FILE_ATTRIBUTE_OFFLINE |
                             FILE_ATTRIBUTE_TEMPORARY;

bool SetBasicInfo(HANDLE file, DWORD attributes)
{
    FILE_BASIC_INFO basic = {};  // times of zero stay as they are
    attributes &= kSettableMarks;
    basic.FileAttributes = attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
    return ::SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof(basic)) != 0;
}

// Deletes one name of a read-only file. Marks belong to the file, not to its name:
// the file's other names (links in other dated folders) keep the mark, which is
// off only between the delete's request and the restoring.
bool DeleteReadOnly(const std::wstring& path, DWORD attributes)
{
    HANDLE file = ::CreateFileW(path.c_str(), DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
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

bool CopyBeside(const std::wstring& from, const std::wstring& to, std::wstring& temporary,
                const CopyProgress& progress)
{
    std::wstring folder = to.substr(0, to.find_last_of(L'\\'));
    for (;;) {
        temporary = TemporaryName(folder);
        if (CopyOneFile(from.c_str(), temporary.c_str(), TRUE, progress ? TellProgress : nullptr,
                        const_cast<CopyProgress*>(&progress)))
            return true;
        if (!NameTaken(::GetLastError())) return Discard(temporary);  // else a name of the source's own
    }
}

bool CopyIntoPlace(const std::wstring& from, const std::wstring& to, bool replace, DWORD targetAttributes,
                   const CopyProgress& progress)
{
    std::wstring temporary;
    if (!CopyBeside(from, to, temporary, progress)) return false;
    bool placed = replace ? PutInPlace(to.substr(0, to.find_last_of(L'\\')), temporary, to, targetAttributes)
                          : ::MoveFileW(temporary.c_str(), to.c_str()) != 0;
    return placed || Discard(temporary);
}
