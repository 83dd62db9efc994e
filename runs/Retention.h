#pragma once
// Which dated backups are kept, and why: by hand a user may delete any backup the
// next runs do not rely on, and the optional thinning keeps the newest few and one
// backup per day, week, month and year back from the newest, counting only periods
// that hold a backup, so that a computer left off for a month keeps its history.
// Periods are read from the stamps (local time as the run named its folder), so that
// a change of daylight saving time moves no backup from its day.
#include <string>
#include <vector>

// A dated backup as the rules see it.
struct DatedBackup {
    std::string stamp;                  // its 14 digits
    bool success = false;               // its run ended 成功
    bool pinned = false;                // 保護
    bool unfinished = false;            // a <stamp>_未完了 folder
    bool running = false;               // a run writes it now
    std::vector<std::wstring> copies;   // the listed folders' copies it holds, by name
};

// What the thinning keeps, with the numbers a user set; 0 for years keeps one a year
// for ever, 0 for the others keeps none for that reason.
struct ThinningRule {
    bool on = false;
    int recent = 10, days = 30, weeks = 12, months = 24, years = 0;
    bool forSpace = false;  // room is made before a run (DeletableForSpace)
};

// Why a backup stays. None: the thinning would delete it.
enum class KeepReason { None, Recent, Day, Week, Month, Year, Pinned, NewestGood, NewestCopy, Unfinished, Running };
// The word the window shows: 直近, 日, 週, 月, 年, 保護, 最新の成功, 最新のコピー, 未完了, 実行中.
const char* KeepWord(KeepReason reason);

// The period a deleted backup gave way in: a newer backup of the same day, week,
// month or year is kept, or (None) it is older than every period kept.
enum class Period { None, Day, Week, Month, Year };

struct Verdict {
    KeepReason keep = KeepReason::None;
    Period within = Period::None;  // for a backup deleted
};

// The backups a user may never delete, whatever the rule: pinned ones, the newest
// that ended 成功, for each listed folder the newest finished backup that holds its
// copy (the next run links from it), the one a run writes, and the 未完了 ones, kept
// apart for the user to look at. backups: newest first; listedCopies: the names of
// the listed folders' copies. None for a backup not kept so.
std::vector<KeepReason> AlwaysKept(const std::vector<DatedBackup>& backups, const std::vector<std::wstring>& listedCopies);

// The thinning's verdict on each backup (newest first): what AlwaysKept keeps, then
// the newest rule.recent finished backups, then for each period kind the newest
// backup of each of the newest N periods that hold one. Each backup gets its first
// reason in that order.
std::vector<Verdict> Thin(const std::vector<DatedBackup>& backups, const std::vector<std::wstring>& listedCopies,
                          const ThinningRule& rule);

// The report's reason of a backup the thinning deletes:
// 間引き（同じ週に新しいバックアップがあるため）, 間引き（保存する期間を過ぎたため）.
std::wstring ThinningWhy(Period within);

// Why a user's deletion of the chosen backups (indexes into backups) is refused, as
// a message box says it: "" when it may go ahead.
std::string RefusalText(const std::vector<DatedBackup>& backups, const std::vector<std::wstring>& listedCopies,
                        const std::vector<size_t>& chosen);

// The backups to delete, oldest first, to free room before a run: all but those
// AlwaysKept keeps, whatever the periods keep, since a run that does not fit keeps nothing new.
std::vector<size_t> DeletableForSpace(const std::vector<DatedBackup>& backups, const std::vector<std::wstring>& listedCopies);

// Free space is short before a dated run when less than twice what the previous run wrote is left.
bool ShortOfRoom(unsigned long long available, unsigned long long lastRunWritten);
