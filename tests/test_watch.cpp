// Backups that never stop without a word: moments missed while the computer slept
// or the program was not running are made up, the user is warned when backups stop
// succeeding, and a run cut short is found and its copy never trusted. The real
// dialog, scheduler, profile and files under Wine, on a clock of the test's own.
#include "tests/support/SchedulerFixture.h"
#include "runs/BackupWindow.h"
#include "runs/RunMark.h"
#include "runs/Schedule.h"
#include "log/BackupLog.h"
#include "log/BackupReport.h"
#include <algorithm>
#include <cstdlib>
#include <ctime>

using namespace test;

namespace {

const __int64 kDay = 24 * 60 * 60;
const char kInterruptedLine[] = "この実行は終わる前に中断されました（電源断、強制終了など）";

// What a missed-moment case does before it looks at the runs.
enum class Away { Asleep, Stopped, NotRunning };

struct MissedCase {
    const char* name;
    bool interval;      // every 10 minutes; else daily at 3:15
    Away away;
    __int64 awaySeconds;
    bool earlierRun;    // the report holds a scheduled run from before
    bool mondayTicked;
    size_t runs;        // runs in the ten minutes after the program looks again
};

void PrintTo(const MissedCase& c, std::ostream* out)
{
    *out << c.name;
}

class MissedMoments : public SchedulerTest, public ::testing::WithParamInterface<MissedCase> {};

}  // namespace

