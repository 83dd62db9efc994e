// The backup log on real files: the two formats and their single writer, the
// generation lines read back from the log, the closing bookkeeping, and the viewer.
#include "tests/support/TestSupport.h"
#include "tests/support/FakeClock.h"
#include "runs/Generations.h"
#include "log/BackupReport.h"
#include "log/LogViewer.h"
#include "platform/WideText.h"
#include "settings/Profile.h"
#include <thread>

using namespace test;

namespace {

// Drives the backup log, the run report and the log viewer against real files and compares the
// result with exact expected text. The log tests stand on a fixture that clears the profile, takes
// a data folder named after the running test and stops the clock, so that expected lines can be
// built from one fixed stamp. The report tests reuse that fixture and feed run records through the
// writer, then read them back as raw lines, as runs and as the history the schedule relies on. The
// viewer tests work on the dialog instead, clicking its button and checking which copies are
// handed to the shell.
const char kStamp[] = "2024年01月15日09時30分05秒";

// Builds the tab-separated text the log should hold for one run, without a line end. Callers add
// CR LF when they compare whole files, or a bare LF for what GenerationLine returns.
std::string Line(const char* result, const std::string& target)
{
    return std::string(kStamp) + "\t" + result + "\t" + target;
}

}  // namespace

// The log on its own, with a data folder of its own, on a clock that stands at
// 9:30:05 on 15 January 2024 (local time).
class LogTest : public ::testing::Test {
protected:
    // Order matters here: the profile is emptied before a test chooses its method, and the log is
    // given its folder before the first write. The clock is set last, as a whole number of seconds
    // since 1970.
    void SetUp() override
    {
        ClearProfile();
        // The folder takes the name of the running test, so two tests do not read each other's log
        // files.
        m_folder = FreshFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
        m_log.SetDataFolder(m_folder);
        m_dest = "D:\\Save";
        // The third member of SYSTEMTIME is the day of the week and the fourth the day, so this
        // reads 2024, January, Monday, the 15th, 9:30:05. It is local time and is turned into UTC
        // below, which keeps the expected stamp the same in whatever time zone the tests run.
        SYSTEMTIME local = {2024, 1, 1, 15, 9, 30, 5, 0};
        SYSTEMTIME universal;
        FILETIME ft;
        ::TzSpecificLocalTimeToSystemTime(nullptr, &local, &universal);
        ::SystemTimeToFileTime(&universal, &ft);
        // FILETIME counts units of 100 nanoseconds from 1601. Dividing by 10,000,000 gives
        // seconds, and 11,644,473,600 is the number of seconds between 1601 and 1970, so t is
        // ordinary Unix time.
        __int64 t = ((static_cast<__int64>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime) / 10000000 - 11644473600LL;
        // Captured by value, since t is gone once SetUp returns while the log keeps asking for the
        // time during the test.
        TestSeams().now = [t] { return t; };
    }
    // The seam outlives the fixture, so a clock left in place would stand still for later tests
    // too.
    void TearDown() override { TestSeams().now = nullptr; }

    // The method decides which file a write goes to: 1 the generation log, 2 the dated log, and 3,
    // as used below, neither. It is read from the profile, so a test may change it between two
    // writes on the same m_log.
    void Method(int type) { profile::Set(profile::kMethod, type); }
    std::string LogPath() const { return m_folder + "\\LogFile.TXT"; }
    std::string DatedLogPath() const { return m_folder + "\\LogDateFile.TXT"; }
    std::vector<std::string> Log() const { return Lines(ReadBytes(LogPath())); }
    std::vector<std::string> DatedLog() const { return Lines(ReadBytes(DatedLogPath())); }

    // One log object serves a whole test, because it remembers generation lines between calls;
    // several tests depend on that memory or clear it on purpose.
    BackupLog m_log;
    std::string m_folder;
    std::string m_dest;
};

// The writes come in the order C, E, A, D, B, so a log that merely appended would fail. A later
// write for the same generation must replace its line in place.
TEST_F(LogTest, GenerationLogHoldsTheLatestLineOfEachGenerationInOrder)
{
    Method(1);
    EXPECT_EQ(m_log.Write(1, m_dest + "\\BackUpC"), 1);
    EXPECT_EQ(ReadBytes(LogPath()), Line("成功", m_dest + "\\BackUpC") + "\r\n");

    m_log.Write(1, m_dest + "\\BackUpE");
    m_log.Write(1, m_dest + "\\BackUpA");
    // A result of 2 is logged as 失敗, as are 0 and 3 elsewhere in these tests; 1 gives 成功.
    m_log.Write(2, m_dest + "\\BackUpD");
    // Lower case on purpose: the generation is recognised whatever its case, takes the second
    // place, and its line keeps the spelling it was given.
    m_log.Write(1, m_dest + "\\backupb");
    const std::vector<std::string> all = {
        Line("成功", m_dest + "\\BackUpA"), Line("成功", m_dest + "\\backupb"), Line("成功", m_dest + "\\BackUpC"),
        Line("失敗", m_dest + "\\BackUpD"), Line("成功", m_dest + "\\BackUpE"),
    };
    EXPECT_EQ(Log(), all);

    std::vector<std::string> expected = all;
    // Index 2 is the third generation in file order, not the third write. Only this line may
    // differ after the next write.
    expected[2] = Line("失敗", m_dest + "\\BackUpC");
    m_log.Write(0, m_dest + "\\BackUpC");
    EXPECT_EQ(Log(), expected);
    EXPECT_FALSE(Exists(DatedLogPath()));
}

// Only the five generations have a place in the file: any other target leaves it
// byte for byte as it was, and makes none when there is none.
TEST_F(LogTest, TargetThatIsNoGenerationLeavesTheGenerationLogAlone)
{
    Method(1);
    // The last target has a generation in the middle of its path, which must not count: only the
    // final component names one. The empty string checks that a target without any component is
    // refused as well.
    for (const char* target : {"D:\\Save\\Old", "", "BackUpF", "D:\\Save\\BackUpA\\x"}) {
        SCOPED_TRACE(target);
        ::DeleteFileA(LogPath().c_str());
        // With no log there yet, the refused write must return 0 and must not leave an empty file
        // behind.
        EXPECT_EQ(m_log.Write(0, target), 0);
        EXPECT_FALSE(Exists(LogPath()));

        m_log.Write(1, m_dest + "\\BackUpA");
        m_log.Write(1, m_dest + "\\BackUpB");
        // Taken after two accepted writes, so that the second half checks a file with content: the
        // refused target may neither add a line nor cause the others to be rewritten differently.
        std::string before = ReadBytes(LogPath());
        m_log.Write(0, target);
        EXPECT_EQ(ReadBytes(LogPath()), before);
    }
}

TEST_F(LogTest, DatedLogKeepsTheNewestHundredLines)
{
    Method(2);
    // The new line plus the first 99 old ones fill the hundred places. An empty line at 10 uses up
    // one of them, which leaves 99 lines with text; one at 120 lies past the cut and changes
    // nothing.
    struct Case {
        int emptyLineAt;  // 0: none
        size_t lines;
    };
    for (const Case& c : {Case{0, 100}, Case{10, 99}, Case{120, 100}}) {
        SCOPED_TRACE(c.emptyLineAt);
        std::string old;
        for (int i = 1; i <= 150; ++i) old += (i == c.emptyLineAt ? std::string() : "old " + std::to_string(i)) + "\r\n";
        WriteBytes(DatedLogPath(), old);
        EXPECT_EQ(m_log.Write(1, m_dest + "\\BackUpFDate"), 1);
        std::vector<std::string> log = DatedLog();
        ASSERT_EQ(log.size(), c.lines);
        EXPECT_EQ(log[0], Line("成功", m_dest + "\\BackUpFDate"));
        EXPECT_EQ(log[1], c.emptyLineAt == 1 ? "old 2" : "old 1");
        EXPECT_EQ(log.back(), "old 99");
    }
    ::DeleteFileA(DatedLogPath().c_str());
    // With the dated log deleted, the write has to start a new one, and the generation log must
    // still not appear.
    m_log.Write(3, m_dest + "\\BackUpFDate");
    EXPECT_EQ(DatedLog(), std::vector<std::string>{Line("失敗", m_dest + "\\BackUpFDate")});
    EXPECT_FALSE(Exists(LogPath()));
}

TEST_F(LogTest, OtherMethodTouchesNoLogFile)
{
    Method(3);
    WriteBytes(DatedLogPath(), "old\r\n");
    // The write reports success although nothing is logged, so a caller must not take 1 as proof
    // that a line exists.
    EXPECT_EQ(m_log.Write(1, m_dest + "\\BackUpA"), 1);
    EXPECT_EQ(m_log.Write(1, m_dest + "\\BackUpFDate"), 1);
    EXPECT_FALSE(Exists(LogPath()));
    EXPECT_EQ(ReadBytes(DatedLogPath()), "old\r\n");
}

// The log cannot be replaced while another program holds it: the write fails and
// the old log stays whole.
TEST_F(LogTest, FailedWriteLeavesTheOldLogWhole)
{
    for (int method : {1, 2}) {
        SCOPED_TRACE(method);
        Method(method);
        std::string path = method == 1 ? LogPath() : DatedLogPath();
        WriteBytes(path, Line("成功", m_dest + "\\BackUpA") + "\r\n");
        // A share mode of 0 refuses every other open of the file until the handle is closed, which
        // is what makes the replacement fail.
        HANDLE held = ::CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(held, INVALID_HANDLE_VALUE);
        // The target is a valid one for both methods, so the 0 can only come from the held file.
        EXPECT_EQ(m_log.Write(1, m_dest + "\\BackUpB"), 0);
        ::CloseHandle(held);
        // Read after the handle is closed, since the holder would shut this read out as well.
        EXPECT_EQ(ReadBytes(path), Line("成功", m_dest + "\\BackUpA") + "\r\n");
        // The half-done replacement must be cleared away too, not only the old log kept.
        EXPECT_FALSE(Exists(path + ".new"));
    }
}

// Writers on several threads at once (the scheduler and the closing bookkeeping)
// lose none of each other's lines.
TEST_F(LogTest, WritersAtTheSameTimeLoseNoLine)
{
    // Four threads of twenty writes make 80 lines, below the limit of a hundred, so a line missing
    // at the end was lost by a race and not by trimming.
    const int kThreads = 4, kWrites = 20;
    // Each thread writes under its own folder name, and each write has its own number, so no two
    // lines are alike.
    auto writeAll = [this](int thread) {
        for (int i = 0; i < kWrites; ++i)
            m_log.Write(1, m_dest + "\\T" + std::to_string(thread) + "\\" + std::to_string(i));
    };
    Method(2);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) threads.emplace_back(writeAll, t);
    // The threads must be joined before the log is read, and also before the vector is cleared or
    // destroyed: destroying a thread that is still joinable ends the program.
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(DatedLog().size(), static_cast<size_t>(kThreads * kWrites));

