// Getting files back, with no window: which backups a destination holds and when,
// where a copy came from, the versions of a file, a search, and the restore itself
// on real files under Wine.
#include "tests/support/FakeClock.h"
#include "tests/support/TestSupport.h"
#include "restore/Restore.h"
#include "engine/Exclusions.h"
#include "catalog/Catalog.h"
#include "engine/FolderOps.h"
#include "files/CompareContents.h"
#include "files/FileOps.h"
#include "files/WidePath.h"
#include "log/BackupLog.h"
#include "log/RunReport.h"
#include "platform/WideText.h"
#include "runs/FoundCopies.h"
#include "runs/RunCheck.h"
#include "runs/RunMark.h"
#include "runs/Schedule.h"
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <thread>

using namespace test;

namespace {

const __int64 kSecondsFrom1601 = 11644473600LL;

ULONGLONG FileTimeOf(__int64 clock) { return static_cast<ULONGLONG>(clock + kSecondsFrom1601) * 10000000ULL; }

std::wstring W(const std::string& ansi)
{
    std::wstring wide;
    EXPECT_TRUE(LongPath(Widen(ansi), wide)) << ansi;
    return wide;
}

void MakeFolderW(const std::wstring& path)
{
    ASSERT_TRUE(MakeFolders(path)) << ::GetLastError();
}

// A file with its bytes, last write and marks; its folder made as needed.
void PutFile(const std::wstring& path, const std::string& bytes, ULONGLONG written, DWORD marks = 0)
{
    MakeFolders(path.substr(0, path.find_last_of(L'\\')));
    ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << ::GetLastError();
    DWORD done = 0;
    ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr);
    FILETIME ft = {static_cast<DWORD>(written), static_cast<DWORD>(written >> 32)};
    ::SetFileTime(file, nullptr, nullptr, &ft);
    ::CloseHandle(file);
    if (marks) ::SetFileAttributesW(path.c_str(), marks);
}

const char* KindName(BackupKind kind)
{
    switch (kind) {
    case BackupKind::Dated:
        return "dated";
    case BackupKind::Generation:
        return "generation";
    default:
        return "manual";
    }
}

// A backup as a line, so that a whole list compares at once and shows what differs.
std::string Shown(const Backup& b)
{
    return std::string(KindName(b.kind)) + " " + b.name + " " + std::to_string(b.time) + " " + (b.result == BackupResult::Unknown ? "unknown" : ResultWord(b.result)) +
           " " + Narrow(b.folder);
}

std::vector<std::string> Shown(const std::vector<Backup>& backups)
{
    std::vector<std::string> lines;
    for (const Backup& b : backups) lines.push_back(Shown(b));
    return lines;
}

std::string Row(BackupKind kind, const std::string& name, __int64 time, BackupResult result, const std::string& folder)
{
    return Shown(Backup{kind, name, W(folder), time, result});
}

}  // namespace

// ---- Backups -------------------------------------------------------------------

