// Which dated backups are kept and why, the pins, and the deletion of a backup, on
// real folders under Wine.
#include "tests/support/SchedulerFixture.h"
#include "catalog/Catalog.h"
#include "log/RunReport.h"
#include "runs/BackupDeletion.h"
#include "runs/Pins.h"
#include "runs/Retention.h"
#include "platform/WideText.h"
#include <algorithm>

using namespace test;

namespace {

DatedBackup Good(const char* stamp) { return {stamp, true, false, false, false, {L"資料"}}; }
DatedBackup Failed(const char* stamp) { return {stamp, false, false, false, false, {L"資料"}}; }
DatedBackup Pinned(const char* stamp) { return {stamp, true, true, false, false, {L"資料"}}; }

// The verdicts as one letter each, newest first: K kept (with its word), - deleted.
std::string Words(const std::vector<Verdict>& verdicts)
{
    std::string words;
    for (const Verdict& v : verdicts) words += (words.empty() ? "" : " ") + std::string(v.keep == KeepReason::None ? "-" : KeepWord(v.keep));
    return words;
}

ThinningRule Rule(int recent, int days, int weeks, int months, int years)
{
    ThinningRule rule;
    rule.on = true;
    rule.recent = recent;
    rule.days = days;
    rule.weeks = weeks;
    rule.months = months;
    rule.years = years;
    return rule;
}

}  // namespace

// Periods are counted where they hold a backup, never back from today: a gap of
// weeks or a month without backups costs no history. The newest backup of each
// period stays.
TEST(Retention, ThinningKeepsTheNewestOfEachPeriodThatHoldsABackup)
{
    const std::vector<std::wstring> listed = {L"資料"};
    const struct {
        const char* name;
        std::vector<DatedBackup> backups;  // newest first
        ThinningRule rule;
        std::string expected;
    } cases[] = {
        {"one backup", {Good("20261218090000")}, Rule(0, 0, 0, 0, 1), "最新の成功"},
        {"recent only",
         {Good("20261218090000"), Good("20261217090000"), Good("20261216090000"), Good("20261215090000")},
         Rule(2, 0, 0, 0, 1),
         "最新の成功 直近 - -"},
        {"two a day: the newest of each day",
         {Good("20261218180000"), Good("20261218090000"), Good("20261217180000"), Good("20261217090000")},
         Rule(0, 2, 0, 0, 1),
         "最新の成功 - 日 -"},
        {"a gap of weeks counts no empty day",
         {Good("20261218090000"), Good("20261120090000"), Good("20261101090000")},
         Rule(0, 3, 0, 0, 1),
         "最新の成功 日 日"},
        {"weeks begin on Monday",  // 2026-12-14 is a Monday, 12-13 a Sunday
         {Good("20261215090000"), Good("20261214090000"), Good("20261213090000"), Good("20261207090000")},
         Rule(0, 0, 3, 0, 1),
         "最新の成功 - 週 -"},
        {"a month with none",
         {Good("20261201090000"), Good("20261115090000"), Good("20261101090000"), Good("20260901090000")},
         Rule(0, 0, 0, 3, 1),
         "最新の成功 月 - 月"},
        {"a year boundary",
         {Good("20270101000500"), Good("20261231235500"), Good("20261230090000")},
         Rule(0, 0, 0, 0, 2),
         "最新の成功 年 -"},
        {"years at 0 keep one a year for ever",
         {Good("20261218090000"), Good("20251218090000"), Good("20241218090000"), Good("20241118090000")},
         Rule(0, 0, 0, 0, 0),
         "最新の成功 年 年 -"},
        {"all failed: the newest copy stays",
         {Failed("20261218090000"), Failed("20261217090000"), Failed("20261216090000")},
         Rule(0, 0, 0, 0, 1),
         "最新のコピー - -"},
        {"a pinned oldest backup",
         {Good("20261218090000"), Good("20261217090000"), Pinned("20200101090000")},
         Rule(1, 0, 0, 0, 1),
         "最新の成功 - 保護"},
        // A stamp is the local time the run named its folder: the night daylight
        // saving time ends, two runs an hour apart stay in their days.
        {"daylight saving",
         {Good("20261025020000"), Good("20261025013000"), Good("20261024235900")},
         Rule(0, 2, 0, 0, 1),
         "最新の成功 - 日"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Words(Thin(c.backups, listed, c.rule)), c.expected);
    }
}