    Method(1);
    // The joined threads have to go first, because the loop below joins the whole vector and a
    // second join on the same thread throws.
    threads.clear();
    for (const char* generation : {"BackUpA", "BackUpB", "BackUpC", "BackUpD", "BackUpE"}) {
        // The generation is captured by value, as the loop variable moves on while the thread
        // runs.
        threads.emplace_back([this, generation] {
            // Results alternate between 0 and 1, and the last i is 19, which is odd. Each thread
            // therefore ends on a 成功, which is what the final lines must show, however the threads
            // were interleaved.
            for (int i = 0; i < kWrites; ++i) m_log.Write(i % 2, m_dest + "\\" + generation);
        });
    }
    for (std::thread& thread : threads) thread.join();
    std::vector<std::string> log = Log();
    ASSERT_EQ(log.size(), 5u);
    EXPECT_EQ(log[0], Line("成功", m_dest + "\\BackUpA"));
    EXPECT_EQ(log[4], Line("成功", m_dest + "\\BackUpE"));
}

// Covers what the reader must cope with: a line with no generation, a bare name, a path with
// another folder and case, a folder below a generation, and the same generation twice.
TEST_F(LogTest, GenerationLinesAreReadBackByTheirTarget)
{
    WriteBytes(LogPath(), Line("成功", m_dest + "\\BackUpA") + "\r\n" + "no generation here\r\n" +
                              Line("失敗", "BackUpC") + "\r\n" + Line("成功", "E:\\ソフト\\backupe") + "\r\n" +
                              Line("成功", m_dest + "\\BackUpA\\Docs") + "\r\n" + Line("失敗", m_dest + "\\BackUpA") +
                              "\r\n");
    EXPECT_TRUE(m_log.ReadGenerationLog());
    // Two lines name the first generation, and the later one in the file wins. The line for its
    // Docs folder is not taken for it, and the returned text ends in LF alone.
    EXPECT_EQ(m_log.GenerationLine(0), Line("失敗", m_dest + "\\BackUpA") + "\n");
    // A generation without a line gives an empty string, not a line with blanks.
    EXPECT_EQ(m_log.GenerationLine(1), "");
    EXPECT_EQ(m_log.GenerationLine(2), Line("失敗", "BackUpC") + "\n");
    EXPECT_EQ(m_log.GenerationLine(3), "");
    EXPECT_EQ(m_log.GenerationLine(4), Line("成功", "E:\\ソフト\\backupe") + "\n");

    // A later read keeps the lines it does not find.
    WriteBytes(LogPath(), Line("成功", m_dest + "\\BackUpB") + "\r\n");
    EXPECT_TRUE(m_log.ReadGenerationLog());
    // The file now holds only the second generation, yet the first is still there from the read
    // before: reading merges into what is remembered and does not start afresh.
    EXPECT_EQ(m_log.GenerationLine(0), Line("失敗", m_dest + "\\BackUpA") + "\n");
    EXPECT_EQ(m_log.GenerationLine(1), Line("成功", m_dest + "\\BackUpB") + "\n");
}

