#pragma once
// Deleting a dated backup so that it is never half visible: its folder is first
// renamed <stamp>_削除中, which no window offers and no run links from, then removed
// deepest first (read-only copies too), and the catalog drops it. A deletion stopped
// or cut short is finished at the next start.
#include <windows.h>
#include <atomic>
#include <functional>
#include <string>

extern const char kDeletingSuffix[];  // "_削除中"

// Deletes <datedRoot>\<stamp>. progress is told the items removed so far; stop ends
// the removal between two items, the folder left renamed for the next start. False
// with the system's error when the folder could not be renamed or removed whole.
bool DeleteBackup(const std::string& destination, const std::string& stamp,
                  const std::function<void(unsigned)>& progress, const std::atomic<bool>& stop, DWORD& error);
// Removes every <stamp>_削除中 folder below <destination>\BackUpFDate; true when none is left.
bool FinishDeletions(const std::string& destination, const std::atomic<bool>& stop);
