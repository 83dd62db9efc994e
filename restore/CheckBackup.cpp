// The whole check of one backup: every copy read back and judged by the SHA-256 the
// destination's catalog recorded when it was written, on several threads, and never a
// write to the backup. Its source, where it still has the copy's size and write time,
// is read too: it tells whether a damaged copy can be made anew, and whether a source
// changed under its time. What a run can replace is left for the next scheduled run.
#include "restore/Restore.h"
#include "catalog/CatalogRules.h"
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
#include <unordered_map>

namespace {

const wchar_t kDifferent[] = L"内容がバックアップしたときと違います";
const wchar_t kNoHash[] = L"カタログにこのファイルのハッシュがまだないため確認できません";
const wchar_t kHeld[] = L"ほかのプログラムが使っているため確認できません";
const wchar_t kFolderUnreadable[] = L"このフォルダを読めないため確認できません";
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
    bool hashed;       // the catalog recorded a hash for the copy at that size and time
    Sha256 hash;
};

// What the check found of one file that was not the same, or whose source changed.
struct Finding {
    CheckedFile file;
    DWORD error = 0;          // damaged: the read error, 0 for other bytes
    unsigned sharing = 0;     // damaged: other names of the copy
    bool replaceable = false;  // damaged: its source may still give its bytes back
    Sha256 hash = {};         // damaged: the one recorded
    std::wstring source;      // a source changed under its time: its path
};

// What the catalog recorded of a backup's files, by their below paths as the file
// system compares them.
using Recorded = std::unordered_map<std::wstring, CatalogFile>;

class Checker {
public:
    Checker(const Backup& backup, const std::function<void(const CheckCounts&)>& progress,
            const std::atomic<bool>& stop)
        : m_keeping(TimeKeepingAt(backup.folder)), m_progress(progress), m_stop(stop),
          m_queue(kCheckThreads, [this] { return Reader(); })
    {
    }

    const TimeKeeping& Keeping() const { return m_keeping; }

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
        Finding finding;
        finding.file = {below, copy, 0, 0, false, why};
        m_findings.push_back(finding);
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

