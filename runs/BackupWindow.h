#pragma once
// What the backup threads show in the window. They call it from their own thread;
// the window does the work on the user-interface thread and ignores what the
// scheduler sends once scheduled backup is stopped.
#include "runs/BackupState.h"
#include <string>

// Texts of the status line and the error line.
extern const char* const kStatusStopped;
extern const char* const kStatusWaiting;
extern const char* const kErrorLastBackupFailed;

// How a run ended: its outcome, its target folder, how many of its items failed,
// whether one failed for lack of space, how many copies its check found damaged, and
// the first source its check found changed under its size and time ("" for none).
struct RunEnd {
    BackupRun run;
    bool success;
    std::string target;
    unsigned failed;
    bool diskFull;
    unsigned damaged;
    std::string changedSource = {};
};

class BackupWindow {
public:
    // Notice: a warning about the destination, shown in a balloon while the window is hidden.
    // Work: what the program does besides runs, on the status line until it ends ("").
    enum class Line { Status, Error, Destination, Notice, Work };
    virtual void ShowLine(BackupRun run, Line line, const std::string& text) = 0;
    // The scheduler's switch of the settings, 開始 and 停止.
    virtual void SwitchControls(bool settings, bool start, bool stop) = 0;
    // The number of items a run has done so far.
    virtual void ShowProgress(unsigned done) = 0;
    // A run is over.
    virtual void RunEnded(const RunEnd& end) = 0;
    // The clock jumped between two looks: the computer slept, or the program was frozen.
    virtual void Woke() = 0;
    // A run waits for a restore or a whole check that reads the folder it would write;
    // "" once it waits no more.
    virtual void RunWaits(const std::string& folder) = 0;

protected:
    ~BackupWindow() = default;
};
