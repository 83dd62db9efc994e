// Times one scheduled-style copy through the program's own folder operations: the
// generation folder below the destination is emptied, then the source tree is
// copied into it by the shell, as a run of the repeated method does.
#include "app/Kuraban.h"
#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: copy_bench <source folder> <destination folder>\n");
        return 2;
    }
    CKurabanDlg dlg;
    std::string runFolder = std::string(argv[2]) + "\\BackUpA";
    LARGE_INTEGER frequency, start, end;
    ::QueryPerformanceFrequency(&frequency);
    ::QueryPerformanceCounter(&start);
    int emptied = dlg.EmptyFolder(runFolder);
    int copied = dlg.CopyFolder(argv[1], runFolder);
    ::QueryPerformanceCounter(&end);
    std::printf("%.3f\n", static_cast<double>(end.QuadPart - start.QuadPart) / frequency.QuadPart);
    return emptied && copied ? 0 : 1;
}
