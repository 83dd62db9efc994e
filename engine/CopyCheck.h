#pragma once
// The check of a run's copies against their sources: which of a copy's files a
// run reads back, and the reading. Every run reads a share of the files, in the
// walk's order from where the check before it stopped, wrapping at the end, so
// that each copy is read within about a hundred runs and a small backup at every
// run. Only files whose source still has the copy's size and write time are judged.
#include "files/Sha256.h"
#include <windows.h>
#include <map>
#include <string>
#include <vector>

class RunReport;

// A file of a copy as a run's walk came to it.
struct WalkedFile {
    std::wstring below;  // below the copy's folder: "報告\見積.xlsx"
    int source;          // which of the sources holds the file the copy is of
    ULONGLONG size;      // the source's, as the walk saw it
    bool onlineOnly = false;  // the source or the copy, as the walk saw them (IsOnlineOnly)
    ULONGLONG written = 0;    // the source's last write, as the walk saw it (the copy's is the same)
    DWORD attributes = 0;     // the source's, as the walk saw them (the copy keeps their marks)
};

// A copy's files in the walk's order: in each folder its files by name, then each
// subfolder's, by name.
struct WalkedCopy {
    std::vector<std::wstring> sources;  // the listed folders copied into it, \\?\ form
    std::wstring copy;                  // the copy's folder, \\?\ form
    std::vector<WalkedFile> files;
    // The SHA-256 of every file the run wrote, by its below path (SyncRules::hashes),
    // and of every damaged copy its check replaced.
    std::map<std::wstring, Sha256> hashes;
};

// At least this many files a run, and at least one in kCheckShare...
const size_t kCheckLeastFiles = 100;
const size_t kCheckShare = 100;
// ...but no more than this many bytes a run, over all its copies. A single file
// larger than that is read alone by a run that has read nothing yet: else it would
// hold the check at its place for ever.
const ULONGLONG kCheckRunBytes = 256ULL << 20;

// Whether below path a comes before b in the walk's order.
bool WalkOrderBefore(const std::wstring& a, const std::wstring& b);
// Where a check begins: the first file after stoppedAt (the below path of the last
// file the check before read, "" for none), or 0 past the end.
size_t CheckStart(const std::vector<WalkedFile>& files, const std::wstring& stoppedAt);
// The files a run reads, in order, from start on and wrapping at the end, each once:
// the share and the least number, as far as budget (the bytes left for the run) goes.
// budget is lessened by what they hold.
std::vector<size_t> ChooseChecked(const std::vector<WalkedFile>& files, size_t start, ULONGLONG& budget);

struct CheckTally {
    unsigned read = 0;     // files judged
    unsigned damaged = 0;  // of them, found damaged
    DWORD outOfReach = 0;  // the error that ended the check: the copy's share or device went away
};
// Reads the files chosen (indices into walked.files) and compares them with their
// sources, on threads. A file whose source no longer has the copy's size and write
// time is not judged. A damaged copy is told to the report (with the other backups
// that share it) and replaced from its source as a new file, never written in place:
// the other backups' copies stay as they are; its hash goes to walked.hashes. A file
// kept online only is never read, nor is a copy that cannot be opened judged: the
// report notes each. A share or device that went away ends the check with one note.
CheckTally CheckWalkedFiles(WalkedCopy& walked, const std::vector<size_t>& chosen, RunReport& report, int threads);
