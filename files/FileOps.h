#pragma once
// Single files and folders made, put in place, re-marked and removed, for the
// backup's copies and for the restore alike. A file is written under a temporary name
// beside its place and put there only when whole, so that a copy cut short leaves
// nothing at its place, or the earlier file whole.
#include "files/Sha256.h"
#include <windows.h>
#include <functional>
#include <string>

// The marks a file's copy keeps. A folder's copy keeps them but read-only: on a
// folder it means nothing to Windows, and a file system that honours it would
// refuse the folder's own contents.
const DWORD kFileMarks = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE;
const DWORD kFolderMarks = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;

// A folder of backups is kept out of Windows Search's index, which would otherwise
// hold every backed-up file once for each backup.
const DWORD kBackupFolderMark = FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// Whether an error says that a name is not there (nor, it may be, a folder above it).
inline bool NotThere(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

bool SetMarks(const std::wstring& path, DWORD marks);
void ClearReadOnly(const std::wstring& path, DWORD attributes);
// Makes a folder of a copy with the marks its source folder has (attributes), and
// marks of its own besides.
bool MakeCopyFolder(const std::wstring& folder, DWORD sourceAttributes, DWORD ownMarks = 0);
// Gives an existing folder kBackupFolderMark, keeping its other marks.
bool MarkBackupFolder(const std::wstring& folder);
// Deletes one name of a file; a read-only file's other names keep the mark.
bool DeleteOneFile(const std::wstring& path, DWORD attributes);
// How many names the file has; 0 when that cannot be learnt.
DWORD LinkCount(const std::wstring& path);
// How many names the file has besides this one: the other backups that share it.
inline DWORD OtherNames(const std::wstring& path)
{
    DWORD links = LinkCount(path);
    return links > 1 ? links - 1 : 0;
}
// Renames from to to in folder, where the two differ only in case.
bool RenameCase(const std::wstring& folder, const std::wstring& from, const std::wstring& to);

// Told the bytes copied so far and the file's size while a copy goes on; false stops it.
using CopyProgress = std::function<bool(ULONGLONG done, ULONGLONG size)>;

// Copies from (bytes, write time, marks) as the new file to, where no file is;
// nothing is left when it fails or progress stops it (a name already taken is left
// alone: ERROR_FILE_EXISTS). hash, when given, gets the SHA-256 of the bytes
// written, taken as they pass, so that the source is read once. Written at its
// place directly: only for a folder the run made itself, where a file cut short by
// a power cut is one of a run that its mark tells to distrust.
bool CopyNew(const std::wstring& from, const std::wstring& to, const CopyProgress& progress = nullptr,
             Sha256* hash = nullptr);
// CopyNew under a temporary name in the folder of to.
bool CopyBeside(const std::wstring& from, const std::wstring& to, std::wstring& temporary,
                const CopyProgress& progress = nullptr, Sha256* hash = nullptr);
// Puts the file temporary in the place of the file target, without writing to the
// earlier file or changing its marks: it may be shared with other dated folders.
bool PutInPlace(const std::wstring& folder, const std::wstring& temporary, const std::wstring& target,
                DWORD targetAttributes);
// Removes a temporary file that did not take its place; the error that says why stays.
// Always false.
bool Discard(const std::wstring& temporary);
// CopyBeside, then the file put at to: in the place of an earlier file (whose
// attributes are targetAttributes) when replace, else where no file is.
bool CopyIntoPlace(const std::wstring& from, const std::wstring& to, bool replace, DWORD targetAttributes,
                   const CopyProgress& progress = nullptr, Sha256* hash = nullptr);
