// The restore itself: copies out of a backup put in their place whole, never at the
// cost of what the place holds now, and never a write to the backup.
#include "restore/Restore.h"
#include "files/FileOps.h"
#include "files/FileTimes.h"
#include "files/WidePath.h"
#include "log/BackupLog.h"
#include "log/RunReport.h"
#include "platform/Seams.h"
#include "platform/WideText.h"
#include <algorithm>

namespace {

const wchar_t kFolderInTheWay[] = L"復元する場所に同じ名前のフォルダがあるため、ファイルを復元しませんでした";
const wchar_t kFileInTheWay[] = L"復元する場所に同じ名前のファイルがあるため、フォルダを復元しませんでした";
const wchar_t kNotRecycled[] = L"置き換えるファイルをごみ箱に送れなかったため、置き換えませんでした";
const wchar_t kCopyChanged[] = L"バックアップのコピーが選んだ版から変わっていたため、復元しませんでした";
const wchar_t kCopyDamaged[] = L"バックアップのコピーが壊れています";
// Progress is told this often at most.
const DWORD kProgressMs = 200;

// The plain path by which the shell reaches the file at path, or "" when it has none.
// The shell takes plain paths only: a longer one goes by its short name, where the
// volume keeps short names.
std::wstring ShellPath(const std::wstring& path)
{
    std::wstring plain = PlainPath(path);
    if (plain.size() >= MAX_PATH) {
        wchar_t shorter[MAX_PATH + 8];
        DWORD length = ::GetShortPathNameW(path.c_str(), shorter, MAX_PATH + 8);
        plain = length && length < MAX_PATH + 8 ? PlainPath(shorter) : std::wstring();
    }
    return ShellReaches(plain) ? plain : std::wstring();
}

// Sends the file at path to the Recycle Bin through the shell, by plain, its ShellPath.
bool Recycle(const std::wstring& plain, const std::wstring& path, HWND owner)
{
    std::wstring from = plain + L'\0';  // the list of names ends in a second NUL
    SHFILEOPSTRUCTW operation = {};
    operation.hwnd = owner;
    operation.wFunc = FO_DELETE;
    operation.pFrom = from.c_str();
    // A file the bin cannot take (too big for it) is asked about, never deleted unasked.
    operation.fFlags = FOF_ALLOWUNDO | FOF_NOCONFIRMATION | FOF_WANTNUKEWARNING | FOF_SILENT | FOF_NOERRORUI;
    int result = ShellFileOperation(operation);
    if (result == 0 && !operation.fAnyOperationsAborted && ::GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES)
        return true;
    ::SetLastError(result && result < 0x71 ? result : ERROR_ACCESS_DENIED);  // the shell's own codes are no system errors
    return false;
}

// A copy held open while it is read into its place, shared for reading only: no run
// can change, replace or remove it meanwhile. Its size and write time are read on the
// handle, so that what is looked at is what is read.
class OpenCopy {
public:
    explicit OpenCopy(const std::wstring& copy)
        : m_file(::CreateFileW(copy.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr)),
          m_error(::GetLastError())
    {
    }
    ~OpenCopy()
    {
        if (m_file != INVALID_HANDLE_VALUE) ::CloseHandle(m_file);
    }
    OpenCopy(const OpenCopy&) = delete;
    OpenCopy& operator=(const OpenCopy&) = delete;

    // False with the system's error when it could not be opened or asked.
    bool Stamp(FileStamp& stamp) const
    {
        if (m_file == INVALID_HANDLE_VALUE) {
            ::SetLastError(m_error);
            return false;
        }
        return StampOfHandle(m_file, stamp);
    }

private:
    HANDLE m_file;
    DWORD m_error;
};

bool SameVersion(const FileStamp& a, const FileStamp& b)
{
    return a.size == b.size && a.written == b.written;
}

class Restorer {
public:
    Restorer(RestoreListener& listener, const std::atomic<bool>& stop, RunReport& report, bool recycle,
             const TimeKeeping& keeping, HWND owner, const RecordedHash& recorded)
        : m_listener(listener), m_stop(stop), m_report(report), m_recycle(recycle), m_keeping(keeping), m_owner(owner),
          m_recorded(recorded)
    {
    }

    // One item of the job, a file as the version chosen, when given; false when stopped.
    bool Restore(const std::wstring& copy, const std::wstring& target, const FileStamp* chosen)
    {
        WIN32_FILE_ATTRIBUTE_DATA data;
        if (!::GetFileAttributesExW(copy.c_str(), GetFileExInfoStandard, &data)) {
            Failed(target, ::GetLastError());
            return true;
        }
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return Folder(copy, target, data.dwFileAttributes);
        if (m_stop) return false;
        if (chosen && !SameVersion(*chosen, StampOf(data))) {
            Fail(target, kCopyChanged);
            return true;
        }
        File(copy, target, StampOf(data).size, StampOf(data).written);
        return true;
    }

