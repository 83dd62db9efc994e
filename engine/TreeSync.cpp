#include "engine/TreeSync.h"
#include "engine/FileWorkers.h"
#include "engine/WidePath.h"
#include "log/RunReport.h"
#include "platform/Seams.h"
#include <algorithm>
#include <atomic>
#include <cwchar>

namespace {

// One entry of a folder as its listing gives it.
struct Item {
    std::wstring name;
    DWORD attributes;
    ULONGLONG size;
    ULONGLONG written;  // last write, in 100 ns steps
    DWORD tag;          // of a reparse point
};

bool IsFolderItem(const Item& item) { return (item.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }
bool IsReparse(const Item& item) { return (item.attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0; }
// Junctions, symbolic links and mount points lead elsewhere; other reparse points
// (cloud placeholders, deduplicated files) are data. A folder link of a unix system
// seen through Wine has no tag.
bool IsLink(const Item& item)
{
    return IsReparse(item) && (item.tag == 0 || IsReparseTagNameSurrogate(item.tag));
}

const wchar_t kLinkLeftOut[] = L"リンクのため、リンク先はバックアップしません";

// The marks a file's copy keeps. A folder's copy keeps them but read-only: on a
// folder it means nothing to Windows, and a file system that honours it would
// refuse the folder's own contents.
const DWORD kFileMarks = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE;
const DWORD kFolderMarks = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;

bool SetMarks(const std::wstring& path, DWORD marks)
{
    return ::SetFileAttributesW(path.c_str(), marks ? marks : FILE_ATTRIBUTE_NORMAL) != 0;
}

void ClearReadOnly(const std::wstring& path, DWORD attributes)
{
    if (attributes & FILE_ATTRIBUTE_READONLY) ::SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
}

// The entries of a folder, "." and ".." left out, in the order CompareNames gives.
// False when the folder could not be listed whole; an empty folder is no failure.
bool ListFolder(const std::wstring& folder, std::vector<Item>& items)
{
    items.clear();
    WIN32_FIND_DATAW entry;
    HANDLE find = ::FindFirstFileExW((folder + L"\\*").c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr,
                                     FIND_FIRST_EX_LARGE_FETCH);
    if (find == INVALID_HANDLE_VALUE) return ::GetLastError() == ERROR_FILE_NOT_FOUND;
    do {
        if (std::wcscmp(entry.cFileName, L".") == 0 || std::wcscmp(entry.cFileName, L"..") == 0) continue;
        items.push_back({entry.cFileName, entry.dwFileAttributes,
                         (static_cast<ULONGLONG>(entry.nFileSizeHigh) << 32) | entry.nFileSizeLow,
                         (static_cast<ULONGLONG>(entry.ftLastWriteTime.dwHighDateTime) << 32) |
                             entry.ftLastWriteTime.dwLowDateTime,
                         (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? entry.dwReserved0 : 0});
    } while (::FindNextFileW(find, &entry));
    DWORD error = ::GetLastError();
    ::FindClose(find);
    ::SetLastError(error);
    bool whole = error == ERROR_NO_MORE_FILES;
    std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return CompareNames(a.name, b.name) < 0; });
    return whole;
}

const Item* Find(const std::vector<Item>& items, const std::wstring& name)
{
    auto at = std::lower_bound(items.begin(), items.end(), name,
                               [](const Item& item, const std::wstring& n) { return CompareNames(item.name, n) < 0; });
    return at != items.end() && CompareNames(at->name, name) == 0 ? &*at : nullptr;
}

// A file whose write time is this close to its source's is unchanged: FAT keeps
// times to 2 s, and network servers round them too.
const ULONGLONG kTimeSlack = 2 * 10000000ULL;
const ULONGLONG kHour = 3600 * 10000000ULL;

// FAT and exFAT store local time, so a copy's time can move by the daylight-saving hour.
bool KeepsLocalTimes(const std::wstring& path)
{
    wchar_t volume[MAX_PATH + 1], system[MAX_PATH + 1];
    if (!::GetVolumePathNameW(path.c_str(), volume, MAX_PATH) ||
        !::GetVolumeInformationW(volume, nullptr, 0, nullptr, nullptr, nullptr, system, MAX_PATH))
        return false;
    return _wcsnicmp(system, L"FAT", 3) == 0 || _wcsicmp(system, L"exFAT") == 0;
}

bool DeleteOneFile(const std::wstring& path, DWORD attributes)
{
    ClearReadOnly(path, attributes);
    return ::DeleteFileW(path.c_str()) != 0;
}

}  // namespace

bool MakeCopyFolder(const std::wstring& folder, DWORD sourceAttributes)
{
    if (!::CreateDirectoryW(folder.c_str(), nullptr)) return false;
    if (sourceAttributes & kFolderMarks) SetMarks(folder, sourceAttributes & kFolderMarks);
    return true;
}

bool EmptyTree(const std::wstring& folder, const std::vector<std::wstring>& keep, int threads, RunReport* report)
{
    RunReport own;
    RunReport& told = report ? *report : own;
    bool complete = true;
    auto removed = [&](bool done, const std::wstring& path) {
        if (done)
            told.Removed();
        else
            told.Failed(path, ::GetLastError());
        return done;
    };
    struct Level {
        std::wstring folder;
        std::vector<Item> items;
        size_t next;
        DWORD attributes;
    };
    std::vector<Level> walk;
    walk.push_back({folder, {}, 0, 0});
    if (!ListFolder(folder, walk[0].items)) complete = removed(false, folder);
    std::vector<std::pair<std::wstring, DWORD>> emptied;  // children before their parents
    FileWorkers workers(threads, [&](const FileJob& job) { return removed(DeleteOneFile(job.from, job.attributes), job.from); });
    while (!walk.empty()) {
        Level& level = walk.back();
        if (level.next == level.items.size()) {
            if (walk.size() > 1) emptied.emplace_back(level.folder, level.attributes);
            walk.pop_back();
            continue;
        }
        const Item& item = level.items[level.next++];
        if (walk.size() == 1 &&
            std::any_of(keep.begin(), keep.end(), [&](const std::wstring& k) { return CompareNames(k, item.name) == 0; }))
            continue;
        std::wstring path = level.folder + L"\\" + item.name;
        if (!IsFolderItem(item)) {
            workers.Add({FileJob::Action::Delete, path, std::wstring(), std::wstring(), item.attributes});
        } else if (IsReparse(item)) {
            complete = removed(::RemoveDirectoryW(path.c_str()) != 0, path) && complete;
        } else {
            Level inner{path, {}, 0, item.attributes};
            if (!ListFolder(path, inner.items)) complete = removed(false, path);
            walk.push_back(std::move(inner));
        }
    }
    complete = workers.Finish() && complete;
    for (const auto& subfolder : emptied) {
        ClearReadOnly(subfolder.first, subfolder.second);
        complete = removed(::RemoveDirectoryW(subfolder.first.c_str()) != 0, subfolder.first) && complete;
    }
    return complete;
}

namespace {

// Removes one item of a copy: a file, a link (never followed), or a folder whole.
bool RemoveItem(const std::wstring& path, const Item& item, int threads, RunReport* report)
{
    if (IsFolderItem(item) && !IsReparse(item) && !EmptyTree(path, {}, threads, report)) return false;
    ClearReadOnly(path, item.attributes);
    bool done = IsFolderItem(item) ? ::RemoveDirectoryW(path.c_str()) : ::DeleteFileW(path.c_str());
    if (done)
        report->Removed();
    else
        report->Failed(path, ::GetLastError());
    return done;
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

std::atomic<unsigned> g_temporaryNumber{0};

// Copies the file beside its earlier copy, then puts it in that copy's place, so
// that a copy that fails leaves the earlier one whole.
bool ReplaceFile(const FileJob& job)
{
    std::wstring folder = job.to.substr(0, job.to.find_last_of(L'\\'));
    std::wstring temporary;
    for (;;) {
        temporary = folder + L"\\~kuraban" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                    std::to_wstring(++g_temporaryNumber) + L".tmp";
        if (::CopyFileW(job.from.c_str(), temporary.c_str(), TRUE)) break;
        DWORD error = ::GetLastError();
        if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;  // a name of the source's own
        ::DeleteFileW(temporary.c_str());
        ::SetLastError(error);
        return false;
    }
    ClearReadOnly(job.to, job.attributes);
    if (::MoveFileExW(temporary.c_str(), job.to.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
    DWORD error = ::GetLastError();
    DeleteOneFile(temporary, ::GetFileAttributesW(temporary.c_str()));
    if (job.attributes & FILE_ATTRIBUTE_READONLY) ::SetFileAttributesW(job.to.c_str(), job.attributes);
    ::SetLastError(error);
    return false;
}

class TreeSync {
public:
    TreeSync(const std::wstring& target, SyncMode mode, RunReport* report, int threads)
        : m_localTimes(KeepsLocalTimes(target)), m_merge(mode == SyncMode::Merge), m_recopy(mode == SyncMode::Recopy), m_report(report ? *report : m_own),
          m_threads(threads), m_workers(threads, [this](const FileJob& job) { return Do(job); })
    {
    }

    bool Run(const std::wstring& source, const std::wstring& target, bool fresh, const std::wstring& previous)
    {
        m_walk.push_back({source, target, previous, fresh, {}, 0});
        Compare(m_walk.back());
        while (!m_walk.empty()) {
            Level& level = m_walk.back();
            if (level.next == level.subfolders.size()) {
                m_walk.pop_back();
                continue;
            }
            Subfolder next = level.subfolders[level.next++];  // Enter grows the walk
            Enter(next);
        }
        bool done = m_workers.Finish();
        return done && m_complete;
    }

private:
    // A source subfolder and what the copy and the earlier copy hold of that name.
    struct Subfolder {
        Item source;
        bool inTarget;
        Item target;
        bool inPrevious;
    };
    struct Level {
        std::wstring from, to, previous;  // previous: empty when there is no earlier copy
        bool fresh;
        std::vector<Subfolder> subfolders;
        size_t next;
    };

    void Fail(const std::wstring& path, DWORD error)
    {
        m_complete = false;
        m_report.Failed(path, error);
    }

    bool Equal(const Item& a, const Item& b) const
    {
        if (a.size != b.size) return false;
        ULONGLONG apart = a.written > b.written ? a.written - b.written : b.written - a.written;
        return apart <= kTimeSlack || (m_localTimes && apart + kTimeSlack >= kHour && apart <= kHour + kTimeSlack);
    }

    bool Remove(const std::wstring& path, const Item& item)
    {
        if (RemoveItem(path, item, m_threads, &m_report)) return true;
        m_complete = false;
        return false;
    }

    // Compares one folder with its copy: the files are done or handed to the
    // workers, the subfolders are kept for the walk to enter.
    void Compare(Level& level)
    {
        std::vector<Item> sources, targets, previous;
        bool sourceWhole = ListFolder(level.from, sources);
        if (!sourceWhole) Fail(level.from, ::GetLastError());
        if (!level.fresh && !ListFolder(level.to, targets)) {
            // What the copy holds is unknown: nothing in it is touched.
            Fail(level.to, ::GetLastError());
            return;
        }
        if (!level.previous.empty() && !ListFolder(level.previous, previous)) previous.clear();

        // Links are left out: followed, they would copy what lies elsewhere, or a
        // whole disk, or loop. Their copies of earlier runs go like anything else
        // the source no longer has.
        sources.erase(std::remove_if(sources.begin(), sources.end(),
                                     [&](const Item& item) {
                                         if (!IsLink(item)) return false;
                                         m_report.Skipped(level.from + L"\\" + item.name, kLinkLeftOut);
                                         return true;
                                     }),
                      sources.end());
        // What the source no longer has goes first, which frees its space. Never
        // after a listing that failed: an unreadable folder is not an empty one.
        if (sourceWhole && !m_merge) {
            for (const Item& target : targets)
                if (!Find(sources, target.name)) Remove(level.to + L"\\" + target.name, target);
        }
        const Item* before = nullptr;
        for (const Item& source : sources) {
            std::wstring from = level.from + L"\\" + source.name;
            // Names that differ only in case (possible on some servers) cannot both
            // have a copy: the second fails.
            bool twin = before && CompareNames(before->name, source.name) == 0;
            before = &source;
            if (twin) {
                Fail(from, ERROR_ALREADY_EXISTS);
                continue;
            }
            const Item* target = Find(targets, source.name);
            const Item* earlier = previous.empty() ? nullptr : Find(previous, source.name);
            if (IsFolderItem(source)) {
                Subfolder subfolder{source, target != nullptr, target ? *target : Item(),
                                    earlier && IsFolderItem(*earlier) && !IsReparse(*earlier)};
                level.subfolders.push_back(std::move(subfolder));
                continue;
            }
            std::wstring to = level.to + L"\\" + source.name;
            if (target && (IsFolderItem(*target) || IsReparse(*target))) {
                if (!Remove(level.to + L"\\" + target->name, *target)) continue;
                target = nullptr;
            }
            if (!target) {
                if (earlier && !IsFolderItem(*earlier) && !IsReparse(*earlier) && Equal(source, *earlier) &&
                    (source.attributes & kFileMarks) == (earlier->attributes & kFileMarks))
                    m_workers.Add({FileJob::Action::Share, from, to, level.previous + L"\\" + earlier->name, 0});
                else
                    m_workers.Add({FileJob::Action::Copy, from, to, std::wstring(), 0});
                continue;
            }
            if (target->name != source.name && !RenameCase(level.to, target->name, source.name))
                Fail(level.to + L"\\" + target->name, ::GetLastError());
            if (m_merge) {
                // A later listed folder's file of the same name takes the place of the earlier one's.
                m_report.Replaced(to);
                m_workers.Add({FileJob::Action::Replace, from, to, std::wstring(), target->attributes});
            } else if (m_recopy || !Equal(source, *target)) {
                m_workers.Add({FileJob::Action::Replace, from, to, std::wstring(), target->attributes});
            } else if ((source.attributes & kFileMarks) != (target->attributes & kFileMarks) &&
                       !SetMarks(to, source.attributes & kFileMarks)) {
                Fail(to, ::GetLastError());
            } else {
                m_report.Kept();
            }
        }
    }

    // Makes the copy of a subfolder ready and compares it.
    void Enter(const Subfolder& subfolder)
    {
        const Level& parent = m_walk.back();
        const Item& source = subfolder.source;
        std::wstring from = parent.from + L"\\" + source.name;
        std::wstring to = parent.to + L"\\" + source.name;
        bool fresh = parent.fresh || !subfolder.inTarget;
        if (subfolder.inTarget) {
            const Item& target = subfolder.target;
            if (!IsFolderItem(target) || IsReparse(target)) {
                if (!Remove(parent.to + L"\\" + target.name, target)) return;
                fresh = true;
            } else {
                if (target.name != source.name && !RenameCase(parent.to, target.name, source.name))
                    Fail(parent.to + L"\\" + target.name, ::GetLastError());
                if ((source.attributes & kFolderMarks) != (target.attributes & kFolderMarks) &&
                    !SetMarks(to, source.attributes & kFolderMarks))
                    Fail(to, ::GetLastError());
            }
        }
        if (fresh && !MakeCopyFolder(to, source.attributes)) {
            Fail(to, ::GetLastError());
            return;
        }
        std::wstring previous = subfolder.inPrevious ? parent.previous + L"\\" + source.name : std::wstring();
        m_walk.push_back({from, to, previous, fresh, {}, 0});
        Compare(m_walk.back());
    }

    // On a worker thread.
    bool Do(const FileJob& job)
    {
        bool done;
        switch (job.action) {
        case FileJob::Action::Replace:
            done = ReplaceFile(job);
            break;
        case FileJob::Action::Share:
            if (m_linksWork && CreateHardLinkFile(job.to.c_str(), job.shared.c_str())) {
                m_report.Kept();
                return true;
            }
            NoteLinkFailure(::GetLastError());
            done = ::CopyFileW(job.from.c_str(), job.to.c_str(), TRUE) != 0;
            break;
        default:
            // The copy is new: failing if it exists spares a look for the target.
            done = ::CopyFileW(job.from.c_str(), job.to.c_str(), TRUE) != 0;
            break;
        }
        if (done)
            m_report.Copied();
        else
            m_report.Failed(job.from, ::GetLastError());
        return done;
    }

    // A file system without links, or another volume, answers the same for every
    // file: no more are tried. A file at the link limit is only copied.
    void NoteLinkFailure(DWORD error)
    {
        if (error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION || error == ERROR_NOT_SAME_DEVICE ||
            error == ERROR_INVALID_PARAMETER)
            m_linksWork = false;
    }

    bool m_localTimes;
    bool m_merge;
    bool m_recopy;
    RunReport m_own;  // when the caller keeps no report
    RunReport& m_report;
    int m_threads;
    std::vector<Level> m_walk;
    bool m_complete = true;
    std::atomic<bool> m_linksWork{true};
    FileWorkers m_workers;
};

}  // namespace

bool SyncTree(const std::wstring& source, const std::wstring& target, bool fresh, SyncMode mode,
              const std::wstring& previous, RunReport* report, int threads)
{
    TreeSync sync(target, mode, report, threads);
    return sync.Run(source, target, fresh, previous);
}
