// The catalog of a destination's backups: its rules by tables, and the real SQLite
// file under Wine, written, read, dropped, set aside and cut short.
#include "tests/support/SchedulerFixture.h"
#include "tests/support/TestSupport.h"
#include "catalog/Catalog.h"
#include "catalog/CatalogRules.h"
#include "catalog/Cataloguer.h"
#include "files/Sha256.h"
#include "files/WidePath.h"
#include "platform/WideText.h"
#include "runs/RunCatalog.h"
#include <cstdlib>
#include <functional>
#include <map>

using namespace test;

namespace {

Sha256 HashOf(unsigned char n)
{
    Sha256 h = {};
    h[0] = n;
    h[31] = static_cast<unsigned char>(n * 7 + 1);
    return h;
}

CatalogFile File(const std::wstring& below, ULONGLONG size, ULONGLONG written, int hash)
{
    CatalogFile f;
    f.below = below;
    f.size = size;
    f.written = written;
    f.attributes = FILE_ATTRIBUTE_ARCHIVE;
    f.hashed = hash != 0;
    if (hash) f.hash = HashOf(static_cast<unsigned char>(hash));
    return f;
}

CatalogFile FolderEntry(const std::wstring& below)
{
    CatalogFile f;
    f.below = below;
    f.folder = true;
    return f;
}

CatalogBackup Dated(const std::wstring& stamp, __int64 time)
{
    CatalogBackup b;
    b.series = CatalogSeries::Dated;
    b.folder = L"BackUpFDate\\" + stamp;
    b.time = time;
    b.success = true;
    b.copies = {L"資料"};
    return b;
}

class CatalogTest : public ::testing::Test {
protected:
    void SetUp() override { m_folder = FreshFolder("catalog"); }
    std::unique_ptr<Catalog> OpenIt()
    {
        std::wstring why;
        auto catalog = Catalog::Open(Widen(m_folder), why);
        EXPECT_TRUE(catalog) << why;
        return catalog;
    }
    void Record(Catalog& catalog, CatalogBackup& backup, const std::vector<CatalogFile>& files)
    {
        std::wstring why;
        ASSERT_TRUE(catalog.Record(backup, files, why)) << why;
    }
    std::string Path() const { return m_folder + "\\BackupCatalog.db"; }
    std::string m_folder;
};

}  // namespace

TEST(CatalogRules, VersionsAreToldApartByContentAndElseBySizeAndTime)
{
    struct Case {
        VersionKey a, b;
        bool same;
    } cases[] = {
        {{10, 100, 5}, {10, 200, 5}, true},    // same bytes, another time
        {{10, 100, 5}, {10, 100, 6}, false},   // same size and time, other bytes
        {{10, 100, 0}, {10, 100, 6}, true},    // no hash yet: as a run takes it
        {{10, 100, 0}, {10, 101, 0}, false},
        {{10, 100, 0}, {11, 100, 0}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.same, SameVersion(c.a, c.b)) << c.a.written << " " << c.b.written;
        EXPECT_EQ(c.same, SameVersion(c.b, c.a));
    }
}

namespace {

// A backup as the catalog lists it, for the rules' tables.
CatalogBackup Recorded(long long seq, CatalogSeries series, __int64 time)
{
    CatalogBackup b;
    b.seq = seq;
    b.series = series;
    b.time = time;
    return b;
}

}  // namespace

