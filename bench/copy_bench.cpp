// Times one scheduled run of the repeated method through the program's own folder
// operations: the generation folder below the destination is emptied, then the
// source tree is copied into it. Prints the process's peak memory in megabytes and
// the seconds each of the two steps took.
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
    LARGE_INTEGER frequency, start, middle, end;
    ::QueryPerformanceFrequency(&frequency);
    ::QueryPerformanceCounter(&start);
    int emptied = EmptyFolder(runFolder, threads);
    ::QueryPerformanceCounter(&middle);
    int copied = CopyFolder(argv[1], runFolder, threads);
    ::QueryPerformanceCounter(&end);
    PROCESS_MEMORY_COUNTERS memory = {};
    memory.cb = sizeof(memory);
    ::K32GetProcessMemoryInfo(::GetCurrentProcess(), &memory, sizeof(memory));
    auto seconds = [&](const LARGE_INTEGER& from, const LARGE_INTEGER& to) {
        return static_cast<double>(to.QuadPart - from.QuadPart) / frequency.QuadPart;
    };
    // Peak memory first: the script reads it as the second figure.
    std::printf("%.1f empty %.2f s, copy %.2f s\n", memory.PeakWorkingSetSize / 1048576.0, seconds(start, middle),
                seconds(middle, end));
    return emptied && copied ? 0 : 1;
}
