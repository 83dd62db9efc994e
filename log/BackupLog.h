#pragma once
// What the log writer shares with the parts that read the log files.
#include "log/LogLine.h"
#include <mutex>

// Every read and write of the log files, and the generation lines kept in the
// dialog, go through this one lock, so that two writers never lose each other's line.
std::recursive_mutex& BackupLogLock();

