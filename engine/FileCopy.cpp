#include "engine/FileCopy.h"
#include "log/RunReport.h"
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

// Puts the file temporary in the place of the file target, without writing to the
// earlier file or changing its marks: it may be shared with other dated folders.
bool PutInPlace(const std::wstring& folder, const std::wstring& temporary, const std::wstring& target,
                DWORD targetAttributes)
{
    if (!(targetAttributes & FILE_ATTRIBUTE_READONLY))
        return ::MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
    // A read-only file cannot be replaced: its name moves aside and then goes alone.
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

// Removes a temporary file that did not take its place; the error that says why stays.
bool Discard(const std::wstring& temporary)
{
    DWORD error = ::GetLastError();
    DWORD attributes = ::GetFileAttributesW(temporary.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) DeleteOneFile(temporary, attributes);
    ::SetLastError(error);
    return false;
}

// Copies the file under a temporary name beside its place, then puts it there: in
// the place of the earlier copy for a Replace. A copy that fails part way, or does
// not take its place, leaves nothing behind.
bool CopyIntoPlace(const FileJob& job)
{
    std::wstring folder = job.to.substr(0, job.to.find_last_of(L'\\')), temporary;
    for (;;) {
        temporary = TemporaryName(folder);
        if (CopyOneFile(job.from.c_str(), temporary.c_str(), TRUE)) break;
        if (!NameTaken(::GetLastError())) return Discard(temporary);  // else a name of the source's own
    }
    bool placed = job.action == FileJob::Action::Replace ? PutInPlace(folder, temporary, job.to, job.attributes)
                                                         : ::MoveFileW(temporary.c_str(), job.to.c_str()) != 0;
    return placed || Discard(temporary);
}

const wchar_t kEarlierCopyKept[] = L"（前回のコピーを残しました）";
// A run that trusts nothing of its copy (one a cut-short run wrote into) could not
// replace it: the copy may be one that run left half written.
const wchar_t kUntrustedCopyKept[] = L"（中断された実行が書いたコピーのままです。内容が欠けている恐れがあります）";

}  // namespace

bool SetMarks(const std::wstring& path, DWORD marks)
{
    return ::SetFileAttributesW(path.c_str(), marks ? marks : FILE_ATTRIBUTE_NORMAL) != 0;
}

void ClearReadOnly(const std::wstring& path, DWORD attributes)
{
    if (attributes & FILE_ATTRIBUTE_READONLY) ::SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
}

bool MakeCopyFolder(const std::wstring& folder, DWORD sourceAttributes)
{
    if (!::CreateDirectoryW(folder.c_str(), nullptr)) return false;
    if (sourceAttributes & kFolderMarks) SetMarks(folder, sourceAttributes & kFolderMarks);
    return true;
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

bool FileCopier::Do(const FileJob& job)
{
    Linked linked = Linked::No;
    if (job.action == FileJob::Action::Share) {
        linked = Link(job);
        if (linked == Linked::Yes) {
            m_report.Kept();
            return true;
        }
    }
    // Out of space, the file is left, and a changed file does not keep its stale earlier copy.
    if (m_report.DiskFull()) {
        m_report.LeftForSpace();
        return false;
    }
    if (CopyIntoPlace(job)) {
        // A destination that refuses the run's first link as access denied, yet takes a
        // copy of the same file, has no links (a share that refuses them so).
        if (linked == Linked::DeniedAtFirst) m_report.LinksRefused();
        m_report.Copied(job.size);
        return true;
    }
    DWORD error = ::GetLastError();
    // A file that cannot be read (held by another program) keeps the copy of the
    // earlier run rather than none.
    if (job.action == FileJob::Action::Copy && !job.shared.empty() && !IsDiskFullError(error) &&
        Link(job) == Linked::Yes) {
        m_report.Failed(job.from, error, kEarlierCopyKept);
        return false;
    }
    m_report.Failed(job.from, error, m_recopy && job.action == FileJob::Action::Replace ? kUntrustedCopyKept : L"");
    return false;
}

// Makes job.to a hard link to the earlier copy job.shared. A file system without
// links, or another volume, answers the same for every file: once one has, the run
// tries no more. A file at the link limit is only copied. Access denied may be the
// answer of a share without links or of one file alone: only at the run's first
// link, and only when a copy of the file then succeeds, is it taken for the first.
FileCopier::Linked FileCopier::Link(const FileJob& job)
{
    if (m_report.LinksWereRefused()) return Linked::No;
    bool first = m_report.ClaimFirstLink();
    if (CreateHardLinkFile(job.to.c_str(), job.shared.c_str())) return Linked::Yes;
    DWORD error = ::GetLastError();
    if (error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION || error == ERROR_NOT_SAME_DEVICE ||
        error == ERROR_INVALID_PARAMETER) {
        m_report.LinksRefused();
        return Linked::No;
    }
    return first && error == ERROR_ACCESS_DENIED ? Linked::DeniedAtFirst : Linked::No;
}