// Which backups a destination holds, decided from what its folders, the report and
// the generation log say: the dated folders by their stamp (a run's report line is
// stamped at its end and names BackUpFDate), the generations that hold copies by the
// log, else the report, and the manual copies by the newest manual run, else their
// own time; cut-short and running folders never offered; newest first.
TEST(Backups, AreFoundDecidedAndOrderedNewestFirst)
{
    InZone japan(JapanZone());
    const std::string dest = "D:\\Save", dated = dest + "\\BackUpFDate";
    const __int64 jan10 = LocalTime(2024, 1, 10, 3, 15, 0), jan11 = LocalTime(2024, 1, 11, 3, 15, 0),
                  jan12 = LocalTime(2024, 1, 12, 3, 15, 0), jan13 = LocalTime(2024, 1, 13, 3, 15, 0),
                  jan14 = LocalTime(2024, 1, 14, 3, 15, 0), jan9 = LocalTime(2024, 1, 9, 3, 20, 0),
                  jan8 = LocalTime(2024, 1, 8, 12, 0, 0), jan7 = LocalTime(2024, 1, 7, 3, 20, 0);
    auto run = [](__int64 ended, bool success, RunKind kind, const std::string& target) {
        return ReportedRun{LogTimeStamp(ended), success, kind, target, true};
    };
    const struct {
        const char* name;
        std::vector<std::wstring> dated;
        std::vector<ReportedRun> runs;
        const char* lineA;
        const char* lineB;
        bool generations, manual;
        std::vector<std::string> untrusted;
        std::string running;
        std::vector<std::string> expected;
    } cases[] = {
        {"dated folders: the report's run ends after its folder's stamp, before the next one's",
         {L"20240110031500", L"20240111031500", L"20240112031500"},
         {run(jan12 + 600, false, RunKind::Scheduled, dated), run(jan11 + 60, true, RunKind::Restore, dated),
          run(jan10 + 900, true, RunKind::Scheduled, "d:\\save\\backupfdate\\")},
         "", "", false, false, {}, "",
         {Row(BackupKind::Dated, "20240112031500", jan12, BackupResult::Failure, dated + "\\20240112031500"),
          Row(BackupKind::Dated, "20240111031500", jan11, BackupResult::Unknown, dated + "\\20240111031500"),
          Row(BackupKind::Dated, "20240110031500", jan10, BackupResult::Success, dated + "\\20240110031500")}},
        {"a run whose list could not be read has no folder: the folder before it keeps its own run",
         {L"20240110031500", L"20240112031500"},
         {run(jan11, false, RunKind::Scheduled, dated), run(jan10 + 60, true, RunKind::Scheduled, dated)},
         "", "", false, false, {}, "",
         {Row(BackupKind::Dated, "20240112031500", jan12, BackupResult::Unknown, dated + "\\20240112031500"),
          Row(BackupKind::Dated, "20240110031500", jan10, BackupResult::Success, dated + "\\20240110031500")}},
        {"cut short, untrusted, running; other names are no backups",
         {L"20240110031500_未完了", L"20240111031500", L"20240112031500", L"2024011303150", L"notes",
          L"20240113031500_old"},
         {run(jan11 + 60, true, RunKind::Scheduled, dated)},
         "", "", false, false, {dated + "\\20240111031500"}, dated + "\\20240112031500",
         {Row(BackupKind::Dated, "20240112031500", jan12, BackupResult::Running, dated + "\\20240112031500"),
          Row(BackupKind::Dated, "20240111031500", jan11, BackupResult::Unfinished, dated + "\\20240111031500"),
          Row(BackupKind::Dated, "20240110031500", jan10, BackupResult::Unfinished,
              dated + "\\20240110031500_未完了")}},
        {"generations: the log's time and outcome, the report's outcome of that run first",
         {},
         {run(jan14, true, RunKind::Scheduled, dest + "\\BackUpA"), run(jan9, true, RunKind::Scheduled, dest + "\\BackUpA"),
          run(jan7, false, RunKind::Scheduled, dest + "\\BackUpB")},
         "2024年01月09日03時20分00秒\t失敗\tD:\\Save\\BackUpA", "2024年01月13日03時15分00秒\t失敗\tD:\\Save\\BackUpB", true,
         false, {}, "",
         {Row(BackupKind::Generation, "BackUpB", jan13, BackupResult::Failure, dest + "\\BackUpB"),
          Row(BackupKind::Generation, "BackUpA", jan9, BackupResult::Success, dest + "\\BackUpA")}},
        {"generations: a log line of another destination is passed over for the report",
         {},
         {run(jan7, false, RunKind::Scheduled, dest + "\\BackUpB"), run(jan7 - 60, true, RunKind::Scheduled, dest + "\\BackUpB")},
         "", "2024年01月13日03時15分00秒\t成功\tE:\\Old\\BackUpB", true, false, {dest + "\\BackUpA"}, "",
         {Row(BackupKind::Generation, "BackUpB", jan7, BackupResult::Failure, dest + "\\BackUpB"),
          Row(BackupKind::Generation, "BackUpA", 0, BackupResult::Unfinished, dest + "\\BackUpA")}},
        {"the manual copies: timed by the newest manual run into the destination",
         {L"20240110031500"},
         {run(jan11, false, RunKind::Manual, "E:\\Elsewhere"), run(jan8, true, RunKind::Manual, dest + "\\")},
         "", "", false, true, {}, "",
         {Row(BackupKind::Dated, "20240110031500", jan10, BackupResult::Unknown, dated + "\\20240110031500"),
          Row(BackupKind::Manual, "", jan8, BackupResult::Success, dest)}},
        {"the manual copies: else by their own newest write; a manual run now writes them",
         {L"20240110031500"}, {}, "", "", false, true, {}, "d:\\save",
         {Row(BackupKind::Manual, "", jan11, BackupResult::Running, dest),
          Row(BackupKind::Dated, "20240110031500", jan10, BackupResult::Unknown, dated + "\\20240110031500")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DestinationScan scan;
        scan.dated = c.dated;
        scan.runs = c.runs;
        scan.generationLines[0] = c.lineA;
        scan.generationLines[1] = c.lineB;
        if (c.generations) scan.generationCopies[0] = scan.generationCopies[1] = {L"Docs"};
        if (c.manual) {
            scan.manualCopies = {L"Docs"};
            scan.manualWritten = FileTimeOf(jan11);
        }
        scan.untrusted = c.untrusted;
        BackupPlace place{dest, "C:\\Data", {"C:\\Docs"}, c.running};
        EXPECT_EQ(Shown(BackupsOf(place, scan)), c.expected);
    }
}

// A scheduled run names its folder in its run mark; a manual run writes the destination.
TEST(Backups, TheFolderARunWritesNowIsTheOneItNames)
{
    ClearProfile();
    const struct {
        const char* name;
        BackupRun busy;
        bool marked;
        RunMark mark;
        std::string expected;
    } cases[] = {
        {"none", BackupRun::None, true, {BackupMethod::Generations, "D:\\Save\\BackUpC", "", 1}, ""},
        {"a manual run", BackupRun::Manual, false, {}, "E:\\Manual"},
        {"a generation", BackupRun::Scheduled, true, {BackupMethod::Generations, "D:\\Save\\BackUpC", "", 1},
         "D:\\Save\\BackUpC"},
        {"a dated run", BackupRun::Scheduled, true, {BackupMethod::Dated, "D:\\Save\\BackUpFDate", "20240115093005", 1},
         "D:\\Save\\BackUpFDate\\20240115093005"},
        {"a scheduled run before its mark", BackupRun::Scheduled, false, {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClearRunMark();
        if (c.marked) SetRunMark(c.mark);
        EXPECT_EQ(RunningFolder(c.busy, "E:\\Manual"), c.expected);
    }
    ClearProfile();
}

// ---- Places --------------------------------------------------------------------

// A copy's original paths are those of every listed folder of its name (one merged
// copy), in list order; a typed original path finds its copy, through the innermost
// listed folder that holds it.
TEST(Places, OriginalPathsOfACopyAndTheCopyOfAnOriginalPath)
{
    const std::vector<std::string> listed = {"C:\\資料", "C:\\Photos", "D:\\Work\\資料", "C:\\資料\\報告", "E:\\ｄｏｃｓ"};
    const struct {
        const wchar_t* below;
        std::vector<std::string> expected;
    } copies[] = {
        {L"資料\\報告\\見積.xlsx", {"C:\\資料\\報告\\見積.xlsx", "D:\\Work\\資料\\報告\\見積.xlsx"}},
        {L"資料", {"C:\\資料", "D:\\Work\\資料"}},
        {L"photos\\a.jpg", {"C:\\Photos\\a.jpg"}},
        {L"ＤＯＣＳ\\a", {"E:\\ｄｏｃｓ\\a"}},
        {L"報告", {"C:\\資料\\報告"}},
        {L"Music\\a.mp3", {}},
        {L"", {}},
    };
    for (const auto& c : copies) {
        SCOPED_TRACE(Narrow(c.below));
        EXPECT_EQ(OriginalPaths(listed, c.below), c.expected);
        std::vector<std::wstring> places;
        for (const std::string& path : c.expected) places.push_back(W(path));
        EXPECT_EQ(OriginalPlaces(listed, c.below), places);
    }
    const struct {
        const char* original;
        bool found;
        const wchar_t* below;
    } originals[] = {
        {"C:\\資料\\見積.xlsx", true, L"資料\\見積.xlsx"},
        {"d:\\work\\資料\\a\\", true, L"資料\\a"},
        {"C:\\Photos\\", true, L"Photos"},
        {"C:/Photos/x/./y.jpg", true, L"Photos\\x\\y.jpg"},
        {"C:\\資料\\報告\\見積.xlsx", true, L"報告\\見積.xlsx"},
        {"C:\\資料2\\a.txt", false, L""},
        {"C:\\Other\\a.txt", false, L""},
        {"資料\\a.txt", false, L""},
    };
    for (const auto& c : originals) {
        SCOPED_TRACE(c.original);
        std::wstring below;
        EXPECT_EQ(BelowOf(listed, c.original, below), c.found);
        if (c.found) {
            EXPECT_EQ(below, c.below);
        }
    }
}

// A place is in the backups when it or a folder above it is one of the backups'
// folders by volume and file index, whatever the path to it says.
TEST(Places, APlaceIsInTheBackupsByVolumeAndFileIndex)
{
    const std::vector<FolderId> backups = {{0x1234, 100}, {0x1234, 101}, {0x1234, 0}};
    const struct {
        const char* name;
        std::vector<FolderId> place;  // the place, then each folder above it
        std::vector<FolderId> backups;
        bool expected;
    } cases[] = {
        {"the destination itself", {{0x1234, 100}}, backups, true},
        {"below a backup", {{0x1234, 7}, {0x1234, 8}, {0x1234, 101}, {0x1234, 5}}, backups, true},
        {"the same index on another volume", {{0x9999, 100}, {0x9999, 101}}, backups, false},
        {"other folders of the same volume", {{0x1234, 102}, {0x1234, 5}}, backups, false},
        {"no index known on either side", {{0x1234, 0}}, backups, false},
        {"no backups", {{0x1234, 100}}, {}, false},
        {"no folder of the place known", {}, backups, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AmongBackups(c.place, c.backups), c.expected);
    }
}

// ---- Versions ------------------------------------------------------------------

// A version is one size and write time: listed once however many backups hold it,
// with the newest of them; the newest backup's version first, whatever its time.
TEST(Versions, EachSizeAndWriteTimeIsOneVersion)
{
    const ULONGLONG t1 = 1000, t2 = 2000, t3 = 3000;
    auto held = [](size_t backup, ULONGLONG size, ULONGLONG written) {
        return HeldCopy{backup, size, written, L"b" + std::to_wstring(backup)};
    };
    struct Expected {
        ULONGLONG size, written;
        size_t newest;
        unsigned count;
    };
    const struct {
        const char* name;
        std::vector<HeldCopy> held;
        std::vector<Expected> expected;
    } cases[] = {
        {"one version in every backup", {held(0, 5, t1), held(1, 5, t1), held(2, 5, t1), held(3, 5, t1)}, {{5, t1, 0, 4}}},
        {"deleted, then made again",
         {held(0, 7, t2), held(1, 7, t2), held(3, 5, t1), held(4, 5, t1)},
         {{7, t2, 0, 2}, {5, t1, 3, 2}}},
        {"an older version brought back after a newer one",
         {held(0, 5, t1), held(1, 7, t2), held(2, 5, t1)},
         {{5, t1, 0, 2}, {7, t2, 1, 1}}},
        {"put back from an archive with the oldest time of all",
         {held(0, 5, t1), held(1, 7, t3), held(2, 6, t2)},
         {{5, t1, 0, 1}, {7, t3, 1, 1}, {6, t2, 2, 1}}},
        {"held in no backup order", {held(3, 5, t1), held(1, 7, t2), held(2, 5, t1)}, {{7, t2, 1, 1}, {5, t1, 2, 2}}},
        {"the same time, another size", {held(0, 5, t3), held(1, 6, t3)}, {{5, t3, 0, 1}, {6, t3, 1, 1}}},
        {"none", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Version> versions = DistinctVersions(c.held);
        ASSERT_EQ(versions.size(), c.expected.size());
        for (size_t i = 0; i < versions.size(); ++i) {
            EXPECT_EQ(versions[i].size, c.expected[i].size);
            EXPECT_EQ(versions[i].written, c.expected[i].written);
            EXPECT_EQ(versions[i].newest, c.expected[i].newest);
            EXPECT_EQ(versions[i].count, c.expected[i].count);
            EXPECT_EQ(versions[i].copy, L"b" + std::to_wstring(c.expected[i].newest));
        }
    }
}

// The catalog tells versions by content; a copy walked in a backup it does not know
// yet is the catalog's version that has a copy of that size and write time (the
// same bytes may carry several), else a version of its own by size and time; all by
// the newest backup that holds each, whose copy is the one restored.
TEST(Versions, AWalkedCopyIsTheCatalogsVersionOfItsSizeAndTime)
{
    auto catalogued = [](size_t newest, unsigned count, const std::vector<FileStamp>& stamps) {
        Version v{stamps[0].size, stamps[0].written, newest, count, L"b" + std::to_wstring(newest)};
        v.hashed = true;
        v.stamps = stamps;
        return v;
    };
    auto walked = [](size_t backup, ULONGLONG size, ULONGLONG written) {
        return HeldCopy{backup, size, written, L"b" + std::to_wstring(backup)};
    };
    struct Expected {
        size_t newest;
        unsigned count;
        ULONGLONG written;
        bool hashed;
    };
    const struct {
        const char* name;
        std::vector<Version> catalogued;
        std::vector<HeldCopy> walked;
        std::vector<Expected> expected;
    } cases[] = {
        {"walked newer, with the newest copy's time", {catalogued(1, 2, {{5, 100}, {5, 50}})}, {walked(0, 5, 100)},
         {{0, 3, 100, true}}},
        {"walked newer, with an older copy's time", {catalogued(1, 2, {{5, 100}, {5, 50}})}, {walked(0, 5, 50)},
         {{0, 3, 50, true}}},
        {"walked older than the catalog's newest", {catalogued(0, 1, {{5, 100}})}, {walked(3, 5, 100)},
         {{0, 2, 100, true}}},
        {"another size or time: versions of their own",
         {catalogued(1, 1, {{5, 100}})},
         {walked(0, 6, 100), walked(2, 6, 100), walked(3, 5, 101)},
         {{0, 2, 100, false}, {1, 1, 100, true}, {3, 1, 101, false}}},
        {"no catalog", {}, {walked(2, 5, 100), walked(0, 5, 100)}, {{0, 2, 100, false}}},
        {"nothing walked", {catalogued(2, 1, {{5, 100}}), catalogued(0, 1, {{7, 300}})}, {},
         {{0, 1, 300, true}, {2, 1, 100, true}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Version> versions = MergeVersions(c.catalogued, c.walked);
        ASSERT_EQ(versions.size(), c.expected.size());
        for (size_t i = 0; i < versions.size(); ++i) {
            EXPECT_EQ(versions[i].newest, c.expected[i].newest);
            EXPECT_EQ(versions[i].count, c.expected[i].count);
            EXPECT_EQ(versions[i].written, c.expected[i].written);
            EXPECT_EQ(versions[i].hashed, c.expected[i].hashed);
            EXPECT_EQ(versions[i].copy, L"b" + std::to_wstring(c.expected[i].newest));
        }
    }
}

// ---- Answers -------------------------------------------------------------------

TEST(Answers, AFileAlreadyThereIsTheSameOnlyBySizeAndWriteTime)
{
    auto data = [](ULONGLONG size, ULONGLONG written) {
        WIN32_FILE_ATTRIBUTE_DATA d = {};
        d.nFileSizeHigh = static_cast<DWORD>(size >> 32);
        d.nFileSizeLow = static_cast<DWORD>(size);
        d.ftLastWriteTime = {static_cast<DWORD>(written), static_cast<DWORD>(written >> 32)};
        return d;
    };
    const ULONGLONG big = 0x100000005ULL, t = 0x01DA000012345678ULL;
    const struct {
        const char* name;
        bool there;
        WIN32_FILE_ATTRIBUTE_DATA existing;
        Existing expected;
    } cases[] = {
        {"nothing there", false, {}, Existing::None},
        {"the same", true, data(big, t), Existing::Same},
        {"another size above 4 GB", true, data(big + 0x100000000ULL, t), Existing::Different},
        {"written 100 ns later", true, data(big, t + 1), Existing::Different},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CompareExisting(big, t, c.there ? &c.existing : nullptr), c.expected);
    }
}

// 両方残す: the version's write time in local time, by the zone's rules on that date,
// then (2), (3)... while the name is taken.
TEST(Answers, KeepBothNamesTheRestoredFileByItsTime)
{
    const __int64 winter = UniversalTime(2024, 1, 15, 14, 5, 59), summer = UniversalTime(2024, 7, 1, 12, 0, 0),
                  midnight = UniversalTime(2024, 1, 15, 15, 30, 0);
    const struct {
        const char* name;
        TIME_ZONE_INFORMATION zone;
        const wchar_t* file;
        __int64 written;
        std::set<std::wstring> taken;
        const wchar_t* expected;
    } cases[] = {
        {"an extension", JapanZone(), L"見積.xlsx", winter, {}, L"見積 (2024-01-15 23-05).xlsx"},
        {"past midnight, 24-hour clock", JapanZone(), L"見積.xlsx", midnight, {}, L"見積 (2024-01-16 00-30).xlsx"},
        {"standard time", EasternZone(), L"a.txt", winter, {}, L"a (2024-01-15 09-05).txt"},
        {"daylight saving time", EasternZone(), L"a.txt", summer, {}, L"a (2024-07-01 08-00).txt"},
        {"no extension", JapanZone(), L"README", winter, {}, L"README (2024-01-15 23-05)"},
        {"a name that begins with a dot", JapanZone(), L".profile", winter, {}, L".profile (2024-01-15 23-05)"},
        {"two dots", JapanZone(), L"data.tar.gz", winter, {}, L"data.tar (2024-01-15 23-05).gz"},
        {"taken twice", JapanZone(), L"見積.xlsx", winter,
         {L"見積 (2024-01-15 23-05).xlsx", L"見積 (2024-01-15 23-05) (2).xlsx"}, L"見積 (2024-01-15 23-05) (3).xlsx"},
        {"a name outside the code page", JapanZone(), L"\uD55C\uAD6D.txt", winter, {},
         L"\uD55C\uAD6D (2024-01-15 23-05).txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InZone zone(c.zone);
        std::wstring name = KeepBothName(c.file, FileTimeOf(c.written) + 1234567,
                                         [&](const std::wstring& n) { return c.taken.count(n) > 0; });
        EXPECT_EQ(name, c.expected);
    }
}

// 置き換える goes through the shell only by a path Windows reads back as written;
// else the shell acts on a neighbour ("report" for "report ") or on a device.
TEST(Answers, OnlyAPathReadAsWrittenGoesThroughTheShell)
{
    const struct {
        const char* name;
        std::wstring plain;
        bool expected;
    } cases[] = {
        {"a plain name", L"C:\\資料\\report", true},
        {"a name outside the code page", L"C:\\資料\\\uD55C\uAD6D \u20AC.txt", true},
        {"a space before the extension", L"C:\\資料\\report .txt", true},
        {"a leading space", L"C:\\資料\\ report", true},
        {"dots inside and at the start", L"C:\\資料\\.a..b", true},
        {"a share", L"\\\\server\\share\\report", true},
        {"a device's name as a part of a name", L"C:\\資料\\auxiliary.txt", true},
        {"a trailing space", L"C:\\資料\\report ", false},
        {"a trailing dot", L"C:\\資料\\report.", false},
        {"trailing dots and spaces", L"C:\\資料\\report. .", false},
        {"a folder with a trailing dot", L"C:\\資料.\\report", false},
        {"a share, a trailing space", L"\\\\server\\share\\report ", false},
        {"a device's name with an extension", L"C:\\資料\\aux.txt", false},
        {"a device's name", L"C:\\資料\\CON", false},
        {"a numbered device", L"C:\\資料\\com1.log", false},
        {"a wildcard", L"C:\\資料\\re*", false},
        {"past MAX_PATH", L"C:\\" + std::wstring(MAX_PATH, L'a'), false},
        {"none", L"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ShellReaches(c.plain), c.expected);
    }
}

// ---- Real folders ----------------------------------------------------------------

namespace {

// A destination with its data folder and listed folders, in a fresh folder.
class RestoreFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        ClearProfile();
        m_root = FreshFolder(std::string("restore-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        m_dest = m_root + "\\Save";
        m_data = m_root + "\\Data";
        MakeFolders(m_dest);
        MakeFolders(m_data);
    }
    void TearDown() override
    {
        ClearProfile();
        DeleteTree(m_root);
    }
    std::wstring Dated(const std::string& stamp) const { return W(m_dest + "\\BackUpFDate\\" + stamp); }
    BackupPlace Place(const std::vector<std::string>& listed) const { return {m_dest, m_data, listed, ""}; }
    // Records a dated backup on the disk in the destination's catalog, as its run
    // does: what it holds, each file with the hash of its bytes.
    void Record(const std::string& stamp) const
    {
        std::wstring why;
        std::unique_ptr<Catalog> catalog = Catalog::Open(W(m_dest), why);
        ASSERT_TRUE(catalog) << Narrow(why);
        CatalogBackup backup;
        backup.series = CatalogSeries::Dated;
        backup.folder = L"BackUpFDate\\" + Widen(stamp);
        backup.time = StampTime(Widen(stamp));
        backup.success = true;
        std::vector<CatalogFile> files;
        std::vector<std::wstring> pending = {L""};
        std::vector<Item> items;
        while (!pending.empty()) {
            std::wstring below = pending.back();
            pending.pop_back();
            ASSERT_TRUE(ListFolder(below.empty() ? Dated(stamp) : Dated(stamp) + L"\\" + below, items));
            for (const Item& item : items) {
                CatalogFile file;
                file.below = below.empty() ? item.name : below + L"\\" + item.name;
                file.folder = IsFolderItem(item);
                file.size = item.size;
                file.written = item.written;
                file.attributes = item.attributes;
                if (file.folder) pending.push_back(file.below);
                else file.hashed = HashFile(Dated(stamp) + L"\\" + file.below, file.hash);
                files.push_back(file);
            }
        }
        ASSERT_TRUE(catalog->Record(backup, files, why)) << Narrow(why);
    }

    std::string m_root, m_dest, m_data;
};

std::vector<std::wstring> Names(const std::vector<ContentItem>& items, bool deleted)
{
    std::vector<std::wstring> names;
    for (const ContentItem& c : items)
        if (c.deleted == deleted) names.push_back(c.item.name);
    return names;
}

}  // namespace

// What FindBackups reads: the folders at the destination, the report, the generation
// log and the folders the profile distrusts.
TEST_F(RestoreFiles, BackupsAreReadFromTheDestinationTheReportAndTheLog)
{
    InZone japan(JapanZone());
    const std::vector<std::string> listed = {m_root + "\\Orig\\Docs", m_root + "\\Other\\docs", m_root + "\\Gone"};
    const ULONGLONG t = FileTimeOf(LocalTime(2024, 1, 1, 0, 0, 0));
    PutFile(Dated("20240110031500") + L"\\Docs\\a.txt", "1", t);
    PutFile(Dated("20240111031500_未完了") + L"\\Docs\\a.txt", "2", t);
    PutFile(Dated("20240112031500") + L"\\Docs\\a.txt", "3", t);
    PutFile(Dated("20240113031500") + L"\\Docs\\a.txt", "3", t);
    PutFile(W(m_dest + "\\BackUpA\\Docs\\a.txt"), "4", t);
    PutFile(W(m_dest + "\\BackUpB\\Elsewhere\\a.txt"), "5", t);  // no listed folder's copy
    MakeFolderW(W(m_dest + "\\BackUpC"));
    PutFile(W(m_dest + "\\Docs\\a.txt"), "6", t);
    PutFile(W(m_dest + "\\Gone\\b.txt"), "7", t);
    ASSERT_TRUE(WriteReport(m_data, {"2024年01月14日12時00分00秒", true, RunKind::Manual, m_dest, true}, RunReport()));
    ASSERT_TRUE(WriteReport(m_data, {"2024年01月15日03時20分00秒", false, RunKind::Scheduled, m_dest + "\\BackUpA", true},
                            RunReport()));
    ASSERT_TRUE(WriteReport(m_data, {"2024年01月16日10時00分00秒", true, RunKind::Restore, m_root + "\\Orig", true},
                            RunReport()));
    profile::Set(profile::kUntrustedFolders, m_dest + "\\BackUpFDate\\20240112031500");
    BackupLog log;
    log.SetDataFolder(m_data);
    ASSERT_EQ(log.Write(1, m_dest + "\\BackUpA", "2024年01月15日03時20分00秒", BackupMethod::Generations), 1);

    BackupPlace place = Place(listed);
    place.running = m_dest + "\\BackUpFDate\\20240113031500";
    std::vector<Backup> backups = FindBackups(place);
    const std::string dated = m_dest + "\\BackUpFDate";
    EXPECT_EQ(Shown(backups),
              (std::vector<std::string>{
                  Row(BackupKind::Generation, "BackUpA", LocalTime(2024, 1, 15, 3, 20, 0), BackupResult::Failure,
                      m_dest + "\\BackUpA"),
                  Row(BackupKind::Manual, "", LocalTime(2024, 1, 14, 12, 0, 0), BackupResult::Success, m_dest),
                  Row(BackupKind::Dated, "20240113031500", LocalTime(2024, 1, 13, 3, 15, 0), BackupResult::Running,
                      dated + "\\20240113031500"),
                  Row(BackupKind::Dated, "20240112031500", LocalTime(2024, 1, 12, 3, 15, 0), BackupResult::Unfinished,
                      dated + "\\20240112031500"),
                  Row(BackupKind::Dated, "20240111031500", LocalTime(2024, 1, 11, 3, 15, 0), BackupResult::Unfinished,
                      dated + "\\20240111031500_未完了"),
                  Row(BackupKind::Dated, "20240110031500", LocalTime(2024, 1, 10, 3, 15, 0), BackupResult::Unknown,
                      dated + "\\20240110031500"),
              }));
    ASSERT_EQ(backups.size(), 6u);
    EXPECT_EQ(backups[1].copies, (std::vector<std::wstring>{L"Docs", L"Gone"}));
}

// At the top, the copies of the listed folders, one per copy name; below, what the
// copy holds, each item marked deleted when no listed folder of the copy holds it now.
TEST_F(RestoreFiles, ContentsMarkWhatNoListedFolderHoldsAnyMore)
{
    const std::string first = m_root + "\\Orig\\Docs", second = m_root + "\\Other\\docs";
    const std::vector<std::string> listed = {first, second, m_root + "\\Gone", m_root + "\\Never"};
    const ULONGLONG t = FileTimeOf(1700000000);
    const std::wstring backup = Dated("20240110031500");
    for (const wchar_t* name : {L"kept.txt", L"in second.txt", L"deleted.txt", L"\uD55C\uAD6D.txt", L"Sub\\x.txt",
                                L"Gone sub\\y.txt"})
        PutFile(backup + L"\\Docs\\" + name, "b", t);
    PutFile(backup + L"\\Gone\\z.txt", "b", t);
    PutFile(backup + L"\\Unlisted\\z.txt", "b", t);
    PutFile(W(first) + L"\\KEPT.txt", "now", t);
    PutFile(W(first) + L"\\\uD55C\uAD6D.txt", "now", t);
    PutFile(W(first) + L"\\Sub\\x.txt", "now", t);
    PutFile(W(second) + L"\\in second.txt", "now", t);
    Backup dated{BackupKind::Dated, "20240110031500", backup, 0, BackupResult::Success};

    std::vector<ContentItem> items;
    ASSERT_TRUE(ListContents(dated, listed, L"", items));
    EXPECT_EQ(Names(items, false), (std::vector<std::wstring>{L"Docs"}));
    EXPECT_EQ(Names(items, true), (std::vector<std::wstring>{L"Gone"}));
    ASSERT_TRUE(ListContents(dated, listed, L"Docs", items));
    EXPECT_EQ(Names(items, false), (std::vector<std::wstring>{L"in second.txt", L"kept.txt", L"Sub", L"\uD55C\uAD6D.txt"}));
    EXPECT_EQ(Names(items, true), (std::vector<std::wstring>{L"deleted.txt", L"Gone sub"}));
    ASSERT_TRUE(ListContents(dated, listed, L"Docs\\Gone sub", items));
    EXPECT_EQ(Names(items, true), (std::vector<std::wstring>{L"y.txt"}));
    EXPECT_FALSE(ListContents(dated, listed, L"Docs\\Nothing", items));
}

// The versions of one file across the offered backups: hard links and separate
// copies alike, a cut-short backup's copy never among them.
TEST_F(RestoreFiles, VersionsComeFromTheOfferedBackupsOnly)
{
    const ULONGLONG t1 = FileTimeOf(1700000000), t2 = FileTimeOf(1700086400);
    const std::wstring below = L"Docs\\報告\\見積.xlsx";
    PutFile(Dated("20240110031500") + L"\\" + below, "old", t1);
    MakeFolderW(Dated("20240111031500") + L"\\Docs\\報告");
    ASSERT_TRUE(::CreateHardLinkW((Dated("20240111031500") + L"\\" + below).c_str(),
                                  (Dated("20240110031500") + L"\\" + below).c_str(), nullptr));
    PutFile(Dated("20240112031500") + L"\\" + below, "new!", t2);
    PutFile(Dated("20240113031500_未完了") + L"\\" + below, "half", t2 + 1);
    MakeFolderW(Dated("20240114031500") + L"\\" + below);  // a folder of that name is no version
    std::vector<Backup> backups = FindBackups(Place({m_root + "\\Orig\\Docs"}));
    ASSERT_EQ(backups.size(), 5u);
    std::vector<Version> versions = FindVersions(backups, below);
    ASSERT_EQ(versions.size(), 2u);
    EXPECT_EQ(versions[0].written, t2);
    EXPECT_EQ(versions[0].size, 4u);
    EXPECT_EQ(versions[0].count, 1u);
    EXPECT_EQ(backups[versions[0].newest].name, "20240112031500");
    EXPECT_EQ(versions[1].written, t1);
    EXPECT_EQ(versions[1].count, 2u);
    EXPECT_EQ(backups[versions[1].newest].name, "20240111031500");
    EXPECT_EQ(versions[1].copy, Dated("20240111031500") + L"\\" + below);
}

// A search finds names containing the text as the file system compares names, each
// version of a path once, newest backups first; it walks only the manual backup's
// copies in the destination; stop ends it.
TEST_F(RestoreFiles, SearchFindsEachVersionOnceNewestBackupsFirst)
{
    const ULONGLONG t1 = FileTimeOf(1700000000), t2 = FileTimeOf(1700086400);
    PutFile(Dated("20240110031500") + L"\\Docs\\Report.TXT", "one", t1);
    PutFile(Dated("20240110031500") + L"\\Docs\\a\\b\\REPORT2.txt", "x", t1);
    PutFile(Dated("20240110031500") + L"\\Docs\\ＲＥＰＯＲＴ.txt", "w", t1);
    PutFile(Dated("20240111031500") + L"\\Docs\\Report.TXT", "one", t1);
    PutFile(Dated("20240112031500") + L"\\Docs\\report.txt", "two!", t2);
    PutFile(Dated("20240112031500") + L"\\Docs\\other.txt", "y", t2);
    PutFile(Dated("20240113031500_未完了") + L"\\Docs\\report.txt", "half", t2 + 1);
    PutFile(W(m_dest + "\\Docs\\sub\\my report.doc"), "m", t2);
    PutFile(W(m_dest + "\\Unlisted\\report.txt"), "u", t2);
    std::vector<Backup> backups = FindBackups(Place({m_root + "\\Orig\\Docs"}));
    ASSERT_EQ(backups.size(), 5u);
    ASSERT_EQ(backups[0].kind, BackupKind::Manual);  // timed by its copies' folders, made now
    std::vector<std::pair<std::wstring, std::string>> found;
    std::atomic<bool> stop{false};
    EXPECT_TRUE(SearchBackups(backups, L"RePort", [&](const Found& f) {
        found.emplace_back(f.below, backups[f.version.newest].name);
        EXPECT_EQ(f.version.copy, backups[f.version.newest].folder + L"\\" + f.below);
    }, stop));
    const std::vector<std::pair<std::wstring, std::string>> expected = {
        {L"Docs\\sub\\my report.doc", ""},
        {L"Docs\\report.txt", "20240112031500"},
        {L"Docs\\Report.TXT", "20240111031500"},
        {L"Docs\\a\\b\\REPORT2.txt", "20240110031500"},
    };
    EXPECT_EQ(found, expected);
    // Full-width letters have their own case, and are no half-width letters.
    found.clear();
    EXPECT_TRUE(SearchBackups(backups, L"ｒｅｐｏ", [&](const Found& f) { found.emplace_back(f.below, ""); }, stop));
    EXPECT_EQ(found, (std::vector<std::pair<std::wstring, std::string>>{{L"Docs\\ＲＥＰＯＲＴ.txt", ""}}));

    stop = true;
    found.clear();
    EXPECT_FALSE(SearchBackups(backups, L"report", [&](const Found& f) { found.emplace_back(f.below, ""); }, stop));
    EXPECT_TRUE(found.empty());
}

// The backups the catalog knows are read from it, the others walked, and the disk
// decides which backups there are: a folder deleted by hand is never searched, though
// the catalog (until it is brought up to the disk) still has it.
TEST_F(RestoreFiles, TheCatalogTellsTheBackupsItKnowsAndTheOthersAreWalked)
{
    const ULONGLONG t1 = FileTimeOf(1700000000), t2 = FileTimeOf(1700086400), t3 = FileTimeOf(1700172800);
    const std::vector<std::string> listed = {m_root + "\\Orig\\Docs"};
    PutFile(Dated("20240110031500") + L"\\Docs\\報告.txt", "abc", t1);
    PutFile(Dated("20240110031500") + L"\\Docs\\古い報告.txt", "old", t1);
    PutFile(Dated("20240111031500") + L"\\Docs\\報告.txt", "abc", t2);  // the same bytes, touched
    Record("20240110031500");
    Record("20240111031500");
    // Made since: walked. The first of them holds a copy of the second's size and time.
    PutFile(Dated("20240112031500") + L"\\Docs\\報告.txt", "abc", t2);
    PutFile(Dated("20240113031500") + L"\\Docs\\報告.txt", "abcd", t3);
    PutFile(Dated("20240113031500") + L"\\Docs\\新しい報告.txt", "new", t3);
    DeleteTree(m_dest + "\\BackUpFDate\\20240110031500");

    std::vector<Backup> backups = FindBackups(Place(listed));
    ASSERT_EQ(backups.size(), 3u);
    std::unique_ptr<Catalog> catalog = ReadCatalog(m_dest);
    ASSERT_TRUE(catalog);
    EXPECT_EQ(catalog->Backups().size(), 2u);
    MarkCatalogued(backups, *catalog);
    EXPECT_EQ(backups[0].catalogued, 0);
    EXPECT_EQ(backups[1].catalogued, 0);
    EXPECT_NE(backups[2].catalogued, 0);

    std::vector<Version> versions = FindVersions(backups, L"Docs\\報告.txt", catalog.get());
    ASSERT_EQ(versions.size(), 2u);
    EXPECT_EQ(versions[0].newest, 0u);
    EXPECT_FALSE(versions[0].hashed);
    EXPECT_EQ(versions[1].newest, 1u);
    EXPECT_EQ(versions[1].count, 2u);
    EXPECT_EQ(versions[1].copy, Dated("20240112031500") + L"\\Docs\\報告.txt");
    ASSERT_TRUE(versions[1].hashed);
    EXPECT_EQ(Sha256Text(versions[1].hash), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");

    std::vector<std::pair<std::wstring, size_t>> found;
    std::atomic<bool> stop{false};
    EXPECT_TRUE(SearchBackups(backups, L"報告", [&](const Found& f) {
        found.emplace_back(f.below, f.version.newest);
        EXPECT_EQ(f.version.copy, backups[f.version.newest].folder + L"\\" + f.below);
    }, stop, catalog.get()));
    EXPECT_EQ(found, (std::vector<std::pair<std::wstring, size_t>>{
                         {L"Docs\\報告.txt", 0}, {L"Docs\\新しい報告.txt", 0}, {L"Docs\\報告.txt", 1}}));

    std::vector<ContentItem> items;
    ASSERT_TRUE(ListContents(backups[2], listed, L"Docs", items, catalog.get()));
    EXPECT_EQ(Names(items, true), (std::vector<std::wstring>{L"報告.txt"}));
    ASSERT_TRUE(ListContents(backups[0], listed, L"Docs", items, catalog.get()));
    EXPECT_EQ(Names(items, true), (std::vector<std::wstring>{L"報告.txt", L"新しい報告.txt"}));
    EXPECT_FALSE(ListContents(backups[2], listed, L"Docs\\Nothing", items, catalog.get()));
}

// ---- Restore -------------------------------------------------------------------

namespace {

// Answers every question as told, and records them.
class Listener : public RestoreListener {
public:
    Answer answer = Answer::Skip;
    bool forAll = false;
    std::vector<std::wstring> asked;
    std::vector<Replacing> replacing;
    int progress = 0;

    void Progress(const RestoreCounts&) override { ++progress; }
    Answer AskExisting(const std::wstring& existing, const std::wstring&, Replacing told, bool& all) override
    {
        asked.push_back(existing);
        replacing.push_back(told);
        all = forAll;
        return answer;
    }
};

WIN32_FILE_ATTRIBUTE_DATA Attributes(const std::wstring& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    data.dwFileAttributes = INVALID_FILE_ATTRIBUTES;
    ::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data);
    return data;
}

ULONGLONG Written(const std::wstring& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data = Attributes(path);
    return (static_cast<ULONGLONG>(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
}

// The files of a tree (below paths) with their bytes.
std::map<std::wstring, std::string> Tree(const std::wstring& folder, const std::wstring& below = L"")
{
    std::map<std::wstring, std::string> files;
    std::vector<Item> items;
    ListFolder(below.empty() ? folder : folder + L"\\" + below, items);
    for (const Item& item : items) {
        std::wstring path = below.empty() ? item.name : below + L"\\" + item.name;
        if (IsFolderItem(item)) {
            auto inner = Tree(folder, path);
            files.insert(inner.begin(), inner.end());
        } else {
            files[path] = ReadBytes(folder + L"\\" + path);
        }
    }
    return files;
}

// The Recycle Bin of the place's volume: how many files it holds. Wine keeps it in
// the user's trash folder of the machine, where a test's file is taken out again.
struct RecycleBin {
    explicit RecycleBin(const std::wstring& place) : root(place.substr(4, 3)) {}
    LONGLONG Items() const
    {
        SHQUERYRBINFO info = {};
        info.cbSize = sizeof(info);
        return SUCCEEDED(::SHQueryRecycleBinW(root.c_str(), &info)) ? info.i64NumItems : -1;
    }
    // Takes the file of that name out of the trash, when it came from a folder of that name.
    static void Forget(const std::wstring& name, const std::string& from)
    {
        const char* home = std::getenv("WINEHOMEDIR");  // \??\Z:\home\user
        if (!home || std::strlen(home) < 4) return;
        std::wstring trash = Widen(home + 4) + L"\\.local\\share\\Trash";
        std::wstring info = trash + L"\\info\\" + name + L".trashinfo";
        if (ReadBytes(info).find(from) == std::string::npos) return;
        ::SetFileAttributesW((trash + L"\\files\\" + name).c_str(), FILE_ATTRIBUTE_NORMAL);
        ::DeleteFileW((trash + L"\\files\\" + name).c_str());
        ::DeleteFileW(info.c_str());
    }
    std::wstring root;
};

}  // namespace

// A file gone from its place comes back with the backup's bytes, write time and
// marks, its missing folders made, whatever its name and however long its path.
TEST_F(RestoreFiles, ADeletedFileComesBackWithItsBytesTimeAndMarks)
{
    std::wstring deep = L"Docs";
    while (deep.size() < 300) deep += L"\\長いフォルダの名前 0123456789";
    const struct {
        const char* name;
        std::wstring below;
        DWORD marks;
    } cases[] = {
        {"a plain file", L"Docs\\報告\\見積.xlsx", FILE_ATTRIBUTE_ARCHIVE},
        {"read-only, hidden and system", L"Docs\\a.txt",
         FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE},
        {"names outside the code page", L"Docs\\\uD55C\uAD6D\\\u20AC \U0001F600.txt", 0},
        {"a path past 260 characters", deep + L"\\file.txt", FILE_ATTRIBUTE_READONLY},
    };
    const ULONGLONG t = FileTimeOf(1700000000) + 1234567;
    const std::wstring backup = Dated("20240110031500"), original = W(m_root + "\\Orig");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring copy = backup + L"\\" + c.below, restored = original + L"\\" + c.below;
        PutFile(copy, std::string("bytes of ") + c.name, t, c.marks);
        RunReport report;
        Listener listener;
        std::atomic<bool> stop{false};
        RestoreCounts counts =
            RunRestore({{copy}, restored.substr(0, restored.find_last_of(L'\\'))}, listener, stop, report);
        EXPECT_EQ(counts.restored, 1u);
        EXPECT_EQ(counts.failed, 0u);
        EXPECT_EQ(counts.bytes, std::string("bytes of ").size() + std::strlen(c.name));
        EXPECT_EQ(ReadBytes(restored), std::string("bytes of ") + c.name);
        EXPECT_EQ(Written(restored), t);
        EXPECT_EQ(Attributes(restored).dwFileAttributes & kFileMarks, Attributes(copy).dwFileAttributes & kFileMarks);
        EXPECT_EQ(Attributes(copy).dwFileAttributes & c.marks, c.marks);
        EXPECT_EQ(LinkCount(copy), 1u);
        EXPECT_TRUE(listener.asked.empty());
        EXPECT_GT(listener.progress, 0);
    }
}

// A file already at its place: the same one is skipped and counted; another is done
// as the user answers, once for all the files left when asked to.
TEST_F(RestoreFiles, AFileAlreadyThereIsSkippedOrDoneAsAnswered)
{
    InZone japan(JapanZone());
    const ULONGLONG t1 = FileTimeOf(UniversalTime(2024, 1, 15, 14, 5, 0)), t2 = FileTimeOf(1700086400);
    const std::wstring backup = Dated("20240110031500") + L"\\Docs";
    PutFile(backup + L"\\a.txt", "backup a", t1);
    PutFile(backup + L"\\b.txt", "backup b", t1);
    enum class There { Same, Different, Folder };
    const struct {
        const char* name;
        There there;
        Answer answer;
        bool forAll;
        size_t asked;
        RestoreCounts counts;
        std::map<std::wstring, std::string> files;
    } cases[] = {
        {"the same", There::Same, Answer::Skip, false, 0, {0, 2, 0, 0},
         {{L"a.txt", "backup a"}, {L"b.txt", "backup b"}}},
        {"両方残す", There::Different, Answer::KeepBoth, false, 2, {2, 0, 0, 0},
         {{L"a.txt", "mine a"},
          {L"a (2024-01-15 23-05).txt", "backup a"},
          {L"b.txt", "mine b"},
          {L"b (2024-01-15 23-05).txt", "backup b"}}},
        {"スキップ, for all", There::Different, Answer::Skip, true, 1, {0, 0, 2, 0},
         {{L"a.txt", "mine a"}, {L"b.txt", "mine b"}}},
        {"置き換える, for all", There::Different, Answer::Replace, true, 1, {2, 0, 0, 0},
         {{L"a.txt", "backup a"}, {L"b.txt", "backup b"}}},
        {"a folder where the file goes", There::Folder, Answer::Replace, false, 0, {0, 0, 0, 2},
         {{L"a.txt\\x", "mine a"}, {L"b.txt\\x", "mine b"}}},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string placeName = "Place" + std::to_string(++round);
        const std::wstring place = W(m_root + "\\" + placeName);
        for (const wchar_t* name : {L"a", L"b"}) {
            std::wstring path = place + L"\\Docs\\" + name + L".txt";
            if (c.there == There::Same) PutFile(path, std::string("backup ") + char(name[0]), t1);
            if (c.there == There::Different) PutFile(path, std::string("mine ") + char(name[0]), t2);
            if (c.there == There::Folder) PutFile(path + L"\\x", std::string("mine ") + char(name[0]), t2);
        }
        RecycleBin bin(place);
        LONGLONG binned = bin.Items();
        RunReport report;
        Listener listener;
        listener.answer = c.answer;
        listener.forAll = c.forAll;
        std::atomic<bool> stop{false};
        RestoreCounts counts = RunRestore({{backup}, place}, listener, stop, report);
        EXPECT_EQ(counts.restored, c.counts.restored);
        EXPECT_EQ(counts.same, c.counts.same);
        EXPECT_EQ(counts.skipped, c.counts.skipped);
        EXPECT_EQ(counts.failed, c.counts.failed);
        EXPECT_EQ(listener.asked.size(), c.asked);
        for (Replacing told : listener.replacing)
            EXPECT_EQ(told, HasRecycleBin(place) ? Replacing::ToBin : Replacing::NoBin);
        EXPECT_EQ(Tree(place + L"\\Docs"), c.files);
        EXPECT_EQ(report.Items().size(), c.counts.failed);
        for (const RunReport::Item& item : report.Items())
            EXPECT_EQ(item.why, L"復元する場所に同じ名前のフォルダがあるため、ファイルを復元しませんでした");
        if (c.answer == Answer::Replace && c.there == There::Different && HasRecycleBin(place)) {
            EXPECT_EQ(bin.Items(), binned + 2);
            RecycleBin::Forget(L"a.txt", placeName);
            RecycleBin::Forget(L"b.txt", placeName);
        }
    }
    EXPECT_EQ(Tree(backup), (std::map<std::wstring, std::string>{{L"a.txt", "backup a"}, {L"b.txt", "backup b"}}));
}

// 置き換える: the backup's copy, shared by the dated folders that link it, is only
// read; the earlier file goes to the Recycle Bin where the volume has one, else it
// is replaced; whole files only are left.
TEST_F(RestoreFiles, ReplacingSendsTheEarlierFileAwayAndLeavesTheBackupAsItWas)
{
    const ULONGLONG t1 = FileTimeOf(1700000000), t2 = FileTimeOf(1700086400);
    const std::wstring copy = Dated("20240110031500") + L"\\Docs\\held.txt",
                       linked = Dated("20240111031500") + L"\\Docs\\held.txt";
    const DWORD marks = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE;
    PutFile(copy, "the backup's", t1, marks);
    MakeFolderW(Dated("20240111031500") + L"\\Docs");
    ASSERT_TRUE(::CreateHardLinkW(linked.c_str(), copy.c_str(), nullptr));
    const std::wstring place = W(m_root + "\\Replaced"), earlier = place + L"\\held.txt";
    PutFile(earlier, "mine, read-only and hidden", t2, FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
    RecycleBin bin(place);
    LONGLONG binned = bin.Items();

    Listener listener;
    listener.answer = Answer::Replace;
    RunReport report;
    std::atomic<bool> stop{false};
    RestoreCounts counts = RunRestore({{copy}, place}, listener, stop, report);
    EXPECT_EQ(counts.restored, 1u);
    EXPECT_EQ(counts.failed, 0u) << (report.Items().empty() ? L"" : report.Items()[0].why);
    ASSERT_EQ(listener.replacing.size(), 1u);
    EXPECT_EQ(listener.replacing[0], HasRecycleBin(place) ? Replacing::ToBin : Replacing::NoBin);
    EXPECT_EQ(ReadBytes(earlier), "the backup's");
    EXPECT_EQ(Written(earlier), t1);
    EXPECT_EQ(Attributes(earlier).dwFileAttributes & kFileMarks, marks);
    if (listener.replacing[0] == Replacing::ToBin) {
        EXPECT_EQ(bin.Items(), binned + 1);
        RecycleBin::Forget(L"held.txt", "Replaced");
    }
    EXPECT_EQ(Tree(place), (std::map<std::wstring, std::string>{{L"held.txt", "the backup's"}}));
    for (const std::wstring& shared : {copy, linked}) {
        EXPECT_EQ(ReadBytes(shared), "the backup's");
        EXPECT_EQ(LinkCount(shared), 2u);
        EXPECT_EQ(Written(shared), t1);
        EXPECT_EQ(Attributes(shared).dwFileAttributes & kFileMarks, marks);
    }
}

// 置き換える of a file the shell would take for another ("report " beside "report", a
// device's name): asked about as a file that would be gone, replaced without the
// shell, its neighbour left. 置き換える for all, said while files went to the bin,
// is asked again for such a file.
TEST_F(RestoreFiles, AFileTheShellWouldMistakeIsReplacedWithoutTheBin)
{
    const ULONGLONG t1 = FileTimeOf(1700000000), t2 = FileTimeOf(1700086400);
    const struct {
        const char* name;
        std::vector<std::wstring> files;  // in the backup and, changed, at the place, in this order
        const wchar_t* neighbour;         // beside them at the place
        bool forAll;
        std::vector<Replacing> asked;
    } cases[] = {
        {"a trailing space", {L"report "}, L"report", false, {Replacing::NotByShell}},
        {"a trailing dot", {L"report."}, L"report", false, {Replacing::NotByShell}},
        {"a device's name", {L"aux.txt"}, L"aux", false, {Replacing::NotByShell}},
        {"after 置き換える for all", {L"first.txt", L"report "}, L"report", true,
         {Replacing::ToBin, Replacing::NotByShell}},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string placeName = "Misread" + std::to_string(++round);
        const std::wstring backup = Dated("20240110031500") + L"\\" + Widen(placeName),
                           place = W(m_root + "\\" + placeName);
        std::vector<std::wstring> copies;
        std::map<std::wstring, std::string> expected = {{c.neighbour, "the neighbour"}};
        PutFile(place + L"\\" + c.neighbour, "the neighbour", t2);
        for (const std::wstring& file : c.files) {
            copies.push_back(backup + L"\\" + file);
            PutFile(copies.back(), "the backup's " + Narrow(file), t1);
            PutFile(place + L"\\" + file, "mine", t2);
            expected[file] = "the backup's " + Narrow(file);
        }
        ASSERT_TRUE(HasRecycleBin(place));
        RecycleBin bin(place);
        LONGLONG binned = bin.Items();

        Listener listener;
        listener.answer = Answer::Replace;
        listener.forAll = c.forAll;
        RunReport report;
        std::atomic<bool> stop{false};
        RestoreCounts counts = RunRestore({copies, place}, listener, stop, report);
        EXPECT_EQ(counts.restored, c.files.size());
        EXPECT_EQ(counts.failed, 0u) << (report.Items().empty() ? L"" : report.Items()[0].why);
        EXPECT_EQ(listener.replacing, c.asked);
        EXPECT_EQ(Tree(place), expected);
        LONGLONG toBin = std::count(c.asked.begin(), c.asked.end(), Replacing::ToBin);
        EXPECT_EQ(bin.Items(), binned + toBin);
        if (toBin) RecycleBin::Forget(L"first.txt", placeName);
    }
}

// A folder restored elsewhere adds to what the place holds and keeps the files made
// since; an item that meets one of the other kind fails with its reason, and the
// report gets the restore as a run of its own kind.
TEST_F(RestoreFiles, AFolderRestoredElsewhereKeepsWhatThePlaceHolds)
{
    InZone japan(JapanZone());
    const ULONGLONG t = FileTimeOf(1700000000);
    const std::wstring backup = Dated("20240110031500") + L"\\Docs";
    PutFile(backup + L"\\x.txt", "x", t);
    PutFile(backup + L"\\sub\\y.txt", "y", t);
    PutFile(backup + L"\\Was folder\\z.txt", "z", t);
    PutFile(backup + L"\\was file", "w", t);
    MakeFolderW(backup + L"\\empty");
    ::SetFileAttributesW((backup + L"\\sub").c_str(), FILE_ATTRIBUTE_HIDDEN);
    const std::wstring place = W(m_root + "\\Elsewhere");
    PutFile(place + L"\\Docs\\newer.txt", "made since", t);
    PutFile(place + L"\\Docs\\sub\\made since.txt", "made since", t);
    PutFile(place + L"\\Docs\\Was folder", "a file now", t);
    PutFile(place + L"\\Docs\\was file\\inside.txt", "a folder now", t);

    Listener listener;
    RunReport report;
    std::atomic<bool> stop{false};
    RestoreCounts counts = RunRestore({{backup}, place}, listener, stop, report);
    EXPECT_EQ(counts.restored, 2u);
    EXPECT_EQ(counts.failed, 2u);
    EXPECT_EQ(Tree(place), (std::map<std::wstring, std::string>{{L"Docs\\newer.txt", "made since"},
                                                                {L"Docs\\sub\\made since.txt", "made since"},
                                                                {L"Docs\\sub\\y.txt", "y"},
                                                                {L"Docs\\Was folder", "a file now"},
                                                                {L"Docs\\was file\\inside.txt", "a folder now"},
                                                                {L"Docs\\x.txt", "x"}}));
    EXPECT_TRUE(IsFolderPath(place + L"\\Docs\\empty"));
    std::vector<RunReport::Item> items = report.Items();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].path, place.substr(4) + L"\\Docs\\was file");
    EXPECT_EQ(items[0].why, L"復元する場所に同じ名前のフォルダがあるため、ファイルを復元しませんでした");
    EXPECT_EQ(items[1].path, place.substr(4) + L"\\Docs\\Was folder");
    EXPECT_EQ(items[1].why, L"復元する場所に同じ名前のファイルがあるため、フォルダを復元しませんでした");

    ASSERT_TRUE(ReportRestore(m_data, place, counts, report));
    std::string bytes = ReadBytes(ReportPath(m_data));
    std::vector<std::string> lines = Lines(bytes.substr(3));
    ASSERT_EQ(lines.size(), 3u);
    std::string line = Ansi(FromUtf8(lines[0]));
    EXPECT_EQ(line.substr(line.find('\t')),
              "\t失敗\t復元\t" + m_root + "\\Elsewhere\t復元 2 件、そのまま 0 件、スキップ 0 件、失敗 2 件");
    std::vector<ReportedRun> runs = ReadReportRuns(m_data);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].kind, RunKind::Restore);
    EXPECT_FALSE(runs[0].success);
}

// Refused before anything is written: the destination and every backup in it, and a
// place that cannot be written, with the system's word for why.
TEST_F(RestoreFiles, ARestoreIntoTheBackupsOrAnUnwritablePlaceIsRefused)
{
    WriteBytes(m_root + "\\a file", "x");
    const struct {
        const char* name;
        std::string place;
        std::string expected;  // "" for none; else how the refusal begins
        bool why;              // the system's message follows
    } cases[] = {
        {"the destination", m_dest, "バックアップの保存先の中には復元できません。", false},
        {"a backup in it, written otherwise", m_dest + "\\backupfdate\\20240110031500\\Docs\\",
         "バックアップの保存先の中には復元できません。", false},
        {"a folder beside it", m_dest + " 2", "", false},
        {"a folder yet to be made", m_root + "\\New\\Deeper", "", false},
        {"below a file", m_root + "\\a file\\Docs", "この場所には書き込めないため、復元できません（", true},
        {"a drive that is not there", "Q:\\Docs", "この場所には書き込めないため、復元できません（", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string refusal = RestoreRefusal({{}, W(c.place)}, m_dest);
        EXPECT_EQ(refusal.substr(0, c.expected.size()), c.expected);
        EXPECT_EQ(refusal.size() > c.expected.size() + std::strlen("）。"), c.why) << refusal;
    }
    EXPECT_FALSE(IsFolder(m_root + "\\New"));
    EXPECT_EQ(Tree(W(m_root)), (std::map<std::wstring, std::string>{{L"a file", "x"}}));
}

// A backup by another name is refused as well: through a link to the destination,
// however deep and whether made yet or not; and a folder of the destination's name
// restored into the folder above the destination, which is restoring into it.
TEST_F(RestoreFiles, ARestoreIntoTheBackupsByAnotherNameIsRefused)
{
    const ULONGLONG t = FileTimeOf(1700000000);
    PutFile(Dated("20240110031500") + L"\\Docs\\a.txt", "a", t);
    PutFile(W(m_dest + "\\BackUpA\\Docs\\a.txt"), "a", t);
    PutFile(Dated("20240110031500") + L"\\Save\\b.txt", "b", t);  // the copy of a listed folder named Save
    MakeFolderLinkTo(m_root + "\\Link", m_dest);
    const std::string into = "バックアップの保存先の中には復元できません。";
    const struct {
        const char* name;
        std::vector<std::wstring> items;
        std::string place;
        std::string expected;
    } cases[] = {
        {"the destination through a link", {}, m_root + "\\Link", into},
        {"a dated backup through a link", {}, m_root + "\\Link\\BackUpFDate\\20240110031500\\Docs", into},
        {"a folder yet to be made in a generation, through a link", {}, m_root + "\\Link\\BackUpA\\New\\Deeper", into},
        {"a folder of the destination's name into the folder above it", {Dated("20240110031500") + L"\\Save"},
         m_root, into},
        {"a folder of another name there", {Dated("20240110031500") + L"\\Docs"}, m_root, ""},
        {"a folder beside the destination", {Dated("20240110031500") + L"\\Save"}, m_root + "\\Other", ""},
    };
    auto before = Tree(W(m_dest));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RestoreRefusal({c.items, W(c.place)}, m_dest), c.expected);
    }
    EXPECT_EQ(Tree(W(m_dest)), before);
    EXPECT_FALSE(IsFolder(m_dest + "\\BackUpA\\New"));
}

// 中止 stops between files: what is done is whole, what is not is not begun, and no
// temporary file stays.
TEST_F(RestoreFiles, AStopLeavesWholeFilesOnly)
{
    const ULONGLONG t = FileTimeOf(1700000000);
    const std::wstring backup = Dated("20240110031500") + L"\\Docs";
    const std::string bytes(256 * 1024, 'b');
    for (const wchar_t* name : {L"1.bin", L"2.bin", L"3.bin", L"4.bin", L"sub\\5.bin"}) PutFile(backup + L"\\" + name, bytes, t);
    std::atomic<bool> stop{false};
    int copies = 0;
    TestSeams().copyFile = [&](const wchar_t* from, const wchar_t* to, BOOL failIfExists) {
        BOOL done = ::CopyFileW(from, to, failIfExists);
        if (++copies == 2) stop = true;  // as 中止 is pressed during the second file
        return done;
    };
    Listener listener;
    RunReport report;
    const std::wstring place = W(m_root + "\\Stopped");
    RestoreCounts counts = RunRestore({{backup}, place}, listener, stop, report);
    TestSeams().copyFile = nullptr;
    EXPECT_EQ(counts.restored, 2u);
    EXPECT_EQ(Tree(place), (std::map<std::wstring, std::string>{{L"Docs\\1.bin", bytes}, {L"Docs\\2.bin", bytes}}));
}

// A copy is restored only as the version the user chose: one that a run rewrote
// while the question about the file there was open, or after the user chose it, is
// refused with the reason, and the file there stays. While it is read into its place
// the copy is held against writers.
TEST_F(RestoreFiles, ACopyNoLongerTheVersionChosenIsRefused)
{
    const ULONGLONG t1 = FileTimeOf(1700000000), t2 = FileTimeOf(1700086400);
    const struct {
        const char* name;
        bool whileAsked;  // else between the choice and the restore's start, with no file at the place
        const char* bytes;
        ULONGLONG written;  // the copy's, from then on
        bool refused;
    } cases[] = {
        {"size changed while asked", true, "v2, longer", t1, true},
        {"time changed while asked", true, "v1", t2, true},
        {"unchanged while asked", true, "v1", t1, false},
        {"changed after it was chosen", false, "v2, longer", t2, true},
        {"unchanged since it was chosen", false, "v1", t1, false},
    };
    const std::wstring copy = W(m_dest + "\\BackUpA\\Docs\\report.txt");
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PutFile(copy, "v1", t1);
        const std::string placeName = "Chosen" + std::to_string(++round);
        const std::wstring place = W(m_root + "\\" + placeName);
        if (c.whileAsked) PutFile(place + L"\\report.txt", "mine", t2);
        MakeFolderW(place);
        struct ChangingListener : Listener {
            std::function<void()> whileAsked;
            Answer AskExisting(const std::wstring& existing, const std::wstring& from, Replacing told,
                               bool& all) override
            {
                whileAsked();
                return Listener::AskExisting(existing, from, told, all);
            }
        } listener;
        listener.answer = Answer::Replace;
        auto change = [&] { PutFile(copy, c.bytes, c.written); };
        listener.whileAsked = change;
        RestoreJob job{{copy}, place};
        if (!c.whileAsked) {
            job.chosen[copy] = {2, t1};
            change();
        }
        DWORD writerOpen = ERROR_SUCCESS;
        TestSeams().copyFile = [&](const wchar_t* from, const wchar_t* to, BOOL failIfExists) {
            HANDLE writer = ::CreateFileW(from, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                          nullptr, OPEN_EXISTING, 0, nullptr);
            writerOpen = writer == INVALID_HANDLE_VALUE ? ::GetLastError() : ERROR_SUCCESS;
            if (writer != INVALID_HANDLE_VALUE) ::CloseHandle(writer);
            return ::CopyFileW(from, to, failIfExists);
        };
        RunReport report;
        std::atomic<bool> stop{false};
        RestoreCounts counts = RunRestore(job, listener, stop, report);
        TestSeams().copyFile = nullptr;

        EXPECT_EQ(listener.asked.size(), c.whileAsked ? 1u : 0u);
        EXPECT_EQ(counts.failed, c.refused ? 1u : 0u);
        EXPECT_EQ(counts.restored, c.refused ? 0u : 1u);
        std::map<std::wstring, std::string> there;
        if (!c.refused) there[L"report.txt"] = "v1";
        else if (c.whileAsked) there[L"report.txt"] = "mine";
        EXPECT_EQ(Tree(place), there);
        if (c.refused) {
            ASSERT_EQ(report.Items().size(), 1u);
            EXPECT_EQ(report.Items()[0].path, place.substr(4) + L"\\report.txt");
            EXPECT_EQ(report.Items()[0].why, L"バックアップのコピーが選んだ版から変わっていたため、復元しませんでした");
        } else {
            EXPECT_EQ(Written(place + L"\\report.txt"), t1);
            EXPECT_EQ(writerOpen, static_cast<DWORD>(ERROR_SHARING_VIOLATION));
            if (c.whileAsked && listener.replacing.at(0) == Replacing::ToBin) RecycleBin::Forget(L"report.txt", placeName);
        }
    }
}

// A restore reads back each file it wrote and compares it with the hash the catalog
// recorded of its version: a copy whose bytes changed on the backup disk since it was
// written (its size and time kept) fails, and takes the place of nothing. A file whose
// hash is not known is restored as it is.
TEST_F(RestoreFiles, ACopyWhoseBytesAreNotThoseRecordedNeverTakesAPlace)
{
    const ULONGLONG t = FileTimeOf(1700000000), earlier = FileTimeOf(1600000000);
    const struct {
        const char* name;
        bool damaged;
        bool there;     // a file of another version at the place, to be replaced
        bool whole;     // restored as its folder
        bool known;     // in a backup the catalog knows
        bool restored;
    } cases[] = {
        {"intact", false, false, false, true, true},
        {"intact, replacing a file there", false, true, false, true, true},
        {"damaged", true, false, false, true, false},
        {"damaged, replacing a file there", true, true, false, true, false},
        {"damaged, in a folder restored whole", true, false, true, true, false},
        {"damaged where no hash is known", true, false, false, false, true},
    };
    const int count = static_cast<int>(sizeof(cases) / sizeof(cases[0]));
    auto folder = [](int n) { return L"Docs\\F" + std::to_wstring(n); };
    auto backup = [&](bool known) { return Dated(known ? "20240110031500" : "20240111031500"); };
    for (int n = 0; n < count; ++n)
        PutFile(backup(cases[n].known) + L"\\" + folder(n) + L"\\f.txt", "bytes " + std::to_string(n), t);
    Record("20240110031500");
    std::vector<Backup> backups = FindBackups(Place({m_root + "\\Orig\\Docs"}));
    for (int n = 0; n < count; ++n) {
        const auto& c = cases[n];
        SCOPED_TRACE(c.name);
        const std::wstring item = backup(c.known) + L"\\" + folder(n), copy = item + L"\\f.txt";
        if (c.damaged) DamageKeepingTime(copy, "BYTES " + std::to_string(n));
        const std::string placeName = "Place" + std::to_string(n);
        const std::wstring place = W(m_root + "\\" + placeName);
        const std::wstring file = c.whole ? place + L"\\F" + std::to_wstring(n) + L"\\f.txt" : place + L"\\f.txt";
        MakeFolderW(place);
        if (c.there) PutFile(file, "mine", earlier);
        RestoreJob job{{c.whole ? item : copy}, place};
        job.recorded = RecordedHashes(m_dest, backups);
        Listener listener;
        listener.answer = Answer::Replace;
        RunReport report;
        std::atomic<bool> stop{false};
        RestoreCounts counts = RunRestore(job, listener, stop, report);

        EXPECT_EQ(counts.restored, c.restored ? 1u : 0u);
        EXPECT_EQ(counts.failed, c.restored ? 0u : 1u);
        std::map<std::wstring, std::string> left;
        std::wstring name = file.substr(place.size() + 1);
        if (c.restored) left[name] = ReadBytes(copy);
        else if (c.there) left[name] = "mine";
        EXPECT_EQ(Tree(place), left);
        if (!c.restored) {
            ASSERT_EQ(report.Items().size(), 1u);
            EXPECT_EQ(report.Items()[0].path, file.substr(4));
            EXPECT_EQ(report.Items()[0].why, L"バックアップのコピーが壊れています");
        } else if (c.there && listener.replacing.at(0) == Replacing::ToBin) {
            RecycleBin::Forget(L"f.txt", placeName);
        }
    }
}

// A restore or a check and a run never meet in a folder: whichever comes second is
// held off, the run's writing or the reading, and only while the first lasts.
TEST(BackupClaims, AReaderAndARunNeverMeetInAFolder)
{
    const std::wstring dest = L"\\\\?\\C:\\保存先";
    const struct {
        const char* name;
        std::wstring read, written;
        bool meet;
    } cases[] = {
        {"a file of the generation", dest + L"\\BackUpA\\Docs\\a.txt", dest + L"\\BackUpA", true},
        {"the generation, in other case", dest + L"\\backupa", dest + L"\\BackUpA", true},
        {"another generation", dest + L"\\BackUpB\\Docs", dest + L"\\BackUpA", false},
        {"a folder whose name begins the same", dest + L"\\BackUpA 2\\Docs", dest + L"\\BackUpA", false},
        {"the manual copies beside a generation", dest + L"\\Docs\\a.txt", dest + L"\\BackUpA", false},
        {"a manual copy a manual run writes", dest + L"\\Docs", dest + L"\\Docs", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BackupState state;
        unsigned claim = state.ClaimReading({c.read});
        ASSERT_NE(claim, 0u);
        EXPECT_EQ(state.StartWriting({c.written}), !c.meet);
        EXPECT_TRUE(state.StartWriting({}));  // a dated run writes a new folder
        state.EndReading(claim);
        ASSERT_TRUE(state.StartWriting({c.written}));
        unsigned refused = state.ClaimReading({c.read});
        EXPECT_EQ(refused == 0, c.meet);
        if (refused) state.EndReading(refused);
        state.EndWriting();
        EXPECT_NE(state.ClaimReading({c.read}), 0u);
    }
}

// ---- Check ---------------------------------------------------------------------

namespace {

// The report's lines as written, in UTF-16.
std::vector<std::wstring> ReportLinesW(const std::string& dataFolder)
{
    std::string bytes = ReadBytes(dataFolder + "\\BackupReport.TXT");
    if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) bytes.erase(0, 3);
    std::wstring text = Utf16(bytes);
    std::vector<std::wstring> lines;
    for (size_t start = 0, end; start < text.size(); start = end + 2) {
        end = text.find(L"\r\n", start);
        if (end == std::wstring::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
    }
    return lines;
}

// A file's bytes overwritten at the same size, its write time put back as it was: what
// a failing disk leaves, which no size and time can tell.
void Damage(const std::wstring& path)
{
    std::string bytes = ReadBytes(path);
    for (char& c : bytes) c = static_cast<char>(c ^ 0x5A);
    DamageKeepingTime(path, bytes);
}

std::vector<std::wstring> Sorted(std::vector<std::wstring> paths)
{
    std::sort(paths.begin(), paths.end());
    return paths;
}

}  // namespace

// A whole check of the newest of three dated folders: each copy judged by the hash the
// catalog recorded, whatever became of its source since; what it finds is named in the
// report of a 確認 run, damaged copies whose source still has their bytes are left in
// FoundCopies.TXT for the next run, those of an older version marked in the catalog,
// and the backups are only read.
TEST_F(RestoreFiles, ACheckJudgesEveryCopyByItsHashAndNamesWhatItFound)
{
    const std::string docs = m_root + "\\Orig\\Docs", other = m_root + "\\Other\\docs";
    const std::vector<std::string> listed = {docs, other};
    const ULONGLONG t = FileTimeOf(1700000000), later = FileTimeOf(1700086400);
    const std::vector<std::wstring> dated = {Dated("20240110031500"), Dated("20240111031500"), Dated("20240112031500")};
    enum class Source { Same, Changed, UnderItsTime, Missing, Merged };
    const wchar_t kDamaged[] = L"\t失敗\t%s\tコピーの内容が元のファイルと違います（保存先のディスクの不具合の恐れ）";
    const struct {
        const wchar_t* below;
        Source source;
        bool shared;  // one copy, hard links in the three dated folders
        bool damaged;
        const wchar_t* why;  // of its report line ("%s" the copy, "%S" the source), "" for none
    } cases[] = {
        {L"Docs\\same.txt", Source::Same, false, false, L""},
        {L"Docs\\sub\\shared same.txt", Source::Same, true, false, L""},
        {L"Docs\\damaged.txt", Source::Same, false, true, L"（次の定期バックアップで置き換えます）"},
        {L"Docs\\sub\\shared damaged.txt", Source::Same, true, true,
         L"（ほかに 2 個のバックアップが同じファイルを共有しています）（次の定期バックアップで置き換えます）"},
        // An older version: its source changed since, and cannot give it back.
        {L"Docs\\old damaged.txt", Source::Changed, true, true,
         L"（ほかに 2 個のバックアップが同じファイルを共有しています）（元のファイルにこの内容がもうないため、置き換えられません）"},
        {L"Docs\\changed.txt", Source::Changed, false, false, L""},
        {L"Docs\\under its time.txt", Source::UnderItsTime, false, false,
         L"\t失敗\t%S\t元のファイルの内容が、更新日時を変えずに変わっています（元のディスクの不具合の恐れ）"},
        {L"Docs\\missing.txt", Source::Missing, false, false, L""},
        {L"Docs\\merged.txt", Source::Merged, false, false, L""},
        {L"Old\\unlisted.txt", Source::Same, false, false, L""},
    };
    std::map<std::wstring, std::wstring> sources;
    for (const auto& c : cases) {
        const std::wstring rest = std::wstring(c.below).substr(std::wstring(c.below).find(L'\\'));
        const std::string bytes = "bytes of " + Narrow(c.below);
        std::wstring source = W(docs) + rest;
        if (c.source == Source::Merged) {
            // Both listed folders hold it: the copy came from the last of them.
            PutFile(source, std::string(bytes.size(), 'x'), t);
            source = W(other) + rest;
        }
        if (c.source != Source::Missing) PutFile(source, bytes, t);
        sources[c.below] = source;
        const std::wstring newest = dated.back() + L"\\" + c.below;
        PutFile(newest, bytes, t);
        if (c.shared)
            for (size_t i = 0; i + 1 < dated.size(); ++i) {
                MakeFolderW(dated[i] + L"\\Docs\\sub");
                ASSERT_TRUE(::CreateHardLinkW((dated[i] + L"\\" + c.below).c_str(), newest.c_str(), nullptr));
            }
    }
    // A file the catalog does not know yet.
    PutFile(dated.back() + L"\\Docs\\new.txt", "new", t);
    ASSERT_TRUE(CatalogueBackups(m_dest));
    PutFile(dated.back() + L"\\Docs\\newer.txt", "newer", t);
    std::map<std::wstring, std::string> before;
    for (const auto& c : cases) {
        const std::wstring newest = dated.back() + L"\\" + c.below;
        if (c.damaged) Damage(newest);
        if (c.source == Source::Changed) PutFile(sources[c.below], "other bytes", later);
        if (c.source == Source::UnderItsTime) Damage(sources[c.below]);
        before[c.below] = ReadBytes(newest);
    }
    const Backup backup{BackupKind::Dated, "20240112031500", dated.back(), 0, BackupResult::Success};
    RunReport report;
    std::atomic<bool> stop{false};
    int told = 0;
    CheckResult result = CheckBackup(backup, Place(listed), [&](const CheckCounts&) { ++told; }, stop, report);
    ASSERT_TRUE(ReportCheck(m_data, backup, result, report));

    EXPECT_FALSE(result.stopped);
    EXPECT_EQ(result.counts.same, 8u);
    EXPECT_EQ(result.counts.damaged, 3u);
    EXPECT_EQ(result.counts.lost, 1u);
    EXPECT_EQ(result.counts.sourceChanged, 1u);
    EXPECT_EQ(result.counts.notCheckable, 1u);
    EXPECT_GT(told, 0);
    std::vector<std::wstring> lines = ReportLinesW(m_data);
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines[0].find(L"\t失敗\t確認\t" + PlainPath(dated.back()) + L"\t一致 8 件、破損 3 件、確認不可 1 件"),
              std::wstring::npos)
        << Narrow(lines[0]);
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        L"\t省略\t" + PlainPath(dated.back()) +
                            L"\\Docs\\newer.txt\tカタログにこのファイルのハッシュがまだないため確認できません"),
              lines.end());
    std::vector<std::wstring> found;
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.below));
        const std::wstring copy = dated.back() + L"\\" + c.below;
        auto shown = std::find_if(result.files.begin(), result.files.end(),
                                  [&](const CheckedFile& f) { return f.below == c.below; });
        EXPECT_EQ(shown != result.files.end(), *c.why != 0);
        if (shown != result.files.end()) {
            EXPECT_EQ(shown->damaged, c.damaged);
        }
        if (*c.why) {
            std::wstring line = c.damaged ? std::wstring(kDamaged) + c.why : c.why;
            if (line.find(L"%s") != std::wstring::npos) line.replace(line.find(L"%s"), 2, PlainPath(copy));
            if (line.find(L"%S") != std::wstring::npos) line.replace(line.find(L"%S"), 2, PlainPath(sources[c.below]));
            EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << Narrow(line);
        }
        if (c.damaged && c.source == Source::Same) found.push_back(copy);
        // Only read: the same bytes, time and names as before.
        EXPECT_EQ(ReadBytes(copy), before[c.below]);
        EXPECT_EQ(Written(copy), t);
        EXPECT_EQ(LinkCount(copy), c.shared ? 3u : 1u);
    }
    EXPECT_EQ(Sorted(ReadFoundCopies(m_data)), Sorted(found));
    // The version no source can give back is marked in the catalog; the others not.
    std::wstring why;
    std::unique_ptr<Catalog> catalog = Catalog::Open(W(m_dest), why);
    ASSERT_TRUE(catalog);
    for (const wchar_t* below : {L"Docs\\old damaged.txt", L"Docs\\damaged.txt", L"Docs\\under its time.txt"}) {
        std::vector<CatalogVersion> versions = catalog->Versions(below);
        ASSERT_EQ(versions.size(), 1u) << Narrow(below);
        EXPECT_EQ(versions[0].file.damaged, std::wstring(below) == L"Docs\\old damaged.txt") << Narrow(below);
    }
    std::vector<ReportedRun> runs = ReadReportRuns(m_data);
    ASSERT_FALSE(runs.empty());
    EXPECT_EQ(runs[0].kind, RunKind::Check);
    EXPECT_FALSE(runs[0].success);
}

