#pragma once
// The folder operations every backup comes down to. They need no window: the
// scheduler, the manual backup, the dialog's start-up and the benchmark call them
// directly. Results are 1 for success and 0 for failure; nothing is shown.
#include "engine/CopyCheck.h"
#include "engine/Exclusions.h"
#include <string>
#include <vector>

class RunReport;

// Copying threads of a copy or an emptying. Four, by measurement: a hard link or a
// small file is mostly waiting for the wine server's answer, and while one thread
// waits another's request is served; copies take no longer with four than with two,
// and the links of a dated run take a fifth less.
const int kFolderOpThreads = 4;

// Makes the folder when nothing of that name exists; only the last level is made.
// A failure is not reported: the later copy fails instead.
void EnsureFolder(const std::string& path);
// The same for a folder that holds copies, which is then made private to the user who
// runs the program (engine/PrivateFolders.h; report as there) and kept out of Windows
// Search's index (kBackupFolderMark). 0 only when its rights could not be read or
// set; a folder that cannot be made is left to the later copy.
int EnsurePrivateFolder(const std::string& path, RunReport* report = nullptr);

// Removes everything inside the folder (read-only items too) but the items right
// inside it that keep names, and leaves the folder in place; a link inside is
// removed, never followed. A missing folder is made. 1 only when nothing else is left.
int EmptyFolder(const std::string& folder, const std::vector<std::string>& keep = {}, RunReport* report = nullptr,
                int threads = kFolderOpThreads);

// The copies below leave destination\<last component of source>, made private to
// the user who runs the program before anything is written into it, holding the whole
// source tree, with every file's times and marks; links in it are left out, never
// followed. 1 only when every item was done; after a failed item the others are
// still done and what was done stays; a file another program holds is tried again
// 5 s and 10 s after the walk of its copy before it fails. A file is put in its place
// only when whole: a copy that fails leaves nothing there, or the earlier copy as it
// was. Refused with 0, writing nothing: a source that is no folder, a drive root, a
// destination equal to the source or inside it. report, when given, is told of every
// item; it keeps, over the copies of one run, whether the destination answered that
// it is full: from then on only removals and links are done, and every file that
// needs a copy is counted as left for lack of space (RunReport::TellDestination
// tells them).
// What exclusions names is never copied, and never removed from a copy (see SyncTree).

// When destination\<name> already exists and nothing is excluded, the shell copies
// onto it, so that the user is asked whether to replace what is there; not once the
// destination is full. The shell cannot leave anything out: with exclusions, the
// copy is brought up to date without removing anything (new files copied, changed
// ones replaced whole, what the source no longer has kept).
int CopyFolder(const std::string& source, const std::string& destination, RunReport* report = nullptr,
               int threads = kFolderOpThreads, const Exclusions& exclusions = Exclusions());

// The copies below take the listed folders that share a name (sources, in list
// order; most often one) into one destination\<name>, made when missing. Of a file
// several of them hold, the last one's is copied, and the report names it. A source
// that cannot be reached, or is refused, fails with the report naming it: while
// there is one, nothing is removed from the copy, and no file a later source might
// hold is replaced. Nobody is asked anything. walked, when given, gets the sources,
// the copy and every file the copy is to hold, for the check of the copy after the run,
// and the SHA-256 of every file the run wrote, taken while it was copied.

// Brings destination\<name> up to date in place: unchanged files are kept, changed
// ones replaced whole, and what none of the sources has any more is removed.
int UpdateFolder(const std::vector<std::string>& sources, const std::string& destination,
                 RunReport* report = nullptr, int threads = kFolderOpThreads,
                 const Exclusions& exclusions = Exclusions(), WalkedCopy* walked = nullptr);

// As UpdateFolder, trusting none of the files the copy holds: each is copied again.
int RecopyFolder(const std::vector<std::string>& sources, const std::string& destination,
                 RunReport* report = nullptr, int threads = kFolderOpThreads,
                 const Exclusions& exclusions = Exclusions(), WalkedCopy* walked = nullptr);

// The same for a dated folder, sharing with the copy of that name in the newest of
// the earlier dated folders earlier (newest first) that holds one: a file equal to
// its counterpart there becomes a hard link to it instead of a new copy, and a file
// that cannot be copied keeps its counterpart as a link.
int CopyFolderSharing(const std::vector<std::string>& sources, const std::string& destination,
                      const std::vector<std::string>& earlier, RunReport* report = nullptr,
                      int threads = kFolderOpThreads, const Exclusions& exclusions = Exclusions(),
                      WalkedCopy* walked = nullptr);
