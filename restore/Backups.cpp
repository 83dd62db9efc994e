// Which backups a destination holds, when each was made and how its run ended: read
// from the destination's folders, the report and the generation log, then decided
// apart from the reading.
#include "restore/Restore.h"
#include "files/WidePath.h"
#include "folderlist/FolderList.h"
#include "log/BackupLog.h"
#include "platform/Mbcs.h"
#include "platform/Seams.h"
#include "platform/WideText.h"
#include "runs/RunMark.h"
#include "runs/Schedule.h"
#include <algorithm>

namespace {

// CatalogName in restore/BackupCatalog.cpp spells this name out again; the two must stay alike.
const char kDatedRoot[] = "BackUpFDate";

// True for an empty text, so the caller checks the length first. Only 0 to 9 count, not full-width
// digits.
bool AllDigits(const std::wstring& text)
{
    return std::all_of(text.begin(), text.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; });
}

// Compares text only, ignoring case and a trailing backslash; two spellings of one folder, such as
// a drive letter and a share, count as different.
bool SameFolder(const std::string& a, const std::string& b)
{
    return mbcs::EqualNoCase(mbcs::TrimBackslash(a), mbcs::TrimBackslash(b));
}

// Falls back to the path as given, so a backup whose path has no long form is still listed.
std::wstring LongForm(const std::string& path)
{
    std::wstring wide;
    return LongPath(Widen(path), wide) ? wide : Widen(path);
}

BackupResult ResultOf(bool success) { return success ? BackupResult::Success : BackupResult::Failure; }

bool IsUntrustedIn(const std::vector<std::string>& untrusted, const std::string& folder)
{
    return std::any_of(untrusted.begin(), untrusted.end(), [&](const std::string& u) { return SameFolder(u, folder); });
}

// A dated folder as the scan found it.
struct Dated {
    std::wstring name;
    // The 14 digits without the suffix; runs and marks know the folder by these.
    std::string stamp;
    bool unfinished;  // named <stamp>_未完了
    __int64 start;
};

// The report's runs into BackUpFDate, oldest first, with the clock value of their end.
std::vector<std::pair<__int64, const ReportedRun*>> DatedRuns(const std::vector<ReportedRun>& runs,
                                                              const std::string& root)
{
    // Walking the runs backwards gives oldest first only because the report lists the newest
    // first. The pointers lead into the caller's vector, which must outlive the result.
    std::vector<std::pair<__int64, const ReportedRun*>> dated;
    for (auto run = runs.rbegin(); run != runs.rend(); ++run)
        if (run->kind == RunKind::Scheduled && SameFolder(run->target, root))
            dated.emplace_back(LogStampTime(run->stamp), &*run);
    return dated;
}

// The run that wrote a dated folder: the runs name BackUpFDate and are stamped at
// their end, so it is the first that ended at the folder's start or later, and
// before the next dated run started (next: 0 for none).
const ReportedRun* DatedRun(const std::vector<std::pair<__int64, const ReportedRun*>>& runs, __int64 start,
                            __int64 next)
{
    // With folders started at 10:00 and 12:00, a run that ended at 10:40 belongs to the first. If
    // the only run ended at 12:30, the first folder gets none, as 12:30 is past the next start,
    // and its result stays unknown.
    for (const auto& run : runs)
        if (run.first >= start && (next == 0 || run.first < next)) return run.second;
    return nullptr;
}

// A generation log line's stamp, outcome and target.
bool ParseLogLine(const std::string& line, __int64& time, bool& success, std::string& target)
{
    // The fields are parted by tabs. With fewer than two tabs the line is refused before any
    // output is written.
    size_t first = line.find('\t');
    size_t second = first == std::string::npos ? first : line.find('\t', first + 1);
    if (second == std::string::npos) return false;
    time = LogStampTime(line.substr(0, first));
    // Any word other than 成功 counts as a failure.
    success = line.compare(first + 1, second - first - 1, "成功") == 0;
    target = line.substr(second + 1);
    while (!target.empty() && (target.back() == '\n' || target.back() == '\r')) target.pop_back();
    return true;
}