// Ending the program during a run: a failure line under the counter's bare name,
// kept by the next writes, and the counter one further; a dated run's line names
// its folder.
TEST_F(LogTest, InterruptedRunIsLoggedAsFailedAndKept)
{
    Method(1);
    m_log.Write(1, m_dest + "\\BackUpB");
    m_log.Write(1, m_dest + "\\BackUpC");
    // The counter names the generation the interrupted run was writing. Its failure line replaces
    // the earlier 成功 line for the same generation, although that one had the full path and this
    // one has only the name.
    profile::Set(profile::kGenerationCounter, "BackUpC");
    FinishInterruptedRun(m_log);
    EXPECT_EQ(Log(), (std::vector<std::string>{Line("成功", m_dest + "\\BackUpB"), Line("失敗", "BackUpC")}));
    // The counter moves on even after a failure, so the next run goes to the following generation
    // and not over the one that was cut short.
    EXPECT_EQ(profile::GetOr(profile::kGenerationCounter, ""), "BackUpD");

    // Emptying the remembered lines stands for a new start of the program. The write after it
    // still keeps both earlier lines, so it must take them from the file before replacing it.
    m_log.ClearGenerationLines();
    m_log.Write(1, m_dest + "\\BackUpD");
    EXPECT_EQ(Log(), (std::vector<std::string>{Line("成功", m_dest + "\\BackUpB"), Line("失敗", "BackUpC"),
                                               Line("成功", m_dest + "\\BackUpD")}));

    // No counter yet: the first generation. After dated runs it is empty and stays so.
    ::RegDeleteTreeA(HKEY_CURRENT_USER, (App().ProfileRoot() + "\\BuckNuNo").c_str());
    FinishInterruptedRun(m_log);
    EXPECT_EQ(Log()[0], Line("失敗", "BackUpA"));
    // With the key deleted, the run counts as one for BackUpA, and the counter is created one step
    // further.
    EXPECT_EQ(profile::GetOr(profile::kGenerationCounter, ""), "BackUpB");

    // A dated run names the dated folder, as its own end would, and leaves the counter.
    Method(2);
    profile::Set(profile::kDestination, m_dest);
    // Set to a real generation, so that the check below can tell a counter left alone from one
    // advanced to BackUpD.
    profile::Set(profile::kGenerationCounter, "BackUpC");
    FinishInterruptedRun(m_log);
    EXPECT_EQ(DatedLog(), std::vector<std::string>{Line("失敗", m_dest + "\\BackUpFDate")});
    EXPECT_EQ(profile::GetOr(profile::kGenerationCounter, "x"), "BackUpC");
}

