#pragma once
// The tree walks of the copy engine, in wide characters over \\?\ paths. Files go
// to copying threads; folders, removals and renames are done by the walk.
#include <windows.h>
#include <string>
#include <vector>

class RunReport;

// Makes the folder target equal to what the folders sources hold together: of a
// name that several of them hold, the item of the last. Files equal in size and
// write time stay as they are (only their marks are set when those differ); new
// files are copied, changed ones are copied beside the earlier copy and then put
// in its place; what no source has is removed, links without being followed. A
// file shared by links (with other dated folders) is never written or re-marked
// in place: its name is given a new file. An empty source is one that could not
// be reached; while one source of a folder cannot be listed, nothing below that
// folder is removed, and no file that a later source might hold is replaced.
// Links in the sources (junctions, symbolic links, mount points) are left out.
// fresh: target was just made and holds nothing. previous: an earlier copy of the
// same tree; a file equal to its counterpart there becomes a hard link to it (a
// copy where no link can be made), and a file that cannot be copied keeps that
// counterpart as a link. Empty for none. report, when given, is told of every
// item. recopy: none of target's files is trusted, since a run cut short may have
// left them half written: each is copied again. True when every item was done.
bool SyncTree(const std::vector<std::wstring>& sources, const std::wstring& target, bool fresh,
              const std::wstring& previous, RunReport* report, int threads, bool recopy = false);

// Removes everything inside folder but the items directly in it whose names keep
// holds; a link is removed, never followed. True when only those are left.
bool EmptyTree(const std::wstring& folder, const std::vector<std::wstring>& keep, int threads,
               RunReport* report = nullptr);
