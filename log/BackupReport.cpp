#include "log/BackupReport.h"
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

// The lines of the newest runs, each run's first line and its item lines.
std::vector<std::string> NewestRuns(const std::vector<std::string>& lines, size_t runs)
{
    std::vector<std::string> kept;
    size_t seen = 0;
    for (const std::string& line : lines) {
        if (line.empty()) continue;
        if (line[0] != '\t' && ++seen > runs) break;
        kept.push_back(line);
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
    for (const std::string& line : NewestRuns(older, kReportRuns - 1)) bytes += line + "\r\n";

    return ReplaceFileBytes(path, bytes);
}

bool NewestRunHasItems(const std::string& dataFolder)
{
    std::vector<std::string> lines;
    if (!ReadReport(ReportPath(dataFolder), lines)) return false;
    std::vector<std::string> newest = NewestRuns(lines, 1);
    return newest.size() > 1;
}