// The rotation goes by the last path component, ignores case and wraps from E to A. Any name
// outside the five, including the dated folder, gives an empty string. In code page 932 the second
// byte of ソ equals a backslash, so a search byte by byte would wrongly find BackUpA in the last
// case.
TEST(Generations, NextGenerationFollowsTheRotation)
{
    const std::pair<const char*, const char*> cases[] = {
        {"BackUpA", "BackUpB"}, {"D:\\Save\\BackUpB", "BackUpC"}, {"BackUpC", "BackUpD"},
        {"backupd", "BackUpE"}, {"X:\\BACKUPE", "BackUpA"},       {"D:\\Save\\BackUpFDate", ""},
        {"Old", ""},            {"", ""},                         {"D:\\ソBackUpA", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(NextGeneration(c.first), c.second) << c.first;
}

namespace {

// The wide overload is needed for names such as the Korean one below, which have no form in the
// Japanese code page and so cannot be written as narrow literals.
std::string Utf8Of(const std::wstring& wide)
{
    return Utf8(wide);
}

// Narrow literals go through wide text first, because the ANSI bytes themselves are not the UTF-8
// that the report holds.
std::string Utf8Of(const std::string& ansi)
{
    return Utf8(Widen(ansi));
}

}  // namespace

// BackupReport.TXT: UTF-8 with a byte-order mark, CR LF, the newest run first.
class ReportTest : public LogTest {
protected:
    // Raw bytes with the mark still in front, so that a test can check a report was left exactly
    // as it was.
    std::string Report() const { return ReadBytes(ReportPath(m_folder)); }
    // The report's lines after the byte-order mark.
    std::vector<std::string> ReportLines() const
    {
        // The report must exist and hold at least the three bytes of the mark: a wrong mark is
        // only recorded as a failed check, but substr(3) throws on anything shorter.
        std::string bytes = Report();
        EXPECT_EQ(bytes.substr(0, 3), "\xEF\xBB\xBF");
        return Lines(bytes.substr(3));
    }
    // Stamp and target are the same for each run written here, so tests that need several dates
    // call WriteReport themselves.
    bool Write(bool success, const RunReport& report, RunKind kind = RunKind::Scheduled)
    {
        return WriteReport(m_folder, {kStamp, success, kind, "D:\\Save\\BackUpA", true}, report);
    }
};

TEST_F(ReportTest, AFailedRunNamesEachItemWithTheSystemsMessageAndStaysBelowLaterRuns)
{
    RunReport failed;
    failed.Copied(1);
    failed.Kept();
    failed.Excluded();
    failed.Excluded();
    failed.Failed(L"\\\\?\\C:\\資料\\\uD55C\uAD6D\uC5B4.txt", ERROR_SHARING_VIOLATION);
    failed.Skipped(L"\\\\?\\C:\\資料\\link", L"リンク");
    // Replaced items and notices get lines of their own but have no place in the counts of the
    // first line.
    failed.Replaced(L"\\\\?\\D:\\Save\\BackUpA\\Docs\\a.txt");
    // The third argument is put straight after the system's message, with no tab between them.
    failed.Failed(L"\\\\?\\C:\\資料\\held.txt", ERROR_SHARING_VIOLATION, L"（前回のコピーを残しました）");
    failed.Notice(L"D:\\Save", L"保存先の空き容量は残り 5 MB です");
    ASSERT_TRUE(Write(false, failed));
    std::vector<std::string> lines = ReportLines();
    // One line for the run and five for its items, in the order in which they were reported.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], Utf8Of(std::string(kStamp) + "\t失敗\t定期\tD:\\Save\\BackUpA\t" +
                               "コピー 1 件、そのまま 1 件、削除 0 件、失敗 2 件、省略 1 件、除外 2 件"));
    EXPECT_EQ(lines[1], Utf8Of(std::string("\t失敗\t")) + Utf8Of(std::wstring(L"C:\\資料\\\uD55C\uAD6D\uC5B4.txt")) + "\t" +
                            Utf8Of(SystemMessage(ERROR_SHARING_VIOLATION)));
    EXPECT_EQ(lines[2], Utf8Of(std::string("\t省略\tC:\\資料\\link\tリンク")));
    EXPECT_EQ(lines[3].find(Utf8Of(std::string("\t上書き\tD:\\Save\\BackUpA\\Docs\\a.txt\t"))), 0u);
    EXPECT_EQ(lines[4], Utf8Of(std::string("\t失敗\tC:\\資料\\held.txt\t")) + Utf8Of(SystemMessage(ERROR_SHARING_VIOLATION)) +
                            Utf8Of(std::string("（前回のコピーを残しました）")));
    EXPECT_EQ(lines[5], Utf8Of(std::string("\t注意\tD:\\Save\t保存先の空き容量は残り 5 MB です")));
    // Guards the comparisons above: were the message empty on both sides, they would pass without
    // proving anything.
    EXPECT_FALSE(SystemMessage(ERROR_SHARING_VIOLATION).empty());

    RunReport good;
    good.Copied(1);
    ASSERT_TRUE(Write(true, good, RunKind::Manual));
    lines = ReportLines();
    // The new run's single line goes on top, and the six lines of the failed run move down
    // together.
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0], Utf8Of(std::string(kStamp) + "\t成功\t手動\tD:\\Save\\BackUpA\t" +
                               "コピー 1 件、そのまま 0 件、削除 0 件、失敗 0 件、省略 0 件、除外 0 件"));
    EXPECT_EQ(lines[1].find(Utf8Of(std::string(kStamp) + "\t失敗\t定期")), 0u);
    // The count words are no part of what is read back of a run.
    std::vector<ReportedRun> runs = ReadReportRuns(m_folder);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[1].kind, RunKind::Scheduled);
    EXPECT_FALSE(runs[1].success);
    EXPECT_EQ(runs[1].target, "D:\\Save\\BackUpA");
}

