// Times the restore's work as the restore window has it done, for bench/run.sh.
//   restore_bench restore <copy> <place> new|same
//       the copy (a listed folder's copy in a backup) restored whole into the place;
//       new: every file is expected to be written, same: every file to be found the
//       same and skipped. Prints the process's peak memory in megabytes, then the
//       seconds the restore took inside the process.
//   restore_bench versions <destination> <listed folder> <below>
//       the backups at the destination, then the versions of the file at below
//       across them. Prints the seconds of each, the backups and the versions found.
//   restore_bench search <destination> <listed folder> <text>
//       the backups at the destination, then a search by name through them. Prints
//       the seconds of the search and the files found.
//   restore_bench check <destination> <listed folder>
//       the backups at the destination, then the whole check of the newest against
//       the listed folder. Prints the seconds of the check, then the files found the
//       same, damaged and not checkable; every file is expected the same.
// Whatever disagrees with what was expected is told on standard error, and the exit
// code is 1.
#include "bench/BenchClock.h"
#include "files/WidePath.h"
#include "log/RunReport.h"
#include "platform/WinApp.h"
#include "restore/Restore.h"
#include <windows.h>
#include <psapi.h>
#include <cstdio>
#include <string>

namespace {

// Answers nothing it is asked: the bench's restores meet no file that differs.
class Unasked : public RestoreListener {
public:
    unsigned asked = 0;
    void Progress(const RestoreCounts&) override {}
    Answer AskExisting(const std::wstring&, const std::wstring&, Replacing, bool& forAll) override
    {
        ++asked;
        forAll = true;
        return Answer::Skip;
    }
};

int Restore(const char* copy, const char* place, bool same)
{
    RestoreJob job;
    job.items.push_back(Long(copy));
    job.place = Long(place);
    Unasked listener;
    std::atomic<bool> stop(false);
    RunReport report;
    Clock clock;
    RestoreCounts counts = RunRestore(job, listener, stop, report);
    double seconds = clock.Seconds();
    PROCESS_MEMORY_COUNTERS memory = {};
    memory.cb = sizeof(memory);
    ::K32GetProcessMemoryInfo(::GetCurrentProcess(), &memory, sizeof(memory));
    std::printf("%.1f %.2f\n", memory.PeakWorkingSetSize / 1048576.0, seconds);
    unsigned expected = same ? counts.same : counts.restored;
    unsigned all = counts.restored + counts.same + counts.skipped + counts.failed;
    if (listener.asked || expected != all || all == 0) {
        std::fprintf(stderr, "restore: %u restored, %u the same, %u skipped, %u failed, %u asked\n",
                     counts.restored, counts.same, counts.skipped, counts.failed, listener.asked);
        return 1;
    }
    return 0;
}

std::vector<Backup> Backups(const char* destination, const char* listed)
{
    BackupPlace place;
    place.destination = destination;
    // No logs or report: the bench's backups are known by their folders alone.
    place.dataFolder = std::string(destination) + "\\data";
    place.listed.push_back(listed);
    return FindBackups(place);
}

int Versions(const char* destination, const char* listed, const char* below)
{
    Clock listing;
    std::vector<Backup> backups = Backups(destination, listed);
    double listSeconds = listing.Seconds();
    Clock finding;
    std::vector<Version> versions = FindVersions(backups, Widen(below));
    double versionSeconds = finding.Seconds();
    std::printf("%.3f %.3f %u %u\n", listSeconds, versionSeconds, static_cast<unsigned>(backups.size()),
                static_cast<unsigned>(versions.size()));
    return 0;
}

int Search(const char* destination, const char* listed, const char* text)
{
    std::vector<Backup> backups = Backups(destination, listed);
    unsigned found = 0;
    std::atomic<bool> stop(false);
    Clock clock;
    bool whole = SearchBackups(backups, Widen(text), [&found](const Found&) { ++found; }, stop);
    double seconds = clock.Seconds();
    std::printf("%.3f %u\n", seconds, found);
    return whole ? 0 : 1;
}

int Check(const char* destination, const char* listed)
{
    std::vector<Backup> backups = Backups(destination, listed);
    if (backups.empty()) {
        std::fprintf(stderr, "check: no backup at %s\n", destination);
        return 1;
    }
    BackupPlace place;
    place.destination = destination;  // where the catalog with the copies' hashes is
    place.dataFolder = std::string(destination) + "\\data";
    place.listed.push_back(listed);
    std::atomic<bool> stop(false);
    RunReport report;
    Clock clock;
    CheckResult result = CheckBackup(backups.front(), place, nullptr, stop, report);
    double seconds = clock.Seconds();
    const CheckCounts& c = result.counts;
    std::printf("%.2f %u %u %u\n", seconds, c.same, c.damaged, c.notCheckable);
    return c.damaged || c.notCheckable || !c.same ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv)
{
    // The restore reads the settings (the runs cut short) through the application
    // object; this program's own profile holds none.
    CWinApp app;
    app.SetRegistryKey("Kumoriza");
    std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "restore" && argc == 5 && (std::string(argv[4]) == "new" || std::string(argv[4]) == "same"))
        return Restore(argv[2], argv[3], std::string(argv[4]) == "same");
    if (mode == "versions" && argc == 5) return Versions(argv[2], argv[3], argv[4]);
    if (mode == "search" && argc == 5) return Search(argv[2], argv[3], argv[4]);
    if (mode == "check" && argc == 4) return Check(argv[2], argv[3]);
    std::fprintf(stderr, "usage: restore_bench restore <copy> <place> new|same\n"
                         "       restore_bench versions <destination> <listed folder> <below>\n"
                         "       restore_bench search <destination> <listed folder> <text>\n"
                         "       restore_bench check <destination> <listed folder>\n");
    return 2;
}