TEST(CatalogRules, EachVersionOnceWithItsNewestBackupAndCount)
{
    // Dated 1..4 (4 the newest); generation 5 made between 2 and 3.
    std::vector<CatalogBackup> backups = {Recorded(1, CatalogSeries::Dated, 100), Recorded(2, CatalogSeries::Dated, 200),
                                          Recorded(4, CatalogSeries::Dated, 400),
                                          Recorded(5, CatalogSeries::Generations, 250)};
    std::vector<HeldRange> ranges = {
        {CatalogSeries::Dated, 1, 1, {10, 1000, 7}},        // content 7 in backup 1
        {CatalogSeries::Dated, 2, 3, {20, 2000, 8}},        // content 8 in 2 (3 is gone)
        {CatalogSeries::Dated, 4, 0, {10, 3000, 7}},        // content 7 again, another time, in 4
        {CatalogSeries::Generations, 5, 0, {20, 2000, 8}},  // content 8 in the generation
        {CatalogSeries::Dated, 3, 3, {30, 9, 9}},           // only in a backup that is gone
    };
    std::vector<VersionHeld> versions = VersionsHeld(ranges, backups);
    ASSERT_EQ(2u, versions.size());
    EXPECT_EQ(2u, versions[0].range);  // content 7, newest in 4
    EXPECT_EQ(4, versions[0].newest);
    EXPECT_EQ(2u, versions[0].count);
    EXPECT_EQ(3u, versions[1].range);  // content 8, newest in the generation (250 > 200)
    EXPECT_EQ(5, versions[1].newest);
    EXPECT_EQ(2u, versions[1].count);
}

TEST(CatalogRules, WhatDeletingDatedBackupsFrees)
{
    const auto D = CatalogSeries::Dated, G = CatalogSeries::Generations;
    // Dated 1, 2, 4, 5 (3 was deleted and dropped); generation 6 made between 4 and 5.
    std::vector<CatalogBackup> backups = {Recorded(1, D, 100), Recorded(2, D, 200), Recorded(4, D, 400),
                                          Recorded(6, G, 450), Recorded(5, D, 500)};
    std::vector<HeldRange> ranges = {
        {D, 1, 0, {1000, 1, 1}},  // unchanged in every backup, to the newest
        {D, 1, 1, {10, 2, 2}},    // only in 1
        {D, 2, 4, {200, 3, 3}},   // edited after 1 and again after 4: shared by 2 and 4 only
        {D, 3, 3, {7, 4, 4}},     // only in the dropped backup: no one's
        {D, 3, 4, {30, 5, 5}},    // from the dropped backup to 4: 4's alone
        {D, 5, 0, {50, 6, 6}},    // new in the newest, open
        {D, 2, 2, {1, 7, 7}},     // only in 2
        {G, 6, 0, {9999, 8, 8}},  // a generation's: never deleted by hand
    };
    EXPECT_EQ((std::vector<ULONGLONG>{10, 1, 30, 0, 50}), OwnSpace(ranges, backups));
    struct Case {
        std::vector<long long> chosen;
        ULONGLONG freed;
    } cases[] = {
        {{}, 0},
        {{1}, 10},
        {{4, 2}, 231},               // what only they share counts: not the sum 31 of their own
        {{1, 2, 4, 5}, 1291},        // every dated backup: all their ranges, the dropped one's none
        {{6}, 0},                    // a generation
        {{3}, 0},                    // not recorded
        {{5, 6}, 50},
        {{1, 5}, 60},                // the unchanged file stays with 2 and 4
    };
    for (const Case& c : cases) {
        std::string chosen;
        for (long long seq : c.chosen) chosen += std::to_string(seq) + " ";
        EXPECT_EQ(c.freed, FreedSpace(ranges, backups, c.chosen)) << chosen;
    }
}

TEST(CatalogRules, WhatTheCatalogNeedsFromTheDisk)
{
    auto recorded = [](long long seq, CatalogSeries s, const std::wstring& folder, __int64 time) {
        CatalogBackup b;
        b.seq = seq;
        b.series = s;
        b.folder = folder;
        b.time = time;
        return b;
    };
    const auto G = CatalogSeries::Generations, D = CatalogSeries::Dated;
    std::vector<CatalogBackup> catalog = {recorded(1, D, L"BackUpFDate\\20260101090000", 100),
                                          recorded(2, D, L"BackUpFDate\\20260102090000", 200),
                                          recorded(3, G, L"BackUpA", 300), recorded(4, G, L"BackUpB", 400)};
    std::vector<PresentBackup> disk = {
        {D, L"BackUpFDate\\20260102090000", 200},  // kept
        {D, L"backupfdate\\20260103090000", 500},  // new (case of the folder does not matter)
        {D, L"BackUpFDate\\20251231090000", 50},   // made before the catalog
        {G, L"BACKUPA", 0},                        // time not known: kept
        {G, L"BackUpB", 600},                      // written again since: catalogued again
    };
    CatalogWork work = NeedsCataloguing(catalog, disk);
    EXPECT_EQ((std::vector<long long>{1, 4}), work.drop);
    ASSERT_EQ(3u, work.catalogue.size());
    EXPECT_EQ(L"BackUpFDate\\20251231090000", work.catalogue[0].folder);  // oldest first
    EXPECT_EQ(L"backupfdate\\20260103090000", work.catalogue[1].folder);
    EXPECT_EQ(L"BackUpB", work.catalogue[2].folder);
}

