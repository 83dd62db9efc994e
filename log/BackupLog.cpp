// The backup log: one line per scheduled run in LogFile.TXT (latest line of each
// generation, in generation order) or LogDateFile.TXT (newest first, 100 lines).
#include "log/BackupLog.h"
#include "app/Kuraban.h"
#include "engine/Generations.h"
#include "platform/Mbcs.h"
#include "platform/Seams.h"
#include "platform/StdioFile.h"
#include <cstdio>
#include <vector>

namespace {

const int kDatedLogLines = 100;

std::string TimeStamp()
{
    SYSTEMTIME st = {};
    ClockLocalTime(ClockNow(), st);
    char text[64];
    std::snprintf(text, sizeof(text), "%04d年%02d月%02d日%02d時%02d分%02d秒", st.wYear, st.wMonth, st.wDay, st.wHour,
                  st.wMinute, st.wSecond);
    return text;
}

// The older lines of LogDateFile.TXT that stay below a new one.
bool ReadDatedLog(const std::string& path, std::vector<std::string>& lines)
{
    CStdioFile file;
    DWORD error = 0;
    if (!OpenShared(file, path, CStdioFile::modeRead | CStdioFile::typeText, &error))
        return error == ERROR_FILE_NOT_FOUND;
    try {
        std::string line;
        for (int read = 0; read < kDatedLogLines - 1 && file.ReadString(line); ++read)
            if (!line.empty()) lines.push_back(line);
    } catch (const CFileException&) {
        return false;
    }
    return true;
}

}  // namespace

std::recursive_mutex& BackupLogLock()
{
    static std::recursive_mutex lock;
    return lock;
}

int CKurabanDlg::WriteBackupLog(int outcome, const std::string& targetPath)
{
    std::lock_guard<std::recursive_mutex> lock(BackupLogLock());
    std::string line = TimeStamp() + "\t" + (outcome == 1 ? "成功" : "失敗") + "\t" + targetPath;
    int method = static_cast<int>(AfxGetApp()->GetProfileInt("BackupPath", "type", 2));
    if (method == 1) {
        // A target that is no generation has no place in the file: it stays as it is.
        int index = GenerationIndex(mbcs::FolderName(targetPath));
        if (index < 0) return 0;
        // The file as it is now, with the lines other writers added since the run began;
        // a file that cannot be read is never written over.
        if (!ReadGenerationLog()) return 0;
        std::vector<std::string> lines;
        for (int i = 0; i < kGenerationCount; ++i) {
            std::string kept = i == index ? line : GenerationLogLine(*this, i);
            if (!kept.empty() && kept.back() == '\n') kept.pop_back();
            if (!kept.empty()) lines.push_back(kept);
        }
        return ReplaceTextFile(m_strDataFolder + "\\LogFile.TXT", lines) ? 1 : 0;
    }
    if (method == 2) {
        std::string path = m_strDataFolder + "\\LogDateFile.TXT";
        std::vector<std::string> lines(1, line);
        if (!ReadDatedLog(path, lines)) return 0;
        return ReplaceTextFile(path, lines) ? 1 : 0;
    }
    return 1;
}
