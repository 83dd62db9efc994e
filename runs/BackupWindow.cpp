/*
 * Defines the Japanese texts for the window's status line and error line.
 */
#include "runs/BackupWindow.h"

const char* const kStatusStopped =
    "現在、バックアップは、実行されていません。実行を開始するには、｛開始｝ボタンを押して下さい。";
const char* const kStatusWaiting = "現在、次のバックアップまで待機中です。";
const char* const kErrorLastBackupFailed =
    "前回のバックアップは、エラーが発生しました為、正しくバックアップされていません。";
