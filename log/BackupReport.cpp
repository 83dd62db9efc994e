#include "log/BackupReport.h"
#include "platform/StdioFile.h"
#include <vector>

namespace {

const char kBom[] = "\xEF\xBB\xBF";

std::string Utf8(const std::wstring& wide)
{
    if (wide.empty()) return std::string();
    int length = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(length, '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), &bytes[0], length, nullptr, nullptr);
    return bytes;
}

std::string Utf8(const std::string& ansi)
{
    if (ansi.empty()) return std::string();
    int length = ::MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), nullptr, 0);
    std::wstring wide(length, L'\0');
    ::MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), &wide[0], length);
    return Utf8(wide);
}

// The report's lines without their line ends; a missing report has none. False
// when it exists but cannot be read.
bool ReadReport(const std::string& path, std::vector<std::string>& lines)
{
    std::string bytes;
    DWORD error = 0;
    bool read = RetryWhileHeld([&](DWORD& failure) {
        HANDLE file = ::CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            failure = ::GetLastError();
            return false;
        }
        bytes.clear();
        char chunk[65536];
        DWORD got = 0;
        bool ok = true;
        while ((ok = ::ReadFile(file, chunk, sizeof(chunk), &got, nullptr) != 0) && got > 0) bytes.append(chunk, got);
        failure = ok ? 0 : ::GetLastError();
        ::CloseHandle(file);
        return ok;
    }, &error);
    if (!read) return error == ERROR_FILE_NOT_FOUND;
    if (bytes.compare(0, 3, kBom) == 0) bytes.erase(0, 3);
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find('\n', start);
        if (end == std::string::npos) end = bytes.size();
        std::string line = bytes.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        start = end + 1;
    }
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
    default:
        return "上書き";
    }
}

bool WriteBytes(const std::string& path, const std::string& bytes, DWORD& error)
{
    HANDLE file = ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = ::GetLastError();
        return false;
    }
    DWORD written = 0;
    bool ok = ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
              written == bytes.size() && ::FlushFileBuffers(file);
    error = ok ? 0 : ::GetLastError();
    ::CloseHandle(file);
    return ok;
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
    bytes += Utf8(run.stamp + "\t" + (run.success ? "成功" : "失敗") + "\t" + (run.scheduled ? "定期" : "手動") + "\t" +
                  run.target + "\t" + Counts(report.GetCounts())) + "\r\n";
    if (!run.logWritten) bytes += Utf8(std::string("\t失敗\t") + dataFolder + "\tこの実行をログに記録できませんでした") + "\r\n";
    for (const RunReport::Item& item : report.Items()) {
        std::wstring why = item.kind == RunReport::Kind::Replaced ? L"後に並ぶ同じ名前のフォルダのファイルで置き換えました"
                                                                   : item.why;
        bytes += Utf8(std::string("\t") + KindText(item.kind) + "\t") + Utf8(item.path) + "\t" + Utf8(why) + "\r\n";
    }
    if (size_t more = report.MoreItems()) bytes += Utf8("\tほか\t" + std::to_string(more) + " 件は記録していません") + "\r\n";
    for (const std::string& line : NewestRuns(older, kReportRuns - 1)) bytes += line + "\r\n";

    std::string temporary = path + ".new";
    DWORD error = 0;
    if (!WriteBytes(temporary, bytes, error)) {
        ::DeleteFileA(temporary.c_str());
        return false;
    }
    bool replaced = RetryWhileHeld([&](DWORD& failure) {
        if (::MoveFileExA(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
        failure = HeldOrError(path, ::GetLastError());
        return false;
    });
    if (!replaced) ::DeleteFileA(temporary.c_str());
    return replaced;
}

bool NewestRunHasItems(const std::string& dataFolder)
{
    std::vector<std::string> lines;
    if (!ReadReport(ReportPath(dataFolder), lines)) return false;
    std::vector<std::string> newest = NewestRuns(lines, 1);
    return newest.size() > 1;
}
