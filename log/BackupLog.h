#pragma once
// What the log writer shares with the parts that read the log files.
#include <mutex>
#include <string>

// Every read and write of the log files, and the generation lines kept in the
// dialog, go through this one lock, so that two writers never lose each other's line.
std::recursive_mutex& BackupLogLock();

// The generation a log line belongs to: the folder name of its target field (the
// text after the line's last TAB), so a line with a bare generation name counts too.
std::string LogLineGeneration(const std::string& line);