TEST_F(ReportTest, KeepsTwentyRunsAndAThousandItemsOfARun)
{
    RunReport many;
    for (int i = 0; i < 1005; ++i) many.Failed(L"C:\\f" + std::to_wstring(i), ERROR_ACCESS_DENIED);
    ASSERT_TRUE(Write(false, many));
    std::vector<std::string> lines = ReportLines();
    // One line for the run, a thousand items, and a last line for the five left out. The count in
    // the first line still gives all 1005.
    ASSERT_EQ(lines.size(), 1002u);
    EXPECT_NE(lines[0].find(Utf8Of(std::string("失敗 1005 件"))), std::string::npos);
    // Items start at index 1 with f0, so index 1000 holds f999, the last one kept.
    EXPECT_EQ(lines[1000].find(Utf8Of(std::wstring(L"\t失敗\tC:\\f999\t"))), 0u);
    EXPECT_EQ(lines[1001], Utf8Of(std::string("\tほか\t5 件は記録していません")));

    RunReport one;
    one.Copied(1);
    // Each run has one line, so lines and runs can be counted alike afterwards. The failed run is
    // dropped whole, as newer scheduled runs have taken over both places that could have kept it.
    for (int run = 0; run < 25; ++run) ASSERT_TRUE(Write(true, one));
    lines = ReportLines();
    EXPECT_EQ(lines.size(), 20u);  // the run of many items went with the oldest
    for (const std::string& line : lines) EXPECT_NE(line.find(Utf8Of(std::string("\t成功\t"))), std::string::npos);
}