// A check that finds nothing damaged is 成功, whatever it could not check; one that
// was stopped is 失敗 and says so, and leaves nothing for the next run.
TEST_F(RestoreFiles, ACheckSucceedsOnlyWholeAndWithoutDamage)
{
    const std::string docs = m_root + "\\Orig\\Docs";
    const ULONGLONG t = FileTimeOf(1700000000);
    const std::wstring folder = Dated("20240110031500");
    PutFile(W(docs) + L"\\a.txt", "a", t);
    PutFile(folder + L"\\Docs\\a.txt", "a", t);
    PutFile(folder + L"\\Docs\\gone.txt", "gone", t);
    PutFile(folder + L"\\Docs\\b.txt", "b", t);
    PutFile(W(docs) + L"\\b.txt", "b", t);
    ASSERT_TRUE(CatalogueBackups(m_dest));
    PutFile(folder + L"\\Docs\\new.txt", "new", t);  // not catalogued yet
    const struct {
        const char* name;
        bool stop;
        bool damage;
        const wchar_t* line;
    } cases[] = {
        {"whole, nothing damaged", false, false, L"\t成功\t確認\t%s\t一致 3 件、破損 0 件、確認不可 1 件"},
        {"stopped", true, true, L"\t失敗\t確認\t%s\t一致 0 件、破損 0 件、確認不可 0 件、中止"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.damage) Damage(folder + L"\\Docs\\b.txt");  // damaged again, but never read
        const Backup backup{BackupKind::Dated, "20240110031500", folder, 0, BackupResult::Success};
        RunReport report;
        std::atomic<bool> stop{c.stop};
        CheckResult result = CheckBackup(backup, Place({docs}), nullptr, stop, report);
        ASSERT_TRUE(ReportCheck(m_data, backup, result, report));
        EXPECT_EQ(result.stopped, c.stop);
        std::wstring line(c.line);
        line.replace(line.find(L"%s"), 2, PlainPath(folder));
        std::vector<std::wstring> lines = ReportLinesW(m_data);
        ASSERT_FALSE(lines.empty());
        EXPECT_NE(lines[0].find(line), std::wstring::npos) << Narrow(lines[0]);
        EXPECT_TRUE(ReadFoundCopies(m_data).empty());
    }
}

