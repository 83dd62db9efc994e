// The whole check of one backup against its sources: every copy whose source is
// unchanged read back and compared, on several threads, and never a write to the
// backup. What it finds damaged is left for the next scheduled run to replace.
#include "restore/Restore.h"
#include "files/CompareContents.h"
#include "files/FileOps.h"
#include "files/FileTimes.h"
#include "files/WidePath.h"
#include "files/WorkQueue.h"
#include "log/BackupLog.h"
#include "log/RunReport.h"
#include "platform/Seams.h"
#include "platform/WideText.h"
#include "runs/FoundCopies.h"
#include <algorithm>
#include <memory>
#include <mutex>

namespace {

const wchar_t kDifferent[] = L"内容が元のファイルと違います";
const wchar_t kChanged[] = L"元のファイルが変更されたため確認できません";
const wchar_t kGone[] = L"元のファイルがないため確認できません";
const wchar_t kNotListed[] = L"元のフォルダがバックアップするフォルダの一覧にないため確認できません";
const wchar_t kHeld[] = L"ほかのプログラムが使っているため確認できません";
const wchar_t kSourceUnreadable[] = L"元のファイルを読めないため確認できません";
const wchar_t kFolderUnreadable[] = L"このフォルダを読めないため確認できません";
const wchar_t kReplacedNext[] = L"（次の定期バックアップで置き換えます）";
const wchar_t kManualKept[] = L"（手動バックアップのコピーは自動では置き換わりません）";
const wchar_t kNotRecorded[] = L"見つけた壊れたファイルを記録できなかったため、次の定期バックアップで置き換えられません";
// Small files under Wine are mostly a wait on their opens: several readers keep the
// disk busy. As many as the copy engine's threads.
const int kCheckThreads = 4;
const DWORD kProgressMs = 200;

// The sources of the files below one copy: the listed folders of its name, in list
// order (none when no listed folder has that copy any more).
struct Copy {
    std::wstring name;
    std::vector<std::wstring> roots;
};

struct Task {
    const Copy* top;
    std::wstring rest;  // the path below the copy, from its backslash
    std::wstring copy;
    FileStamp stamp;
    DWORD attributes;  // of the copy, as listed
};

// What the check found of one file that was not the same.
struct Finding {
    CheckedFile file;
    DWORD error;       // damaged: the read error, 0 for other bytes
    unsigned sharing;  // damaged: other names of the copy
};

class Checker {
public:
    Checker(const Backup& backup, const std::function<void(const CheckCounts&)>& progress,
            const std::atomic<bool>& stop)
        : m_keeping(TimeKeepingAt(backup.folder)), m_progress(progress), m_stop(stop),
          m_queue(kCheckThreads, [this] { return Reader(); })
    {
    }

    // Waits while the queue is full.
    void Add(Task task) { m_queue.Add(std::move(task)); }

    // A folder of the backup, or a whole copy, that could not be listed (error).
    void FolderUnreadable(const std::wstring& below, const std::wstring& folder, DWORD error)
    {
        if (IsOutOfReach(error)) return Cut(folder, error);
        Unchecked(below, folder, WithSystemMessage(kFolderUnreadable, error));
    }

    // The backup's share or device went away: no further file is read, and one line says
    // so for all the files left.
    void Cut(const std::wstring& where, DWORD error)
    {
        if (!m_cut.exchange(true)) Unchecked(L"", where, WithSystemMessage(kOutOfReachText, error));
    }
    bool WasCut() const { return m_cut; }

    // Waits for every task; the counts and findings, in below order.
    CheckResult Finish()
    {
        m_queue.Finish();
        std::sort(m_findings.begin(), m_findings.end(), [](const Finding& a, const Finding& b) {
            return CompareNames(a.file.below, b.file.below) < 0;
        });
        if (m_progress) m_progress(m_counts);
        CheckResult result;
        result.counts = m_counts;
        for (const Finding& f : m_findings) result.files.push_back(f.file);
        return result;
    }