// The report is what the program remembers of its scheduled runs: manual runs that
// push them past twenty never make it forget the newest, nor the newest good one.
TEST_F(ReportTest, RemembersTheNewestScheduledRunsBeyondTwenty)
{
    RunReport one;
    // An ASSERT returns only from the function it stands in, here the lambda, so a failed write
    // marks the test as failed but does not stop it.
    auto write = [&](const char* stamp, bool success, RunKind kind) {
        ASSERT_TRUE(WriteReport(m_folder, {stamp, success, kind, "D:\\Save\\BackUpA", true}, one));
    };
    // Before any run is written the history gives 0 for the newest scheduled run.
    EXPECT_EQ(ReadRunHistory(m_folder, LocalTime(2024, 2, 1, 0, 0, 0)).newestScheduled, 0);
    write("2024年01月10日03時15分00秒", true, RunKind::Scheduled);
    write("2024年01月11日03時15分07秒", false, RunKind::Scheduled);
    for (int run = 0; run < 25; ++run) write("2024年01月12日09時00分00秒", true, RunKind::Manual);
    EXPECT_EQ(ReportLines().size(), 22u);  // twenty, then the newest scheduled run and the newest good one
    // The time passed as now lies after all the stamps used here, so no run is left out for being
    // in the future.
    RunHistory history = ReadRunHistory(m_folder, LocalTime(2024, 2, 1, 0, 0, 0));
    EXPECT_EQ(history.newestScheduled, LocalTime(2024, 1, 11, 3, 15, 7));
    // The newest scheduled run failed, so the newest good one is a different, older run, and both
    // have to be kept beyond the twenty.
    EXPECT_EQ(history.newestGoodScheduled, LocalTime(2024, 1, 10, 3, 15, 0));

    write("2024年01月13日03時15分00秒", true, RunKind::Scheduled);
    for (int run = 0; run < 25; ++run) write("2024年01月13日09時00分00秒", false, RunKind::Manual);
    // The run of the 13th is now both the newest and the newest good one, so a single extra line
    // is enough, and the two older scheduled runs are gone.
    EXPECT_EQ(ReportLines().size(), 21u);
    history = ReadRunHistory(m_folder, LocalTime(2024, 2, 1, 0, 0, 0));
    EXPECT_EQ(history.newestScheduled, LocalTime(2024, 1, 13, 3, 15, 0));
    EXPECT_EQ(history.newestGoodScheduled, history.newestScheduled);
}

// Each run says its kind; only scheduled runs count for the schedule's watch, and a
// kind a later version writes is passed over by the readers of this one.
TEST_F(ReportTest, RunsOfEveryKindAreReadBackAndOnlyScheduledRunsCount)
{
    // The kind 同期 is not one the reader knows. Its run is newer than the scheduled one below it,
    // so counting it by mistake would show in the history.
    WriteBytes(ReportPath(m_folder), "\xEF\xBB\xBF" + Utf8Of(std::string("2024年01月13日03時15分00秒\t成功\t同期\tD:\\Save\tx\r\n") +
                                                         "2024年01月09日03時15分00秒\t成功\t定期\tD:\\Save\\BackUpA\tコピー 1 件\r\n"));
    // A restore brings its own count text through another overload of WriteReport, and its failed
    // item gives its reason in words instead of an error code.
    RunReport restore;
    restore.Failed(L"\\\\?\\C:\\資料\\a.txt", L"理由");
    ASSERT_TRUE(WriteReport(m_folder, {"2024年01月15日10時00分00秒", false, RunKind::Restore, "C:\\資料", true},
                            "復元 1 件、そのまま 2 件、スキップ 3 件、失敗 1 件", restore));
    ASSERT_TRUE(WriteReport(m_folder, {"2024年01月16日10時00分00秒", true, RunKind::Manual, "E:\\Stick", true}, RunReport()));
    std::vector<std::string> lines = ReportLines();
    // Two new runs, one item and the two lines already there: the unknown run is passed over when
    // read, but it is not thrown out when the report is rewritten.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[1], Utf8Of(std::string("2024年01月15日10時00分00秒\t失敗\t復元\tC:\\資料\t") +
                               "復元 1 件、そのまま 2 件、スキップ 3 件、失敗 1 件"));
    EXPECT_EQ(lines[2], Utf8Of(std::string("\t失敗\tC:\\資料\\a.txt\t理由")));

    const struct {
        const char* stamp;
        bool success;
        RunKind kind;
        const char* target;
    } expected[] = {
        {"2024年01月16日10時00分00秒", true, RunKind::Manual, "E:\\Stick"},
        {"2024年01月15日10時00分00秒", false, RunKind::Restore, "C:\\資料"},
        {"2024年01月09日03時15分00秒", true, RunKind::Scheduled, "D:\\Save\\BackUpA"},
    };
    std::vector<ReportedRun> runs = ReadReportRuns(m_folder);
    // An ASSERT, since the loop below uses the same index for the three expected entries.
    ASSERT_EQ(runs.size(), 3u);
    for (size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE(expected[i].stamp);
        EXPECT_EQ(runs[i].stamp, expected[i].stamp);
        EXPECT_EQ(runs[i].success, expected[i].success);
        EXPECT_EQ(runs[i].kind, expected[i].kind);
        EXPECT_EQ(runs[i].target, expected[i].target);
    }
    RunHistory history = ReadRunHistory(m_folder, LocalTime(2024, 2, 1, 0, 0, 0));
    // The manual run, the restore and the unknown kind are all later than 9 January, yet none of
    // them moves the newest scheduled time.
    EXPECT_EQ(history.newestScheduled, LocalTime(2024, 1, 9, 3, 15, 0));
    EXPECT_EQ(history.newestGoodScheduled, history.newestScheduled);
}

