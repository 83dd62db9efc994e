// Times the catalog of a destination's backups (catalog/Catalog.h) for bench/run.sh.
//   catalog_bench make <tree> <destination> <runs> <file>
//       a catalog made at the destination by the catalog's own writer from that many
//       dated runs of the tree, one a day, without copying anything: the first holds
//       the tree's files as they are; each later one has one file in 100 edited (new
//       size, write time and content), the file (a path below the backup's folder,
//       "<tree's name>\...") among them each time. Prints the seconds it took.
//   catalog_bench read <destination> <text> <file> <folder>
//       the catalog's size, then, each timed inside the process: a search by name for
//       text, the versions of the file, and the contents of the folder in the middle
//       backup, and the space of its own of every dated backup. Prints the distinct
//       versions of files held, the bytes of the catalog, the backups, then for the
//       search, the versions, the contents and the space each the seconds and what
//       was found (for the space: the backups that hold bytes of their own).
//   catalog_bench catalogue <destination> <listed folder>
//       the destination's backups catalogued from the disk into a new catalog, against
//       a search through them by a text no name holds, as the restore makes it without
//       a catalog. The catalog is removed again. Prints the seconds of both and the
//       backups catalogued.
//   catalog_bench run <source> <destination> <stamp> record|plain
//       a dated run into destination\BackUpFDate\<stamp>, sharing with the newest
//       earlier stamped folder; record: its backup recorded in the catalog at its end
//       as a scheduled run records it. Prints the process's peak memory in megabytes,
//       then the seconds the run took inside the process.
// Whatever disagrees with what was expected is told on standard error, and the exit
// code is 1.
#include "bench/BenchClock.h"
#include "catalog/Catalog.h"
#include "catalog/Cataloguer.h"
#include "engine/FolderOps.h"
#include "files/Listing.h"
#include "files/WidePath.h"
#include "log/RunReport.h"
#include "platform/Seams.h"
#include "platform/WinApp.h"
#include "restore/Restore.h"
#include "runs/Generations.h"
#include "runs/RunCatalog.h"
#include "runs/Schedule.h"
#include <windows.h>
#include <psapi.h>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