// The whole check calls no copy damaged that it could not read: a copy kept online
// only is never opened and not checkable, so is a copy that will not open, with the
// system's reason, and a share gone away ends the check with one line for every file
// left. A source kept online only is never opened: its copy is judged by its hash
// alone, and a damaged one left for the run.
TEST_F(RestoreFiles, ACheckCallsNoCopyDamagedThatItCouldNotRead)
{
    const DWORD kRecallOnOpen = 0x00040000, kRecallOnDataAccess = 0x00400000, kVirusInfected = 225,
                kCloudProviderNotRunning = 362;
    const std::string docs = m_root + "\\Orig\\Docs";
    const ULONGLONG t = FileTimeOf(1700000000);
    const std::vector<std::wstring> files = {L"a.txt", L"sub\\b.txt", L"c.txt"};
    for (const std::wstring& file : files) PutFile(W(docs) + L"\\" + file, "bytes of " + Narrow(file), t);
    enum class Side { Source, Copy };
    const struct {
        const char* name;
        Side side;
        DWORD marks;  // shown on that side's files
        DWORD error;  // every open of a copy fails so
        unsigned notCheckable;
        std::wstring why;  // of what is not checkable
    } cases[] = {
        {"sources online only", Side::Source, kRecallOnDataAccess, 0, 0, L""},
        {"sources in offline storage", Side::Source, FILE_ATTRIBUTE_OFFLINE, 0, 0, L""},
        {"copies online only", Side::Copy, kRecallOnOpen, 0, 3, kOnlineOnlyText},
        {"copies their rights refuse", Side::Copy, 0, ERROR_ACCESS_DENIED, 3,
         WithSystemMessage(kCopyUnopenedText, ERROR_ACCESS_DENIED)},
        {"copies an antivirus refuses", Side::Copy, 0, kVirusInfected, 3,
         WithSystemMessage(kCopyUnopenedText, kVirusInfected)},
        {"copies whose cloud provider is not running", Side::Copy, 0, kCloudProviderNotRunning, 3,
         WithSystemMessage(kCopyUnopenedText, kCloudProviderNotRunning)},
        {"a NAS gone to sleep", Side::Copy, 0, ERROR_NETNAME_DELETED, 1,
         WithSystemMessage(kOutOfReachText, ERROR_NETNAME_DELETED)},
        {"a server that does not answer", Side::Copy, 0, ERROR_SEM_TIMEOUT, 1,
         WithSystemMessage(kOutOfReachText, ERROR_SEM_TIMEOUT)},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string stamp = "202401" + std::to_string(10 + round++) + "031500";
        const std::wstring folder = Dated(stamp);
        for (const std::wstring& file : files) PutFile(folder + L"\\Docs\\" + file, "bytes of " + Narrow(file), t);
        ASSERT_TRUE(CatalogueBackups(m_dest));
        for (const std::wstring& file : files) Damage(folder + L"\\Docs\\" + file);
        const std::wstring marked = c.side == Side::Source ? W(docs) : folder;
        auto mark = [&](const std::wstring& path, DWORD& attributes) {
            if (path.compare(0, marked.size(), marked) == 0 && !(attributes & FILE_ATTRIBUTE_DIRECTORY))
                attributes |= c.marks;
        };
        TestSeams().listedEntry = [&](const std::wstring& path, WIN32_FIND_DATAW& e) { mark(path, e.dwFileAttributes); };
        TestSeams().fileAttributes = [&](const std::wstring& path, WIN32_FILE_ATTRIBUTE_DATA& d) {
            mark(path, d.dwFileAttributes);
        };
        SeenOpens opens(folder, c.error);
        const Backup backup{BackupKind::Dated, stamp, folder, 0, BackupResult::Success};
        RunReport report;
        std::atomic<bool> stop{false};
        CheckResult result = CheckBackup(backup, Place({docs}), nullptr, stop, report);
        TestSeams().listedEntry = nullptr;
        TestSeams().fileAttributes = nullptr;
        ASSERT_TRUE(ReportCheck(m_data, backup, result, report));

        const unsigned damaged = c.side == Side::Source ? 3 : 0;
        EXPECT_EQ(result.counts.same, 0u);
        EXPECT_EQ(result.counts.damaged, damaged);
        EXPECT_EQ(result.counts.lost, 0u);
        EXPECT_EQ(result.counts.notCheckable, c.notCheckable);
        EXPECT_EQ(result.stopped, c.notCheckable == 1);
        EXPECT_EQ(result.files.size(), c.notCheckable + damaged);
        for (const CheckedFile& file : result.files) {
            EXPECT_EQ(file.damaged, damaged != 0);
            if (!damaged) {
                EXPECT_EQ(file.why, c.why);
            }
        }
        // The items of the check's run, which comes first.
        std::vector<std::wstring> lines = ReportLinesW(m_data);
        unsigned told = 0;
        for (size_t i = 1; i < lines.size() && lines[i].compare(0, 1, L"\t") == 0; ++i) {
            if (damaged) {
                EXPECT_EQ(lines[i].compare(0, 4, L"\t失敗\t"), 0) << Narrow(lines[i]);
            } else {
                EXPECT_EQ(lines[i].compare(0, 4, L"\t省略\t"), 0) << Narrow(lines[i]);
                EXPECT_EQ(lines[i].substr(lines[i].find_last_of(L'\t') + 1), c.why) << Narrow(lines[i]);
            }
            ++told;
        }
        EXPECT_EQ(told, c.notCheckable + damaged);
        if (c.marks) {
            EXPECT_EQ(opens.Below(c.side == Side::Source ? W(docs) : folder), 0u);
        }
        EXPECT_EQ(ReadFoundCopies(m_data).size(), damaged);
        ::DeleteFileA(FoundCopiesPath(m_data).c_str());
    }
}