// Runs stamped after now, as they are once the clock has been set back, are passed
// over; a good one among them is told.
TEST_F(ReportTest, RunsStampedAfterNowArePassedOver)
{
    // Good, failed, good: with the failed run in the middle, the newest and the newest good run
    // differ for some values of now.
    const struct {
        const char* stamp;
        bool success;
    } runs[] = {
        {"2024年01月10日03時15分00秒", true}, {"2024年01月11日03時15分07秒", false}, {"2024年01月12日03時15分00秒", true}};
    for (const auto& run : runs)
        ASSERT_TRUE(WriteReport(m_folder, {run.stamp, run.success, RunKind::Scheduled, "D:\\Save\\BackUpA", true}, RunReport()));
    const __int64 jan10 = LocalTime(2024, 1, 10, 3, 15, 0), jan11 = LocalTime(2024, 1, 11, 3, 15, 7),
                  jan12 = LocalTime(2024, 1, 12, 3, 15, 0);
    // A run stamped exactly at now still counts. One second before the last run, the newest is the
    // failed one of the 11th and the newest good that of the 10th, while the good run of the 12th
    // sets goodLater. Before all of them both times are 0.
    const struct {
        const char* name;
        __int64 now, newest, newestGood;
        bool goodLater;
    } cases[] = {
        {"after every run", jan12 + 3600, jan12, jan12, false},
        {"at the newest run", jan12, jan12, jan12, false},
        {"between the failed run and the newest", jan12 - 1, jan11, jan10, true},
        {"between the first two", jan11 - 1, jan10, jan10, true},
        {"before every run", jan10 - 1, 0, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunHistory history = ReadRunHistory(m_folder, c.now);
        EXPECT_EQ(history.newestScheduled, c.newest);
        EXPECT_EQ(history.newestGoodScheduled, c.newestGood);
        EXPECT_EQ(history.goodLater, c.goodLater);
    }
}

// A report held open by another program (a spreadsheet, a viewer, a scanner) is
// read as far as its holder lets it, never written over, and loses no run: the
// run waits for it, counts in what the report remembers, and goes in once it is free.
TEST_F(ReportTest, ARunWaitsForAHeldReportAndLosesNothing)
{
    const char* const good = "2024年01月15日03時15分00秒";
    const char* const failed = "2024年01月16日03時15分00秒";
    // The first holder shares reading and writing but not deletion, so the file can be read but
    // not replaced. The second shares nothing, so it cannot even be read.
    const struct {
        const char* name;
        DWORD access, share;
        bool readable;
    } holders[] = {
        {"a viewer that lets others read and write", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
         true},
        {"a program that lets nobody in", GENERIC_READ, 0, false},
    };
    RunReport one;
    one.Copied(1);
    for (const auto& holder : holders) {
        SCOPED_TRACE(holder.name);
        ::DeleteFileA(ReportPath(m_folder).c_str());
        ASSERT_TRUE(WriteReport(m_folder, {good, true, RunKind::Scheduled, "D:\\Save\\BackUpA", true}, one));
        // The first holder would allow writing into the file in place, so the bytes are kept to
        // show that this was not done.
        std::string before = Report();
        HANDLE held = ::CreateFileA(ReportPath(m_folder).c_str(), holder.access, holder.share, nullptr, OPEN_EXISTING,
                                    0, nullptr);
        ASSERT_NE(held, INVALID_HANDLE_VALUE);
        // False means the run is not in the file yet, not that it is lost: it is remembered and
        // tried again by FlushReport.
        EXPECT_FALSE(WriteReport(m_folder, {failed, false, RunKind::Scheduled, "D:\\Save\\BackUpB", true}, one));
        EXPECT_FALSE(FlushReport(m_folder));
        RunHistory history = ReadRunHistory(m_folder, LocalTime(2024, 2, 1, 0, 0, 0));
        // known tells whether the file itself could be read. With the second holder the waiting
        // run is still counted, but the older good run, which exists only in the file, comes back
        // as 0.
        EXPECT_EQ(history.known, holder.readable);
        EXPECT_EQ(history.newestScheduled, LocalTime(2024, 1, 16, 3, 15, 0));
        EXPECT_EQ(history.newestGoodScheduled, holder.readable ? LocalTime(2024, 1, 15, 3, 15, 0) : 0);
        ::CloseHandle(held);
        EXPECT_EQ(Report(), before);
        EXPECT_FALSE(Exists(ReportPath(m_folder) + ".new"));

        // Needs no new run to set it off, and it empties the queue, so the next holder starts
        // without a run left over from this one.
        EXPECT_TRUE(FlushReport(m_folder));
        std::vector<std::string> lines = ReportLines();
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0].find(Utf8Of(std::string(failed) + "\t失敗\t")), 0u);
        EXPECT_EQ(lines[1].find(Utf8Of(std::string(good) + "\t成功\t")), 0u);
        EXPECT_TRUE(ReadRunHistory(m_folder, LocalTime(2024, 2, 1, 0, 0, 0)).known);
    }
}

