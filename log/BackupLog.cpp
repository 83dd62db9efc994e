// The backup log: one line per scheduled run in LogFile.TXT (latest line of each
// generation, in generation order) or LogDateFile.TXT (newest first, 100 lines).
#include "log/BackupLog.h"
#include "platform/Mbcs.h"
#include "platform/Seams.h"
#include "platform/StdioFile.h"
#include <cstdio>
#include <vector>

namespace {

const size_t kDatedLogLines = 100;
const char* const kGenerationNames[kGenerationCount] = {"BackUpA", "BackUpB", "BackUpC", "BackUpD", "BackUpE"};

// The lines of a log; a missing log has none, a log that cannot be read gives false.
bool ReadLog(const std::string& path, std::vector<std::string>& lines)
{
    DWORD error = 0;
    return ReadTextLines(path, lines, &error) || error == ERROR_FILE_NOT_FOUND;
}

// The older lines of LogDateFile.TXT that stay below a new one.
bool ReadDatedLog(const std::string& path, std::vector<std::string>& lines)
{
    std::vector<std::string> older;
    if (!ReadLog(path, older)) return false;
    for (size_t i = 0; i < older.size() && i < kDatedLogLines - 1; ++i)
        if (!older[i].empty()) lines.push_back(older[i]);
    return true;
}

}  // namespace

std::string LogTimeStamp()
{
    return LogTimeStamp(ClockNow());
}

std::string LogTimeStamp(__int64 t)
{
    SYSTEMTIME st = {};
    ClockLocalTime(t, st);
    char text[64];
    std::snprintf(text, sizeof(text), "%04d年%02d月%02d日%02d時%02d分%02d秒", st.wYear, st.wMonth, st.wDay, st.wHour,
                  st.wMinute, st.wSecond);
    return text;
}

__int64 LogStampTime(const std::string& stamp)
{
    // Six numbers, with the units (or anything not a digit) between them: read alike
    // in the code page and in UTF-8.
    int parts[6] = {};
    size_t at = 0;
    for (int& part : parts) {
        while (at < stamp.size() && (stamp[at] < '0' || stamp[at] > '9')) ++at;
        size_t digits = 0;
        for (; at < stamp.size() && stamp[at] >= '0' && stamp[at] <= '9'; ++at)
            if (++digits <= 4) part = part * 10 + (stamp[at] - '0');
        if (digits == 0 || digits > 4) return 0;
    }
    SYSTEMTIME st = {};
    st.wYear = static_cast<WORD>(parts[0]);
    st.wMonth = static_cast<WORD>(parts[1]);
    st.wDay = static_cast<WORD>(parts[2]);
    st.wHour = static_cast<WORD>(parts[3]);
    st.wMinute = static_cast<WORD>(parts[4]);
    st.wSecond = static_cast<WORD>(parts[5]);
    __int64 t = ClockFromLocal(st);
    return t < 0 ? 0 : t;
}

const char* GenerationName(int index)
{
    return kGenerationNames[index];
}

int GenerationIndex(const std::string& name)
{
    for (int i = 0; i < kGenerationCount; ++i)
        if (mbcs::EqualNoCase(name, kGenerationNames[i])) return i;
    return -1;
}

std::string BackupLog::LogPath(BackupMethod method) const
{
    return m_dataFolder + (method == BackupMethod::Generations ? "\\LogFile.TXT" : "\\LogDateFile.TXT");
}

void BackupLog::ClearGenerationLines()
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    for (std::string& line : m_lines) line.clear();
}

bool BackupLog::ReadGenerationLog()
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    // A log that cannot be read keeps the lines of before.
    std::vector<std::string> lines;
    if (!ReadLog(LogPath(BackupMethod::Generations), lines)) return false;
    for (const std::string& line : lines) {
        int index = GenerationIndex(LogLineGeneration(line));
        if (index >= 0) m_lines[index] = line + "\n";
    }
    return true;
}

int BackupLog::Write(int outcome, const std::string& targetPath, const std::string& stamp)
{
    return Write(outcome, targetPath, stamp, profile::Method());
}

int BackupLog::Write(int outcome, const std::string& targetPath, const std::string& stamp, BackupMethod method)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    std::string line = stamp + "\t" + (outcome == 1 ? "成功" : "失敗") + "\t" + targetPath;
    if (method == BackupMethod::Generations) {
        // A target that is no generation has no place in the file: it stays as it is.
        int index = GenerationIndex(mbcs::FolderName(targetPath));
        if (index < 0) return 0;
        // The file as it is now, with the lines other writers added since the run began;
        // a file that cannot be read is never written over.
        if (!ReadGenerationLog()) return 0;
        std::vector<std::string> lines;
        for (int i = 0; i < kGenerationCount; ++i) {
            std::string kept = i == index ? line : m_lines[i];
            if (!kept.empty() && kept.back() == '\n') kept.pop_back();
            if (!kept.empty()) lines.push_back(kept);
        }
        return ReplaceTextFile(LogPath(method), lines) ? 1 : 0;
    }
    if (method == BackupMethod::Dated) {
        std::vector<std::string> lines(1, line);
        if (!ReadDatedLog(LogPath(method), lines)) return 0;
        return ReplaceTextFile(LogPath(method), lines) ? 1 : 0;
    }
    return 1;
}