// The clock starts on Monday at 3:14:00: a daily 3:15 is a minute away.
TEST_P(MissedMoments, OneRunMakesUpForThemAMinuteAfterTheProgramLooksAgain)
{
    const MissedCase& c = GetParam();
    if (c.interval)
        Interval("0", "10");
    else
        FixedTime("3", "15");
    Method(2);
    profile::Set(profile::kWeekdays[1], c.mondayTicked ? 1 : 0);
    if (c.earlierRun) {
        __int64 before = m_clock->Now() - kDay + 90;  // Sunday 3:15:30
        WriteReport(DataFolder(), {LogTimeStamp(before), true, RunKind::Scheduled, m_dest + "\\BackUpFDate", true}, RunReport());
    }

    __int64 looks;
    if (c.away == Away::NotRunning) {
        m_clock->Jump(c.awaySeconds);
        looks = Start();
    } else {
        __int64 waitStart = Start();
        RunTo(waitStart + 5);
        if (c.away == Away::Asleep) {
            m_clock->Jump(c.awaySeconds);
        } else {
            Click(IDC_BTN_STOP);
            RunTo(waitStart + 5 + c.awaySeconds);
            Click(IDC_BTN_START);
        }
        RunUntil([] { return true; });
        looks = m_clock->Now();
    }
    RunTo(looks + 600);

    std::vector<std::string> stamps = Stamps();
    ASSERT_EQ(stamps.size(), c.runs);
    if (c.runs == 1) {
        EXPECT_GE(StampTime(stamps[0]), looks + 60);
        EXPECT_LE(StampTime(stamps[0]), looks + 63);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, MissedMoments,
    ::testing::Values(
        MissedCase{"asleep across one fixed time", false, Away::Asleep, 600, false, true, 1},
        MissedCase{"asleep across three fixed times", false, Away::Asleep, 2 * kDay + 600, false, true, 1},
        MissedCase{"stopped across one fixed time", false, Away::Stopped, 600, false, true, 0},
        MissedCase{"asleep across an interval", true, Away::Asleep, 1200, false, true, 1},
        MissedCase{"started after a missed fixed time, a run recorded before", false, Away::NotRunning, 6 * 3600,
                   true, true, 1},
        MissedCase{"first start after the fixed time", false, Away::NotRunning, 6 * 3600, false, true, 0},
        MissedCase{"missed fixed time on an unticked weekday", false, Away::NotRunning, 6 * 3600, true, false, 0}),
    [](const ::testing::TestParamInfo<MissedCase>& info) { return "Case" + std::to_string(info.index); });

// The run's end drops the awake request, and Windows may sleep at once: the clock
// is watched from there on, through the pause that leaves the run's minute.
TEST_F(SchedulerTest, ASleepRightAfterAFixedTimeRunIsMadeUp)
{
    FixedTime("3", "15");
    Method(2);
    Start();
    DatedRuns(1);
    ASSERT_LT(m_clock->Now(), LocalTime(2024, 1, 15, 3, 15, 10));
    m_clock->Jump(LocalTime(2024, 1, 18, 9, 0, 0) - m_clock->Now());  // to Thursday
    __int64 woke = m_clock->Now();
    RunTo(woke + 120);

    std::vector<std::string> stamps = Stamps();
    std::sort(stamps.begin(), stamps.end());
    ASSERT_EQ(stamps.size(), 2u);
    EXPECT_GE(StampTime(stamps[1]), woke + 60);
    EXPECT_LE(StampTime(stamps[1]), woke + 63);
}

// A second sleep before the make-up run has begun: it begins a minute after the
// second wake, not at once.
TEST_F(SchedulerTest, AMakeUpRunWaitsAMinuteAfterEveryWake)
{
    FixedTime("3", "15");
    Method(2);
    __int64 waitStart = Start();
    RunTo(waitStart + 5);
    m_clock->Jump(600);
    RunTo(m_clock->Now() + 30);
    ASSERT_TRUE(Stamps().empty());
    m_clock->Jump(600);
    __int64 woke = m_clock->Now();
    RunTo(woke + 120);

    std::vector<std::string> stamps = Stamps();
    ASSERT_EQ(stamps.size(), 1u);
    EXPECT_GE(StampTime(stamps[0]), woke + 60);
    EXPECT_LE(StampTime(stamps[0]), woke + 63);
}

namespace {

struct SetBackCase {
    const char* name;
    __int64 asleep;   // seconds asleep before, so that a make-up run is waited for
    __int64 runAfter; // seconds from the set back to the run
};

}  // namespace

// A clock set back 6 hours: what was waited for comes as long after the set back as
// it was to come before it, not when the clock has caught up.
TEST_F(SchedulerTest, AClockSetBackIsNoticed)
{
    const SetBackCase cases[] = {
        {"waiting for the interval", 0, 600},
        {"waiting for a make-up run", 1200, 60},
    };
    Interval("0", "10");
    Method(2);
    for (const SetBackCase& c : cases) {
        SCOPED_TRACE(c.name);
        DeleteTree(m_dest);
        MakeFolders(m_dest);
        __int64 waitStart = Start();
        RunTo(waitStart + 5);
        if (c.asleep) {
            m_clock->Jump(c.asleep);
            RunTo(m_clock->Now() + 10);
        }
        m_clock->Jump(-6 * 3600);
        __int64 setBack = m_clock->Now();
        RunTo(setBack + c.runAfter + 30);

        std::vector<std::string> stamps = Stamps();
        ASSERT_EQ(stamps.size(), 1u);
        EXPECT_GE(StampTime(stamps[0]), setBack + c.runAfter);
        EXPECT_LE(StampTime(stamps[0]), setBack + c.runAfter + 5);
        CloseProgram();
    }
}

namespace {

// The newest good run ended some time before the clock's start.
class BackupAge : public SchedulerTest {
protected:
    void GoodRunAgo(__int64 seconds)
    {
        __int64 ended = m_clock->Now() - seconds;
        WriteReport(DataFolder(), {LogTimeStamp(ended), true, RunKind::Scheduled, m_dest + "\\BackUpA", true}, RunReport());
    }
};

}  // namespace

// A run stamped ahead of the clock (the clock was set back since) is passed over:
// the count goes from the newest good run before now. With none before now there is
// no count, even from the first start: a run has succeeded. A report that another
// program holds so that it cannot be read tells nothing: no warning comes from it.
TEST_F(BackupAge, TheErrorLineAndTipSayHowManyDaysSinceTheLastGoodRun)
{
    const struct {
        const char* name;
        std::vector<__int64> ago;  // good runs, in the order they were written
        __int64 firstStartedAgo;   // 0: never started
        bool held;                 // the report, by a program that lets nobody in
        const char* line;
    } cases[] = {
        {"30 days", {30 * kDay}, 0, false, "最後にバックアップが成功してから 30 日たっています。"},
        {"an hour", {3600}, 0, false, ""},
        {"30 days, then one stamped a year ahead", {30 * kDay, -365 * kDay}, 0, false,
         "最後にバックアップが成功してから 30 日たっています。"},
        {"none, first started 30 days ago", {}, 30 * kDay, false, "最後にバックアップが成功してから 30 日たっています。"},
        {"only one stamped 2 hours ahead, first started 30 days ago", {-7200}, 30 * kDay, false, ""},
        {"an hour, the report held, first started 30 days ago", {3600}, 30 * kDay, true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ::DeleteFileA(ReportPath(DataFolder()).c_str());
        profile::SetTime(profile::kFirstStarted, c.firstStartedAgo ? m_clock->Now() - c.firstStartedAgo : 0);
        FixedTime("3", "15");
        std::vector<NOTIFYICONDATAA> tray;
        RecordTray(tray);
        for (__int64 ago : c.ago) GoodRunAgo(ago);
        HANDLE held = c.held ? ::CreateFileA(ReportPath(DataFolder()).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                             0, nullptr)
                             : INVALID_HANDLE_VALUE;
        Open();
        TestSeams().notifyIcon = nullptr;
        EXPECT_EQ(Text(IDC_STC_ERROR), c.line);
        ASSERT_FALSE(tray.empty());
        EXPECT_STREQ(tray.back().szTip, *c.line ? c.line : "バックアップ");
        if (held != INVALID_HANDLE_VALUE) ::CloseHandle(held);
        CloseProgram();
    }
}

TEST_F(BackupAge, AHiddenWindowWarnsAtStartAfterAWakeAndOnceADayAndAGoodRunClearsIt)
{
    Interval("0", "1");
    Method(1);
    GoodRunAgo(30 * kDay);
    std::vector<NOTIFYICONDATAA> balloons;
    TestSeams().notifyIcon = [&balloons](DWORD, const NOTIFYICONDATAA& data) {
        if (data.uFlags & NIF_INFO) balloons.push_back(data);
        return true;
    };
    Open();
    EXPECT_TRUE(balloons.empty());  // the window shows it
    Click(IDC_BTN_HIDE);
    auto check = [this] { ::SendMessageA(m_dlg->m_hWnd, WM_TIMER, kBackupAgeTimer, 0); };
    check();
    ASSERT_EQ(balloons.size(), 1u);
    EXPECT_STREQ(balloons[0].szInfo, "最後にバックアップが成功してから 30 日たっています。");
    EXPECT_EQ(balloons[0].dwInfoFlags, static_cast<DWORD>(NIIF_WARNING));
    check();
    EXPECT_EQ(balloons.size(), 1u);  // not again the same day
    m_dlg->Woke();
    PumpFor(100, m_dlg.get());
    EXPECT_EQ(balloons.size(), 2u);
    m_clock->Jump(kDay);
    check();
    ASSERT_EQ(balloons.size(), 3u);
    EXPECT_STREQ(balloons[2].szInfo, "最後にバックアップが成功してから 31 日たっています。");
    ::SendMessageA(m_dlg->m_hWnd, WM_TRAYNOTIFY, m_dlg->m_nTrayIconId, NIN_BALLOONUSERCLICK);
    EXPECT_TRUE(::IsWindowVisible(m_dlg->m_hWnd));

    // The warning goes before what a failed run says, and a good run clears it.
    std::string held = m_source + "\\Docs\\Sub\\a.txt";
    HANDLE file = ::CreateFileA(held.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    PressStart();
    RunOneGeneration();
    EXPECT_EQ(Text(IDC_STC_ERROR), "最後にバックアップが成功してから 31 日たっています。");
    ::CloseHandle(file);
    RunOneGeneration();
    TestSeams().notifyIcon = nullptr;
    EXPECT_EQ(Text(IDC_STC_ERROR), "");
}

namespace {

// The destination holds an earlier run's copy: BackUpA, or a dated folder, whose
// files equal the sources by size and time.
class InterruptedRun : public SchedulerTest {
protected:
    void CopyOfSources(const std::string& folder)
    {
        MakeFolders(folder + "\\Docs\\Sub");
        MakeFolders(folder + "\\Photos");
        ::CopyFileA((m_source + "\\Docs\\Sub\\a.txt").c_str(), (folder + "\\Docs\\Sub\\a.txt").c_str(), FALSE);
        ::CopyFileA((m_source + "\\Photos\\b.jpg").c_str(), (folder + "\\Photos\\b.jpg").c_str(), FALSE);
    }
    // The mark a run leaves when it is cut short.
    void LeaveMark(BackupMethod method, const std::string& folder, const std::string& stamp)
    {
        SetRunMark({method, folder, stamp, LocalTime(2024, 1, 14, 3, 15, 0)});
    }
};

}  // namespace

TEST_F(InterruptedRun, AStartReportsLogsAndShowsARunThatNeverEnded)
{
    const struct {
        const char* name;
        BackupMethod method;
        const char* stamp;
        bool closingLogged;
        const char* log;
        const char* itemFolder;  // below the destination
    } cases[] = {
        {"generation", BackupMethod::Generations, "", false, "LogFile.TXT", "\\BackUpC"},
        {"dated", BackupMethod::Dated, "20240114031500", false, "LogDateFile.TXT", "\\BackUpFDate\\20240114031500_未完了"},
        {"dated, given up by the closing", BackupMethod::Dated, "20240114031500", true, "LogDateFile.TXT",
         "\\BackUpFDate\\20240114031500_未完了"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* file : {"\\BackupReport.TXT", "\\LogFile.TXT", "\\LogDateFile.TXT"})
            ::DeleteFileA((DataFolder() + file).c_str());
        DeleteTree(m_dest);
        MakeFolders(m_dest);
        std::string folder = m_dest + (c.method == BackupMethod::Generations ? "\\BackUpC" : "\\BackUpFDate");
        if (*c.stamp) CopyOfSources(folder + "\\" + c.stamp);
        LeaveMark(c.method, folder, c.stamp);
        if (c.closingLogged) NoteRunMarkLogged();
        Open();

        std::vector<std::string> report = ReportLines(DataFolder());
        ASSERT_EQ(report.size(), 2u);
        EXPECT_EQ(report[0].find("2024年01月14日03時15分00秒\t失敗\t定期\t" + folder + "\t"), 0u) << report[0];
        EXPECT_EQ(report[1], std::string("\t失敗\t") + m_dest + c.itemFolder + "\t" + kInterruptedLine);
        std::vector<std::string> log = Lines(ReadBytes(DataFolder() + "\\" + c.log));
        if (c.closingLogged) {
            EXPECT_TRUE(log.empty());
        } else {
            ASSERT_EQ(log.size(), 1u);
            EXPECT_EQ(log[0], "2024年01月14日03時15分00秒\t失敗\t" + folder);
        }
        EXPECT_EQ(Text(IDC_STC_ERROR), kErrorLastBackupFailed);
        EXPECT_EQ(profile::Get(profile::kRunMarkMethod), 0);
        if (*c.stamp) {
            EXPECT_FALSE(Exists(folder + "\\" + c.stamp));
        }
        CloseProgram();
    }
}

// Equal by size and time is no proof after a cut: the next run into that generation
// copies every file again, and the one after it trusts them again.
TEST_F(InterruptedRun, TheGenerationsNextRunCopiesEveryFileAgain)
{
    Interval("0", "1");
    Method(1);
    std::string generation = m_dest + "\\BackUpA";
    CopyOfSources(generation);
    ULONGLONG a = FileIndex(generation + "\\Docs\\Sub\\a.txt"), b = FileIndex(generation + "\\Photos\\b.jpg");
    LeaveMark(BackupMethod::Generations, generation, "");
    profile::Set(profile::kGenerationCounter, "BackUpA");
    Start();
    RunOneGeneration();
    EXPECT_NE(FileIndex(generation + "\\Docs\\Sub\\a.txt"), a);
    EXPECT_NE(FileIndex(generation + "\\Photos\\b.jpg"), b);
    EXPECT_NE(ReportLines(DataFolder())[0].find("コピー 2 件、そのまま 0 件"), std::string::npos);
    EXPECT_FALSE(IsUntrusted(generation));

    for (int run = 0; run < 5; ++run) RunOneGeneration();  // round to BackUpA again
    EXPECT_NE(ReportLines(DataFolder())[0].find("コピー 0 件、そのまま 2 件"), std::string::npos);
}

// The mark goes at the end of the run that copied the generation again, 成功 or 失敗:
// a file it could not read stays as it was, and its item says so; a mail store
// held every night would otherwise keep the generation copied whole forever.
TEST_F(InterruptedRun, TheGenerationIsTrustedAgainAfterItsRecopyEvenWhenAFileFails)
{
    Interval("0", "1");
    Method(1);
    std::string generation = m_dest + "\\BackUpA";
    CopyOfSources(generation);
    LeaveMark(BackupMethod::Generations, generation, "");
    profile::Set(profile::kGenerationCounter, "BackUpA");
    std::string held = m_source + "\\Docs\\Sub\\a.txt";
    HANDLE file = ::CreateFileA(held.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    Start();
    RunOneGeneration();
    ::CloseHandle(file);
    EXPECT_FALSE(IsUntrusted(generation));
    std::vector<std::string> report = ReportLines(DataFolder());
    EXPECT_EQ(report[0].find("\t失敗\t定期\t"), report[0].find('\t')) << report[0];
    EXPECT_NE(std::find(report.begin(), report.end(),
                        "\t失敗\t" + held + "\t" + Ansi(SystemMessage(ERROR_SHARING_VIOLATION)) +
                            "（中断された実行が書いたコピーのままです。内容が欠けている恐れがあります）"),
              report.end());
    EXPECT_EQ(ReadBytes(generation + "\\Docs\\Sub\\a.txt"), "a");
}

TEST_F(InterruptedRun, TheDatedFolderIsSetAsideAndNeverShared)
{
    Interval("0", "1");
    Method(2);
    std::string cut = m_dest + "\\BackUpFDate\\20240114031500";
    CopyOfSources(cut);
    LeaveMark(BackupMethod::Dated, m_dest + "\\BackUpFDate", "20240114031500");
    Start();
    RunUntil([this] { return DatedLog().size() == 2; });

    std::vector<std::string> stamps = Stamps();
    std::sort(stamps.begin(), stamps.end());
    ASSERT_EQ(stamps.size(), 2u);
    EXPECT_EQ(stamps[0], "20240114031500_未完了");
    std::string kept = m_dest + "\\BackUpFDate\\" + stamps[0], next = m_dest + "\\BackUpFDate\\" + stamps[1];
    EXPECT_EQ(ReadBytes(next + "\\Docs\\Sub\\a.txt"), "a");
    EXPECT_NE(FileIndex(next + "\\Docs\\Sub\\a.txt"), FileIndex(kept + "\\Docs\\Sub\\a.txt"));
    EXPECT_NE(FileIndex(next + "\\Photos\\b.jpg"), FileIndex(kept + "\\Photos\\b.jpg"));
}

// "Not found" proves that a run never made its dated folder only where the folder's
// parent is there: a destination that is away (a drive letter missing) says the
// same. Such a folder stays untrusted and is set aside before the next run that
// finds it back.
TEST_F(InterruptedRun, ADatedFolderIsTrustedOnlyWhenKnownNeverToHaveBeenMade)
{
    const std::string stamp = "20240114031500";
    const std::string dated = m_dest + "\\BackUpFDate", cut = dated + "\\" + stamp;
    const struct {
        const char* name;
        bool destinationThere;
        const char* reported;  // the item's folder, as it is on disk
        bool untrusted;
    } cases[] = {
        {"never made", true, "", false},
        {"destination away", false, "", true},
    };
    Interval("0", "1");
    Method(2);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (m_dlg) CloseProgram();
        ::DeleteFileA((DataFolder() + "\\BackupReport.TXT").c_str());
        ::DeleteFileA((DataFolder() + "\\LogDateFile.TXT").c_str());
        profile::Set(profile::kUntrustedFolders, "");
        DeleteTree(m_dest);
        if (c.destinationThere) MakeFolders(dated);
        LeaveMark(BackupMethod::Dated, dated, stamp);
        Open();
        std::vector<std::string> report = ReportLines(DataFolder());
        ASSERT_GE(report.size(), 2u);
        EXPECT_EQ(report[1], "\t失敗\t" + cut + c.reported + "\t" + kInterruptedLine);
        EXPECT_EQ(IsUntrusted(cut), c.untrusted);
        EXPECT_EQ(profile::Get(profile::kRunMarkMethod), 0);
    }

    // The disk comes back with the cut-short folder: the next run sets it aside
    // first and shares nothing with it.
    CopyOfSources(cut);
    PressStart();
    RunUntil([this] { return DatedLog().size() == 2; });
    EXPECT_FALSE(IsUntrusted(cut));
    std::vector<std::string> stamps = Stamps();
    std::sort(stamps.begin(), stamps.end());
    ASSERT_EQ(stamps.size(), 2u);
    EXPECT_EQ(stamps[0], stamp + "_未完了");
    std::string next = dated + "\\" + stamps[1];
    EXPECT_NE(FileIndex(next + "\\Docs\\Sub\\a.txt"), FileIndex(cut + "_未完了\\Docs\\Sub\\a.txt"));
    std::vector<std::string> report = ReportLines(DataFolder());
    EXPECT_NE(std::find(report.begin(), report.end(),
                        "\t注意\t" + cut + "_未完了\t" + kSetAsideLater),
              report.end());
}

// The computer stays awake while a run copies, and may sleep again after it.
TEST_F(SchedulerTest, TheComputerStaysAwakeWhileARunCopies)
{
    Interval("0", "1");
    Method(1);
    profile::Set(profile::kGenerationCounter, "BackUpA");
    std::vector<std::pair<EXECUTION_STATE, bool>> states;  // with whether the copy was there
    std::string copy = m_dest + "\\BackUpA\\Photos\\b.jpg";
    TestSeams().setExecutionState = [&](EXECUTION_STATE state) {
        states.push_back({state, Exists(copy)});
        return static_cast<EXECUTION_STATE>(ES_CONTINUOUS);
    };
    Start();
    RunOneGeneration();
    TestSeams().setExecutionState = nullptr;
    ASSERT_EQ(states.size(), 2u);
    EXPECT_EQ(states[0], std::make_pair(static_cast<EXECUTION_STATE>(ES_CONTINUOUS | ES_SYSTEM_REQUIRED), false));
    EXPECT_EQ(states[1], std::make_pair(static_cast<EXECUTION_STATE>(ES_CONTINUOUS), true));
}

// The rules themselves, on a daily 3:15 and an interval of 10 minutes. The clock's
// zone is the machine's: times are local.
TEST(ScheduleRules, DueMomentsMissedMomentsAndDaysWithoutBackup)
{
    Schedule daily;
    daily.hour = 3;
    daily.minute = 15;
    Schedule interval;
    interval.fixedTime = false;
    interval.interval = 600;
    Schedule noMonday = daily;
    noMonday.weekdays[1] = false;
    const __int64 monday = LocalTime(2024, 1, 15, 0, 0, 0);  // a Monday
    const __int64 h315 = 3 * 3600 + 15 * 60;

    const struct {
        const char* name;
        const Schedule& schedule;
        __int64 last, from, to;
        std::vector<__int64> moments;
    } due[] = {
        {"one day", daily, 0, monday, monday + kDay, {monday + h315}},
        {"the moment itself is in, its start is not", daily, 0, monday + h315, monday + h315 + kDay,
         {monday + h315 + kDay}},
        {"three days, at most three", daily, 0, monday, monday + 5 * kDay,
         {monday + h315, monday + h315 + kDay, monday + h315 + 2 * kDay}},
        {"unticked Monday", noMonday, 0, monday, monday + kDay, {}},
        {"interval after the last run", interval, monday + 50, monday + 100, monday + 1300,
         {monday + 650, monday + 1250}},
    };
    for (const auto& c : due) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DueMoments(c.schedule, c.last, c.from, c.to, 3), c.moments);
    }
    Schedule intervalNoMonday = interval;
    intervalNoMonday.weekdays[1] = false;
    std::vector<__int64> tuesday = DueMoments(intervalNoMonday, monday - 600, monday - 1, monday + 2 * kDay, 1);
    ASSERT_EQ(tuesday.size(), 1u);
    EXPECT_GE(tuesday[0], monday + kDay);
    EXPECT_LT(tuesday[0], monday + kDay + 600);

    // A look a minute after the one before is watching; more is asleep.
    EXPECT_FALSE(MissedWhileAsleep(daily, 0, monday + h315 - 30, monday + h315 + 30));
    EXPECT_TRUE(MissedWhileAsleep(daily, 0, monday + h315 - 30, monday + h315 + 31));
    // Away: nothing without a run, nor before a change of the times, nor after a run
    // stamped ahead of the clock.
    EXPECT_TRUE(MissedWhileAway(daily, monday - kDay + h315, 0, monday + kDay));
    EXPECT_FALSE(MissedWhileAway(daily, 0, 0, monday + kDay));
    EXPECT_FALSE(MissedWhileAway(daily, monday - kDay + h315, monday + h315 + 1, monday + kDay));
    EXPECT_FALSE(MissedWhileAway(daily, monday + 2 * kDay, 0, monday + kDay));
    EXPECT_FALSE(MissedWhileAway(interval, monday + 6 * 3600, 0, monday + 600));
    EXPECT_EQ(MakeUpStart(monday), monday + 60);
    // An interval counts from the newest run while that is not overdue.
    EXPECT_EQ(IntervalStart(interval, monday, monday + 599), monday);
    EXPECT_EQ(IntervalStart(interval, monday, monday + 600), monday + 600);
    EXPECT_EQ(IntervalStart(interval, 0, monday), monday);
    EXPECT_EQ(IntervalStart(interval, monday + 60, monday), monday);

    // Overdue: older than three due moments and at least three days.
    EXPECT_EQ(DaysWithoutBackup(daily, monday + h315, monday + h315 + 3 * kDay), 3);
    EXPECT_EQ(DaysWithoutBackup(daily, monday + h315, monday + h315 + 3 * kDay - 1), 0);
    EXPECT_EQ(DaysWithoutBackup(noMonday, monday - kDay + h315, monday - kDay + h315 + 3 * kDay), 0);
    Schedule weekly = daily;
    for (int day = 2; day < 7; ++day) weekly.weekdays[day] = false;
    weekly.weekdays[0] = false;  // Mondays only
    EXPECT_EQ(DaysWithoutBackup(weekly, monday + h315, monday + h315 + 20 * kDay), 0);
    EXPECT_EQ(DaysWithoutBackup(weekly, monday + h315, monday + h315 + 21 * kDay), 21);
}

// Two looks at the clock, a second apart as the scheduler takes them, or further.
TEST(ScheduleRules, AJumpOfMoreThanAMinuteIsASleepForwardsAndASetBackBackwards)
{
    const __int64 look = LocalTime(2024, 1, 15, 3, 14, 0);
    const struct {
        __int64 jump;
        bool asleep, setBack;
    } cases[] = {
        {1, false, false},   {60, false, false},   {61, true, false},       {6 * 3600, true, false},
        {0, false, false},   {-60, false, false},  {-61, false, true},      {-6 * 3600, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.jump);
        EXPECT_EQ(NotWatched(look, look + c.jump), c.asleep);
        EXPECT_EQ(SetBack(look, look + c.jump), c.setBack);
    }
}

// The local time is the one of the zone Windows has at each use, whatever the C
// runtime, which reads the zone once (and from TZ when it is set), takes it to be.
TEST(Clock, LocalTimeIsTheZoneOfWindowsAtEachUse)
{
    const __int64 t = UniversalTime(2024, 1, 15, 3, 14, 0);
    SYSTEMTIME st;
    {
        // The C runtime told of another zone than the machine's.
        struct RuntimeZone {
            explicit RuntimeZone(const char* tz) { ::_putenv(tz), ::_tzset(); }
            ~RuntimeZone() { ::_putenv("TZ="), ::_tzset(); }
        };
        TIME_ZONE_INFORMATION machine;
        ::GetTimeZoneInformation(&machine);
        RuntimeZone other(machine.Bias == -540 ? "TZ=EST5" : "TZ=JST-9");
        SYSTEMTIME universal = {2024, 1, 1, 15, 3, 14, 0, 0}, windows;
        ASSERT_TRUE(::SystemTimeToTzSpecificLocalTime(nullptr, &universal, &windows));
        ASSERT_TRUE(ClockLocalTime(t, st));
        EXPECT_EQ(CalendarSeconds(st), CalendarSeconds(windows));
        EXPECT_EQ(ClockFromLocal(windows), t);
    }
    const struct {
        const char* name;
        TIME_ZONE_INFORMATION zone;
        __int64 local;  // as universal time
    } zones[] = {{"Japan", JapanZone(), UniversalTime(2024, 1, 15, 12, 14, 0)},
                 {"US Eastern", EasternZone(), UniversalTime(2024, 1, 14, 22, 14, 0)}};
    for (const auto& z : zones) {
        SCOPED_TRACE(z.name);
        InZone in(z.zone);
        ASSERT_TRUE(ClockLocalTime(t, st));
        EXPECT_EQ(CalendarSeconds(st), z.local);
        EXPECT_EQ(ClockFromLocal(st), t);
    }
}

// In 2024 US Eastern time skipped from 2:00 to 3:00 on Sunday 10 March (at 7:00
// universal time) and repeated 1:00 to 2:00 on Sunday 3 November (from 6:00).
TEST(DaylightSaving, AFixedTimeIsDueOnceADayAtItsFirstPassOrWhenTheGapEnds)
{
    const struct {
        const char* name;
        bool eastern;  // else Japan's zone
        int hour, minute;
        __int64 moment;  // universal time
    } cases[] = {
        {"a winter day", true, 3, 15, UniversalTime(2024, 1, 15, 8, 15, 0)},
        {"a summer day", true, 3, 15, UniversalTime(2024, 7, 1, 7, 15, 0)},
        {"before the gap", true, 1, 59, UniversalTime(2024, 3, 10, 6, 59, 0)},
        {"the gap's first minute", true, 2, 0, UniversalTime(2024, 3, 10, 7, 0, 0)},
        {"inside the gap", true, 2, 30, UniversalTime(2024, 3, 10, 7, 0, 0)},
        {"the gap's last minute", true, 2, 59, UniversalTime(2024, 3, 10, 7, 0, 0)},
        {"after the gap", true, 3, 0, UniversalTime(2024, 3, 10, 7, 0, 0)},
        {"before the repeated hour", true, 0, 59, UniversalTime(2024, 11, 3, 4, 59, 0)},
        {"the repeated hour's start", true, 1, 0, UniversalTime(2024, 11, 3, 5, 0, 0)},
        {"inside the repeated hour", true, 1, 30, UniversalTime(2024, 11, 3, 5, 30, 0)},
        {"after the repeated hour", true, 2, 0, UniversalTime(2024, 11, 3, 7, 0, 0)},
        {"Japan, the same day", false, 2, 30, UniversalTime(2024, 3, 9, 17, 30, 0)},
        {"Japan, midnight", false, 0, 0, UniversalTime(2024, 11, 2, 15, 0, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InZone in(c.eastern ? EasternZone() : JapanZone());
        Schedule schedule;
        schedule.hour = c.hour;
        schedule.minute = c.minute;
        // Any instant of the day gives the day's moment.
        for (__int64 day : {c.moment, c.moment + 3600, c.moment + 6 * 3600})
            EXPECT_EQ(FixedMomentOn(schedule, day), c.moment);
        // Due for the minute from the moment, and at no other time within half a day.
        std::vector<__int64> due;
        for (__int64 t = c.moment - 12 * 3600; t < c.moment + 12 * 3600; t += 15)
            if (IsDue(schedule, t, 0)) due.push_back(t);
        EXPECT_EQ(due, (std::vector<__int64>{c.moment, c.moment + 15, c.moment + 30, c.moment + 45}));
    }
}

// The due moments count one a day across the changes: for the make-up and for the
// days before the warning too.
TEST(DaylightSaving, DueMomentsMissedMomentsAndDaysWithoutBackupCountOneADay)
{
    InZone eastern(EasternZone());
    Schedule inGap, inRepeated;
    inGap.hour = 2;
    inGap.minute = 30;
    inRepeated.hour = 1;
    inRepeated.minute = 30;
    auto at = [](int month, int day, int hour, int minute) { return UniversalTime(2024, month, day, hour, minute, 0); };

    // From Saturday noon to Monday noon.
    EXPECT_EQ(DueMoments(inGap, 0, at(3, 9, 17, 0), at(3, 11, 16, 0), 10),
              (std::vector<__int64>{at(3, 10, 7, 0), at(3, 11, 6, 30)}));
    EXPECT_EQ(DueMoments(inRepeated, 0, at(11, 2, 16, 0), at(11, 4, 17, 0), 10),
              (std::vector<__int64>{at(11, 3, 5, 30), at(11, 4, 6, 30)}));

    // Asleep across the gap's end or the first pass misses the moment; across the
    // second pass alone it does not.
    EXPECT_TRUE(MissedWhileAsleep(inGap, 0, at(3, 10, 6, 50), at(3, 10, 7, 20)));
    EXPECT_FALSE(MissedWhileAsleep(inGap, 0, at(3, 10, 6, 0), at(3, 10, 6, 59)));
    EXPECT_TRUE(MissedWhileAsleep(inRepeated, 0, at(11, 3, 5, 20), at(11, 3, 6, 40)));
    EXPECT_FALSE(MissedWhileAsleep(inRepeated, 0, at(11, 3, 5, 40), at(11, 3, 6, 40)));

    // Three moments after the last good run, each of its own day.
    EXPECT_EQ(DaysWithoutBackup(inRepeated, at(11, 2, 5, 30), at(11, 5, 6, 30)), 3);
    EXPECT_EQ(DaysWithoutBackup(inRepeated, at(11, 2, 5, 30), at(11, 5, 6, 29)), 0);
    EXPECT_EQ(DaysWithoutBackup(inGap, at(3, 9, 7, 30), at(3, 12, 7, 30)), 3);
}

namespace {

// The clock at the start of every run, when the run asks the computer to stay awake.
class RunStarts {
public:
    explicit RunStarts(const FakeClock& clock)
    {
        TestSeams().setExecutionState = [this, &clock](EXECUTION_STATE state) {
            if (state & ES_SYSTEM_REQUIRED) m_times.push_back(clock.Now());
            return static_cast<EXECUTION_STATE>(ES_CONTINUOUS);
        };
    }
    ~RunStarts() { TestSeams().setExecutionState = nullptr; }
    RunStarts(const RunStarts&) = delete;
    RunStarts& operator=(const RunStarts&) = delete;
    // Each start within the minute from its moment.
    void ExpectWithinAMinuteOf(const std::vector<__int64>& moments) const
    {
        ASSERT_EQ(m_times.size(), moments.size());
        for (size_t i = 0; i < moments.size(); ++i) {
            EXPECT_GE(m_times[i], moments[i]);
            EXPECT_LE(m_times[i], moments[i] + 60);
        }
    }

private:
    std::vector<__int64> m_times;
};

struct DaylightRun {
    const char* name;
    const char* hour;
    const char* minute;
    __int64 start, end;              // universal time: Saturday noon to Monday noon
    std::vector<__int64> moments;    // universal time
};

void PrintTo(const DaylightRun& c, std::ostream* out)
{
    *out << c.name;
}

// The scheduler in US Eastern time, from the Saturday before a change to the Monday after it.
class DaylightSavingRuns : public SchedulerTest, public ::testing::WithParamInterface<DaylightRun> {
protected:
    void SetUp() override
    {
        TestSeams().timeZone = EasternZone();
        SchedulerTest::SetUp();
    }
    void TearDown() override
    {
        SchedulerTest::TearDown();
        TestSeams().timeZone.reset();
    }
};

}  // namespace

TEST_P(DaylightSavingRuns, OneRunEachDay)
{
    const DaylightRun& c = GetParam();
    FixedTime(c.hour, c.minute);
    Method(2);
    RunStarts starts(*m_clock);
    m_clock->Jump(c.start - m_clock->Now());
    Start();
    m_clock->Stride(30);
    RunTo(c.end);
    starts.ExpectWithinAMinuteOf(c.moments);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DaylightSavingRuns,
    ::testing::Values(
        DaylightRun{"2:30, skipped on 10 March", "2", "30", UniversalTime(2024, 3, 9, 17, 0, 0),
                    UniversalTime(2024, 3, 11, 16, 0, 0),
                    {UniversalTime(2024, 3, 10, 7, 0, 0), UniversalTime(2024, 3, 11, 6, 30, 0)}},
        DaylightRun{"1:30, repeated on 3 November", "1", "30", UniversalTime(2024, 11, 2, 16, 0, 0),
                    UniversalTime(2024, 11, 4, 17, 0, 0),
                    {UniversalTime(2024, 11, 3, 5, 30, 0), UniversalTime(2024, 11, 4, 6, 30, 0)}}),
    [](const ::testing::TestParamInfo<DaylightRun>& info) { return "Case" + std::to_string(info.index); });

// A change of the time zone while the program runs counts from the next look at the
// clock: the next run is at the new zone's 3:15.
TEST_F(SchedulerTest, AChangeOfTheTimeZoneCountsAtOnce)
{
    InZone japan(JapanZone());
    FixedTime("3", "15");
    Method(2);
    RunStarts starts(*m_clock);
    m_clock->Jump(UniversalTime(2024, 1, 14, 18, 14, 0) - m_clock->Now());  // Monday 3:14 in Japan
    Start();
    DatedRuns(1);
    TestSeams().timeZone = EasternZone();
    m_clock->Stride(30);
    RunTo(UniversalTime(2024, 1, 15, 9, 0, 0));  // Monday 4:00 in US Eastern time
    starts.ExpectWithinAMinuteOf({UniversalTime(2024, 1, 14, 18, 15, 0), UniversalTime(2024, 1, 15, 8, 15, 0)});
}