// ログフォルダを開く: a copy of the log of the method in force, opened by the shell.
class LogViewerTest : public DialogFixture {
protected:
    // Collects the calls made to the shell, so that a test can look at the file, owner and options
    // of each.
    ShellExecutes m_shell;
};

TEST_F(LogViewerTest, OpensACopyOfTheLogOfTheMethodInForce)
{
    // Both methods share this one copy, so each click has to overwrite what the previous one left.
    std::string copy = DataFolder() + "\\CopyLogFile.TXT";
    WriteBytes(DataFolder() + "\\LogFile.TXT", "generations\r\n");
    WriteBytes(DataFolder() + "\\LogDateFile.TXT", "dated\r\n");
    Open();

    profile::Set(profile::kMethod, static_cast<int>(BackupMethod::Generations));
    Click(IDC_BTN_OPEN_LOG_FOLDER);
    EXPECT_EQ(ReadBytes(copy), "generations\r\n");
    profile::Set(profile::kMethod, static_cast<int>(BackupMethod::Dated));
    Click(IDC_BTN_OPEN_LOG_FOLDER);
    EXPECT_EQ(ReadBytes(copy), "dated\r\n");
    // No log for the method: the copy of before is opened.
    profile::Set(profile::kMethod, 3);
    // Method 3 has no log of its own, so nothing is copied, but the shell is still called; that
    // makes the three calls counted below.
    Click(IDC_BTN_OPEN_LOG_FOLDER);
    EXPECT_EQ(ReadBytes(copy), "dated\r\n");
    std::vector<ShellExecutes::Call> calls = m_shell.Calls();
    ASSERT_EQ(calls.size(), 3u);
    for (const ShellExecutes::Call& call : calls) {
        EXPECT_EQ(call.file, copy);
        EXPECT_EQ(call.owner, m_dlg->m_hWnd);
        EXPECT_FALSE(call.hasVerb || call.hasParameters || call.hasFolder);
        EXPECT_EQ(call.show, SW_SHOW);
    }
    // Opening the old copy when there is no log must not raise a message box either.
    EXPECT_TRUE(m_boxes.Texts().empty());
}

TEST_F(LogViewerTest, OpensACopyOfTheReportWhenTheLatestRunHasItems)
{
    Open();
    profile::Set(profile::kMethod, static_cast<int>(BackupMethod::Dated));
    std::string logCopy = DataFolder() + "\\CopyLogFile.TXT";
    std::string reportCopy = DataFolder() + "\\" + kReportCopyName;
    // The cases build on one another in the same report: the third run lands above the failed one,
    // whose items then no longer matter, because only the latest run decides.
    const struct {
        const char* name;
        bool withItem;
    } cases[] = {{"no items", false}, {"a failed item", true}, {"a good run after it", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunReport report;
        report.Copied(1);
        if (c.withItem) report.Failed(L"C:\\held.txt", ERROR_SHARING_VIOLATION);
        ASSERT_TRUE(WriteReport(DataFolder(), {"2024年01月15日09時30分05秒", !c.withItem, RunKind::Scheduled, "D:\\x", true}, report));
        // Without this the calls of the case before would be counted again.
        m_shell.Clear();
        Click(IDC_BTN_OPEN_LOG_FOLDER);
        std::vector<ShellExecutes::Call> calls = m_shell.Calls();
        // The log copy is opened in each case and comes first; the report is an addition to it,
        // not a replacement.
        ASSERT_EQ(calls.size(), c.withItem ? 2u : 1u);
        EXPECT_EQ(calls[0].file, logCopy);
        if (c.withItem) {
            EXPECT_EQ(calls[1].file, reportCopy);
            EXPECT_EQ(ReadBytes(reportCopy), ReadBytes(ReportPath(DataFolder())));
        }
    }
}
