// The generation folders BackUpA to BackUpE: their turn, their last log lines and
// the bookkeeping of a run that the user cut short by ending the program.
#include "engine/Generations.h"
#include "log/BackupLog.h"
#include "platform/Mbcs.h"
#include "platform/StdioFile.h"

namespace {

const char* const kGenerationNames[kGenerationCount] = {"BackUpA", "BackUpB", "BackUpC", "BackUpD", "BackUpE"};

}  // namespace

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

std::string& GenerationLogLine(CKurabanDlg& dlg, int index)
{
    std::string* const lines[kGenerationCount] = {&dlg.m_strLogBackUpA, &dlg.m_strLogBackUpB, &dlg.m_strLogBackUpC,
                                                  &dlg.m_strLogBackUpD, &dlg.m_strLogBackUpE};
    return *lines[index];
}

std::string CKurabanDlg::NextGeneration(const std::string& path)
{
    int index = GenerationIndex(mbcs::FolderName(path));
    return index < 0 ? std::string() : kGenerationNames[(index + 1) % kGenerationCount];
}

void CKurabanDlg::ReadGenerationLog()
{
    std::lock_guard<std::recursive_mutex> lock(BackupLogLock());
    CStdioFile file;
    if (!OpenShared(file, m_strDataFolder + "\\LogFile.TXT", CStdioFile::modeRead | CStdioFile::typeText)) return;
    // A log that cannot be read is no error: the lines found so far are kept.
    try {
        std::string line;
        while (file.ReadString(line)) {
            int index = GenerationIndex(LogLineGeneration(line));
            if (index >= 0) GenerationLogLine(*this, index) = line + "\n";
        }
    } catch (const CFileException&) {
    }
}

void CKurabanDlg::FinishInterruptedRun()
{
    // Held throughout so that the scheduler's own closing write cannot come between.
    std::lock_guard<std::recursive_mutex> lock(BackupLogLock());
    ReadGenerationLog();
    CWinApp* app = AfxGetApp();
    std::string generation = app->GetProfileString("BuckNuNo", "DirNo", "BackUpA");
    WriteBackupLog(0, generation);
    app->WriteProfileString("BuckNuNo", "DirNo", NextGeneration(generation));
}