    void Failed(const std::wstring& target, DWORD error) { Fail(target, SystemMessage(error)); }

    const RestoreCounts& Counts() const { return m_counts; }

private:
    void Fail(const std::wstring& target, const std::wstring& why)
    {
        ++m_counts.failed;
        m_report.Failed(target, why);
        Tell(false);
    }

    void Tell(bool always)
    {
        DWORD now = ::GetTickCount();
        if (!always && now - m_told < kProgressMs) return;
        m_told = now;
        m_listener.Progress(m_counts);
    }

    void Restored(ULONGLONG bytes)
    {
        ++m_counts.restored;
        m_counts.bytes += bytes;
        Tell(false);
    }

    // A folder of the backup: made where missing, then what it holds; what the place
    // holds besides stays. False when stopped.
    bool Folder(const std::wstring& copy, const std::wstring& target, DWORD attributes)
    {
        DWORD there = ::GetFileAttributesW(target.c_str());
        if (there == INVALID_FILE_ATTRIBUTES) {
            if (!MakeCopyFolder(target, attributes)) {
                Failed(target, ::GetLastError());
                return true;
            }
        } else if (!(there & FILE_ATTRIBUTE_DIRECTORY)) {
            Fail(target, kFileInTheWay);
            return true;
        }
        std::vector<Item> items;
        if (!ListFolder(copy, items)) Failed(copy, ::GetLastError());
        for (const Item& item : items) {
            if (IsLink(item)) continue;
            std::wstring from = copy + L"\\" + item.name, to = target + L"\\" + item.name;
            if (IsFolderItem(item)) {
                if (!Folder(from, to, item.attributes)) return false;
                continue;
            }
            if (m_stop) return false;
            File(from, to, item.size, item.written);
        }
        return true;
    }

