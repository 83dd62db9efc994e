#pragma once
// The backup log: one line per scheduled run, in LogFile.TXT (the latest line of
// each generation, in generation order) or LogDateFile.TXT (newest first, 100 lines).
#include "log/LogLine.h"
#include "settings/Profile.h"
#include <array>
#include <mutex>
#include <string>

// The generation folders of the repeated method, whose lines LogFile.TXT keeps.
const int kGenerationCount = 5;
// "BackUpA" to "BackUpE".
const char* GenerationName(int index);
// The index of a generation name, ignoring the case of single-byte letters; -1 for any other name.
int GenerationIndex(const std::string& name);

// The time of a log line and of a report's run: the local time now, as 2024年01月15日03時15分00秒.
std::string LogTimeStamp();
std::string LogTimeStamp(__int64 t);
// The clock value of such a stamp; 0 when it is none.
__int64 LogStampTime(const std::string& stamp);

class BackupLog {
public:
    // The data folder, home of the logs, the folder list and the default destination.
    void SetDataFolder(const std::string& folder) { m_dataFolder = folder; }
    const std::string& DataFolder() const { return m_dataFolder; }
    std::string LogPath(BackupMethod method) const;
    // Every read and write of the log files and of the generation lines goes through
    // this lock, so that two writers never lose each other's line.
    std::recursive_mutex& Lock() { return m_lock; }

    void ClearGenerationLines();
    // The latest line of each generation in LogFile.TXT, kept until the next write;
    // false when the file exists but cannot be read whole.
    bool ReadGenerationLog();
    const std::string& GenerationLine(int index) const { return m_lines[index]; }
    // One line for a run of the method in force: outcome 1 is success, anything else
    // failure; the target is the run's folder. A generation log that cannot be read is
    // never written over. 1 when the line was written.
    int Write(int outcome, const std::string& targetPath, const std::string& stamp = LogTimeStamp());
    // The same into the log of the method given.
    int Write(int outcome, const std::string& targetPath, const std::string& stamp, BackupMethod method);

private:
    std::string m_dataFolder;
    std::recursive_mutex m_lock;
    std::array<std::string, kGenerationCount> m_lines;  // each with its "\n", or ""
};