    const std::vector<Finding>& Findings() const { return m_findings; }

private:
    void Unchecked(const std::wstring& below, const std::wstring& copy, const std::wstring& why)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_counts.notCheckable;
        m_findings.push_back({{below, copy, 0, 0, false, why}, 0, 0});
    }

    // One thread's work: its own reader, kept from copy to copy.
    WorkQueue<Task>::Work Reader()
    {
        auto reader = std::make_shared<CopyChecker>(m_keeping);
        return [this, reader](const Task& task) {
            if (!m_stop && !m_cut) Check(*reader, task);
            return true;
        };
    }

    void Check(CopyChecker& reader, const Task& task)
    {
        std::wstring below = task.top->name + task.rest;
        CheckedFile file{below, task.copy, task.stamp.size, task.stamp.written, false, std::wstring()};
        if (task.top->roots.empty()) return NotCheckable(file, kNotListed);
        // Reading either would fetch it from the cloud.
        if (IsOnlineOnly(task.attributes)) return NotCheckable(file, kOnlineOnlyText);
        // Of listed folders that share the copy's name, the last that holds the file
        // gave the copy, as a run copies them.
        WIN32_FILE_ATTRIBUTE_DATA data;
        std::wstring source;
        DWORD error = ERROR_FILE_NOT_FOUND;
        for (auto root = task.top->roots.rbegin(); root != task.top->roots.rend() && source.empty(); ++root) {
            std::wstring path = *root + task.rest;
            if (!FileAttributes(path, data))
                error = ::GetLastError();
            else if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                source = path;
        }
        if (source.empty())
            return NotCheckable(file, NotThere(error) ? kGone : WithSystemMessage(kSourceUnreadable, error));
        if (IsOnlineOnly(data.dwFileAttributes)) return NotCheckable(file, kOnlineOnlyText);

        CopyCheck check = reader.Check(source, task.copy, &m_stop);
        switch (check.state) {
        case CopyState::Same: {
            std::lock_guard<std::mutex> lock(m_mutex);
            ++m_counts.same;
            m_counts.bytes += check.bytes;
            return Tell();
        }
        case CopyState::Different:
        case CopyState::Unreadable: {
            DWORD sharing = OtherNames(task.copy);
            file.damaged = true;
            file.why = check.error ? SystemMessage(check.error) : kDifferent;
            std::lock_guard<std::mutex> lock(m_mutex);
            ++m_counts.damaged;
            m_counts.bytes += check.bytes;
            m_findings.push_back({file, check.error, sharing});
            return Tell();
        }
        case CopyState::Changed:
            return NotCheckable(file, kChanged);
        case CopyState::Unopened:
            return NotCheckable(file, WithSystemMessage(kCopyUnopenedText, check.error));
        case CopyState::OutOfReach:
            return Cut(task.copy.substr(0, task.copy.size() - task.rest.size()), check.error);
        case CopyState::NotJudged:
            if (check.error == ERROR_CANCELLED && m_stop) return;  // not begun, as far as the user knows
            if (check.error == ERROR_SHARING_VIOLATION || check.error == ERROR_LOCK_VIOLATION)
                return NotCheckable(file, WithSystemMessage(kHeld, check.error));
            return NotCheckable(file, NotThere(check.error) ? kGone : WithSystemMessage(kSourceUnreadable, check.error));
        }
    }

    void NotCheckable(CheckedFile& file, const std::wstring& why)
    {
        file.why = why;
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_counts.notCheckable;
        m_findings.push_back({file, 0, 0});
        Tell();
    }

    // Under the lock.
    void Tell()
    {
        DWORD now = ::GetTickCount();
        if (!m_progress || now - m_told < kProgressMs) return;
        m_told = now;
        m_progress(m_counts);
    }

