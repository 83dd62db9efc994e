#pragma once
// Deleting a dated backup so that it is never half visible: its folder is first
// renamed <stamp>_削除中, which no window offers and no run links from, then removed
// deepest first (read-only copies too), and the catalog drops it. A deletion stopped
// or cut short is finished at the next start.
#include <windows.h>
#include <atomic>
#include <string>

class RunReport;

extern const char kDeletingSuffix[];  // "_削除中"

// Deletes <destination>\BackUpFDate\<stamp> (stamp: the folder's name, <stamp>_未完了 too). The report counts each item removed (its
// progress is the caller's) and tells what could not be renamed or removed, with the
// system's error; stop ends the removal between two items, the folder left renamed
// for the next start. True when the folder is gone.
bool DeleteBackup(const std::string& destination, const std::string& stamp, RunReport& report,
                  const std::atomic<bool>& stop);
// Removes every <stamp>_削除中 (and <stamp>_未完了_削除中) folder below <destination>\BackUpFDate; true when none is left.
bool FinishDeletions(const std::string& destination, RunReport& report, const std::atomic<bool>& stop);