TEST(CatalogRules, WhichSideOfACopyChanged)
{
    Sha256 a = HashOf(1), b = HashOf(2), c = HashOf(3);
    struct Case {
        std::optional<Sha256> copy;  // none: a read of it failed
        std::optional<Sha256> source;
        CopyState state;
    } cases[] = {
        {a, a, CopyState::Intact},
        {a, std::nullopt, CopyState::Intact},  // the source changed its time or is gone
        {a, b, CopyState::SourceChanged},      // same size and time, other bytes: the source's disk
        {b, a, CopyState::DamagedReplaceable},
        {b, std::nullopt, CopyState::Damaged},
        {b, c, CopyState::Damaged},  // both changed: the source cannot give the copy back
        {b, b, CopyState::Damaged},
        {std::nullopt, a, CopyState::DamagedReplaceable},  // unreadable, the source still whole
        {std::nullopt, std::nullopt, CopyState::Damaged},
    };
    for (const Case& k : cases) EXPECT_EQ(k.state, WhichChanged(a, k.copy, k.source)) << static_cast<int>(k.state);
}

TEST_F(CatalogTest, RecordsBackupsAndTellsVersionsContentsAndWhatOnlyOneHeld)
{
    auto catalog = OpenIt();
    ASSERT_TRUE(catalog);
    CatalogBackup b1 = Dated(L"20260101090000", 100), b2 = Dated(L"20260102090000", 200),
                  b3 = Dated(L"20260103090000", 300);
    Record(*catalog, b1, {FolderEntry(L"資料"), File(L"資料\\見積.xlsx", 5, 1000, 1), File(L"資料\\消した.txt", 3, 1000, 2)});
    // Changed, and a file deleted; the unchanged one is not hashed again.
    Record(*catalog, b2, {FolderEntry(L"資料"), File(L"資料\\見積.xlsx", 6, 2000, 3)});
    // The first bytes back under a new time.
    Record(*catalog, b3, {FolderEntry(L"資料"), File(L"資料\\見積.xlsx", 5, 3000, 1)});

    std::vector<CatalogVersion> versions = catalog->Versions(L"資料\\見積.xlsx");
    ASSERT_EQ(2u, versions.size());
    EXPECT_EQ(b3.seq, versions[0].newest);
    EXPECT_EQ(2u, versions[0].count);
    EXPECT_EQ(3000u, versions[0].file.written);
    EXPECT_TRUE(versions[0].file.hashed);
    EXPECT_EQ(HashOf(1), versions[0].file.hash);
    EXPECT_EQ(b2.seq, versions[1].newest);

    std::vector<CatalogFile> items;
    ASSERT_TRUE(catalog->Contents(b1.seq, L"資料", items));
    ASSERT_EQ(2u, items.size());
    EXPECT_EQ(L"資料\\消した.txt", items[0].below);
    ASSERT_TRUE(catalog->Contents(b2.seq, L"資料", items));
    ASSERT_EQ(1u, items.size());
    EXPECT_EQ(6u, items[0].size);
    ASSERT_TRUE(catalog->Contents(b3.seq, L"", items));
    ASSERT_EQ(1u, items.size());
    EXPECT_TRUE(items[0].folder);

    // The middle backup deleted by hand: what only it held goes, the others keep theirs.
    std::wstring why;
    ASSERT_TRUE(catalog->Drop(b2.seq, why)) << why;
    versions = catalog->Versions(L"資料\\見積.xlsx");
    ASSERT_EQ(1u, versions.size());
    EXPECT_EQ(2u, versions[0].count);
    ASSERT_TRUE(catalog->Contents(b1.seq, L"資料", items));
    EXPECT_EQ(2u, items.size());
    // The newest dropped: the next run is compared with the one before it.
    ASSERT_TRUE(catalog->Drop(b3.seq, why)) << why;
    CatalogBackup b4 = Dated(L"20260104090000", 400);
    Record(*catalog, b4, {FolderEntry(L"資料"), File(L"資料\\見積.xlsx", 5, 1000, 0)});
    ASSERT_TRUE(catalog->Contents(b4.seq, L"資料", items));
    ASSERT_EQ(1u, items.size());
    EXPECT_TRUE(items[0].hashed) << "an unchanged file takes the hash the catalog has";
    EXPECT_EQ(2u, catalog->Backups().size());
}

