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

std::string GenerationOfCounter(const std::string& counter)
{
    if (counter.empty() || counter == "." || counter == ".." || mbcs::FindFirst(counter, '\\') != mbcs::npos ||
        mbcs::FindFirst(counter, '/') != mbcs::npos || mbcs::FindFirst(counter, ':') != mbcs::npos)
        return kGenerationNames[0];
    return counter;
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

bool CKurabanDlg::ReadGenerationLog()
{
    std::lock_guard<std::recursive_mutex> lock(BackupLogLock());
    CStdioFile file;
    DWORD error = 0;
    if (!OpenShared(file, m_strDataFolder + "\\LogFile.TXT", CStdioFile::modeRead | CStdioFile::typeText, &error))
        return error == ERROR_FILE_NOT_FOUND;
    // A log that cannot be read whole keeps the lines found so far.
    try {
        std::string line;
        while (file.ReadString(line)) {
            int index = GenerationIndex(LogLineGeneration(line));
            if (index >= 0) GenerationLogLine(*this, index) = line + "\n";
        }
    } catch (const CFileException&) {
        return false;
    }
    return true;
}

void CKurabanDlg::FinishInterruptedRun()
{
    // Held throughout so that the scheduler's own closing write cannot come between.
    std::lock_guard<std::recursive_mutex> lock(BackupLogLock());
    ReadGenerationLog();
    CWinApp* app = AfxGetApp();
    // The generation the run writes into, read as the scheduler reads it.
    std::string generation = app->GetProfileString("BuckNuNo", "DirNo", "BackUpA");
    if (app->GetProfileInt("BackupPath", "type", 2) == 1) generation = GenerationOfCounter(generation);
    WriteBackupLog(0, generation);
    app->WriteProfileString("BuckNuNo", "DirNo", NextGeneration(generation));
}