// What no rule may delete: the newest 成功, each listed folder's newest copy (the next
// run links from it), pinned ones, the one a run writes, and 未完了 folders, which are
// neither counted in a period nor used as a base.
TEST(Retention, SomeBackupsAreAlwaysKept)
{
    std::vector<DatedBackup> backups = {
        {"20261218090000", false, false, true, false, {L"資料"}},   // 未完了
        {"20261217090000", false, false, false, false, {L"写真"}},  // 失敗, the newest copy of 写真
        {"20261216090000", true, false, false, false, {L"資料"}},   // 成功, newest copy of 資料
        {"20261215090000", true, false, false, false, {L"資料", L"写真"}},
        {"20261214090000", true, true, false, false, {L"資料"}},
    };
    std::vector<KeepReason> kept = AlwaysKept(backups, {L"資料", L"写真"});
    EXPECT_EQ(kept, (std::vector<KeepReason>{KeepReason::Unfinished, KeepReason::NewestCopy, KeepReason::NewestGood,
                                             KeepReason::None, KeepReason::Pinned}));
    backups[3].running = true;
    EXPECT_EQ(AlwaysKept(backups, {L"資料"})[3], KeepReason::Running);

    // Under space pressure the oldest backups nothing keeps go first.
    backups[3].running = false;
    backups.push_back(Good("20261101090000"));
    EXPECT_EQ(DeletableForSpace(backups, {L"資料", L"写真"}), (std::vector<size_t>{5, 3}));

    // By hand: the kept ones are refused, with why; the others may go.
    EXPECT_NE(RefusalText(backups, {L"資料"}, {2}).find("最後に成功"), std::string::npos);
    EXPECT_NE(RefusalText(backups, {L"資料"}, {3, 4}).find("保護"), std::string::npos);
    EXPECT_EQ(RefusalText(backups, {L"資料"}, {3, 5}), "");
    EXPECT_EQ(ThinningWhy(Period::Week), L"間引き（同じ週に新しいバックアップがあるため）");

    EXPECT_TRUE(ShortOfRoom(199, 100));
    EXPECT_FALSE(ShortOfRoom(200, 100));
}

TEST(Pins, AreKeptBesideTheBackupsAndSurviveLinesEditedByHand)
{
    std::string root = FreshFolder("pins");
    EXPECT_TRUE(ReadPins(root).empty());
    ASSERT_TRUE(WritePins(root, {"20261218090000", "20261101090000"}));
    EXPECT_EQ(ReadPins(root), (std::set<std::string>{"20261101090000", "20261218090000"}));
    WriteBytes(root + "\\" + kPinsFileName, "20261218090000\r\nメモ\r\n2026111\n20261001090000");
    EXPECT_EQ(ReadPins(root), (std::set<std::string>{"20261001090000", "20261218090000"}));
}