    // Of listed folders that share the copy's name, the last that holds the file gave
    // the copy, as a run copies them; "" when none holds it, or it is kept online only.
    // same: whether it has the copy's size and write time.
    std::wstring Source(const Task& task, bool& same) const
    {
        WIN32_FILE_ATTRIBUTE_DATA data;
        for (auto root = task.top->roots.rbegin(); root != task.top->roots.rend(); ++root) {
            std::wstring path = *root + task.rest;
            if (!FileAttributes(path, data) || (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
            same = SameStamp(StampOf(data), task.stamp, m_keeping);
            // Reading it would fetch it from the cloud: the copy is judged alone.
            return IsOnlineOnly(data.dwFileAttributes) ? std::wstring() : path;
        }
        return std::wstring();
    }

    void Check(CopyChecker& reader, const Task& task)
    {
        std::wstring below = task.top->name + task.rest;
        CheckedFile file{below, task.copy, task.stamp.size, task.stamp.written, false, std::wstring()};
        if (!task.hashed) return NotCheckable(file, kNoHash);
        // Reading it would fetch it from the cloud.
        if (IsOnlineOnly(task.attributes)) return NotCheckable(file, kOnlineOnlyText);
        bool sourceSame = false;
        std::wstring source = Source(task, sourceSame);

        CopyReading reading = reader.Read(task.copy, task.stamp, task.hash, source, &m_stop);
        switch (reading.state) {
        case ReadState::Read:
        case ReadState::Unreadable:
            break;
        case ReadState::Replaced:
            return NotCheckable(file, kNoHash);
        case ReadState::Unopened:
            return NotCheckable(file, WithSystemMessage(kCopyUnopenedText, reading.error));
        case ReadState::OutOfReach:
            return Cut(task.copy.substr(0, task.copy.size() - task.rest.size()), reading.error);
        case ReadState::NotJudged:
            if (reading.error == ERROR_CANCELLED && m_stop) return;  // not begun, as far as the user knows
            if (reading.error == ERROR_SHARING_VIOLATION || reading.error == ERROR_LOCK_VIOLATION)
                return NotCheckable(file, WithSystemMessage(kHeld, reading.error));
            return NotCheckable(file, WithSystemMessage(kCopyUnopenedText, reading.error));
        }
        std::optional<Sha256> copy;
        if (reading.state == ReadState::Read) copy = reading.copy;
        CopyState state = WhichChanged(task.hash, copy, reading.source);
        Finding finding;
        finding.file = file;
        switch (state) {
        case CopyState::Intact:
        case CopyState::SourceChanged: {
            std::lock_guard<std::mutex> lock(m_mutex);
            ++m_counts.same;
            m_counts.bytes += reading.bytes;
            if (state == CopyState::SourceChanged) {
                ++m_counts.sourceChanged;
                finding.file.why = kSourceChangedText;
                finding.source = source;
                m_findings.push_back(finding);
            }
            return Tell();
        }
        case CopyState::DamagedReplaceable:
        case CopyState::Damaged:
            break;
        }
        finding.file.damaged = true;
        finding.file.why = reading.error ? SystemMessage(reading.error) : kDifferent;
        finding.error = reading.error;
        finding.sharing = OtherNames(task.copy);
        finding.hash = task.hash;
        // A source of the copy's size and time that was not read is left to the run.
        finding.replaceable = state == CopyState::DamagedReplaceable || (sourceSame && !reading.source);
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_counts.damaged;
        if (!finding.replaceable) ++m_counts.lost;
        m_counts.bytes += reading.bytes;
        m_findings.push_back(finding);
        Tell();
    }

    void NotCheckable(CheckedFile& file, const std::wstring& why)
    {
        file.why = why;
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_counts.notCheckable;
        Finding finding;
        finding.file = file;
        m_findings.push_back(finding);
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

// Hands every file below one copy to the checker, folder by folder, with the hash the
// catalog recorded for it where it recorded the copy at its size and time; false when
// stopped.
bool Walk(const Backup& backup, const Copy& top, const Recorded& recorded, Checker& checker,
          const std::atomic<bool>& stop)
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
            if (IsPlainFolder(item)) {
                pending.push_back(path);
            } else if (IsPlainFile(item)) {
                Task task{&top, path, folder + L"\\" + item.name, {item.size, item.written}, item.attributes, false, {}};
                auto known = recorded.find(FoldedName(top.name + path));
                if (known != recorded.end() && known->second.hashed &&
                    SameStamp({known->second.size, known->second.written}, task.stamp, checker.Keeping())) {
                    task.hashed = true;
                    task.hash = known->second.hash;
                    task.stamp = {known->second.size, known->second.written};
                }
                checker.Add(std::move(task));
            }
        }
        // Folders in name order, the first listed first.
        std::reverse(pending.begin() + folders, pending.end());
    }
    return true;
}

// What the catalog at the destination recorded of the backup, and the catalog itself
// for the marks of what no run can replace; none for a backup it does not hold yet.
std::unique_ptr<Catalog> RecordedFiles(const Backup& backup, const BackupPlace& place, Recorded& recorded)
{
    std::wstring destination, why;
    if (!LongPath(Widen(place.destination), destination)) return nullptr;
    if (destination.back() == L'\\') destination.pop_back();
    std::wstring top = destination + L"\\";
    if (backup.folder.size() <= top.size() || FoldedName(backup.folder.substr(0, top.size())) != FoldedName(top))
        return nullptr;
    std::unique_ptr<Catalog> catalog = Catalog::Open(destination, why);
    if (!catalog) return nullptr;
    std::wstring folder = FoldedName(backup.folder.substr(top.size()));
    std::vector<CatalogFile> files;
    for (const CatalogBackup& b : catalog->Backups()) {
        if (FoldedName(b.folder) != folder || !catalog->Files(b.seq, files)) continue;
        for (CatalogFile& file : files)
            if (!file.folder) recorded[FoldedName(file.below)] = std::move(file);
    }
    return catalog;
}

}  // namespace

CheckResult CheckBackup(const Backup& backup, const BackupPlace& place,
                        const std::function<void(const CheckCounts&)>& progress, const std::atomic<bool>& stop,
                        RunReport& report)
{
    Recorded recorded;
    std::unique_ptr<Catalog> catalog = RecordedFiles(backup, place, recorded);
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
    for (const Copy& copy : copies) whole = whole && Walk(backup, copy, recorded, checker, stop);
    CheckResult result = checker.Finish();
    result.stopped = !whole || stop || checker.WasCut();

    const bool manual = backup.kind == BackupKind::Manual;
    std::vector<std::wstring> damaged;
    for (const Finding& f : checker.Findings()) {
        if (!f.source.empty()) {
            report.Failed(f.source, kSourceChangedText);
        } else if (!f.file.damaged) {
            report.Skipped(f.file.copy, f.file.why);
        } else if (!f.replaceable) {
            report.Damaged(f.file.copy, f.error, f.sharing, kNotReplaceableText);
            if (catalog) catalog->MarkDamaged(f.hash);
        } else {
            report.Damaged(f.file.copy, f.error, f.sharing, manual ? kManualKept : kReplacedNextText);
            damaged.push_back(f.file.copy);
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
    bool success = !result.stopped && result.counts.damaged == 0 && result.counts.sourceChanged == 0;
    return WriteReport(dataFolder, {LogTimeStamp(), success, RunKind::Check, Narrow(PlainPath(backup.folder)), true},
                       CheckCountsText(result.counts, result.stopped), report);
}