// Checks adding what they found, all at once, while a run drops what it dealt with:
// every addition stays, and only what the run dealt with goes.
TEST_F(RestoreFiles, FoundCopiesKeepEveryAdditionMadeAtOnce)
{
    auto path = [&](const std::string& name) { return W(m_dest) + L"\\BackUpA\\Docs\\" + Widen(name); };
    std::vector<std::wstring> dealt, added;
    for (int i = 0; i < 10; ++i) dealt.push_back(path("dealt " + std::to_string(i)));
    ASSERT_TRUE(AddFoundCopies(m_data, dealt));
    std::atomic<int> refused{0};
    std::vector<std::thread> threads;
    for (int k = 0; k < 4; ++k) {
        std::vector<std::wstring> mine;
        for (int i = 0; i < 20; ++i) mine.push_back(path("found " + std::to_string(k) + " " + std::to_string(i)));
        added.insert(added.end(), mine.begin(), mine.end());
        threads.emplace_back([&, mine] {
            for (const std::wstring& copy : mine)
                if (!AddFoundCopies(m_data, {copy})) ++refused;
        });
    }
    threads.emplace_back([&] {
        for (const std::wstring& copy : dealt)
            if (!DropFoundCopies(m_data, {copy})) ++refused;
    });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(refused.load(), 0);
    EXPECT_EQ(Sorted(ReadFoundCopies(m_data)), Sorted(added));
}

