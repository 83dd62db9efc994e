#pragma once
// ログフォルダを開く: what the button opens.
#include "log/BackupLog.h"
#include <windows.h>
#include <string>

// The copy of the report that ログフォルダを開く opens.
const char kReportCopyName[] = "CopyBackupReport.TXT";

// Copies the log of the method in force to CopyLogFile.TXT and opens the copy with
// its default program; with no log for the method, the copy of before is opened.
// When the latest run's report lists items, a copy of the report is opened too.
void OpenLogCopy(BackupLog& log, HWND owner);