TEST_F(CatalogTest, AGenerationWrittenAgainReplacesItsRecordAndSearchFindsEveryVersionOnce)
{
    auto catalog = OpenIt();
    ASSERT_TRUE(catalog);
    auto generation = [](const std::wstring& name, __int64 time) {
        CatalogBackup b;
        b.series = CatalogSeries::Generations;
        b.folder = name;
        b.time = time;
        b.success = true;
        return b;
    };
    CatalogBackup a = generation(L"BackUpA", 100), b = generation(L"BackUpB", 200), a2 = generation(L"BackUpA", 300);
    CatalogBackup d = Dated(L"20260101090000", 250);
    Record(*catalog, a, {File(L"資料\\報告書.doc", 1, 10, 1), File(L"資料\\別.txt", 1, 10, 9)});
    Record(*catalog, b, {File(L"資料\\報告書.doc", 2, 20, 2)});
    Record(*catalog, d, {File(L"資料\\報告書.doc", 2, 20, 2), File(L"資料\\古い報告.doc", 4, 5, 4)});
    Record(*catalog, a2, {File(L"資料\\報告書.doc", 3, 30, 3)});
    std::vector<CatalogBackup> backups = catalog->Backups();
    ASSERT_EQ(3u, backups.size());
    EXPECT_EQ(L"BackUpA", backups.back().folder);

    std::vector<CatalogFound> found;
    std::atomic<bool> stop{false};
    ASSERT_TRUE(catalog->Search(L"報告", [&](const CatalogFound& f) { found.push_back(f); }, stop));
    ASSERT_EQ(3u, found.size());  // 3 of BackUpA, 2 of BackUpB and the dated one, and 古い報告
    EXPECT_EQ(30u, found[0].version.file.written);
    EXPECT_EQ(L"資料\\古い報告.doc", found[1].below);  // the dated backup's, by name
    EXPECT_EQ(2u, found[2].version.count);
    found.clear();
    ASSERT_TRUE(catalog->Search(L"別", [&](const CatalogFound& f) { found.push_back(f); }, stop));
    EXPECT_TRUE(found.empty()) << "only the BackUpA written over held it";

    // Written again with the file left as it was, not read: it keeps the hash the
    // generation's earlier record had.
    CatalogBackup a3 = generation(L"BackUpA", 400);
    Record(*catalog, a3, {File(L"資料\\報告書.doc", 3, 30, 0)});
    Sha256 hash;
    ASSERT_TRUE(catalog->HashOf(CatalogSeries::Generations, L"資料\\報告書.doc", 3, 30, hash));
    EXPECT_TRUE(hash == HashOf(3));
    EXPECT_EQ(3u, catalog->Backups().size());
}

