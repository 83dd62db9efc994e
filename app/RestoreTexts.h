#pragma once
// What the restore window writes of sizes, times, backups and counts.
#include "catalog/Cataloguer.h"
#include "restore/Keeping.h"
#include "restore/Restore.h"
#include <string>

std::string Grouped(ULONGLONG n);                      // 1,234,567
std::string SizeText(ULONGLONG bytes);                 // 1,234 バイト
std::string WrittenText(ULONGLONG written);            // a file's write time, local: 2024/01/15 03:15:00
std::string BackupTimeText(const Backup& backup);      // its run's local time, or 不明
std::string BackupKindText(const Backup& backup);      // 定期, 定期 BackUpA or 手動
std::string ProgressText(const RestoreCounts& counts); // N 件、N MB
std::string SummaryText(const RestoreCounts& counts);  // 復元 N 件、そのまま N 件、スキップ N 件、失敗 N 件
// What the window says at the end of a check: its counts, that the backup was left as
// it was, and who replaces what was found damaged. manual: the manual backup's copies,
// which no scheduled run writes.
std::string CheckSummaryText(const CheckResult& result, bool manual);
// What the window says while the catalog is brought up to the disk: the backup read
// now, its files read so far, and the backups left.
std::string CataloguingText(const CataloguingProgress& progress);
// The question before a deletion: how many backups, their times, what deleting them
// frees ("" when the catalog cannot tell yet), and that the others keep every file.
std::string DeleteQuestionText(const std::vector<std::string>& times, const std::string& freed);
// While it removes: which backup of how many, and its items removed so far.
std::string DeletingText(const std::string& time, size_t done, size_t count, unsigned items);
// At its end.
std::string DeletionSummaryText(const DeletionCounts& counts);
// Under the backups list: what deleting the chosen dated backups would free; freed ""
// while the catalog does not know them all.
std::string FreedText(size_t count, const std::string& freed);
// 保護 could not be saved, with the system's reason.
std::string PinsNotSavedText(const std::string& why);
// Under the thinning's list: what the rule would delete after the next good dated run,
// and what that frees ("" while the catalog does not know them all); on: whether
// thinning is on.
std::string ThinningOutcomeText(bool on, size_t count, const std::string& freed);
// The thinning's dialog refuses an edit that holds no number, and tells a profile it cannot write.
extern const char kKeepNotANumber[];
extern const char kThinningNotSaved[];
