#pragma once
// The three folder operations every backup comes down to. They need no window:
// the scheduler, the manual backup, the dialog's start-up and the benchmark call
// them directly. Results are 1 for success and 0 for failure; nothing is shown.
#include <string>

// Copying threads of a copy or an emptying. Two, by measurement: the wine server
// and the disk are shared, so more threads than a 2-core machine has only wait.
const int kFolderOpThreads = 2;

// Makes the folder when nothing of that name exists; only the last level is made.
// A failure is not reported: the later copy fails instead.
void EnsureFolder(const std::string& path);

// Removes everything inside the folder (read-only items too) and leaves the folder
// in place; a link inside is removed, never followed. A missing folder is made.
// 1 only when nothing is left inside.
int EmptyFolder(const std::string& folder, int threads = kFolderOpThreads);

// Leaves destination\<last component of source> holding the whole source tree, with
// every file's times and attributes. 1 only when every item was copied; after a
// failed item the others are still copied and what was copied stays. Refused with 0,
// writing nothing: a source that is no folder, a drive root, a destination equal to
// the source or inside it. When destination\<name> already exists, the shell copies
// it, so that the user is asked whether to replace what is there.
int CopyFolder(const std::string& source, const std::string& destination, int threads = kFolderOpThreads);
