#include "log/BackupReport.h"
#include "log/BackupLog.h"
#include "platform/Mbcs.h"
#include "platform/StdioFile.h"
#include "platform/WideText.h"
#include <map>
#include <mutex>
#include <vector>

namespace {

const char kBom[] = "\xEF\xBB\xBF";

std::string Utf8Of(const std::string& ansi)
{
    return Utf8(Widen(ansi));
}

// The report's lines without their line ends; a missing report has none. False
// when it exists but cannot be read. Other programs (a spreadsheet, a viewer, a
// scanner) may hold it open as they read it.
bool ReadReport(const std::string& path, std::vector<std::string>& lines)
{
    std::string bytes;
    DWORD error = 0;
    if (!ReadFileBytes(path, bytes, &error)) return error == ERROR_FILE_NOT_FOUND;
    if (bytes.compare(0, 3, kBom) == 0) bytes.erase(0, 3);
    lines = mbcs::SplitLines(bytes);
    return true;
}

// The words of the kinds, in the order of RunKind.
const char* const kKindWords[] = {"定期", "手動", "復元", "確認", "削除"};

// A run's line: its stamp, outcome, kind and target. A kind this program does not
// know (of a later version) is a run all the same, of none of its kinds.
struct RunLine {
    std::string stamp;  // in UTF-8
    bool success;
    bool known;
    RunKind kind;
    std::string target;  // in UTF-8
};

bool ParseRunLine(const std::string& line, RunLine& run)
{
    if (line.empty() || line[0] == '\t') return false;
    size_t first = line.find('\t');
    if (first == std::string::npos) return false;
    size_t second = line.find('\t', first + 1);
    if (second == std::string::npos) return false;
    size_t third = line.find('\t', second + 1);
    run.stamp = line.substr(0, first);
    run.success = line.compare(first + 1, second - first - 1, Utf8Of("成功")) == 0;
    std::string word = line.substr(second + 1, third == std::string::npos ? std::string::npos : third - second - 1);
    run.known = false;
    for (size_t i = 0; i < sizeof(kKindWords) / sizeof(kKindWords[0]); ++i) {
        if (word == Utf8Of(kKindWords[i])) {
            run.known = true;
            run.kind = static_cast<RunKind>(i);
        }
    }
    size_t fourth = third == std::string::npos ? third : line.find('\t', third + 1);
    run.target = third == std::string::npos ? std::string()
                                            : line.substr(third + 1, fourth == std::string::npos ? fourth : fourth - third - 1);
    return true;
}

bool IsScheduled(const RunLine& run) { return run.known && run.kind == RunKind::Scheduled; }

// The lines of the newest runs, each run's first line and its item lines, and
// beyond them the newest scheduled run and the newest good one, which the
// schedule's watch goes by.
std::vector<std::string> NewestRuns(const std::vector<std::string>& lines, size_t runs,
                                    bool scheduledSeen = false, bool goodSeen = false)
{
    std::vector<std::string> kept;
    size_t seen = 0;
    bool keeping = false;
    for (const std::string& line : lines) {
        if (line.empty()) continue;
        RunLine run;
        if (ParseRunLine(line, run)) {
            bool scheduled = IsScheduled(run);
            bool remembered = scheduled && (!scheduledSeen || (run.success && !goodSeen));
            keeping = ++seen <= runs || remembered;
            if (scheduled) scheduledSeen = true;
            if (scheduled && run.success) goodSeen = true;
        }
        if (keeping) kept.push_back(line);
    }
    return kept;
}

std::string Counts(const RunReport::Counts& c)
{
    return "コピー " + std::to_string(c.copied) + " 件、そのまま " + std::to_string(c.kept) + " 件、削除 " +
           std::to_string(c.removed) + " 件、失敗 " + std::to_string(c.failed) + " 件、省略 " +
           std::to_string(c.skipped) + " 件、除外 " + std::to_string(c.excluded) + " 件";
}

const char* KindText(RunReport::Kind kind)
{
    switch (kind) {
    case RunReport::Kind::Failed:
        return "失敗";
    case RunReport::Kind::Skipped:
        return "省略";
    case RunReport::Kind::Notice:
        return "注意";
    case RunReport::Kind::Deleted:
        return "削除";
    default:
        return "上書き";
    }
}

}  // namespace

const char* RunKindWord(RunKind kind)
{
    return kKindWords[static_cast<int>(kind)];
}

std::string ReportPath(const std::string& dataFolder)
{
    return dataFolder + "\\" + kReportFileName;
}

