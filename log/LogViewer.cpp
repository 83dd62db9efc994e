// The log of the method in force, shown through a copy so that the viewing program
// never holds the live log.
#include "log/LogViewer.h"
#include "log/BackupReport.h"
#include "platform/Seams.h"

void OpenLogCopy(BackupLog& log, HWND owner)
{
    BackupMethod method = profile::Method();
    std::string copy = log.DataFolder() + "\\CopyLogFile.TXT";
    if (method == BackupMethod::Generations || method == BackupMethod::Dated) {
        // Not while a writer is putting a new log in place.
        std::lock_guard<std::recursive_mutex> lock(log.Lock());
        ::CopyFileA(log.LogPath(method).c_str(), copy.c_str(), FALSE);
    }
    ShellExecuteFile(owner, nullptr, copy.c_str(), nullptr, nullptr, SW_SHOW);
    // What failed in the latest run, and why, when there is anything to say.
    if (!NewestRunHasItems(log.DataFolder())) return;
    std::string reportCopy = log.DataFolder() + "\\" + kReportCopyName;
    {
        std::lock_guard<std::recursive_mutex> lock(log.Lock());
        ::CopyFileA(ReportPath(log.DataFolder()).c_str(), reportCopy.c_str(), FALSE);
    }
    ShellExecuteFile(owner, nullptr, reportCopy.c_str(), nullptr, nullptr, SW_SHOW);
}
