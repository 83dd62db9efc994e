#pragma once
// ログフォルダを開く: what the button opens.
#include "log/BackupLog.h"
#include <windows.h>
#include <string>

// Copies the log of the method in force to CopyLogFile.TXT and opens the copy with
// its default program; with no log for the method, the copy of before is opened.
void OpenLogCopy(BackupLog& log, HWND owner);