namespace {

// The runs each report has not taken yet, newest first, as the report's lines: a
// report that cannot be read or replaced now takes them at a later write or flush.
// g_writing keeps writers of the report one at a time, for as long as a held report
// makes them wait; g_pendingLock guards the waiting runs for a moment only, so that
// a reader is never kept waiting by a writer.
std::mutex g_writing;
std::mutex g_pendingLock;
std::map<std::string, std::vector<std::string>> g_pending;

std::vector<std::string> Waiting(const std::string& dataFolder)
{
    std::lock_guard<std::mutex> lock(g_pendingLock);
    auto waiting = g_pending.find(dataFolder);
    return waiting == g_pending.end() ? std::vector<std::string>() : waiting->second;
}

// The lines of one run in the report.
std::vector<std::string> RunLines(const std::string& dataFolder, const ReportedRun& run, const std::string& counts,
                                  const RunReport& report)
{
    std::vector<std::string> lines;
    lines.push_back(Utf8Of(run.stamp + "\t" + (run.success ? "成功" : "失敗") + "\t" + RunKindWord(run.kind) + "\t" +
                           run.target + "\t" + counts));
    if (!run.logWritten) lines.push_back(Utf8Of(std::string("\t失敗\t") + dataFolder + "\tこの実行をログに記録できませんでした"));
    for (const RunReport::Item& item : report.Items()) {
        std::wstring why = item.kind == RunReport::Kind::Replaced ? L"後に並ぶ同じ名前のフォルダのファイルで置き換えました"
                                                                   : item.why;
        lines.push_back(Utf8Of(std::string("\t") + KindText(item.kind) + "\t") + Utf8(item.path) + "\t" + Utf8(why));
    }
    if (size_t more = report.MoreItems()) lines.push_back(Utf8Of("\tほか\t" + std::to_string(more) + " 件は記録していません"));
    return lines;
}

// Under g_writing: the waiting runs put before the report's own. A report that
// cannot be read is never written over: its runs would be lost.
bool FlushPending(const std::string& dataFolder)
{
    std::vector<std::string> lines = Waiting(dataFolder);
    if (lines.empty()) return true;
    std::string path = ReportPath(dataFolder);
    std::vector<std::string> older;
    if (!ReadReport(path, older)) return false;
    lines.insert(lines.end(), older.begin(), older.end());
    std::string bytes = kBom;
    for (const std::string& line : NewestRuns(lines, kReportRuns)) bytes += line + "\r\n";
    if (!ReplaceFileBytes(path, bytes)) return false;
    std::lock_guard<std::mutex> lock(g_pendingLock);
    g_pending.erase(dataFolder);
    return true;
}

}  // namespace

bool WriteReport(const std::string& dataFolder, const ReportedRun& run, const RunReport& report)
{
    return WriteReport(dataFolder, run, Counts(report.GetCounts()), report);
}

bool WriteReport(const std::string& dataFolder, const ReportedRun& run, const std::string& counts,
                 const RunReport& report)
{
    std::vector<std::string> lines = RunLines(dataFolder, run, counts, report);
    std::lock_guard<std::mutex> writing(g_writing);
    {
        std::lock_guard<std::mutex> lock(g_pendingLock);
        std::vector<std::string>& waiting = g_pending[dataFolder];
        lines.insert(lines.end(), waiting.begin(), waiting.end());
        waiting = NewestRuns(lines, kReportRuns);
    }
    return FlushPending(dataFolder);
}

bool FlushReport(const std::string& dataFolder)
{
    // A writer at work takes the waiting runs with its own.
    std::unique_lock<std::mutex> writing(g_writing, std::try_to_lock);
    return writing.owns_lock() && FlushPending(dataFolder);
}

RunHistory ReadRunHistory(const std::string& dataFolder, __int64 now)
{
    RunHistory history;
    // The waiting runs first: one that goes into the report meanwhile is then read
    // twice, never missed.
    std::vector<std::string> lines = Waiting(dataFolder), older;
    size_t waitingLines = lines.size();
    bool readable = ReadReport(ReportPath(dataFolder), older);
    lines.insert(lines.end(), older.begin(), older.end());
    for (size_t i = 0; i < lines.size(); ++i) {
        RunLine run;
        if (!ParseRunLine(lines[i], run) || !IsScheduled(run)) continue;
        __int64 ended = LogStampTime(run.stamp);
        if (ended > now) {
            history.goodLater = history.goodLater || run.success;
            continue;
        }
        if (!history.newestScheduled) history.newestScheduled = ended;
        if (run.success && !history.newestGoodScheduled) {
            history.newestGoodScheduled = ended;
            // A good run still waiting for the report is newer than any it holds.
            history.known = readable || i < waitingLines;
            break;
        }
    }
    if (!history.newestGoodScheduled) history.known = readable;
    return history;
}

std::vector<ReportedRun> ReadReportRuns(const std::string& dataFolder)
{
    std::vector<std::string> lines = Waiting(dataFolder), older;
    ReadReport(ReportPath(dataFolder), older);
    lines.insert(lines.end(), older.begin(), older.end());
    std::vector<ReportedRun> runs;
    for (const std::string& line : lines) {
        RunLine run;
        if (!ParseRunLine(line, run) || !run.known) continue;
        runs.push_back({Narrow(Utf16(run.stamp)), run.success, run.kind, Narrow(Utf16(run.target)), true});
    }
    return runs;
}

bool NewestRunHasItems(const std::string& dataFolder)
{
    std::vector<std::string> lines;
    if (!ReadReport(ReportPath(dataFolder), lines)) return false;
    std::vector<std::string> newest = NewestRuns(lines, 1);
    return newest.size() > 1;
}