namespace {

// Two dated backups made by hand as runs make them: the second links the unchanged
// file from the first, and has a read-only file and a folder of its own.
struct TwoBackups {
    std::string dest, first, second;
    TwoBackups()
    {
        dest = FreshFolder("deleting");
        first = dest + "\\BackUpFDate\\20240115090000";
        second = dest + "\\BackUpFDate\\20240116090000";
        MakeFolders(first + "\\資料");
        WriteBytes(first + "\\資料\\同じ.txt", "unchanged");
        MakeFolders(second + "\\資料\\中");
        EXPECT_TRUE(::CreateHardLinkA((second + "\\資料\\同じ.txt").c_str(), (first + "\\資料\\同じ.txt").c_str(), nullptr));
        WriteBytes(second + "\\資料\\中\\読み取り専用.txt", "ro");
        ::SetFileAttributesA((second + "\\資料\\中\\読み取り専用.txt").c_str(), FILE_ATTRIBUTE_READONLY);
        ::SetFileAttributesA((second + "\\資料\\中").c_str(), FILE_ATTRIBUTE_READONLY);
    }
};

}  // namespace

// A backup deleted takes nothing from the others: a file it shared reads as before.
// The folder is renamed first; a deletion stopped leaves it renamed, never half
// offered under its name, and the next start finishes it.
TEST(Deletion, RemovesOneBackupWholeAndLeavesTheOthersTheirFiles)
{
    TwoBackups b;
    ASSERT_TRUE(CatalogueBackups(b.dest));
    RunReport report;
    std::atomic<bool> stop{false};
    ASSERT_TRUE(DeleteBackup(b.dest, "20240116090000", report, stop)) << Narrow(report.Items().empty() ? L"" : report.Items()[0].why);
    EXPECT_FALSE(Exists(b.second));
    EXPECT_FALSE(Exists(b.second + kDeletingSuffix));
    EXPECT_EQ(ReadBytes(b.first + "\\資料\\同じ.txt"), "unchanged");
    EXPECT_EQ(report.GetCounts().failed, 0u);
    std::wstring why;
    std::unique_ptr<Catalog> catalog = Catalog::Open(Widen(b.dest), why);
    ASSERT_TRUE(catalog);
    ASSERT_EQ(catalog->Backups().size(), 1u);
    EXPECT_EQ(catalog->Backups()[0].folder, L"BackUpFDate\\20240115090000");

    TwoBackups again;
    stop = true;
    EXPECT_FALSE(DeleteBackup(again.dest, "20240116090000", report, stop));
    EXPECT_FALSE(Exists(again.second));
    EXPECT_TRUE(IsFolder(again.second + kDeletingSuffix));
    stop = false;
    EXPECT_TRUE(FinishDeletions(again.dest, report, stop));
    EXPECT_FALSE(Exists(again.second + kDeletingSuffix));
    EXPECT_EQ(ReadBytes(again.first + "\\資料\\同じ.txt"), "unchanged");
}