    void File(const std::wstring& copy, const std::wstring& target, ULONGLONG size, ULONGLONG written)
    {
        WIN32_FILE_ATTRIBUTE_DATA there;
        bool exists = ::GetFileAttributesExW(target.c_str(), GetFileExInfoStandard, &there) != 0;
        if (!exists && !NotThere(::GetLastError())) {
            Failed(target, ::GetLastError());
            return;
        }
        if (exists && (there.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
            Fail(target, kFolderInTheWay);
            return;
        }
        Existing existing = CompareExisting(size, written, exists ? &there : nullptr);
        // A backup on a volume that keeps coarser times holds the same file as its copy does.
        if (existing == Existing::Different && SameStamp({size, written}, StampOf(there), m_keeping))
            existing = Existing::Same;
        if (existing == Existing::None) return Place(copy, target, {size, written});
        if (existing == Existing::Same) {
            ++m_counts.same;
            return Tell(false);
        }
        // A path the shell would read as another file's never goes through it.
        std::wstring shellPath = m_recycle ? ShellPath(target) : std::wstring();
        Replacing replacing = !m_recycle ? Replacing::NoBin : shellPath.empty() ? Replacing::NotByShell : Replacing::ToBin;
        Answer answer = m_answer;
        // 置き換える for all, said while files went to the bin, is not said of a file that would be gone.
        if (!m_forAll || (m_answer == Answer::Replace && m_answeredToBin && replacing != Replacing::ToBin)) {
            bool forAll = false;
            answer = m_listener.AskExisting(target, copy, replacing, forAll);
            if (forAll) {
                m_forAll = true;
                m_answer = answer;
                m_answeredToBin = replacing == Replacing::ToBin;
            }
        }
        switch (answer) {
        case Answer::Skip:
            ++m_counts.skipped;
            return Tell(false);
        case Answer::KeepBoth: {
            size_t slash = target.find_last_of(L'\\');
            std::wstring folder = target.substr(0, slash);
            std::wstring name = KeepBothName(target.substr(slash + 1), written, [&](const std::wstring& n) {
                return ::GetFileAttributesW((folder + L"\\" + n).c_str()) != INVALID_FILE_ATTRIBUTES;
            });
            return Place(copy, folder + L"\\" + name, {size, written});
        }
        case Answer::Replace:
            return Replace(copy, target, {size, written}, there.dwFileAttributes, shellPath);
        }
    }

    // Right before the copy is read into its place, after any question, which may have
    // been open for hours: it must still be the version the restore set out with.
    bool StillTheVersion(const OpenCopy& held, const FileStamp& version, const std::wstring& target)
    {
        FileStamp now;
        if (!held.Stamp(now)) {
            Failed(target, ::GetLastError());
            return false;
        }
        if (SameVersion(now, version)) return true;
        Fail(target, kCopyChanged);
        return false;
    }

    // The copy written beside target under a temporary name and, where the catalog
    // recorded the version's hash, read back and compared with it: bytes that are not
    // those written at the backup never take the place. False when it failed (told).
    bool WriteBeside(const std::wstring& copy, const std::wstring& target, const FileStamp& version,
                     std::wstring& temporary)
    {
        if (!CopyBeside(copy, target, temporary)) {
            Failed(target, ::GetLastError());
            return false;
        }
        Sha256 recorded, written;
        if (!m_recorded || !m_recorded(copy, version, recorded)) return true;
        if (!HashFile(temporary, written)) {
            Failed(target, ::GetLastError());
            Discard(temporary);
            return false;
        }
        if (written == recorded) return true;
        Discard(temporary);
        Fail(target, kCopyDamaged);
        return false;
    }

    // Where no file is.
    void Place(const std::wstring& copy, const std::wstring& target, const FileStamp& version)
    {
        OpenCopy held(copy);
        std::wstring temporary;
        if (!StillTheVersion(held, version, target) || !WriteBeside(copy, target, version, temporary)) return;
        if (::MoveFileW(temporary.c_str(), target.c_str()))
            return Restored(version.size);
        Failed(target, ::GetLastError());
        Discard(temporary);
    }

    // The copy is whole beside the earlier file before that goes: to the Recycle Bin
    // through the shell, by shellPath, else ("") it is replaced in one step.
    void Replace(const std::wstring& copy, const std::wstring& target, const FileStamp& version, DWORD attributes,
                 const std::wstring& shellPath)
    {
        OpenCopy held(copy);
        std::wstring temporary;
        if (!StillTheVersion(held, version, target) || !WriteBeside(copy, target, version, temporary)) return;
        const ULONGLONG size = version.size;
        if (shellPath.empty()) {
            if (PutInPlace(target.substr(0, target.find_last_of(L'\\')), temporary, target, attributes))
                return Restored(size);
            Failed(target, ::GetLastError());
            Discard(temporary);
            return;
        }
        if (!Recycle(shellPath, target, m_owner)) {
            DWORD error = ::GetLastError();
            Discard(temporary);
            return Fail(target, std::wstring(kNotRecycled) + L"（" + SystemMessage(error) + L"）");
        }
        if (!::MoveFileW(temporary.c_str(), target.c_str())) {
            Failed(target, ::GetLastError());
            Discard(temporary);
            return;
        }
        Restored(size);
    }

    RestoreListener& m_listener;
    const std::atomic<bool>& m_stop;
    RunReport& m_report;
    const bool m_recycle;
    const TimeKeeping m_keeping;
    const HWND m_owner;
    const RecordedHash& m_recorded;
    RestoreCounts m_counts;
    bool m_forAll = false;
    Answer m_answer = Answer::Skip;
    bool m_answeredToBin = false;
    DWORD m_told = ::GetTickCount();
};

}  // namespace

bool HasRecycleBin(const std::wstring& folder)
{
    wchar_t volume[MAX_PATH + 1];
    if (!::GetVolumePathNameW(folder.c_str(), volume, MAX_PATH)) return false;
    std::wstring root = PlainPath(volume);
    if (::GetDriveTypeW(root.c_str()) != DRIVE_FIXED) return false;
    SHQUERYRBINFO bin = {};
    bin.cbSize = sizeof(bin);
    return SUCCEEDED(::SHQueryRecycleBinW(root.c_str(), &bin));
}

RestoreCounts RunRestore(const RestoreJob& job, RestoreListener& listener, const std::atomic<bool>& stop,
                         RunReport& report)
{
    bool made = MakeFolders(job.place);
    DWORD error = ::GetLastError();
    // A file is the same as its copy by the coarser of the two volumes' times.
    TimeKeeping keeping = TimeKeepingAt(job.place);
    if (!job.items.empty()) {
        TimeKeeping backup = TimeKeepingAt(job.items.front());
        keeping = {std::max(keeping.step, backup.step), keeping.local || backup.local};
    }
    Restorer restorer(listener, stop, report, HasRecycleBin(job.place), keeping, job.owner, job.recorded);
    for (const std::wstring& copy : job.items) {
        std::wstring target = job.place + copy.substr(copy.find_last_of(L'\\'));
        if (!made) {
            restorer.Failed(target, error);
            continue;
        }
        auto chosen = job.chosen.find(copy);
        if (!restorer.Restore(copy, target, chosen == job.chosen.end() ? nullptr : &chosen->second)) break;
    }
    listener.Progress(restorer.Counts());
    return restorer.Counts();
}

bool ReportRestore(const std::string& dataFolder, const std::wstring& place, const RestoreCounts& counts,
                   const RunReport& report)
{
    std::string line = "復元 " + std::to_string(counts.restored) + " 件、そのまま " + std::to_string(counts.same) +
                       " 件、スキップ " + std::to_string(counts.skipped) + " 件、失敗 " + std::to_string(counts.failed) +
                       " 件";
    return WriteReport(dataFolder, {LogTimeStamp(), counts.failed == 0, RunKind::Restore, Narrow(PlainPath(place)), true},
                       line, report);
}