TEST_F(CatalogTest, ACatalogThatCannotBeUsedIsSetAsideAndMadeAnew)
{
    auto otherDatabase = [&](const char* sql) {
        sqlite3* db = nullptr;
        ASSERT_EQ(SQLITE_OK, sqlite3_open(Path().c_str(), &db));
        EXPECT_EQ(SQLITE_OK, sqlite3_exec(db, sql, nullptr, nullptr, nullptr));
        sqlite3_close(db);
    };
    struct Case {
        const char* what;
        std::function<void()> make;
    } cases[] = {
        {"not a database", [&] { WriteBytes(Path(), std::string(5000, 'x')); }},
        {"another program's", [&] { otherDatabase("CREATE TABLE notes(text TEXT)"); }},
        {"a newer version's", [&] {
             {
                 auto catalog = OpenIt();
             }
             otherDatabase("PRAGMA user_version=99");
         }},
        {"damaged", [&] {
             {
                 auto catalog = OpenIt();
                 CatalogBackup b = Dated(L"20260101090000", 100);
                 Record(*catalog, b, {File(L"資料\\a.txt", 1, 1, 1)});
             }
             std::string bytes = ReadBytes(Path());
             for (size_t i = 0; i < 100 && i < bytes.size(); ++i) bytes[i] = '\x55';
             WriteBytes(Path(), bytes);
         }},
    };
    for (const Case& c : cases) {
        SetUp();
        c.make();
        std::string before = ReadBytes(Path());
        auto catalog = OpenIt();
        ASSERT_TRUE(catalog) << c.what;
        EXPECT_TRUE(catalog->Backups().empty()) << c.what;
        CatalogBackup b = Dated(L"20260102090000", 200);
        Record(*catalog, b, {File(L"資料\\b.txt", 1, 1, 1)});
        EXPECT_EQ(1u, catalog->Backups().size()) << c.what;
        WIN32_FIND_DATAA found;
        HANDLE search = ::FindFirstFileA((m_folder + "\\BackupCatalog-*.unusable").c_str(), &found);
        ASSERT_NE(INVALID_HANDLE_VALUE, search) << c.what;
        ::FindClose(search);
        EXPECT_EQ(before, ReadBytes(m_folder + "\\" + found.cFileName)) << c.what << ": set aside whole";
    }
}

// A run's writing cut off by the end of its process (a power cut, a pulled cable):
// the catalog is as it was before that run.
TEST_F(CatalogTest, AWriteCutShortLeavesTheCatalogAsItWas)
{
    {
        auto catalog = OpenIt();
        CatalogBackup b = Dated(L"20260101090000", 100);
        Record(*catalog, b, {File(L"資料\\a.txt", 1, 1, 1)});
    }
    char self[MAX_PATH];
    ::GetModuleFileNameA(nullptr, self, MAX_PATH);
    std::string command = std::string("\"") + self + "\" --gtest_filter=CatalogWriter.WritesUntilEnded";
    ::SetEnvironmentVariableA("KURABAN_CATALOG_WRITER", m_folder.c_str());
    STARTUPINFOA start = {};
    start.cb = sizeof(start);
    PROCESS_INFORMATION process = {};
    ASSERT_TRUE(::CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                                 &start, &process));
    ::SetEnvironmentVariableA("KURABAN_CATALOG_WRITER", nullptr);
    // Ended while its journal is there, in the middle of its transaction.
    bool writing = PumpUntil([&] { return Exists(Path() + "-journal"); }, 60000);
    ::TerminateProcess(process.hProcess, 1);
    ::WaitForSingleObject(process.hProcess, 10000);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    ASSERT_TRUE(writing);
    auto catalog = OpenIt();
    ASSERT_TRUE(catalog);
    std::vector<CatalogBackup> backups = catalog->Backups();
    ASSERT_EQ(1u, backups.size());
    std::vector<CatalogFile> items;
    ASSERT_TRUE(catalog->Contents(backups[0].seq, L"資料", items));
    EXPECT_EQ(1u, items.size());
}

// The writer the test above ends: big backups, one after another.
TEST(CatalogWriter, WritesUntilEnded)
{
    const char* folder = std::getenv("KURABAN_CATALOG_WRITER");
    if (!folder) GTEST_SKIP() << "run by AWriteCutShortLeavesTheCatalogAsItWas";
    std::wstring why;
    auto catalog = Catalog::Open(Widen(folder), why);
    ASSERT_TRUE(catalog) << why;
    for (int run = 2;; ++run) {
        std::vector<CatalogFile> files;
        for (int i = 0; i < 20000; ++i)
            files.push_back(File(L"資料\\f" + std::to_wstring(i) + L".txt", i, run, (i + run) % 250 + 1));
        CatalogBackup b = Dated(std::to_wstring(20260100000000LL + run), run * 100);
        catalog->Record(b, files, why);
    }
}

