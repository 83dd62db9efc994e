#pragma once
// The folder operations every backup comes down to. They need no window: the
// scheduler, the manual backup, the dialog's start-up and the benchmark call them
// directly. Results are 1 for success and 0 for failure; nothing is shown.
#include <string>
#include <vector>

class RunReport;

// Copying threads of a copy or an emptying. Two, by measurement: the wine server
// and the disk are shared, so more threads than a 2-core machine has only wait.
const int kFolderOpThreads = 2;

// Makes the folder when nothing of that name exists; only the last level is made.
// A failure is not reported: the later copy fails instead.
void EnsureFolder(const std::string& path);

// Removes everything inside the folder (read-only items too) but the items right
// inside it that keep names, and leaves the folder in place; a link inside is
// removed, never followed. A missing folder is made. 1 only when nothing else is left.
int EmptyFolder(const std::string& folder, const std::vector<std::string>& keep = {}, RunReport* report = nullptr,
                int threads = kFolderOpThreads);

// The copies below leave destination\<last component of source> holding the whole
// source tree, with every file's times and marks; links in it are left out, never
// followed. 1 only when every item was done; after a failed item the others are
// still done and what was done stays. Refused with 0, writing nothing: a source
// that is no folder, a drive root, a destination equal to the source or inside it.
// report, when given, is told of every item.

// When destination\<name> already exists, the shell copies onto it, so that the
// user is asked whether to replace what is there.
int CopyFolder(const std::string& source, const std::string& destination, RunReport* report = nullptr,
               int threads = kFolderOpThreads);

// Brings an existing destination\<name> up to date in place: unchanged files are
// kept, changed ones replaced whole, and what the source no longer has is removed.
int UpdateFolder(const std::string& source, const std::string& destination, RunReport* report = nullptr,
                 int threads = kFolderOpThreads);

// As UpdateFolder, trusting none of the files the copy holds: each is copied again.
int RecopyFolder(const std::string& source, const std::string& destination, RunReport* report = nullptr,
                 int threads = kFolderOpThreads);

// Adds the source tree to destination\<name>, made when missing: a file of the same
// name there is replaced without asking, and nothing else there is removed. For
// listed folders that share a name, into one folder with nobody there to answer.
int MergeFolder(const std::string& source, const std::string& destination, RunReport* report = nullptr,
                int threads = kFolderOpThreads);

// Copies into a destination\<name> that does not exist yet, sharing with the
// earlier copy previous\<name>: a file equal to its counterpart there becomes a
// hard link to it instead of a new copy. An earlier copy that is missing shares
// nothing. When destination\<name> already exists, as CopyFolder.
int CopyFolderSharing(const std::string& source, const std::string& destination, const std::string& previous,
                      RunReport* report = nullptr, int threads = kFolderOpThreads);
