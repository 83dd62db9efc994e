// ログフォルダを開く: the log of the method in force, shown through a copy so that
// the viewing program never holds the live log.
#include "app/Kuraban.h"
#include "log/BackupLog.h"
#include "platform/Seams.h"

void CKurabanDlg::OnOpenLogFolder()
{
    int method = static_cast<int>(AfxGetApp()->GetProfileInt("BackupPath", "type", 2));
    std::string source;
    if (method == 1) source = m_strDataFolder + "\\LogFile.TXT";
    else if (method == 2) source = m_strDataFolder + "\\LogDateFile.TXT";
    std::string copy = m_strDataFolder + "\\CopyLogFile.TXT";
    {
        // Not while a writer is putting a new log in place.
        std::lock_guard<std::recursive_mutex> lock(BackupLogLock());
        ::CopyFileA(source.c_str(), copy.c_str(), FALSE);
    }
    ShellExecuteFile(m_hWnd, nullptr, copy.c_str(), nullptr, nullptr, SW_SHOW);
}
