#pragma once
// The backup threads: the scheduler, which lives as long as the program, and one
// thread per manual backup. They reach the window only through BackupWindow.
#include "runs/BackupState.h"
#include "runs/BackupWindow.h"
#include "log/BackupLog.h"
#include <windows.h>
#include <string>
#include <vector>

// What the backup threads work with; the dialog owns it and everything it names.
struct BackupContext {
    BackupState& state;
    BackupWindow& window;
    BackupLog& log;  // with the data folder
};

// Waits for the configured moment, then copies every listed folder into the run's
// folder, logs the outcome and moves the generation on; polls once a second and is
// steered only by the backup state and the schedule in the profile. The parameter is
// the BackupContext.
UINT SchedulerThread(LPVOID context);

// One manual backup: the whole list, once, into the destination. The thread takes
// the object and deletes it. Busy must be claimed for it before it starts, and the
// writing of its ManualCopies; it gives both back.
struct ManualRun {
    BackupContext& context;
    std::string destination;
};
UINT ManualBackupThread(LPVOID run);
// The copies a manual backup of the listed folders writes into at the destination.
std::vector<std::wstring> ManualCopies(const std::string& destination, const std::vector<std::string>& listed);