namespace {

class CatalogRuns : public SchedulerTest {
protected:
    std::unique_ptr<Catalog> OpenCatalog()
    {
        std::wstring why;
        auto catalog = Catalog::Open(Widen(m_dest), why);
        EXPECT_TRUE(catalog) << Narrow(why);
        return catalog;
    }
    // The catalog's hash of a file each backup holds, against the file's bytes now.
    void ExpectHashesOfCopies(Catalog& catalog, const std::string& below)
    {
        for (const CatalogBackup& backup : catalog.Backups()) {
            std::string copy = m_dest + "\\" + Narrow(backup.folder) + "\\" + below;
            std::wstring parent = Widen(below.substr(0, below.find_last_of('\\')));
            std::vector<CatalogFile> items;
            ASSERT_TRUE(catalog.Contents(backup.seq, parent, items)) << copy;
            auto file = std::find_if(items.begin(), items.end(),
                                     [&](const CatalogFile& f) { return f.below == Widen(below); });
            ASSERT_NE(file, items.end()) << copy;
            Sha256 actual;
            ASSERT_TRUE(HashFile(W(copy), actual)) << copy;
            EXPECT_TRUE(file->hashed) << copy;
            EXPECT_EQ(Sha256Text(actual), Sha256Text(file->hash)) << copy;
        }
    }
    // What deleting the folders really frees: the bytes of each file all of whose
    // links are in them, once, as the file system counts its links.
    static ULONGLONG FreedOnDisk(const std::vector<std::string>& folders)
    {
        struct Linked {
            ULONGLONG size;
            DWORD links, found;
        };
        std::map<ULONGLONG, Linked> files;  // by file index: the folders are on one volume
        std::function<void(const std::string&)> walk = [&](const std::string& folder) {
            WIN32_FIND_DATAA found;
            HANDLE search = ::FindFirstFileA((folder + "\\*").c_str(), &found);
            ASSERT_NE(INVALID_HANDLE_VALUE, search) << folder;
            do {
                std::string name = found.cFileName, path = folder + "\\" + name;
                if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                    if (name != "." && name != "..") walk(path);
                    continue;
                }
                HANDLE file = ::CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                            nullptr, OPEN_EXISTING, 0, nullptr);
                ASSERT_NE(INVALID_HANDLE_VALUE, file) << path;
                BY_HANDLE_FILE_INFORMATION info = {};
                EXPECT_TRUE(::GetFileInformationByHandle(file, &info)) << path;
                ::CloseHandle(file);
                Linked& linked = files[(static_cast<ULONGLONG>(info.nFileIndexHigh) << 32) | info.nFileIndexLow];
                linked.size = (static_cast<ULONGLONG>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
                linked.links = info.nNumberOfLinks;
                ++linked.found;
            } while (::FindNextFileA(search, &found));
            ::FindClose(search);
        };
        for (const std::string& folder : folders) walk(folder);
        ULONGLONG freed = 0;
        for (const auto& file : files)
            if (file.second.found == file.second.links) freed += file.second.size;
        return freed;
    }
    static std::wstring W(const std::string& path)
    {
        std::wstring wide;
        LongPath(Widen(path), wide);
        return wide;
    }
};

}  // namespace

