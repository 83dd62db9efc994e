#include "log/BackupReport.h"
#include "log/BackupLog.h"
#include "platform/Mbcs.h"
#include "platform/StdioFile.h"
#include "platform/WideText.h"
#include <vector>

namespace {

const char kBom[] = "\xEF\xBB\xBF";

std::string Utf8Of(const std::string& ansi)
{
    return Utf8(Widen(ansi));
}

// The report's lines without their line ends; a missing report has none. False
// when it exists but cannot be read.
bool ReadReport(const std::string& path, std::vector<std::string>& lines)
{
    std::string bytes;
    DWORD error = 0;
    if (!ReadFileBytes(path, bytes, &error)) return error == ERROR_FILE_NOT_FOUND;
    if (bytes.compare(0, 3, kBom) == 0) bytes.erase(0, 3);
    lines = mbcs::SplitLines(bytes);
    return true;
}

// A run's line: its stamp, outcome and kind.
struct RunLine {
    std::string stamp;  // in UTF-8
    bool success;
    bool scheduled;
};

bool ParseRunLine(const std::string& line, RunLine& run)
{
    if (line.empty() || line[0] == '\t') return false;
    size_t first = line.find('\t');
    if (first == std::string::npos) return false;
    size_t second = line.find('\t', first + 1);
    if (second == std::string::npos) return false;
    run.stamp = line.substr(0, first);
    run.success = line.compare(first + 1, second - first - 1, Utf8Of("成功")) == 0;
    run.scheduled = line.compare(second + 1, Utf8Of("定期").size(), Utf8Of("定期")) == 0;
    return true;
}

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
            bool remembered = run.scheduled && (!scheduledSeen || (run.success && !goodSeen));
            keeping = ++seen <= runs || remembered;
            if (run.scheduled) scheduledSeen = true;
            if (run.scheduled && run.success) goodSeen = true;
        }
        if (keeping) kept.push_back(line);
    }
    return kept;
}

std::string Counts(const RunReport::Counts& c)
{
    return "コピー " + std::to_string(c.copied) + " 件、そのまま " + std::to_string(c.kept) + " 件、削除 " +
           std::to_string(c.removed) + " 件、失敗 " + std::to_string(c.failed) + " 件、省略 " +
           std::to_string(c.skipped) + " 件";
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
    default:
        return "上書き";
    }
}

}  // namespace

std::string ReportPath(const std::string& dataFolder)
{
    return dataFolder + "\\" + kReportFileName;
}

bool WriteReport(const std::string& dataFolder, const ReportedRun& run, const RunReport& report)
{
    std::string path = ReportPath(dataFolder);
    std::vector<std::string> older;
    if (!ReadReport(path, older)) return false;

    std::string bytes = kBom;
    bytes += Utf8Of(run.stamp + "\t" + (run.success ? "成功" : "失敗") + "\t" + (run.scheduled ? "定期" : "手動") + "\t" +
                  run.target + "\t" + Counts(report.GetCounts())) + "\r\n";
    if (!run.logWritten) bytes += Utf8Of(std::string("\t失敗\t") + dataFolder + "\tこの実行をログに記録できませんでした") + "\r\n";
    for (const RunReport::Item& item : report.Items()) {
        std::wstring why = item.kind == RunReport::Kind::Replaced ? L"後に並ぶ同じ名前のフォルダのファイルで置き換えました"
                                                                   : item.why;
        bytes += Utf8Of(std::string("\t") + KindText(item.kind) + "\t") + Utf8(item.path) + "\t" + Utf8(why) + "\r\n";
    }
    if (size_t more = report.MoreItems()) bytes += Utf8Of("\tほか\t" + std::to_string(more) + " 件は記録していません") + "\r\n";
    for (const std::string& line : NewestRuns(older, kReportRuns - 1, run.scheduled, run.scheduled && run.success))
        bytes += line + "\r\n";

    return ReplaceFileBytes(path, bytes);
}

RunHistory ReadRunHistory(const std::string& dataFolder, __int64 now)
{
    RunHistory history;
    std::vector<std::string> lines;
    if (!ReadReport(ReportPath(dataFolder), lines)) return history;
    for (const std::string& line : lines) {
        RunLine run;
        if (!ParseRunLine(line, run) || !run.scheduled) continue;
        __int64 ended = LogStampTime(run.stamp);
        if (ended > now) {
            history.goodLater = history.goodLater || run.success;
            continue;
        }
        if (!history.newestScheduled) history.newestScheduled = ended;
        if (run.success && !history.newestGoodScheduled) history.newestGoodScheduled = ended;
        if (history.newestGoodScheduled) break;
    }
    return history;
}

bool NewestRunHasItems(const std::string& dataFolder)
{
    std::vector<std::string> lines;
    if (!ReadReport(ReportPath(dataFolder), lines)) return false;
    std::vector<std::string> newest = NewestRuns(lines, 1);
    return newest.size() > 1;
}