// A whole check on the restore's thread finds a damaged copy while a run's check
// replaces one it had been told of: the run drops only the copy it dealt with.
TEST_F(RestoreFiles, AWholeCheckDuringARunsCheckLosesNothingItFound)
{
    ClearProfile();
    const std::string docs = m_root + "\\Orig\\Docs", runFolder = m_dest + "\\BackUpA";
    MakeFolders(docs);
    for (const char* name : {"a.txt", "b.txt"}) WriteBytes(docs + "\\" + name, std::string("bytes of ") + name);
    ASSERT_EQ(UpdateFolder({docs}, runFolder), 1);
    ASSERT_EQ(UpdateFolder({docs}, m_dest + "\\BackUpB"), 1);
    const std::wstring toldOf = W(runFolder) + L"\\Docs\\a.txt", found = W(m_dest) + L"\\BackUpB\\Docs\\b.txt";
    ASSERT_TRUE(CatalogueBackups(m_dest));
    Damage(toldOf);
    Damage(found);
    ASSERT_TRUE(AddFoundCopies(m_data, {toldOf}));
    RunCopies run{{WalkedCopy()}};
    ASSERT_EQ(UpdateFolder({docs}, runFolder, nullptr, kFolderOpThreads, Exclusions(), &run.copies[0]), 1);

    // The run replaces its damaged copy while the whole check runs to its end.
    std::atomic<bool> checked{false};
    TestSeams().copyFile = [&](const wchar_t* from, const wchar_t* to, BOOL failIfExists) {
        if (!checked.exchange(true)) {
            std::thread whole([&] {
                const Backup backup{BackupKind::Generation, "BackUpB", W(m_dest) + L"\\BackUpB", 0,
                                    BackupResult::Success};
                RunReport report;
                std::atomic<bool> stop{false};
                EXPECT_EQ(CheckBackup(backup, Place({docs}), nullptr, stop, report).counts.damaged, 1u);
            });
            whole.join();
        }
        return ::CopyFileW(from, to, failIfExists);
    };
    RunReport report;
    long long place = 0;
    CheckTally tally = CheckRunCopies(run, m_dest, m_data, runFolder, false, report, kFolderOpThreads, place);
    TestSeams().copyFile = nullptr;
    // Its own copy, and the other generation's if its share of the contents held it.
    EXPECT_GE(tally.damaged, 1u);
    EXPECT_TRUE(checked.load());
    EXPECT_EQ(ReadBytes(toldOf), "bytes of a.txt");
    EXPECT_EQ(ReadFoundCopies(m_data), std::vector<std::wstring>{found});
}