TEST_F(CatalogRuns, EachDatedRunIsRecordedWithTheHashesOfItsCopiesAndAnUnchangedFileReadOnce)
{
    Interval("0", "1");
    Method(2);
    Start();
    DatedRuns(1);
    WriteBytes(m_source + "\\Docs\\Sub\\a.txt", "a, changed");
    DatedRuns(2);
    auto catalog = OpenCatalog();
    ASSERT_TRUE(catalog);
    std::vector<CatalogBackup> backups = catalog->Backups();
    ASSERT_EQ(2u, backups.size());
    EXPECT_EQ(L"BackUpFDate\\" + Widen(Dated(1).substr(Dated(1).size() - 14)), backups[1].folder);
    EXPECT_TRUE(backups[1].success);
    EXPECT_EQ((std::vector<std::wstring>{L"Docs", L"Photos"}), backups[1].copies);
    ExpectHashesOfCopies(*catalog, "Docs\\Sub\\a.txt");
    ExpectHashesOfCopies(*catalog, "Photos\\b.jpg");  // linked: its hash taken from the first run
    EXPECT_EQ(2u, catalog->Versions(L"Docs\\Sub\\a.txt").size());
    std::vector<CatalogVersion> photo = catalog->Versions(L"Photos\\b.jpg");
    ASSERT_EQ(1u, photo.size());
    EXPECT_EQ(2u, photo[0].count);
}

TEST_F(CatalogRuns, AGenerationWrittenAgainIsRecordedAgain)
{
    Interval("0", "1");
    Method(1);
    Start();
    RunOneGeneration();
    WriteBytes(m_source + "\\Photos\\b.jpg", "b, changed");
    RunOneGeneration();
    RunOneGeneration();
    RunOneGeneration();
    RunOneGeneration();
    WriteBytes(m_source + "\\Photos\\b.jpg", "b, changed again");
    RunOneGeneration();  // BackUpA again
    auto catalog = OpenCatalog();
    ASSERT_TRUE(catalog);
    EXPECT_EQ(5u, catalog->Backups().size());
    ExpectHashesOfCopies(*catalog, "Photos\\b.jpg");
    ExpectHashesOfCopies(*catalog, "Docs\\Sub\\a.txt");
    EXPECT_EQ(2u, catalog->Versions(L"Photos\\b.jpg").size()) << "the first version left with BackUpA";
}

// A catalog that cannot be written fails nothing of the run: one line says why.
TEST_F(CatalogRuns, ACatalogThatCannotBeWrittenIsOneNotice)
{
    Interval("0", "1");
    Method(2);
    MakeFolders(m_dest + "\\BackupCatalog.db");  // a folder where the file would be
    Start();
    DatedRuns(1);
    std::vector<std::string> report = ReportLines(DataFolder());
    ASSERT_GE(report.size(), 2u);
    EXPECT_NE(std::string::npos, report[0].find("成功")) << report[0];
    EXPECT_EQ(1, std::count_if(report.begin(), report.end(), [&](const std::string& line) {
                  return line.find("\t注意\t" + m_dest + "\\BackupCatalog.db\tカタログ（BackupCatalog.db）に書き込めませんでした。") == 0;
              }));
}

// Backups made before the catalog, and one deleted by hand, are what the disk says.
TEST_F(CatalogRuns, BackupsTheCatalogDoesNotKnowAreCataloguedAndOnesDeletedByHandDropped)
{
    Interval("0", "1");
    Method(2);
    Start();
    DatedRuns(3);
    EndScheduler();
    std::string first = Dated(0), second = Dated(1);
    auto catalogue = [&] {
        std::wstring why;
        std::atomic<bool> stop{false};
        EXPECT_TRUE(CatalogueDestination(W(m_dest), PresentBackups(m_dest, {}), [](const CataloguingProgress&) {}, stop,
                                         why))
            << Narrow(why);
        return OpenCatalog()->Backups();
    };
    DeleteTree(second);
    std::vector<CatalogBackup> backups = catalogue();
    ASSERT_EQ(2u, backups.size());
    EXPECT_TRUE(backups[0].success);
    // No catalog at all: both made from the disk.
    ASSERT_TRUE(::DeleteFileA((m_dest + "\\BackupCatalog.db").c_str()));
    backups = catalogue();
    ASSERT_EQ(2u, backups.size());
    EXPECT_EQ(L"BackUpFDate\\" + Widen(first.substr(first.size() - 14)), backups[0].folder);
    EXPECT_FALSE(backups[0].success) << "a backup found on the disk is not taken for a good one";
    auto catalog = OpenCatalog();
    ExpectHashesOfCopies(*catalog, "Docs\\Sub\\a.txt");
}

