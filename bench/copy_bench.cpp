// Times one scheduled run of a listed folder through the program's own folder
// operations and prints the process's peak memory in megabytes, then the seconds
// the run took inside the process.
//   copy_bench update <source> <destination> [threads]
//       the repeated method: destination\BackUpA\<name> brought up to date
//   copy_bench dated <source> <destination> <stamp> [threads]
//       the dated method: destination\BackUpFDate\<stamp>\<name>, sharing with
//       the newest earlier stamped folder
#include "engine/FolderOps.h"
#include "engine/Generations.h"
#include <windows.h>
#include <psapi.h>
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    std::string mode = argc > 1 ? argv[1] : "";
    int fixed = mode == "dated" ? 5 : 4;
    if ((mode != "update" && mode != "dated") || argc < fixed || argc > fixed + 1) {
        std::fprintf(stderr, "usage: copy_bench update <source> <destination> [threads]\n"
                             "       copy_bench dated <source> <destination> <stamp> [threads]\n");
        return 2;
    }
    int threads = argc == fixed + 1 ? std::atoi(argv[fixed]) : kFolderOpThreads;
    LARGE_INTEGER frequency, start, end;
    ::QueryPerformanceFrequency(&frequency);
    ::QueryPerformanceCounter(&start);
    int done;
    if (mode == "update") {
        done = UpdateFolder({argv[2]}, std::string(argv[3]) + "\\BackUpA", nullptr, threads);
    } else {
        std::string dated = std::string(argv[3]) + "\\BackUpFDate";
        EnsureFolder(dated);
        done = CopyFolderSharing({argv[2]}, dated + "\\" + argv[4], EarlierDatedFolders(dated, argv[4]), nullptr,
                                 threads);
    }
    ::QueryPerformanceCounter(&end);
    PROCESS_MEMORY_COUNTERS memory = {};
    memory.cb = sizeof(memory);
    ::K32GetProcessMemoryInfo(::GetCurrentProcess(), &memory, sizeof(memory));
    std::printf("%.1f %.2f\n", memory.PeakWorkingSetSize / 1048576.0,
                static_cast<double>(end.QuadPart - start.QuadPart) / frequency.QuadPart);
    return done ? 0 : 1;
}
