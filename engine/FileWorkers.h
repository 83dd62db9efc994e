#pragma once
// The copy engine's jobs of single files, done on a work queue's threads while the
// tree walk goes on.
#include "files/WorkQueue.h"
#include <windows.h>
#include <string>

struct FileJob {
    enum class Action { Copy, Replace, Share, Delete };
    Action action;
    std::wstring from;    // the source file; for Delete, the file to remove
    std::wstring to;      // the copy
    std::wstring shared;  // Share: the earlier copy the new one becomes a link to; Copy: the
                          // earlier copy kept as a link when the file cannot be copied, or empty
    DWORD attributes;     // Replace: of the earlier copy; Delete: of the file
    ULONGLONG size;       // of the source file
    bool madeFolder = false;  // Copy, Share: the copy's folder is one the walk made in this run
};

using FileWorkers = WorkQueue<FileJob>;