    const TimeKeeping m_keeping;
    const std::function<void(const CheckCounts&)>& m_progress;
    const std::atomic<bool>& m_stop;
    std::mutex m_mutex;  // of the counts, the findings and the progress told
    CheckCounts m_counts;
    std::vector<Finding> m_findings;
    std::atomic<bool> m_cut{false};
    DWORD m_told = ::GetTickCount();
    // Last: its threads start at once and use all of the above.
    WorkQueue<Task> m_queue;
};

// Hands every file below one copy to the checker, folder by folder; false when stopped.
bool Walk(const Backup& backup, const Copy& top, Checker& checker, const std::atomic<bool>& stop)
{
    std::vector<std::wstring> pending = {std::wstring()};  // paths below the copy, from their backslash
    std::vector<Item> items;
    while (!pending.empty()) {
        if (stop || checker.WasCut()) return false;
        std::wstring rest = std::move(pending.back());
        pending.pop_back();
        std::wstring folder = backup.folder + L"\\" + top.name + rest;
        if (!ListFolder(folder, items)) checker.FolderUnreadable(top.name + rest, folder, ::GetLastError());
        size_t folders = pending.size();
        for (const Item& item : items) {
            std::wstring path = rest + L"\\" + item.name;
            if (IsPlainFolder(item))
                pending.push_back(path);
            else if (IsPlainFile(item))
                checker.Add({&top, path, folder + L"\\" + item.name, {item.size, item.written}, item.attributes});
        }
        // Folders in name order, the first listed first.
        std::reverse(pending.begin() + folders, pending.end());
    }
    return true;
}

}  // namespace

CheckResult CheckBackup(const Backup& backup, const BackupPlace& place,
                        const std::function<void(const CheckCounts&)>& progress, const std::atomic<bool>& stop,
                        RunReport& report)
{
    // The copies of the listed folders: a manual backup names them, a dated folder or
    // a generation holds nothing else.
    Checker checker(backup, progress, stop);
    std::vector<Copy> copies;
    if (backup.kind == BackupKind::Manual) {
        for (const std::wstring& name : backup.copies) copies.push_back({name, {}});
    } else {
        std::vector<Item> items;
        if (!ListFolder(backup.folder, items)) checker.FolderUnreadable(L"", backup.folder, ::GetLastError());
        for (const Item& item : items)
            if (IsPlainFolder(item)) copies.push_back({item.name, {}});
    }
    for (Copy& copy : copies) copy.roots = OriginalPlaces(place.listed, copy.name);
    bool whole = true;
    for (const Copy& copy : copies) whole = whole && Walk(backup, copy, checker, stop);
    CheckResult result = checker.Finish();
    result.stopped = !whole || stop || checker.WasCut();

    const bool manual = backup.kind == BackupKind::Manual;
    std::vector<std::wstring> damaged;
    for (const Finding& f : checker.Findings()) {
        if (f.file.damaged) {
            report.Damaged(f.file.copy, f.error, f.sharing, manual ? kManualKept : kReplacedNext);
            damaged.push_back(f.file.copy);
        } else {
            report.Skipped(f.file.copy, f.file.why);
        }
    }
    // A scheduled run never writes the manual backup's copies: nothing would take them.
    if (!manual && !damaged.empty() && !AddFoundCopies(place.dataFolder, damaged))
        report.Notice(Widen(FoundCopiesPath(place.dataFolder)), kNotRecorded);
    return result;
}

std::string CheckCountsText(const CheckCounts& counts, bool stopped)
{
    return "一致 " + std::to_string(counts.same) + " 件、破損 " + std::to_string(counts.damaged) + " 件、確認不可 " +
           std::to_string(counts.notCheckable) + " 件" + (stopped ? "、中止" : "");
}

bool ReportCheck(const std::string& dataFolder, const Backup& backup, const CheckResult& result,
                 const RunReport& report)
{
    bool success = !result.stopped && result.counts.damaged == 0;
    return WriteReport(dataFolder, {LogTimeStamp(), success, RunKind::Check, Narrow(PlainPath(backup.folder)), true},
                       CheckCountsText(result.counts, result.stopped), report);
}