namespace {

// The same numbers at every making, for the same catalog.
class Random {
public:
    unsigned long long Next()
    {
        unsigned long long z = (m_state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    unsigned Below(unsigned n) { return static_cast<unsigned>(Next() % n); }

private:
    unsigned long long m_state = 0x4B524243;
};

// The folder's folders and files, as a run's walk records them below the backup's
// folder: below is the folder's own path there.
void Walk(const std::wstring& folder, const std::wstring& below, std::vector<CatalogFile>& files)
{
    std::vector<Item> items;
    ListFolder(folder, items);
    for (const Item& item : items) {
        CatalogFile file;
        file.below = below + L"\\" + item.name;
        file.attributes = item.attributes;
        if (IsPlainFolder(item)) {
            file.folder = true;
            files.push_back(file);
            Walk(folder + L"\\" + item.name, file.below, files);
        } else if (IsPlainFile(item)) {
            file.size = item.size;
            file.written = item.written;
            files.push_back(file);
        }
    }
}

// A content of its own for a file.
void NewHash(Random& random, CatalogFile& file)
{
    for (size_t b = 0; b < file.hash.size(); b += 8) {
        unsigned long long bits = random.Next();
        for (size_t k = 0; k < 8; ++k) file.hash[b + k] = static_cast<unsigned char>(bits >> (8 * k));
    }
    file.hashed = true;
}

// 100 ns steps since 1601 of a clock value.
ULONGLONG FileTimeOf(__int64 t) { return static_cast<ULONGLONG>(t + 11644473600LL) * 10000000ULL; }

int Make(const char* tree, const char* destination, unsigned runs, const char* tracked)
{
    std::wstring top = Long(tree);
    std::wstring name = top.substr(top.find_last_of(L'\\') + 1);
    std::vector<CatalogFile> files;
    CatalogFile copy;
    copy.below = name;
    copy.folder = true;
    copy.attributes = FILE_ATTRIBUTE_DIRECTORY;
    files.push_back(copy);
    Walk(top, name, files);
    // The files by number, the tracked one first: it is edited at every run.
    std::vector<size_t> plain;
    for (size_t i = 0; i < files.size(); ++i) {
        if (files[i].folder) continue;
        plain.push_back(i);
        if (FoldedName(files[i].below) == FoldedName(Widen(tracked))) std::swap(plain.front(), plain.back());
    }
    if (plain.empty() || FoldedName(files[plain.front()].below) != FoldedName(Widen(tracked))) {
        std::fprintf(stderr, "make: no %s in %s\n", tracked, tree);
        return 1;
    }
    Random random;
    for (size_t i : plain) NewHash(random, files[i]);
    std::wstring why;
    std::unique_ptr<Catalog> catalog = Catalog::Open(Long(destination), why);
    if (!catalog) {
        std::fprintf(stderr, "make: %ls\n", why.c_str());
        return 1;
    }
    // Noon of 1 January 2021, local time.
    const __int64 firstDay = StampTime(L"20210101120000");
    const size_t edited = std::max<size_t>(1, plain.size() / 100);
    Clock clock;
    std::vector<unsigned> editedAt(plain.size(), 0);
    std::vector<size_t> written(plain.begin(), plain.end());
    for (unsigned run = 0; run < runs; ++run) {
        __int64 time = firstDay + static_cast<__int64>(run) * 86400;
        if (run > 0) {
            // As a run: what it left unchanged it linked, and hashed nothing of.
            for (size_t i : written) files[i].hashed = false;
            written.clear();
            for (size_t n = 0; n < edited; ++n) {
                unsigned which = n == 0 ? 0 : random.Below(static_cast<unsigned>(plain.size()));
                while (editedAt[which] == run) which = random.Below(static_cast<unsigned>(plain.size()));
                editedAt[which] = run;
                CatalogFile& file = files[plain[which]];
                file.size = 512 + random.Below(1024);
                file.written = FileTimeOf(time - 3600 - random.Below(20 * 3600)) + random.Below(10000000);
                NewHash(random, file);
                written.push_back(plain[which]);
            }
        }
        CatalogBackup backup;
        backup.series = CatalogSeries::Dated;
        backup.folder = L"BackUpFDate\\" + Widen(RunStamp(time));
        backup.time = time;
        backup.success = true;
        backup.copies = {name};
        if (!catalog->Record(backup, files, why)) {
            std::fprintf(stderr, "make: run %u: %ls\n", run, why.c_str());
            return 1;
        }
    }
    std::printf("%.1f\n", clock.Seconds());
    return 0;
}

// The distinct versions of files the catalog holds: its rows of files.
long long FileRows(const std::wstring& file)
{
    SqliteDb db;
    if (db.Open(Utf8(file), SQLITE_OPEN_READONLY) != SQLITE_OK) return 0;
    SqliteStatement rows(db.Handle(), "SELECT count(*) FROM held WHERE attributes & 16 = 0");
    return rows.Step() ? rows.Int(0) : 0;
}

int Read(const char* destination, const char* text, const char* file, const char* folder)
{
    std::wstring place = Widen(destination);
    std::wstring path = place + L"\\" + Catalog::kFileName;
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) {
        std::fprintf(stderr, "read: no catalog at %s\n", destination);
        return 1;
    }
    ULONGLONG bytes = (static_cast<ULONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    long long versions = FileRows(path);
    std::wstring why;
    std::unique_ptr<Catalog> catalog = Catalog::Open(place, why);
    if (!catalog) {
        std::fprintf(stderr, "read: %ls\n", why.c_str());
        return 1;
    }
    std::vector<CatalogBackup> backups = catalog->Backups();
    if (backups.empty()) {
        std::fprintf(stderr, "read: no backups in the catalog\n");
        return 1;
    }
    unsigned found = 0;
    std::atomic<bool> stop(false);
    Clock searching;
    bool whole = catalog->Search(Widen(text), [&found](const CatalogFound&) { ++found; }, stop);
    double searchSeconds = searching.Seconds();
    Clock listing;
    size_t held = catalog->Versions(Widen(file)).size();
    double versionSeconds = listing.Seconds();
    std::vector<CatalogFile> items;
    Clock reading;
    bool read = catalog->Contents(backups[backups.size() / 2].seq, Widen(folder), items);
    double contentSeconds = reading.Seconds();
    Clock weighing;
    std::map<long long, ULONGLONG> own = catalog->OwnSpace();
    double spaceSeconds = weighing.Seconds();
    unsigned owning = 0;
    for (const auto& backup : own) owning += backup.second ? 1 : 0;
    std::printf("%lld %llu %u %.3f %u %.3f %u %.3f %u %.3f %u\n", versions, bytes,
                static_cast<unsigned>(backups.size()), searchSeconds, found, versionSeconds,
                static_cast<unsigned>(held), contentSeconds, static_cast<unsigned>(items.size()), spaceSeconds,
                owning);
    return whole && read ? 0 : 1;
}

void RemoveCatalog(const std::wstring& destination)
{
    std::wstring path = destination + L"\\" + Catalog::kFileName;
    ::DeleteFileW(path.c_str());
    ::DeleteFileW((path + L"-journal").c_str());
}

int Catalogue(const char* destination, const char* listed)
{
    std::wstring place = Long(destination);
    RemoveCatalog(place);
    BackupPlace where;
    where.destination = destination;
    // No logs or report: the bench's backups are known by their folders alone.
    where.dataFolder = std::string(destination) + "\\data";
    where.listed.push_back(listed);
    std::vector<Backup> backups = FindBackups(where);
    std::atomic<bool> stop(false);
    unsigned found = 0;
    Clock walking;
    SearchBackups(backups, L"名前にない言葉", [&found](const Found&) { ++found; }, stop);
    double walkSeconds = walking.Seconds();

    std::vector<PresentBackup> present = PresentBackups(destination, {listed});
    std::wstring why;
    Clock cataloguing;
    bool done = CatalogueDestination(place, present, [](const CataloguingProgress&) {}, stop, why);
    double catalogueSeconds = cataloguing.Seconds();
    size_t recorded = 0;
    if (std::unique_ptr<Catalog> catalog = Catalog::Open(place, why)) recorded = catalog->Backups().size();
    RemoveCatalog(place);
    std::printf("%.2f %.2f %u\n", catalogueSeconds, walkSeconds, static_cast<unsigned>(recorded));
    if (!done || found || recorded != present.size() || present.empty()) {
        std::fprintf(stderr, "catalogue: %u of %u backups recorded, %u found by the search %ls\n",
                     static_cast<unsigned>(recorded), static_cast<unsigned>(present.size()), found, why.c_str());
        return 1;
    }
    return 0;
}

int Run(const char* source, const char* destination, const char* stamp, bool record)
{
    std::string dated = std::string(destination) + "\\BackUpFDate";
    std::string target = dated + "\\" + stamp;
    Clock clock;
    EnsureFolder(dated);
    RunCopies copies;
    copies.copies.emplace_back();
    RunReport report;
    int done = CopyFolderSharing({source}, target, EarlierDatedFolders(dated, stamp), &report, kFolderOpThreads,
                                 Exclusions(), &copies.copies.back());
    if (record) RecordRun(destination, target, true, ClockNow(), done != 0, done != 0, copies, report);
    double seconds = clock.Seconds();
    PROCESS_MEMORY_COUNTERS memory = {};
    memory.cb = sizeof(memory);
    ::K32GetProcessMemoryInfo(::GetCurrentProcess(), &memory, sizeof(memory));
    std::printf("%.1f %.2f\n", memory.PeakWorkingSetSize / 1048576.0, seconds);
    return done ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    // The runs and the restore read the settings (the runs cut short) through the
    // application object; this program's own profile holds none.
    CWinApp app;
    app.SetRegistryKey("Kumoriza");
    std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "make" && argc == 6 && std::atoi(argv[4]) > 0)
        return Make(argv[2], argv[3], std::atoi(argv[4]), argv[5]);
    if (mode == "read" && argc == 6) return Read(argv[2], argv[3], argv[4], argv[5]);
    if (mode == "catalogue" && argc == 4) return Catalogue(argv[2], argv[3]);
    if (mode == "run" && argc == 6 && (std::string(argv[5]) == "record" || std::string(argv[5]) == "plain"))
        return Run(argv[2], argv[3], argv[4], std::string(argv[5]) == "record");
    std::fprintf(stderr, "usage: catalog_bench make <tree> <destination> <runs> <file>\n"
                         "       catalog_bench read <destination> <text> <file> <folder>\n"
                         "       catalog_bench catalogue <destination> <listed folder>\n"
                         "       catalog_bench run <source> <destination> <stamp> record|plain\n");
    return 2;
}
