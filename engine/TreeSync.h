#pragma once
// The tree walks of the copy engine, in wide characters over \\?\ paths. Files go
// to copying threads; folders, removals and renames are done by the walk.
#include "files/Sha256.h"
#include <windows.h>
#include <map>
#include <string>
#include <vector>

class Exclusions;
class RunReport;
struct WalkedFile;

// What a copy's folder is when the walk begins.
enum class SyncTarget {
    Existing,  // a folder, brought up to date
    Missing,   // made first, with the marks of the first source's folder
    Left,      // not to be made, the destination being full: the files are only counted
};

// Makes the folder target equal to what the folders sources hold together: of a
// name that several of them hold, the item of the last. Files equal in size and
// write time (as target's file system keeps it) stay as they are (only their marks
// are set when those differ); new files are copied, changed ones are copied beside
// the earlier copy and then put in its place, each put in place only when whole (a
// new file in a folder the walk made is written at its place, and removed when it fails);
// what no source has is removed, links without being followed. A file shared by
// links (with other dated folders) is never written or re-marked in place: its name
// is given a new file. An empty source is one that could not be reached; while one
// source of a folder cannot be listed, nothing below that folder is removed, and no
// file that a later source might hold is replaced. Links in the sources (junctions,
// symbolic links, mount points) are left out. previous: an earlier copy of the same
// tree; a file equal to its counterpart there becomes a hard link to it (a copy where
// no link can be made), and a file that cannot be read keeps that counterpart as a
// link. Empty for none. A file another program holds (a sharing or lock violation)
// is tried again 5 s and 10 s after the walk ends before it counts as failed.
// report, when given, is told of every item, and keeps whether the destination is
// full: from then on, only removals and links are done, and every file that needs a
// copy is counted as left for lack of space. rules.recopy: none of target's files is
// trusted, since a run cut short may have left them half written:
// each is copied again. True when every item was done.
//
// What the exclusions name is left alone on both sides: never copied nor entered
// in the sources (counted once in the report, a folder whatever it holds, its links
// not reported), never removed from the copy, so that a change of the list never
// deletes a backup. keepAll: nothing of target is removed at all, what no source
// has stays, and an item of another kind than the source's (a folder where the
// source has a file) fails instead of going. walked, when given, gets every file
// the copy is to hold, in the walk's order, for the check that reads copies back.
// hashes, when given, gets for every file the walk wrote (new, replaced, or copied
// where no link could be made) the SHA-256 of its bytes, taken while it was copied,
// by its path below target; a file left as it was or linked gets none. Null: nothing
// is hashed.
struct SyncRules {
    bool recopy = false;
    bool keepAll = false;
    const Exclusions* exclusions = nullptr;  // none when null
    std::vector<WalkedFile>* walked = nullptr;
    std::map<std::wstring, Sha256>* hashes = nullptr;
};
bool SyncTree(const std::vector<std::wstring>& sources, const std::wstring& target, SyncTarget state,
              const std::wstring& previous, RunReport* report, int threads, const SyncRules& rules = SyncRules());