// A run's start catalogues, in the background, what the disk holds and the catalog
// does not: here a dated folder made before the catalog.
TEST_F(CatalogRuns, ARunsStartCataloguesEarlierBackupsInTheBackground)
{
    Interval("0", "1");
    Method(2);
    const std::string earlier = m_dest + "\\BackUpFDate\\20240101090000";
    MakeFolders(earlier + "\\Docs\\Sub");
    WriteBytes(earlier + "\\Docs\\Sub\\a.txt", "older a");
    Start();
    DatedRuns(1);
    std::vector<CatalogBackup> backups;
    ASSERT_TRUE(PumpUntil([&] {
        backups = OpenCatalog()->Backups();
        return backups.size() == 2;
    }, 60000, m_dlg.get()));
    auto old = std::find_if(backups.begin(), backups.end(),
                            [](const CatalogBackup& b) { return b.folder == L"BackUpFDate\\20240101090000"; });
    ASSERT_NE(old, backups.end());
    ExpectHashesOfCopies(*OpenCatalog(), "Docs\\Sub\\a.txt");
    EXPECT_EQ(2u, OpenCatalog()->Versions(L"Docs\\Sub\\a.txt").size());
}

// What the catalog says deleting dated backups frees is what only their folders hold
// on the disk: an unchanged file linked into every backup frees nothing, a version
// shared by two backups only when both go, and a backup deleted by hand leaves its
// neighbour what they shared.
TEST_F(CatalogRuns, WhatDeletingDatedBackupsFreesIsWhatOnlyTheirFoldersHold)
{
    Interval("0", "1");
    Method(2);
    WriteBytes(m_source + "\\Docs\\big.bin", std::string(5000, 'g'));
    Start();
    DatedRuns(1);
    WriteBytes(m_source + "\\Docs\\Sub\\a.txt", std::string(1000, 'x'));
    DatedRuns(2);
    DatedRuns(3);  // unchanged: a.txt's second version in the second and third
    WriteBytes(m_source + "\\Docs\\Sub\\a.txt", std::string(300, 'y'));
    ASSERT_TRUE(::DeleteFileA((m_source + "\\Docs\\big.bin").c_str()));
    DatedRuns(4);
    EndScheduler();
    auto catalog = OpenCatalog();
    ASSERT_TRUE(catalog);
    std::vector<CatalogBackup> backups = catalog->Backups();
    ASSERT_EQ(4u, backups.size());
    auto folder = [&](size_t i) { return m_dest + "\\" + Narrow(backups[i].folder); };
    auto onDisk = [&] {
        std::map<long long, ULONGLONG> own;
        for (size_t i = 0; i < backups.size(); ++i) own[backups[i].seq] = FreedOnDisk({folder(i)});
        return own;
    };
    std::map<long long, ULONGLONG> own = onDisk();
    EXPECT_EQ((std::vector<ULONGLONG>{1, 0, 0, 300}),
              (std::vector<ULONGLONG>{own[backups[0].seq], own[backups[1].seq], own[backups[2].seq],
                                      own[backups[3].seq]}))
        << "what the disk holds is what the runs made";
    EXPECT_EQ(own, catalog->OwnSpace());
    const std::vector<std::vector<size_t>> sets = {{1, 2}, {0, 1, 2}, {0, 3}, {0, 1, 2, 3}};
    for (const std::vector<size_t>& set : sets) {
        std::vector<std::string> folders;
        std::vector<long long> chosen;
        for (size_t i : set) {
            folders.push_back(folder(i));
            chosen.push_back(backups[i].seq);
        }
        EXPECT_EQ(FreedOnDisk(folders), catalog->FreedSpace(chosen)) << folders.front() << " and " << set.size() - 1;
    }
    EXPECT_EQ(1000u, catalog->FreedSpace({backups[1].seq, backups[2].seq}));

    DeleteTree(folder(1));
    std::wstring why;
    ASSERT_TRUE(catalog->Drop(backups[1].seq, why)) << Narrow(why);
    backups.erase(backups.begin() + 1);
    own = onDisk();
    EXPECT_EQ(1000u, own[backups[1].seq]);
    EXPECT_EQ(own, catalog->OwnSpace());
}