// What cannot be deleted is told with the system's error, and the backup left renamed.
TEST(Deletion, AFileThatCannotBeRemovedIsTold)
{
    TwoBackups b;
    std::string held = b.second + "\\資料\\中\\開いている.txt";
    WriteBytes(held, "held");
    HANDLE file = ::CreateFileA(held.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    RunReport report;
    std::atomic<bool> stop{false};
    EXPECT_FALSE(DeleteBackup(b.dest, "20240116090000", report, stop));
    ::CloseHandle(file);
    EXPECT_GE(report.GetCounts().failed, 1u);
    EXPECT_TRUE(IsFolder(b.second + kDeletingSuffix));
    EXPECT_FALSE(Exists(b.second));
}

class Thinning : public SchedulerTest {
protected:
    void ThinTo(int recent)
    {
        profile::Set(profile::kThinningOn, 1);
        profile::Set(profile::kKeepRecent, recent);
        profile::Set(profile::kKeepDays, 0);
        profile::Set(profile::kKeepWeeks, 0);
        profile::Set(profile::kKeepMonths, 0);
        profile::Set(profile::kKeepYears, 0);
    }
    std::vector<std::string> DeletedLines()
    {
        std::vector<std::string> lines = ReportLines(DataFolder()), deleted;
        for (const std::string& line : lines)
            if (line.find("\t削除\t") == 0) deleted.push_back(line);
        return deleted;
    }
    std::string Stamp(size_t i) const { return Dated(i).substr(Dated(i).size() - 14); }
};

// Keep 2 with every period at 0: the 2 newest and a pinned one stay, each deletion a
// line of the run's report.
TEST_F(Thinning, KeepsTheNewestAndThePinnedAfterEachGoodRun)
{
    Interval("0", "1");
    Method(2);
    ThinTo(2);
    Start();
    DatedRuns(1);
    std::string pinned = Stamp(0);
    ASSERT_TRUE(WritePins(m_dest + "\\BackUpFDate", {pinned}));
    DatedRuns(4);
    EndScheduler();
    std::vector<std::string> stamps = Stamps();
    std::sort(stamps.begin(), stamps.end());
    ASSERT_EQ(stamps.size(), 3u);
    EXPECT_EQ(stamps[0], pinned);
    std::vector<std::string> deleted = DeletedLines();
    ASSERT_EQ(deleted.size(), 1u);
    EXPECT_NE(deleted[0].find("間引き（"), std::string::npos) << deleted[0];
}

// Old backups are not removed while the new one is bad.
TEST_F(Thinning, AFailedRunDeletesNothing)
{
    Interval("0", "1");
    Method(2);
    ThinTo(1);
    Start();
    DatedRuns(2);
    ASSERT_EQ(Stamps().size(), 1u);  // the first gave way to the second
    // Changed, so that the run copies it, and held, so that it cannot.
    std::string held = m_source + "\\Docs\\Sub\\a.txt";
    WriteBytes(held, "a, changed");
    HANDLE file = ::CreateFileA(held.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DatedRuns(3);
    ::CloseHandle(file);
    EndScheduler();
    EXPECT_EQ(Stamps().size(), 2u);
}

// Short of room before a run, with thinning off: the oldest backup nothing keeps goes
// first, and only as many as make room.
TEST_F(Thinning, ShortOfRoomTheOldestUnkeptGoesFirst)
{
    Interval("0", "1");
    Method(2);
    profile::Set(profile::kThinForSpace, 1);
    Start();
    DatedRuns(3);
    std::string oldest = Dated(0), middle = Dated(1);
    const std::string oldestStamp = Stamp(0);
    profile::Set(profile::kLastRunWrittenMB, 10);
    TestSeams().diskFreeSpace = [oldest](const wchar_t*, ULARGE_INTEGER* available, ULARGE_INTEGER* total) {
        available->QuadPart = Exists(oldest) ? 1ULL << 20 : 500ULL << 30;
        total->QuadPart = 1000ULL << 30;
        return TRUE;
    };
    DatedRuns(4);
    EndScheduler();
    EXPECT_FALSE(Exists(oldest));
    EXPECT_TRUE(Exists(middle));
    std::vector<std::string> deleted = DeletedLines();
    ASSERT_EQ(deleted.size(), 1u);
    EXPECT_EQ(deleted[0].find("\t削除\t" + oldestStamp + "\t空き容量"), 0u) << deleted[0];
}

// A deletion the program's end cut short is finished when it starts again.
TEST_F(Thinning, ADeletionCutShortIsFinishedAtStart)
{
    std::string cut = m_dest + "\\BackUpFDate\\20240110090000" + kDeletingSuffix;
    std::string unfinished = m_dest + "\\BackUpFDate\\20240111090000_未完了" + kDeletingSuffix;
    for (const std::string& folder : {cut, unfinished}) {
        MakeFolders(folder + "\\Docs");
        WriteBytes(folder + "\\Docs\\a.txt", "a");
    }
    Open();
    EXPECT_TRUE(PumpUntil([&] { return !Exists(cut) && !Exists(unfinished); }, 20000, m_dlg.get()));
    std::vector<std::string> report = ReportLines(DataFolder());
    ASSERT_FALSE(report.empty());
    EXPECT_NE(report[0].find("\t成功\t削除\t"), std::string::npos) << report[0];
}
