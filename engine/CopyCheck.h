#pragma once
// What a run's walk saw of its copies, which the check at its end and the catalog
// take, and how much of what a destination holds each run's check reads: a share of
// it, from where the check before stopped, so that all of it is read within about a
// hundred runs and a small destination at every run.
#include "files/Sha256.h"
#include <windows.h>
#include <map>
#include <string>
#include <vector>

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

// At least this many contents a run, and at least one in kCheckShare...
const size_t kCheckLeastFiles = 100;
const size_t kCheckShare = 100;
// ...but no more than this many bytes a run. A single content
// larger than that is read alone by a run that has read nothing yet: else it would
// hold the check at its place for ever.
const ULONGLONG kCheckRunBytes = 256ULL << 20;

// Whether below path a comes before b in the walk's order.
bool WalkOrderBefore(const std::wstring& a, const std::wstring& b);
// How many of count contents a run reads: the share and the least number, or all.
size_t CheckShareOf(size_t count);
// How many of the contents (their sizes, in the order they are read) a run reads as
// far as budget (the bytes left for the run) goes. budget is lessened by what they hold.
size_t ChooseChecked(const std::vector<ULONGLONG>& sizes, ULONGLONG& budget);
