#pragma once
// BackUpFileList.TXT in the data folder: the folders to back up, one path per line,
// and the rules for what may be listed.
#include <windows.h>
#include <string>
#include <vector>

std::string FolderListPath(const std::string& dataFolder);

// The listed folders, each line as Windows reads it (see mbcs::AsWindowsReads; a
// line that names no folder of its own stays as written, for the run to refuse),
// and a folder listed twice once. False with the system's error when the file
// cannot be read, a missing file included; the file is held only while it is read.
bool ReadFolderList(const std::string& path, std::vector<std::string>& entries, DWORD* osError = nullptr);
// Puts the entries in the file's place in one step; on failure the old file stays whole.
bool WriteFolderList(const std::string& path, const std::vector<std::string>& entries, DWORD* osError = nullptr);
// True when the file is gone (or was never there).
bool DeleteFolderList(const std::string& path);

// Whether two listed folders have copies of one name: their last components, as
// Windows reads them, are equal as the file system compares names (ignoring case,
// full-width letters too).
bool SameCopyName(const std::string& a, const std::string& b);
// The listed folders by the name of their copy, in list order: each group shares
// one copy, which is named after its first folder.
std::vector<std::vector<std::string>> GroupByCopyName(const std::vector<std::string>& entries);
// The name of a listed folder's copy: its last component as Windows reads it, the
// name the copy is made under.
std::string CopyName(const std::string& folder);

// Why a folder may not be listed, or "" when it may: a drive root has no name for
// its copy, and a folder that holds the destination or lies in it would copy
// backups into backups or be overwritten by them.
std::string ListEntryRefusal(const std::string& folder, const std::string& destinationBase);
// Why a destination base may not be used with these entries, or "".
std::string DestinationRefusal(const std::string& base, const std::vector<std::string>& entries);

// Whether the item a path names with its last name as written, spaces and dots at
// its end kept, exists; only an absolute path (C:\..., \\server\...) is looked at.
bool LiteralItemExists(const std::string& path);
// A typed destination as Windows reads it, as listed folders are read, into read;
// "" when it may be used so, else why not: no name is left, or an item has the
// name as typed (a folder whose name really ends in a space, which the backup's
// paths could not reach).
std::string DestinationReadingRefusal(const std::string& typed, std::string& read);
