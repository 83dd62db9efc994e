// Times one scheduled run of the repeated method through the program's own folder
// operations: the generation folder below the destination is emptied, then the
// source tree is copied into it. Prints the seconds taken and the process's peak
// memory in megabytes.
#include "engine/FolderOps.h"
#include <windows.h>
#include <psapi.h>
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: copy_bench <source folder> <destination folder> [threads]\n");
        return 2;
    }
    int threads = argc == 4 ? std::atoi(argv[3]) : kFolderOpThreads;
    std::string runFolder = std::string(argv[2]) + "\\BackUpA";
    LARGE_INTEGER frequency, start, end;
    ::QueryPerformanceFrequency(&frequency);
    ::QueryPerformanceCounter(&start);
    int emptied = EmptyFolder(runFolder, threads);
    int copied = CopyFolder(argv[1], runFolder, threads);
    ::QueryPerformanceCounter(&end);
    PROCESS_MEMORY_COUNTERS memory = {};
    memory.cb = sizeof(memory);
    ::K32GetProcessMemoryInfo(::GetCurrentProcess(), &memory, sizeof(memory));
    std::printf("%.3f %.1f\n", static_cast<double>(end.QuadPart - start.QuadPart) / frequency.QuadPart,
                memory.PeakWorkingSetSize / 1048576.0);
    return emptied && copied ? 0 : 1;
}