// The names of the copies of the listed folders in a listing, one per copy name.
std::vector<std::wstring> CopiesIn(const std::vector<Item>& items, const std::vector<std::string>& listed)
{
    std::vector<std::wstring> copies;
    for (const auto& group : GroupByCopyName(listed)) {
        // Listed folders that share a copy name share one copy, so the first of the group stands
        // for all. The name returned is the one on disk, which may differ in case.
        const Item* copy = Find(items, Widen(CopyName(group[0])));
        if (copy && IsPlainFolder(*copy)) copies.push_back(copy->name);
    }
    return copies;
}

}  // namespace

// An unknown result gives an empty text, never null.
const char* ResultWord(BackupResult result)
{
    switch (result) {
    case BackupResult::Success:
        return "成功";
    case BackupResult::Failure:
        return "失敗";
    case BackupResult::Unfinished:
        return "未完了";
    case BackupResult::Running:
        return "実行中";
    default:
        return "";
    }
}

std::vector<Backup> BackupsOf(const BackupPlace& place, const DestinationScan& scan)
{
    std::vector<Backup> backups;
    const std::string base = mbcs::TrimBackslash(place.destination);
    // Runs after the logs have given a result, because it overrides them. Running is tested last
    // and so wins over unfinished: a folder being written now may be on the untrusted list too.
    auto mark = [&](Backup& backup, const std::string& folder) {
        if (IsUntrustedIn(scan.untrusted, folder)) backup.result = BackupResult::Unfinished;
        if (!place.running.empty() && SameFolder(place.running, folder)) backup.result = BackupResult::Running;
    };

    const std::string root = base + "\\" + kDatedRoot;
    const std::wstring unfinished = Widen(kUnfinishedSuffix);
    std::vector<Dated> dated;
    for (const std::wstring& name : scan.dated) {
        // Accepts 20240105093000 and the same with the suffix. The length is tested before the
        // digits, so a shorter name is dropped without being cut.
        bool cut = name.size() == 14 + unfinished.size() && name.compare(14, std::wstring::npos, unfinished) == 0;
        if ((name.size() != 14 && !cut) || !AllDigits(name.substr(0, 14))) continue;
        dated.push_back({name, Narrow(name.substr(0, 14)), cut, StampTime(name.substr(0, 14))});
    }
    // Stamps have a fixed width, so text order is time order. DatedRun depends on it: the next
    // element's start closes the window of this one.
    std::sort(dated.begin(), dated.end(), [](const Dated& a, const Dated& b) { return a.stamp < b.stamp; });
    const auto datedRuns = DatedRuns(scan.runs, root);
    for (size_t i = 0; i < dated.size(); ++i) {
        const Dated& d = dated[i];
        Backup backup{BackupKind::Dated, d.stamp, LongForm(root + "\\" + Narrow(d.name)), d.start, BackupResult::Unknown};
        const ReportedRun* run = DatedRun(datedRuns, d.start, i + 1 < dated.size() ? dated[i + 1].start : 0);
        if (run) backup.result = ResultOf(run->success);
        // The folder's own name outweighs the report: with the suffix it is unfinished even if a
        // run was matched to it.
        if (d.unfinished) backup.result = BackupResult::Unfinished;
        // Marked by the bare stamp, the form RunningFolder returns, and not by the suffixed name
        // on disk.
        mark(backup, root + "\\" + d.stamp);
        backups.push_back(backup);
    }

    for (int i = 0; i < kGenerationCount; ++i) {
        // A generation without a copy of a listed folder is not shown, whatever the logs say of
        // it.
        if (scan.generationCopies[i].empty()) continue;
        const std::string folder = base + "\\" + GenerationName(i);
        Backup backup{BackupKind::Generation, GenerationName(i), LongForm(folder), 0, BackupResult::Unknown};
        __int64 logged = 0;
        bool loggedSuccess = false;
        std::string target;
        // The log line counts only if it names this very folder and its stamp could be read;
        // otherwise time stays 0 and the report alone decides.
        if (ParseLogLine(scan.generationLines[i], logged, loggedSuccess, target) && SameFolder(target, folder) && logged) {
            backup.time = logged;
            backup.result = ResultOf(loggedSuccess);
        }
        // The report's run of that time, else its newest into the generation.
        for (const ReportedRun& run : scan.runs) {
            if (run.kind != RunKind::Scheduled || !SameFolder(run.target, folder)) continue;
            __int64 ended = LogStampTime(run.stamp);
            // Once the log gave a time, only a run stamped the same is taken; if there is none,
            // the log's time and result stand. With time 0 the first run passes, which is the
            // newest.
            if (backup.time && ended != backup.time) continue;
            backup.time = ended;
            backup.result = ResultOf(run.success);
            break;
        }
        mark(backup, folder);
        backups.push_back(backup);
    }

    if (!scan.manualCopies.empty()) {
        // The folder is the destination itself, which also holds the dated folders and the
        // generations, so the copies are listed by name.
        Backup backup{BackupKind::Manual, "", LongForm(base), 0, BackupResult::Unknown, scan.manualCopies};
        auto run = std::find_if(scan.runs.begin(), scan.runs.end(), [&](const ReportedRun& r) {
            return r.kind == RunKind::Manual && SameFolder(r.target, base);
        });
        if (run != scan.runs.end()) {
            backup.time = LogStampTime(run->stamp);
            backup.result = ResultOf(run->success);
        } else if (scan.manualWritten) {
            // With no manual run in the report, the newest write time among the copies stands in
            // for the time, and the result stays unknown.
            backup.time = ClockOfFileTime(scan.manualWritten);
        }
        mark(backup, base);
        backups.push_back(backup);
    }

    // Newest first, with backups of unknown time (0) at the end. Being stable, it leaves equal
    // times in the order added: dated, generations, manual.
    std::stable_sort(backups.begin(), backups.end(), [](const Backup& a, const Backup& b) {
        if (!a.time || !b.time) return a.time && !b.time;
        return a.time > b.time;
    });
    return backups;
}

