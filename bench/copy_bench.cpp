// Times one scheduled run of a listed folder through the program's own folder
// operations and prints the process's peak memory in megabytes, then the seconds
// the run took inside the process.
//   copy_bench update <source> <destination> [threads]
//       the repeated method: destination\BackUpA\<name> brought up to date, every
//       file written hashed as a scheduled run hashes it
//   copy_bench unhashed <source> <destination> [threads]
//       the same, with the engine hashing nothing
//   copy_bench checked <source> <destination> [threads]
//       the same, and then the check a scheduled run makes of its share of the copy
//   copy_bench dated <source> <destination> <stamp> [threads]
//       the dated method: destination\BackUpFDate\<stamp>\<name>, sharing with
//       the newest earlier stamped folder
//   copy_bench delete <source> <destination> <stamp>
//       destination\BackUpFDate\<stamp> deleted as the restore window deletes a
//       dated backup (the source is not read)
//   copy_bench merge <source> <destination> <later source>...
//       the repeated method for listed folders that share a name: one
//       destination\BackUpA\<name> brought up to date with all of them
#include "engine/FolderOps.h"
#include "log/RunReport.h"
#include "runs/BackupDeletion.h"
#include "runs/Generations.h"
#include "runs/RunCatalog.h"
#include "runs/RunCheck.h"
#include <windows.h>
#include <psapi.h>
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    std::string mode = argc > 1 ? argv[1] : "";
    int fixed = mode == "dated" || mode == "delete" ? 5 : 4;
    bool usable = mode == "merge" ? argc >= 5
                                  : (mode == "update" || mode == "unhashed" || mode == "checked" || mode == "dated" ||
                                   mode == "delete") &&
                                        argc >= fixed && argc <= fixed + 1;
    if (!usable) {
        std::fprintf(stderr, "usage: copy_bench update <source> <destination> [threads]\n"
                             "       copy_bench unhashed <source> <destination> [threads]\n"
                             "       copy_bench checked <source> <destination> [threads]\n"
                             "       copy_bench dated <source> <destination> <stamp> [threads]\n"
                             "       copy_bench delete <source> <destination> <stamp>\n"
                             "       copy_bench merge <source> <destination> <later source>...\n");
        return 2;
    }
    int threads = mode != "merge" && argc == fixed + 1 ? std::atoi(argv[fixed]) : kFolderOpThreads;
    std::vector<std::string> sources = {argv[2]};
    if (mode == "merge") sources.insert(sources.end(), argv + 4, argv + argc);
    LARGE_INTEGER frequency, start, end;
    ::QueryPerformanceFrequency(&frequency);
    ::QueryPerformanceCounter(&start);
    int done;
    // As a scheduled run: the walk's record, and with it the hashes of what is written.
    WalkedCopy walked;
    if (mode == "dated") {
        std::string dated = std::string(argv[3]) + "\\BackUpFDate";
        EnsureFolder(dated);
        done = CopyFolderSharing(sources, dated + "\\" + argv[4], EarlierDatedFolders(dated, argv[4]), nullptr,
                                 threads, Exclusions(), &walked);
    } else if (mode == "delete") {
        RunReport report;
        std::atomic<bool> stop{false};
        done = DeleteBackup(argv[3], argv[4], report, stop);
    } else if (mode == "checked") {
        // The run recorded in the catalog, and the check of the share of it a run reads.
        RunReport report;
        RunCopies run{{WalkedCopy()}};
        const std::string destination = argv[3], folder = destination + "\\BackUpA";
        done = UpdateFolder(sources, folder, &report, threads, Exclusions(), &run.copies[0]);
        RecordRun(destination, folder, false, 0, done == 1, done == 1, run, report);
        long long place = 0;
        if (CheckRunCopies(run, destination, destination, folder, false, report, threads, place).damaged) done = 0;
    } else {
        done = UpdateFolder(sources, std::string(argv[3]) + "\\BackUpA", nullptr, threads, Exclusions(),
                            mode == "unhashed" ? nullptr : &walked);
    }
    ::QueryPerformanceCounter(&end);
    PROCESS_MEMORY_COUNTERS memory = {};
    memory.cb = sizeof(memory);
    ::K32GetProcessMemoryInfo(::GetCurrentProcess(), &memory, sizeof(memory));
    std::printf("%.1f %.2f\n", memory.PeakWorkingSetSize / 1048576.0,
                static_cast<double>(end.QuadPart - start.QuadPart) / frequency.QuadPart);
    return done ? 0 : 1;
}
