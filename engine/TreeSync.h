#pragma once
// The tree walks of the copy engine, in wide characters over \\?\ paths. Files go
// to copying threads; folders, removals and renames are done by the walk.
#include <windows.h>
#include <string>
#include <vector>

class RunReport;

// Mirror: the target becomes equal to the source. Merge: the source is added to
// what the target holds, its files taking the place of those of the same name.
// Recopy: a mirror that trusts none of the target's files, which may have been
// left half written: each is copied again.
enum class SyncMode { Mirror, Merge, Recopy };

// Makes the folder target equal to the folder source (or, merging, adds it). Files equal in size and
// write time stay as they are (only their marks are set when those differ); new
// files are copied, changed ones are copied beside the earlier copy and then put
// in its place; what the source no longer has is removed, links without being
// followed. Nothing is removed below a source folder that could not be listed.
// Links in the source (junctions, symbolic links, mount points) are left out.
// fresh: target was just made and holds nothing. previous: an earlier copy of the
// same tree; a file equal to its counterpart there becomes a hard link to it (a
// copy where no link can be made). Empty for none. report, when given, is told of
// every item. True when every item was done.
bool SyncTree(const std::wstring& source, const std::wstring& target, bool fresh, SyncMode mode,
              const std::wstring& previous, RunReport* report, int threads);

// Makes a folder of a copy with the marks its source folder has (attributes).
bool MakeCopyFolder(const std::wstring& folder, DWORD sourceAttributes);

// Removes everything inside folder but the items directly in it whose names keep
// holds; a link is removed, never followed. True when only those are left.
bool EmptyTree(const std::wstring& folder, const std::vector<std::wstring>& keep, int threads,
               RunReport* report = nullptr);
