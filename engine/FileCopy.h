#pragma once
// The doing of the copy engine: single files and folders of a copy made, replaced,
// linked, re-marked and removed. The tree walks (TreeSync) decide what is done.
#include "engine/FileWorkers.h"
#include <windows.h>
#include <string>

class RunReport;

// The marks a file's copy keeps. A folder's copy keeps them but read-only: on a
// folder it means nothing to Windows, and a file system that honours it would
// refuse the folder's own contents.
const DWORD kFileMarks = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE;
const DWORD kFolderMarks = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;

bool SetMarks(const std::wstring& path, DWORD marks);
void ClearReadOnly(const std::wstring& path, DWORD attributes);
// Makes a folder of a copy with the marks its source folder has (attributes).
bool MakeCopyFolder(const std::wstring& folder, DWORD sourceAttributes);
// Deletes one name of a file; a read-only file's other names keep the mark.
bool DeleteOneFile(const std::wstring& path, DWORD attributes);
// How many names the file has; 0 when that cannot be learnt.
DWORD LinkCount(const std::wstring& path);
// Renames from to to in folder, where the two differ only in case.
bool RenameCase(const std::wstring& folder, const std::wstring& from, const std::wstring& to);

// Does the file jobs of one copy on the workers' threads, and tells the report. A
// file is written under a temporary name and put in place only when whole, so that a
// copy that fails leaves nothing at its place, or its earlier copy whole. Once the
// destination is full, no new data is written for the rest of the run (the report
// keeps that state): links are still made.
class FileCopier {
public:
    // recopy: the copy's files are replaced whatever they hold, since none is trusted.
    FileCopier(RunReport& report, bool recopy) : m_report(report), m_recopy(recopy) {}
    FileCopier(const FileCopier&) = delete;
    FileCopier& operator=(const FileCopier&) = delete;

    // False when the file could not be done.
    bool Do(const FileJob& job);

private:
    enum class Linked { Yes, No, DeniedAtFirst };
    Linked Link(const FileJob& job);

    RunReport& m_report;
    bool m_recopy;
};