std::vector<Backup> FindBackups(const BackupPlace& place)
{
    DestinationScan scan;
    const std::string base = mbcs::TrimBackslash(place.destination);
    std::vector<Item> items;
    // What a listing gives, whole or not, is what there is to show.
    ListFolder(LongForm(base + "\\" + kDatedRoot), items);
    for (const Item& item : items)
        if (IsPlainFolder(item)) scan.dated.push_back(item.name);
    for (int i = 0; i < kGenerationCount; ++i) {
        ListFolder(LongForm(base + "\\" + GenerationName(i)), items);
        scan.generationCopies[i] = CopiesIn(items, place.listed);
    }
    ListFolder(LongForm(base), items);
    scan.manualCopies = CopiesIn(items, place.listed);
    // Find cannot miss here: the names were taken from this same listing, so items must not be
    // refilled before this loop.
    for (const std::wstring& copy : scan.manualCopies)
        scan.manualWritten = std::max(scan.manualWritten, Find(items, copy)->written);

    scan.runs = ReadReportRuns(place.dataFolder);
    // The order matters: the data folder is set before the log is read, and the lines are fetched
    // after that.
    BackupLog log;
    log.SetDataFolder(place.dataFolder);
    log.ReadGenerationLog();
    for (int i = 0; i < kGenerationCount; ++i) scan.generationLines[i] = log.GenerationLine(i);
    scan.untrusted = UntrustedFolders();
    return BackupsOf(place, scan);
}

// Returns the folder in the form BackupsOf compares with place.running; empty when no run is on or
// its mark cannot be read.
std::string RunningFolder(BackupRun busy, const std::string& destination)
{
    if (busy == BackupRun::Manual) return destination;
    RunMark mark;
    if (busy != BackupRun::Scheduled || !ReadRunMark(mark)) return std::string();
    // A dated run's mark holds the parent and the stamp: D:\B\BackUpFDate and 20240105093000 are
    // joined by a backslash. Without a stamp the folder is already the target.
    return mark.stamp.empty() ? mark.folder : mark.folder + "\\" + mark.stamp;
}
