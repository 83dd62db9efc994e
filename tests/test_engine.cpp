// The backup engine under Wine with a clock of its own: the scheduler thread on
// the real dialog, profile, files and shell, whole days in seconds; the
// generation counter; the manual backup.
#include "tests/support/SchedulerFixture.h"
#include "tests/support/KeptRights.h"
#include "settings/Profile.h"
#include "platform/Mbcs.h"
#include "log/RunReport.h"
#include "platform/WideText.h"
#include "runs/DiskSpace.h"
#include "runs/FoundCopies.h"
#include "catalog/Catalog.h"
#include "files/WorkQueue.h"
#include <aclapi.h>
#include <sddl.h>
#include "folderlist/ExcludeList.h"
#include <chrono>
#include <condition_variable>
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>

using namespace test;

namespace {

const char kCompleted[] = "バックアップ処理が終了しました。";

// A place another thread waits at until the test lets it go: a minute at most, so
// that a program waiting for it on the window's thread fails the test rather than
// hangs it.
class Gate {
public:
    ~Gate() { Release(); }
    // On the held thread; first, under the gate's lock, keeps what the test asks of that moment.
    void Wait(const std::function<void()>& first = nullptr)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (first) first();
        m_waiting = true;
        m_open.wait_for(lock, std::chrono::minutes(1), [this] { return m_released; });
    }
    // Reached, and not let go yet.
    bool Waiting() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_waiting && !m_released;
    }
    void Release()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_released = true;
        }
        m_open.notify_all();
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_open;
    bool m_waiting = false;
    bool m_released = false;
};

// Holds the manual backup's completion box open until released.
class CompletionGate : public Gate {
public:
    CompletionGate()
    {
        m_previous = TestSeams().messageBox;
        TestSeams().messageBox = [this](const std::string& text, UINT type, const std::string& caption) {
            if (text == kCompleted) Wait();
            return m_previous(text, type, caption);
        };
    }
    ~CompletionGate()
    {
        Release();
        TestSeams().messageBox = m_previous;
    }

private:
    std::function<int(const std::string&, UINT, const std::string&)> m_previous;
};

}  // namespace

TEST_F(SchedulerTest, FixedTimeRunsOnceOnEachTickedWeekday)
{
    FixedTime("3", "15");
    Method(2);
    profile::Set(profile::kWeekdays[2], 0);
    Start();

    RunTo(LocalTime(2024, 1, 15, 3, 17, 0));
    std::vector<std::string> stamps = Stamps();
    ASSERT_EQ(stamps.size(), 1u);
    EXPECT_GE(stamps[0], "20240115031500");
    EXPECT_LE(stamps[0], "20240115031502");
    EXPECT_EQ(Text(IDC_STC_STATUS), kStatusWaiting);
    EXPECT_EQ(Text(IDC_STC_ERROR), "");
    EXPECT_EQ(m_dlg->m_state.Busy(), BackupRun::None);
    EXPECT_TRUE(Enabled(IDC_BTN_STOP));
    EXPECT_FALSE(Enabled(IDC_BTN_START));

    // Tuesday is not ticked; Wednesday is again.
    m_clock->Stride(30);
    RunTo(LocalTime(2024, 1, 17, 3, 17, 0));
    stamps = Stamps();
    ASSERT_EQ(stamps.size(), 2u);
    EXPECT_EQ(stamps[1].substr(0, 12), "202401170315");
    EXPECT_EQ(DatedLog().size(), 2u);
}

TEST_F(SchedulerTest, FixedTimeOutsideTheClockIsNeverDue)
{
    FixedTime("3", "15");
    Method(2);
    Start();
    m_clock->Stride(30);
    profile::Set(profile::kFixedHour, "24");
    profile::Set(profile::kFixedMinute, "0");
    RunTo(LocalTime(2024, 1, 16, 3, 14, 0));
    profile::Set(profile::kFixedHour, "3");
    profile::Set(profile::kFixedMinute, "60");
    RunTo(LocalTime(2024, 1, 17, 3, 14, 0));
    EXPECT_TRUE(Stamps().empty());
    EXPECT_FALSE(Exists(DataFolder() + "\\LogDateFile.TXT"));
}

TEST_F(SchedulerTest, IntervalIsCountedFromTheStartOfTheWait)
{
    Interval("2", "30");
    Method(2);
    __int64 waitStart = Start();
    ASSERT_GE(waitStart, 0);

    RunTo(waitStart + 9000);
    EXPECT_TRUE(Stamps().empty());
    RunTo(waitStart + 9010);
    std::vector<std::string> stamps = Stamps();
    ASSERT_EQ(stamps.size(), 1u);
    // Due at the first check strictly past the interval; the stamp follows that check's sleep.
    EXPECT_EQ(StampTime(stamps[0]), waitStart + 9002);
}

TEST_F(SchedulerTest, StopDuringAWaitDropsItsDueMoment)
{
    Interval("0", "10");
    Method(2);
    __int64 waitStart = Start();

    RunTo(waitStart + 300);
    Click(IDC_BTN_STOP);
    EXPECT_EQ(Text(IDC_STC_STATUS), kStatusStopped);
    RunTo(waitStart + 302);
    Click(IDC_BTN_START);
    RunTo(waitStart + 700);
    EXPECT_TRUE(Stamps().empty());

    RunTo(waitStart + 1300);
    std::vector<std::string> stamps = Stamps();
    ASSERT_EQ(stamps.size(), 1u);
    EXPECT_GT(StampTime(stamps[0]), waitStart + 1200);
}

TEST_F(SchedulerTest, EmptyListBoxAtTheDueMomentRunsNothing)
{
    StartBefore315WithAnOldBackUpC();
    RunTo(LocalTime(2024, 1, 15, 3, 14, 30));
    m_dlg->m_state.SetListEmpty(true);  // what the window tells the scheduler of an empty list box
    RunTo(LocalTime(2024, 1, 15, 3, 17, 0));

    EXPECT_EQ(Counter(), "BackUpC");
    EXPECT_TRUE(Exists(m_dest + "\\BackUpC\\old.txt"));
    EXPECT_FALSE(Exists(DataFolder() + "\\LogFile.TXT"));
    EXPECT_EQ(Text(IDC_STC_STATUS), kStatusWaiting);
}

TEST_F(SchedulerTest, GenerationsTakeTurnsFromAToEAndBackToA)
{
    Interval("0", "1");
    Method(1);
    MakeFolders(m_dest + "\\BackUpA\\Stale");
    Start();

    const char* const expected[] = {"BackUpB", "BackUpC", "BackUpD", "BackUpE", "BackUpA"};
    for (const char* next : expected) {
        RunOneGeneration();
        EXPECT_EQ(Counter(), next);
    }
    EXPECT_FALSE(Exists(m_dest + "\\BackUpA\\Stale"));
    std::vector<std::string> log = GenerationLog();
    ASSERT_EQ(log.size(), 5u);
    const char* const generations[] = {"BackUpA", "BackUpB", "BackUpC", "BackUpD", "BackUpE"};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(generations[i]);
        EXPECT_TRUE(IsFolder(m_dest + "\\" + generations[i] + "\\Docs\\Sub"));
        EXPECT_TRUE(IsFolder(m_dest + "\\" + generations[i] + "\\Photos"));
        std::string tail = std::string("\t成功\t") + m_dest + "\\" + generations[i];
        EXPECT_EQ(log[i].substr(log[i].size() - tail.size()), tail);
    }

    // The sixth run empties the oldest generation, BackUpA, and fills it again.
    WriteBytes(m_dest + "\\BackUpA\\left.txt", "x");
    RunOneGeneration();
    EXPECT_EQ(Counter(), "BackUpB");
    EXPECT_FALSE(Exists(m_dest + "\\BackUpA\\left.txt"));
    EXPECT_TRUE(IsFolder(m_dest + "\\BackUpA\\Docs\\Sub"));
}

// The counter names the run's folder right below the destination; a counter that
// could lead anywhere else is the first generation.
TEST_F(SchedulerTest, CounterNamesTheRunFolder)
{
    struct Case {
        const char* counter;
        const char* folder;
        const char* next;
    };
    const Case cases[] = {
        {"backupc", "backupc", "BackUpD"}, {"Old", "Old", ""},           {"", "BackUpA", "BackUpB"},
        {"..", "BackUpA", "BackUpB"},      {".", "BackUpA", "BackUpB"},  {"..\\Victim", "BackUpA", "BackUpB"},
        {"sub/..", "BackUpA", "BackUpB"},  {"C:", "BackUpA", "BackUpB"},
    };
    Interval("0", "1");
    Method(1);
    std::string root = m_dest;
    m_dest = root + "\\base";
    profile::Set(profile::kDestination, m_dest);
    Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.counter);
        DeleteTree(m_dest);
        MakeFolders(m_dest);
        MakeFolders(root + "\\Victim");
        WriteBytes(root + "\\Victim\\keep.txt", "keep");
        WriteBytes(root + "\\keep.txt", "keep");
        profile::Set(profile::kGenerationCounter, c.counter);
        PressStart();
        RunOneGeneration();
        // Stopped, the next cycle reads the counter afresh.
        Click(IDC_BTN_STOP);
        RunTo(m_clock->Now() + 70);

        EXPECT_TRUE(IsFolder(m_dest + "\\" + c.folder + "\\Docs\\Sub"));
        EXPECT_EQ(Counter(), c.next);
        EXPECT_TRUE(Exists(root + "\\keep.txt"));
        EXPECT_TRUE(Exists(root + "\\Victim\\keep.txt"));
    }
}

TEST_F(SchedulerTest, MissingSourceFolderFailsTheRunButCopiesTheRest)
{
    Interval("0", "1");
    Method(1);
    UseList({m_source + "\\Docs", m_source + "\\Missing", m_source + "\\Photos"});
    Start();
    RunOneGeneration();

    EXPECT_EQ(Text(IDC_STC_ERROR), kErrorLastBackupFailed);
    EXPECT_TRUE(IsFolder(m_dest + "\\BackUpA\\Docs\\Sub"));
    EXPECT_TRUE(IsFolder(m_dest + "\\BackUpA\\Photos"));
    EXPECT_EQ(Counter(), "BackUpB");
    std::vector<std::string> log = GenerationLog();
    ASSERT_EQ(log.size(), 1u);
    std::string tail = std::string("\t失敗\t") + m_dest + "\\BackUpA";
    EXPECT_EQ(log[0].substr(log[0].size() - tail.size()), tail);
    EXPECT_EQ(Text(IDC_STC_STATUS), kStatusWaiting);
}

TEST_F(SchedulerTest, MissingListFileFailsWithoutLogOrNextGeneration)
{
    FixedTime("3", "15");
    Method(1);
    profile::Set(profile::kGenerationCounter, "BackUpC");
    Start();
    ASSERT_EQ(ListEntries().size(), 2u);
    ::DeleteFileA(ListFile().c_str());
    RunTo(LocalTime(2024, 1, 15, 3, 17, 0));

    EXPECT_EQ(Text(IDC_STC_ERROR), kErrorLastBackupFailed);
    EXPECT_EQ(Text(IDC_STC_STATUS), kStatusWaiting);
    EXPECT_FALSE(Exists(DataFolder() + "\\LogFile.TXT"));
    EXPECT_EQ(Counter(), "BackUpC");
    EXPECT_EQ(m_dlg->m_state.Busy(), BackupRun::None);
}

TEST_F(SchedulerTest, DatedMethodPutsARunInOneStampedFolder)
{
    Interval("0", "1");
    Method(2);
    std::string old;
    for (int i = 1; i <= 150; ++i) old += "old " + std::to_string(i) + "\r\n";
    WriteBytes(DataFolder() + "\\LogDateFile.TXT", old);
    Start();
    RunUntil([] { return Counter() != "(none)"; });

    std::vector<std::string> stamps = Stamps();
    ASSERT_EQ(stamps.size(), 1u);
    EXPECT_EQ(stamps[0].size(), 14u);
    EXPECT_TRUE(IsFolder(m_dest + "\\BackUpFDate\\" + stamps[0] + "\\Docs\\Sub"));
    EXPECT_TRUE(IsFolder(m_dest + "\\BackUpFDate\\" + stamps[0] + "\\Photos"));
    EXPECT_EQ(Counter(), "");
    std::vector<std::string> log = DatedLog();
    ASSERT_EQ(log.size(), 100u);
    std::string tail = std::string("\t成功\t") + m_dest + "\\BackUpFDate";
    EXPECT_EQ(log[0].substr(log[0].size() - tail.size()), tail);
    EXPECT_EQ(log[1], "old 1");
    EXPECT_EQ(log[99], "old 99");
}

// Each dated folder is whole; what did not change since the previous one is the
// same file in both, and what changed is a new copy that leaves the earlier alone.
TEST_F(SchedulerTest, DatedFoldersShareWhatDidNotChange)
{
    Interval("0", "1");
    Method(2);
    WriteBytes(m_source + "\\Docs\\Sub\\same.txt", "same");
    // Neither a later stamp nor an earlier run that did not finish is the previous run.
    const char* const notPrevious[] = {"99999999999999", "20240101000000_未完了"};
    for (const char* folder : notPrevious) {
        MakeFolders(m_dest + "\\BackUpFDate\\" + folder + "\\Docs\\Sub");
        ::CopyFileA((m_source + "\\Docs\\Sub\\same.txt").c_str(),
                    (m_dest + "\\BackUpFDate\\" + folder + "\\Docs\\Sub\\same.txt").c_str(), FALSE);
    }
    Start();
    DatedRuns(1);
    std::string first = Dated(0);
    WriteBytes(m_source + "\\Docs\\Sub\\a.txt", "a, edited");
    WriteBytes(m_source + "\\Docs\\new.txt", "new");
    DatedRuns(2);
    std::string second = Dated(1);

    EXPECT_EQ(ReadBytes(first + "\\Docs\\Sub\\a.txt"), "a");
    EXPECT_FALSE(Exists(first + "\\Docs\\new.txt"));
    EXPECT_EQ(ReadBytes(second + "\\Docs\\Sub\\a.txt"), "a, edited");
    EXPECT_EQ(ReadBytes(second + "\\Docs\\new.txt"), "new");
    EXPECT_EQ(ReadBytes(second + "\\Docs\\Sub\\same.txt"), "same");
    EXPECT_EQ(ReadBytes(second + "\\Photos\\b.jpg"), "b");
    EXPECT_EQ(FileIndex(second + "\\Docs\\Sub\\same.txt"), FileIndex(first + "\\Docs\\Sub\\same.txt"));
    EXPECT_EQ(FileIndex(second + "\\Photos\\b.jpg"), FileIndex(first + "\\Photos\\b.jpg"));
    EXPECT_NE(FileIndex(second + "\\Docs\\Sub\\a.txt"), FileIndex(first + "\\Docs\\Sub\\a.txt"));
    for (const char* folder : notPrevious)
        EXPECT_NE(FileIndex(first + "\\Docs\\Sub\\same.txt"),
                  FileIndex(m_dest + "\\BackUpFDate\\" + folder + "\\Docs\\Sub\\same.txt"))
            << folder;

    // Where no link can be made, every file is copied.
    int tries = 0;
    TestSeams().createHardLink = [&tries](const wchar_t*, const wchar_t*) {
        ++tries;
        ::SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    };
    DatedRuns(3);
    TestSeams().createHardLink = nullptr;
    std::string third = Dated(2);
    EXPECT_GE(tries, 1);
    EXPECT_EQ(ReadBytes(third + "\\Docs\\Sub\\a.txt"), "a, edited");
    EXPECT_EQ(ReadBytes(third + "\\Docs\\Sub\\same.txt"), "same");
    EXPECT_EQ(ReadBytes(third + "\\Docs\\new.txt"), "new");
    EXPECT_EQ(ReadBytes(third + "\\Photos\\b.jpg"), "b");
    EXPECT_NE(FileIndex(third + "\\Photos\\b.jpg"), FileIndex(second + "\\Photos\\b.jpg"));
    std::vector<std::string> log = DatedLog();
    for (const std::string& line : log) EXPECT_NE(line.find("\t成功\t"), std::string::npos) << line;
    // The report says why, once for the run.
    std::vector<std::string> report = ReportLines(DataFolder());
    EXPECT_EQ(std::count(report.begin(), report.end(),
                         "\t注意\t" + m_dest + "\tこの保存先にはハードリンクを作れないため、変わらないファイルもコピーしました"),
              1);
}

// A listed folder that one run could not reach shares, at the next, with its own
// copy in the latest dated folder that holds one.
TEST_F(SchedulerTest, DatedFolderSharesWithItsOwnLatestCopy)
{
    Interval("0", "1");
    Method(2);
    Start();
    DatedRuns(1);
    ASSERT_TRUE(::MoveFileA((m_source + "\\Photos").c_str(), (m_source + "\\away").c_str()));
    DatedRuns(2);
    ASSERT_TRUE(::MoveFileA((m_source + "\\away").c_str(), (m_source + "\\Photos").c_str()));
    DatedRuns(3);

    EXPECT_FALSE(Exists(Dated(1) + "\\Photos"));
    EXPECT_NE(DatedLog()[1].find("\t失敗\t"), std::string::npos) << DatedLog()[1];
    EXPECT_EQ(ReadBytes(Dated(2) + "\\Photos\\b.jpg"), "b");
    EXPECT_EQ(FileIndex(Dated(2) + "\\Photos\\b.jpg"), FileIndex(Dated(0) + "\\Photos\\b.jpg"));
}

// A changed file that another program holds at a dated run keeps, in that run's
// folder, the copy of the run before; the run fails, and its report says so.
TEST_F(SchedulerTest, AHeldChangedFileKeepsItsEarlierDatedCopy)
{
    Interval("0", "1");
    Method(2);
    Start();
    DatedRuns(1);
    std::string held = m_source + "\\Docs\\Sub\\a.txt";
    WriteBytes(held, "a, edited");
    HANDLE file = ::CreateFileA(held.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DatedRuns(2);
    ::CloseHandle(file);

    EXPECT_EQ(ReadBytes(Dated(1) + "\\Docs\\Sub\\a.txt"), "a");
    EXPECT_EQ(FileIndex(Dated(1) + "\\Docs\\Sub\\a.txt"), FileIndex(Dated(0) + "\\Docs\\Sub\\a.txt"));
    EXPECT_NE(DatedLog()[0].find("\t失敗\t"), std::string::npos) << DatedLog()[0];
    std::vector<std::string> report = ReportLines(DataFolder());
    ASSERT_GE(report.size(), 2u);
    EXPECT_NE(report[0].find("\t失敗\t定期\t"), std::string::npos) << report[0];
    EXPECT_EQ(report[1], "\t失敗\t" + held + "\t" + Ansi(SystemMessage(ERROR_SHARING_VIOLATION)) + "（前回のコピーを残しました）");
}

// The item lines of the newest run in the report.
std::vector<std::string> NewestRunItems(const std::string& dataFolder)
{
    std::vector<std::string> lines = ReportLines(dataFolder), items;
    for (size_t i = 1; i < lines.size() && !lines[i].empty() && lines[i][0] == '\t'; ++i) items.push_back(lines[i]);
    return items;
}

const char kDamagedCopy[] = "コピーの内容が元のファイルと違います（保存先のディスクの不具合の恐れ）";
const std::string kSourceChanged = "元のファイルの内容が、更新日時を変えずに変わっています（元のディスクの不具合の恐れ）";

// Which run holds a copy a check on demand found: a generation its own copies, a
// dated run whatever any dated folder held.
TEST(FoundCopies, AGenerationHoldsItsOwnCopiesADatedRunThoseOfEveryDatedFolder)
{
    const struct {
        const wchar_t* found;
        const wchar_t* runFolder;
        bool dated;
        const wchar_t* below;  // null: not in the run
    } cases[] = {
        {L"\\\\?\\D:\\Save\\BackUpC\\資料\\a.txt", L"\\\\?\\D:\\Save\\BackUpC", false, L"資料\\a.txt"},
        {L"\\\\?\\D:\\Save\\BackUpC\\資料\\a.txt", L"\\\\?\\d:\\save\\backupc", false, L"資料\\a.txt"},
        {L"\\\\?\\D:\\Save\\BackUpC\\資料\\a.txt", L"\\\\?\\D:\\Save\\BackUpD", false, nullptr},
        {L"\\\\?\\D:\\Save\\BackUpCC\\資料\\a.txt", L"\\\\?\\D:\\Save\\BackUpC", false, nullptr},
        {L"\\\\?\\D:\\Save\\BackUpC\\a.txt", L"\\\\?\\D:\\Save\\BackUpC", false, nullptr},
        {L"\\\\?\\D:\\Save\\BackUpFDate\\20240101000000\\資料\\報告\\a.txt",
         L"\\\\?\\D:\\Save\\BackUpFDate", true, L"資料\\報告\\a.txt"},
        {L"\\\\?\\D:\\Save\\BackUpFDate\\20240101000000\\a.txt", L"\\\\?\\D:\\Save\\BackUpFDate", true, nullptr},
        {L"\\\\?\\E:\\Other\\BackUpFDate\\20240101000000\\資料\\a.txt", L"\\\\?\\D:\\Save\\BackUpFDate", true,
         nullptr},
        {L"\\\\?\\D:\\Save\\資料\\a.txt", L"\\\\?\\D:\\Save\\BackUpFDate", true, nullptr},
    };
    for (const auto& c : cases) {
        std::wstring below;
        bool found = FoundInRun(c.found, c.runFolder, c.dated, below);
        EXPECT_EQ(found, c.below != nullptr) << Ansi(c.found) << " in " << Ansi(c.runFolder);
        if (found && c.below) {
            EXPECT_EQ(below, c.below) << Ansi(c.found);
        }
    }
}

// The queue the copy, the removal and the whole check share: every job done once,
// more jobs than the queue holds at a time, and a job that failed is what Finish says.
TEST(WorkQueue, EveryJobIsDoneOnceAndFinishTellsAFailure)
{
    const struct {
        int threads;
        int jobs;
        int failing;  // -1: none fails
    } cases[] = {
        {1, 0, -1}, {0, 3, -1}, {1, 2000, -1}, {4, 2000, -1}, {4, 2000, 1999}, {2, 1, 0}, {4, 2000, 7},
    };
    for (const auto& c : cases) {
        std::vector<std::atomic<int>> done(c.jobs);
        WorkQueue<int> queue(c.threads, [&](const int& job) {
            ++done[job];
            return job != c.failing;
        });
        for (int job = 0; job < c.jobs; ++job) queue.Add(job);
        EXPECT_EQ(queue.Finish(), c.failing < 0) << c.threads << " threads, " << c.jobs << " jobs";
        EXPECT_EQ(queue.Finish(), c.failing < 0) << "a second Finish";
        EXPECT_EQ(std::count_if(done.begin(), done.end(), [](const std::atomic<int>& n) { return n != 1; }), 0)
            << c.threads << " threads, " << c.jobs << " jobs";
    }
}

// The whole check keeps a reader (with its buffers) per thread, and the scheduler's
// idle priority must reach the threads that copy: each thread makes its own work,
// and runs at the priority of the thread that made the queue.
TEST(WorkQueue, EachThreadMakesItsOwnWorkAndRunsAtTheMakersPriority)
{
    const int kThreads = 4;
    struct Own {
        DWORD thread = 0;
    };
    std::atomic<int> made{0}, shared{0}, otherPriority{0};
    std::thread maker([&] {
        ::SetThreadPriority(::GetCurrentThread(), THREAD_PRIORITY_LOWEST);
        WorkQueue<int> queue(kThreads, [&] {
            ++made;
            auto own = std::make_shared<Own>();
            return [&, own](const int&) {
                DWORD thread = ::GetCurrentThreadId();
                if (own->thread && own->thread != thread) ++shared;
                own->thread = thread;
                if (::GetThreadPriority(::GetCurrentThread()) != THREAD_PRIORITY_LOWEST) ++otherPriority;
                return true;
            };
        });
        for (int job = 0; job < 1000; ++job) queue.Add(job);
        EXPECT_TRUE(queue.Finish());
    });
    maker.join();
    EXPECT_EQ(made, kThreads);
    EXPECT_EQ(shared, 0);
    EXPECT_EQ(otherPriority, 0);
}

// The check after a run finds a copy that the disk damaged since it was written,
// though its size and time are right: the run fails, names it and makes it anew. The
// earlier dated folders that share the damaged file are never written.
TEST_F(SchedulerTest, ADamagedCopySharedByEarlierDatedFoldersIsNamedAndMadeAnew)
{
    Interval("0", "1");
    Method(2);
    Start();
    DatedRuns(3);
    const std::string shared = "\\Photos\\b.jpg";
    ULONGLONG file = FileIndex(Dated(0) + shared);
    ASSERT_EQ(FileIndex(Dated(2) + shared), file);
    DamageKeepingTime(Dated(0) + shared, "B");
    DatedRuns(4);

    EXPECT_EQ(ReadBytes(Dated(3) + shared), "b");
    EXPECT_NE(FileIndex(Dated(3) + shared), file);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(ReadBytes(Dated(i) + shared), "B") << i;
        EXPECT_EQ(FileIndex(Dated(i) + shared), file) << i;
    }
    std::vector<std::string> log = DatedLog();
    EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string& l) { return l.find("\t失敗\t") != std::string::npos; }), 1);
    std::vector<std::string> report = ReportLines(DataFolder());
    EXPECT_NE(report[0].find("\t失敗\t定期\t"), std::string::npos) << report[0];
    EXPECT_EQ(NewestRunItems(DataFolder()),
              std::vector<std::string>{"\t失敗\t" + Dated(3) + shared + "\t" + kDamagedCopy +
                                       "（ほかに 3 個のバックアップが同じファイルを共有しています）"});

    // The next run shares the new copy.
    DatedRuns(5);
    EXPECT_EQ(FileIndex(Dated(4) + shared), FileIndex(Dated(3) + shared));
    EXPECT_NE(ReportLines(DataFolder())[0].find("\t成功\t定期\t"), std::string::npos);
}

// Each run checks the next hundred contents of the destination from where the one
// before stopped, and wraps at the end; a copy that a check on demand found is read
// first, whatever the place, and then dropped from the list of found copies.
TEST_F(SchedulerTest, EachRunChecksTheNextContentsWrappingAndAFoundCopyFirst)
{
    Interval("0", "1");
    Method(2);
    std::string many = m_source + "\\Many";
    MakeFolders(many);
    for (int i = 0; i < 250; ++i) {
        char name[16];
        snprintf(name, sizeof(name), "\\f%03d.txt", i);
        WriteBytes(many + name, "file " + std::to_string(1000 + i));
    }
    UseList({many});
    Start();
    DatedRuns(1);
    // The first run's check found nothing catalogued yet.
    EXPECT_EQ(profile::CheckPlace(m_dest), 0);
    // The contents in the order the check goes over them, by their names.
    std::vector<long long> ids;
    std::vector<std::string> names;
    {
        std::wstring why;
        std::unique_ptr<Catalog> catalog = Catalog::Open(Widen(m_dest), why);
        ASSERT_TRUE(catalog);
        std::vector<CatalogCopy> contents;
        ASSERT_TRUE(catalog->ContentCopies(0, 1000, contents));
        ASSERT_EQ(contents.size(), 250u);
        for (const CatalogCopy& c : contents) {
            ids.push_back(c.content);
            names.push_back(Ansi(c.file.below.substr(c.file.below.find(L'\\') + 1)));
        }
    }
    for (size_t i : {20, 150, 240})
        DamageKeepingTime(Dated(0) + "\\Many\\" + names[i], "FILE " + std::to_string(1000 + std::stoi(names[i].substr(1, 3))));
    ASSERT_TRUE(AddFoundCopies(DataFolder(), {L"\\\\?\\" + Widen(Dated(0) + "\\Many\\" + names[240])}));

    auto damaged = [&](size_t run, size_t i, int others) {
        return "\t失敗\t" + Dated(run) + "\\Many\\" + names[i] + "\t" + kDamagedCopy + "（ほかに " +
               std::to_string(others) + " 個のバックアップが同じファイルを共有しています）";
    };
    DatedRuns(2);
    EXPECT_EQ(profile::CheckPlace(m_dest), ids[99]);
    std::vector<std::string> items = NewestRunItems(DataFolder());
    std::sort(items.begin(), items.end());
    std::vector<std::string> expected = {damaged(1, 20, 1), damaged(1, 240, 1)};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(items, expected);
    EXPECT_TRUE(ReadFoundCopies(DataFolder()).empty());

    DatedRuns(3);
    EXPECT_EQ(profile::CheckPlace(m_dest), ids[199]);
    EXPECT_EQ(NewestRunItems(DataFolder()), std::vector<std::string>{damaged(2, 150, 2)});

    // On over the end and from the first again: what was made anew is whole.
    DatedRuns(4);
    EXPECT_EQ(profile::CheckPlace(m_dest), ids[49]);
    EXPECT_TRUE(NewestRunItems(DataFolder()).empty());
    EXPECT_NE(ReportLines(DataFolder())[0].find("\t成功\t定期\t"), std::string::npos);
}

// The check goes over the versions of every backup, not only the newest. A source
// whose bytes changed under its size and time is named, in the report and the balloon,
// at every run, and its good copy kept; a real edit later is copied as ever. A damaged
// copy of an older version, whose source has changed since, is named once and marked
// in the catalog, and nothing is written for it.
TEST_F(SchedulerTest, TheCheckJudgesOlderVersionsAndKeepsACopyWhoseSourceChangedUnderItsTime)
{
    Interval("0", "1");
    Method(2);
    const std::string old = m_source + "\\Docs\\old.txt", under = m_source + "\\Docs\\under.txt";
    WriteBytes(old, "first");
    WriteBytes(under, "under");
    std::vector<NOTIFYICONDATAA> tray;
    RecordTray(tray);
    Start();
    Click(IDC_BTN_HIDE);
    DatedRuns(1);
    Sleep(20);  // a later write time
    WriteBytes(old, "second, edited");
    DatedRuns(2);

    const std::string underItsTime = "\t失敗\t" + under + "\t" + kSourceChanged;
    DamageKeepingTime(under, "UNDER");
    tray.clear();
    DatedRuns(3);
    EXPECT_EQ(NewestRunItems(DataFolder()), std::vector<std::string>{underItsTime});
    EXPECT_NE(ReportLines(DataFolder())[0].find("\t失敗\t定期\t"), std::string::npos);
    for (size_t run = 0; run < 3; ++run) EXPECT_EQ(ReadBytes(Dated(run) + "\\Docs\\under.txt"), "under") << run;
    auto balloon = std::find_if(tray.begin(), tray.end(), [](const NOTIFYICONDATAA& d) { return d.szInfo[0] != 0; });
    ASSERT_NE(balloon, tray.end());
    EXPECT_EQ(std::string(balloon->szInfo), kSourceChanged + ("\r\n" + under));

    // The first version is only in the first dated folder.
    const std::string oldCopy = Dated(0) + "\\Docs\\old.txt";
    ULONGLONG oldFile = FileIndex(oldCopy);
    DamageKeepingTime(oldCopy, "FIRST");
    Sleep(20);
    WriteBytes(under, "under, edited");
    DatedRuns(4);
    EXPECT_EQ(NewestRunItems(DataFolder()),
              std::vector<std::string>{"\t失敗\t" + oldCopy + "\t" + kDamagedCopy +
                                       "（元のファイルにこの内容がもうないため、置き換えられません）"});
    EXPECT_EQ(ReadBytes(oldCopy), "FIRST");
    EXPECT_EQ(FileIndex(oldCopy), oldFile);
    EXPECT_EQ(ReadBytes(Dated(3) + "\\Docs\\under.txt"), "under, edited");
    EXPECT_EQ(ReadBytes(Dated(2) + "\\Docs\\under.txt"), "under");
    {
        std::wstring why;
        std::unique_ptr<Catalog> catalog = Catalog::Open(Widen(m_dest), why);
        ASSERT_TRUE(catalog);
        std::vector<CatalogVersion> versions = catalog->Versions(L"Docs\\old.txt");
        ASSERT_EQ(versions.size(), 2u);
        EXPECT_FALSE(versions[0].file.damaged);  // the newest, whole
        EXPECT_TRUE(versions[1].file.damaged);
    }

    // What is marked damaged is not read again.
    DatedRuns(5);
    EXPECT_TRUE(NewestRunItems(DataFolder()).empty());
    EXPECT_NE(ReportLines(DataFolder())[0].find("\t成功\t定期\t"), std::string::npos);
    TestSeams().notifyIcon = nullptr;
}

// Before each run the destination's free space is read: below a gigabyte, or below
// twice what the last run wrote, the run's report says so; a balloon says so while
// the window is hidden only when the last run would no longer fit.
TEST_F(SchedulerTest, LowFreeSpaceIsNoticedBeforeARun)
{
    Interval("0", "1");
    Method(1);
    const ULONGLONG MB = 1024 * 1024;
    ULONGLONG available = 0;
    TestSeams().diskFreeSpace = [&available, MB](const wchar_t*, ULARGE_INTEGER* free, ULARGE_INTEGER* total) {
        free->QuadPart = available;
        total->QuadPart = 100000 * MB;  // a full system drive: far less than a tenth free
        return TRUE;
    };
    std::vector<NOTIFYICONDATAA> tray;  // on this thread, the window's
    RecordTray(tray);
    Start();
    Click(IDC_BTN_HIDE);
    const struct {
        const char* name;
        ULONGLONG availableMB;
        int lastRunMB;
        bool notice, balloon;
    } cases[] = {
        {"less than a gigabyte", 50, 0, true, false},
        {"less than the last run wrote", 600, 700, true, true},
        {"less than twice the last run", 1500, 800, true, false},
        {"room for two runs, over a gigabyte", 1500, 500, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        available = c.availableMB * MB;
        profile::Set(profile::kLastRunWrittenMB, c.lastRunMB);
        tray.clear();
        RunOneGeneration();
        const std::string notice = "保存先の空き容量は残り " + std::to_string(c.availableMB) + " MB です";
        std::vector<std::string> report = ReportLines(DataFolder());
        ASSERT_GE(report.size(), 2u);
        if (c.notice)
            EXPECT_EQ(report[1], "\t注意\t" + m_dest + "\t" + notice);
        else
            EXPECT_EQ(report[1].find("\t注意\t"), std::string::npos) << report[1];
        EXPECT_EQ(std::count_if(tray.begin(), tray.end(), [&](const NOTIFYICONDATAA& data) {
                      return std::string(data.szInfoTitle) == "注意" && std::string(data.szInfo) == m_dest + "\r\n" + notice;
                  }),
                  c.balloon ? 1 : 0);
        EXPECT_EQ(profile::Get(profile::kLastRunWrittenMB), 1);  // two files of one byte
    }
    TestSeams().notifyIcon = nullptr;
}

TEST(DiskSpace, LowBelowAGigabyteOrTwiceWhatTheLastRunWroteShortBelowOnce)
{
    const ULONGLONG GB = 1024ULL * 1024 * 1024;
    const struct {
        ULONGLONG available, lastRun;
        bool low, isShort;
    } cases[] = {
        {GB - 1, 0, true, false},              // under a gigabyte
        {GB, 0, false, false},                 // a gigabyte exactly
        {3 * GB, 2 * GB, true, false},         // under twice the last run
        {4 * GB, 2 * GB, false, false},        // twice exactly
        {2 * GB - 1, 2 * GB, true, true},      // the last run would not fit
        {100 * GB, 100 * GB, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.available) + " free, last run " + std::to_string(c.lastRun));
        EXPECT_EQ(SpaceIsLow(c.available, c.lastRun), c.low);
        EXPECT_EQ(SpaceIsShort(c.available, c.lastRun), c.isShort);
    }
    EXPECT_EQ(LowSpaceText(1536ULL * 1024 * 1024 - 1), "保存先の空き容量は残り 1535 MB です");
}


// Folders that share a last component merge into one folder, the later listed one's
// file winning, with nobody asked: runs go on alone.
TEST_F(SchedulerTest, FoldersOfTheSameNameMergeWithoutAQuestion)
{
    MakeFolders(m_source + "\\A\\Docs");
    MakeFolders(m_source + "\\B\\Docs");
    WriteBytes(m_source + "\\A\\Docs\\same.txt", "from A");
    WriteBytes(m_source + "\\A\\Docs\\onlyA.txt", "A");
    WriteBytes(m_source + "\\B\\Docs\\same.txt", "from B");
    UseList({m_source + "\\A\\Docs", m_source + "\\B\\Docs"});
    Interval("0", "1");
    Method(1);
    profile::Set(profile::kGenerationCounter, "BackUpA");
    Start();
    for (int run = 0; run < 6; ++run) {  // the sixth comes back to BackUpA, which holds the merge
        RunOneGeneration();
        int windows = 0;
        ::EnumWindows([](HWND w, LPARAM p) -> BOOL {
            DWORD pid = 0;
            char cls[32] = {};
            ::GetWindowThreadProcessId(w, &pid);
            ::GetClassNameA(w, cls, sizeof(cls));
            if (pid == ::GetCurrentProcessId() && ::IsWindowVisible(w) && std::string(cls) == "#32770")
                ++*reinterpret_cast<int*>(p);
            return TRUE;
        }, reinterpret_cast<LPARAM>(&windows));
        EXPECT_EQ(windows, 1);  // the main window alone
    }
    EXPECT_EQ(m_boxes.Count(), 0u);
    EXPECT_EQ(ReadBytes(m_dest + "\\BackUpA\\Docs\\same.txt"), "from B");
    EXPECT_EQ(ReadBytes(m_dest + "\\BackUpA\\Docs\\onlyA.txt"), "A");
    std::vector<std::string> report = ReportLines(DataFolder());
    ASSERT_GE(report.size(), 2u);
    EXPECT_NE(report[0].find("\t成功\t定期\t" + m_dest + "\\BackUpA\t"), std::string::npos) << report[0];
    EXPECT_EQ(report[1].find("\t上書き\t" + m_dest + "\\BackUpA\\Docs\\same.txt\t"), 0u) << report[1];
}

// A list written before names were read as Windows reads them names the folder
// Docs as "Docs ": its copy is that of Docs, which the emptying of a generation
// keeps, to be brought up to date, and keeps while the folder is away.
TEST_F(SchedulerTest, AListedNameEndingInASpaceKeepsItsCopyInEachGeneration)
{
    Interval("0", "1");
    Method(1);
    UseList({m_source + "\\Docs ", m_source + "\\Photos"});
    profile::Set(profile::kGenerationCounter, "BackUpA");
    // BackUpA and BackUpB hold the copy of Docs from earlier runs.
    std::map<std::string, ULONGLONG> copies;
    for (const char* generation : {"BackUpA", "BackUpB"}) {
        std::string copy = m_dest + "\\" + generation + "\\Docs\\Sub\\a.txt";
        MakeFolders(m_dest + "\\" + generation + "\\Docs\\Sub");
        ASSERT_TRUE(::CopyFileA((m_source + "\\Docs\\Sub\\a.txt").c_str(), copy.c_str(), TRUE));
        copies[generation] = FileIndex(copy);
    }
    Start();
    RunOneGeneration();
    // Kept, not deleted and copied again.
    EXPECT_EQ(FileIndex(m_dest + "\\BackUpA\\Docs\\Sub\\a.txt"), copies["BackUpA"]);
    EXPECT_EQ(SubFolders(m_dest + "\\BackUpA").size(), 2u);
    ASSERT_EQ(GenerationLog().size(), 1u);
    EXPECT_NE(GenerationLog()[0].find("\t成功\t"), std::string::npos) << GenerationLog()[0];

    ASSERT_TRUE(::MoveFileA((m_source + "\\Docs").c_str(), (m_source + "\\away").c_str()));
    RunOneGeneration();
    EXPECT_EQ(FileIndex(m_dest + "\\BackUpB\\Docs\\Sub\\a.txt"), copies["BackUpB"]);
    EXPECT_TRUE(IsFolder(m_dest + "\\BackUpB\\Photos"));
}

// "Docs " beside another Docs in a list written earlier: one copy of that name,
// which holds both folders' files after every run.
TEST_F(SchedulerTest, AListedNameEndingInASpaceSharesTheCopyOfItsName)
{
    MakeFolders(m_source + "\\A\\Docs");
    MakeFolders(m_source + "\\B\\Docs");
    WriteBytes(m_source + "\\A\\Docs\\onlyA.txt", "A");
    WriteBytes(m_source + "\\B\\Docs\\onlyB.txt", "B");
    UseList({m_source + "\\A\\Docs ", m_source + "\\B\\Docs"});
    Interval("0", "1");
    Method(1);
    Start();
    RunOneGeneration();
    EXPECT_EQ(SubFolders(m_dest + "\\BackUpA"), std::vector<std::string>{"Docs"});
    EXPECT_EQ(ReadBytes(m_dest + "\\BackUpA\\Docs\\onlyA.txt"), "A");
    EXPECT_EQ(ReadBytes(m_dest + "\\BackUpA\\Docs\\onlyB.txt"), "B");
    ASSERT_EQ(GenerationLog().size(), 1u);
    EXPECT_NE(GenerationLog()[0].find("\t成功\t"), std::string::npos) << GenerationLog()[0];
}

// A user whose run fails learns which file failed and why; the next good run comes
// first in the report, with the failure still below it.
TEST_F(SchedulerTest, TheReportNamesAFileThatFailedAndWhy)
{
    Interval("0", "1");
    Method(1);
    std::string held = m_source + "\\Docs\\Sub\\a.txt";
    HANDLE file = ::CreateFileA(held.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    std::vector<NOTIFYICONDATAA> tray;  // on this thread, the window's
    RecordTray(tray);
    Start();
    Click(IDC_BTN_HIDE);
    RunOneGeneration();
    ::CloseHandle(file);
    TestSeams().notifyIcon = nullptr;
    // The tip said the run was copying, then what it says at rest; the hidden window
    // told of the failure in a balloon.
    ASSERT_GE(tray.size(), 3u);
    EXPECT_EQ(std::string(tray[tray.size() - 3].szTip).find("バックアップ中 "), 0u) << tray[tray.size() - 3].szTip;
    EXPECT_STREQ(tray[tray.size() - 2].szTip, "バックアップ");
    EXPECT_EQ(tray.back().uFlags, static_cast<UINT>(NIF_INFO));
    EXPECT_NE(std::string(tray.back().szInfo).find(m_dest + "\\BackUpA"), std::string::npos);
    std::vector<std::string> report = ReportLines(DataFolder());
    ASSERT_EQ(report.size(), 2u);
    EXPECT_NE(report[0].find("\t失敗\t定期\t" + m_dest + "\\BackUpA\t"), std::string::npos) << report[0];
    EXPECT_NE(report[0].find("失敗 1 件"), std::string::npos) << report[0];
    std::wstring message = SystemMessage(ERROR_SHARING_VIOLATION);
    std::string ansiMessage = Ansi(message);
    EXPECT_EQ(report[1], "\t失敗\t" + held + "\t" + ansiMessage);

    RunOneGeneration();
    report = ReportLines(DataFolder());
    ASSERT_EQ(report.size(), 3u);
    EXPECT_NE(report[0].find("\t成功\t定期\t" + m_dest + "\\BackUpB\t"), std::string::npos) << report[0];
    EXPECT_NE(report[1].find("\t失敗\t定期\t" + m_dest + "\\BackUpA\t"), std::string::npos) << report[1];
    EXPECT_EQ(report[2].find("\t失敗\t" + held), 0u);
}

// With the list a start makes, what is never the user's work makes no failure and
// has no copy: an Office owner file held with no sharing, a thumbnail cache, a
// recycle bin's folder. Each counts once at the end of the report's words, the
// folder whatever it holds.
TEST_F(SchedulerTest, TheDefaultListLeavesOutAHeldOwnerFileAndCountsEachItemOnce)
{
    Interval("0", "1");
    Method(1);
    std::string owner = m_source + "\\Docs\\~$見積.xlsx";
    WriteBytes(owner, "owner");
    WriteBytes(m_source + "\\Docs\\Sub\\Thumbs.db", "thumbs");
    MakeFolders(m_source + "\\Photos\\$RECYCLE.BIN\\S-1-5");
    WriteBytes(m_source + "\\Photos\\$RECYCLE.BIN\\S-1-5\\x", "x");
    WriteBytes(m_source + "\\Photos\\$RECYCLE.BIN\\y", "y");
    HANDLE file = ::CreateFileA(owner.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    Start();
    RunOneGeneration();
    ::CloseHandle(file);

    std::string copy = m_dest + "\\BackUpA";
    std::vector<std::string> report = ReportLines(DataFolder());
    ASSERT_EQ(report.size(), 1u);
    EXPECT_NE(report[0].find("\t成功\t定期\t" + copy + "\t"), std::string::npos) << report[0];
    const std::string words = "失敗 0 件、省略 0 件、除外 3 件";
    EXPECT_EQ(report[0].substr(report[0].size() - words.size()), words) << report[0];
    EXPECT_NE(GenerationLog().at(0).find("\t成功\t"), std::string::npos);
    EXPECT_EQ(ReadBytes(copy + "\\Docs\\Sub\\a.txt"), "a");
    EXPECT_EQ(ReadBytes(copy + "\\Photos\\b.jpg"), "b");
    EXPECT_FALSE(Exists(copy + "\\Docs\\~$見積.xlsx"));
    EXPECT_FALSE(Exists(copy + "\\Docs\\Sub\\Thumbs.db"));
    EXPECT_FALSE(Exists(copy + "\\Photos\\$RECYCLE.BIN"));
}

// A folder the user adds to the list keeps, in the generation, the copy an earlier
// run made of it, with its files as they were: a change of the list deletes no backup.
TEST_F(SchedulerTest, AnExcludedFolderKeepsItsCopyInTheGeneration)
{
    Interval("0", "1");
    Method(1);
    Start();
    RunOneGeneration();
    std::string copy = m_dest + "\\BackUpA\\Docs\\Sub";
    ASSERT_EQ(ReadBytes(copy + "\\a.txt"), "a");

    ASSERT_TRUE(WriteExcludeList(ExcludeListPath(DataFolder()), {"Sub\\"}));
    WriteBytes(m_source + "\\Docs\\Sub\\a.txt", "a, edited");
    WriteBytes(m_source + "\\Docs\\Sub\\new.txt", "new");
    // The same generation again: stopped, the next cycle reads the counter afresh.
    Click(IDC_BTN_STOP);
    RunTo(m_clock->Now() + 70);
    profile::Set(profile::kGenerationCounter, "BackUpA");
    PressStart();
    RunOneGeneration();

    EXPECT_EQ(Counter(), "BackUpB");
    EXPECT_EQ(ReadBytes(copy + "\\a.txt"), "a");
    EXPECT_FALSE(Exists(copy + "\\new.txt"));
    std::vector<std::string> report = ReportLines(DataFolder());
    ASSERT_GE(report.size(), 1u);
    EXPECT_NE(report[0].find("\t成功\t定期\t" + m_dest + "\\BackUpA\t"), std::string::npos) << report[0];
    EXPECT_NE(report[0].find("削除 0 件"), std::string::npos) << report[0];
    EXPECT_NE(report[0].find("除外 1 件"), std::string::npos) << report[0];
}

// The list is read at every run's start. A missing one leaves out the defaults; so
// does one that cannot be read, and the run fails, with the list and the system's
// error in the report.
TEST_F(SchedulerTest, AnExclusionListThatCannotBeReadLeavesOutTheDefaultsAndFailsTheRun)
{
    struct Case {
        const char* name;
        bool folder;  // a folder stands in the list's place
    };
    const Case cases[] = {{"missing", false}, {"a folder in its place", true}, {"missing again", false}};
    Interval("0", "1");
    Method(1);
    std::string owner = m_source + "\\Docs\\~$見積.xlsx";
    WriteBytes(owner, "owner");
    HANDLE file = ::CreateFileA(owner.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    Start();
    std::string list = ExcludeListPath(DataFolder());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::DeleteFileA(list.c_str());
        ::RemoveDirectoryA(list.c_str());
        if (c.folder) MakeFolders(list);
        std::string generation = m_dest + "\\" + (Counter() == "(none)" ? "BackUpA" : Counter());
        RunOneGeneration();

        EXPECT_FALSE(Exists(generation + "\\Docs\\~$見積.xlsx"));
        EXPECT_EQ(ReadBytes(generation + "\\Docs\\Sub\\a.txt"), "a");
        std::vector<std::string> report = ReportLines(DataFolder());
        ASSERT_GE(report.size(), 1u);
        EXPECT_NE(report[0].find(std::string(c.folder ? "\t失敗" : "\t成功") + "\t定期\t" + generation + "\t"),
                  std::string::npos)
            << report[0];
        EXPECT_NE(report[0].find("除外 1 件"), std::string::npos) << report[0];
        if (c.folder) {
            std::vector<std::string> patterns;
            DWORD error = 0;
            ASSERT_FALSE(ReadExcludeList(list, patterns, &error));
            ASSERT_GE(report.size(), 2u);
            EXPECT_EQ(report[1], "\t失敗\t" + list + "\t" + Ansi(SystemMessage(error)));
            EXPECT_EQ(Text(IDC_STC_ERROR), kErrorLastBackupFailed);
        } else {
            // No item: the line after the run's own is the run before.
            EXPECT_TRUE(report.size() == 1 || report[1][0] != '\t') << report[1];
        }
    }
    ::CloseHandle(file);
    ::RemoveDirectoryA(list.c_str());
}

// A run into a destination that fills up tells so in one item under the destination
// as the window shows it, with every file it left without a copy, instead of one item
// per file; nothing half written stays.
TEST_F(SchedulerTest, AFullDestinationIsOneItemOfTheReport)
{
    Interval("0", "1");
    Method(1);
    Start();
    {
        FullDisk full(L"a.txt", 0, ERROR_DISK_FULL);
        RunOneGeneration();
    }
    RunTo(m_clock->Now() + 3);
    std::vector<std::string> report = ReportLines(DataFolder());
    ASSERT_EQ(report.size(), 2u);
    EXPECT_NE(report[0].find("\t失敗\t定期\t" + m_dest + "\\BackUpA\t"), std::string::npos) << report[0];
    EXPECT_NE(report[0].find("失敗 2 件"), std::string::npos) << report[0];  // a.txt, and b.jpg after it
    EXPECT_EQ(report[1], "\t失敗\t" + m_dest + "\t保存先の空き容量が足りないため、残り 2 件をコピーしませんでした");
    EXPECT_FALSE(Exists(m_dest + "\\BackUpA\\Docs\\Sub\\a.txt"));
    EXPECT_FALSE(Exists(m_dest + "\\BackUpA\\Photos"));
    EXPECT_EQ(Text(IDC_STC_ERROR), kErrorLastBackupFailed);
}

namespace {

// What the setup gives the data folder: every user of the computer may change what
// it holds; and the same as a file inside it inherits them.
const wchar_t kSharedRights[] = L"D:(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1301bf;;;BU)(A;OICI;0x1200a9;;;WD)";
const wchar_t kSharedRightsOfAFile[] = L"D:(A;ID;FA;;;SY)(A;ID;FA;;;BA)(A;ID;0x1301bf;;;BU)(A;ID;0x1200a9;;;WD)";
const char kRightsNotKept[] = "この保存先はアクセス権を保てないため、バックアップはほかのアカウントからも読める恐れがあります";
const char kNotMine[] = "このフォルダの所有者がこのアカウントではないため、バックアップはほかのアカウントからも読める恐れがあります";

bool IsOnWine()
{
    return ::GetProcAddress(::GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr;
}

// The owner of a file or folder as Wine tells it, in SDDL.
std::wstring OwnerOf(const std::string& path)
{
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (::GetNamedSecurityInfoA(path.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                                nullptr, &sd))
        return L"";
    wchar_t* text = nullptr;
    ::ConvertSidToStringSidW(owner, &text);
    std::wstring sid = text ? text : L"";
    ::LocalFree(text);
    ::LocalFree(sd);
    return sid;
}

// Gives a folder to another unix user, whom Wine shows as another account.
void GiveToAnotherAccount(const std::string& folder)
{
    std::string parent = folder.substr(0, folder.find_last_of('\\'));
    std::wstring command = L"Z:\\bin\\chown 1234 " + Widen(folder.substr(parent.size() + 1));
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process;
    ASSERT_TRUE(::CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                                 Widen(parent).c_str(), &startup, &process));
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    // Wine hands a program of the machine to the system and does not wait for its end.
    for (int i = 0; i < 200 && OwnerOf(folder) == MySid(); ++i) ::Sleep(50);
    ASSERT_NE(OwnerOf(folder), MySid());
}

}  // namespace

// Runs into the data folder, the default destination, which every user may change:
// the generation and dated folders and the copies in them are the user's alone, the
// logs, the lists and the report keep the data folder's rights. A folder already
// private is not set again.
TEST_F(SchedulerTest, RunFoldersAndTheirCopiesAreTheUsersAlone)
{
    Interval("0", "1");
    m_dest = DataFolder();
    profile::Set(profile::kDestination, m_dest);
    MakeFolders(DataFolder());
    KeptRights rights;
    rights.Give(DataFolder(), kSharedRights);
    for (int method : {1, 2}) {
        SCOPED_TRACE(method == 1 ? "generations" : "dated");
        Method(method);
        Start();
        std::string run;
        if (method == 1) {
            RunOneGeneration();
            run = m_dest + "\\BackUpA";
        } else {
            DatedRuns(1);
            run = Dated(0);
            EXPECT_EQ(rights.Of(run), PrivateRights());
            EXPECT_EQ(rights.Sets(run), 1);
        }
        for (const char* name : {"BackUpA", "BackUpB", "BackUpC", "BackUpD", "BackUpE", "BackUpFDate"}) {
            EXPECT_EQ(rights.Of(DataFolder() + "\\" + name), PrivateRights()) << name;
            EXPECT_EQ(rights.Sets(DataFolder() + "\\" + name), 1) << name;
        }
        EXPECT_EQ(rights.Of(run + "\\Docs"), PrivateRights());
        EXPECT_EQ(rights.Of(run + "\\Photos"), PrivateRights());
        EXPECT_EQ(rights.Of(run + "\\Docs\\Sub\\a.txt"), PrivateRights(false));
        EXPECT_EQ(rights.Of(run + "\\Photos\\b.jpg"), PrivateRights(false));
        for (const char* name : {method == 1 ? "LogFile.TXT" : "LogDateFile.TXT", "BackUpFileList.TXT",
                                 "ExcludeList.TXT", "BackupReport.TXT"})
            EXPECT_EQ(rights.Of(DataFolder() + "\\" + name), kSharedRightsOfAFile) << name;
        EXPECT_EQ(rights.Of(DataFolder()), kSharedRights);
        EXPECT_EQ(rights.Sets(DataFolder()), 0);
        std::vector<std::string> report = ReportLines(DataFolder());
        ASSERT_FALSE(report.empty());
        EXPECT_NE(report[0].find("\t成功\t定期\t"), std::string::npos) << report[0];
        EXPECT_EQ(std::count_if(report.begin(), report.end(),
                                [](const std::string& line) { return line.find("\t注意\t") != std::string::npos; }),
                  0);
        CloseProgram();
    }
}

// Copies that cannot be made private, for any reason, are made as before, and the run's
// report says so once, naming the first folder that met it and why, however many did.
TEST_F(SchedulerTest, CopiesThatCannotBeMadePrivateAreOneNoticeOfTheRun)
{
    const std::string readable = "ため、バックアップはほかのアカウントからも読める恐れがあります";
    auto refused = [&](DWORD error) {
        std::string message = Ansi(SystemMessage(error));
        if (message.size() >= 2 && message.compare(message.size() - 2, 2, "。") == 0) message.resize(message.size() - 2);
        return "アクセス権の設定を拒まれた（" + message + "）" + readable;
    };
    const std::string notKept = "この保存先はアクセス権を保てない" + readable;
    const std::string notMine = "このフォルダの所有者がこのアカウントではない" + readable;
    const struct {
        const char* name;
        bool fat;
        DWORD refusal, readingRefusal;
        const char* givenAway;  // below the destination; "" for the destination itself, nullptr for none
        std::string why;        // "" for no notice
    } cases[] = {
        {"FAT", true, 0, 0, nullptr, notKept},
        {"a share that refuses rights", false, ERROR_NOT_SUPPORTED, 0, nullptr, refused(ERROR_NOT_SUPPORTED)},
        {"a share that refuses its owner to set them", false, ERROR_ACCESS_DENIED, 0, nullptr,
         refused(ERROR_ACCESS_DENIED)},
        {"a workgroup NAS, which owns every folder made there", false, 0, 0, "", notMine},
        {"a generation another account made first", false, 0, 0, "\\BackUpA", notMine},
        {"rights that cannot be read", false, 0, ERROR_ACCESS_DENIED, nullptr, notMine},
        {"a file system that keeps them", false, 0, 0, nullptr, ""},
    };
    Interval("0", "1");
    Method(1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DeleteTree(m_dest);
        MakeFolders(m_dest);
        profile::Set(profile::kGenerationCounter, "BackUpA");
        KeptRights rights;
        std::unique_ptr<NoRightsVolumes> fat(c.fat ? new NoRightsVolumes : nullptr);
        Start();
        rights.Refuse(c.refusal);
        rights.RefuseReading(c.readingRefusal);
        // On the NAS, what the run makes is the server's too.
        if (c.givenAway) rights.GiveAway(m_dest + c.givenAway, !*c.givenAway);
        RunOneGeneration();
        std::vector<std::string> report = ReportLines(DataFolder());
        ASSERT_FALSE(report.empty());
        EXPECT_NE(report[0].find("\t成功\t定期\t" + m_dest + "\\BackUpA\t"), std::string::npos) << report[0];
        std::vector<std::string> notices;
        std::copy_if(report.begin(), report.end(), std::back_inserter(notices),
                     [](const std::string& line) { return line.find("\t注意\t") != std::string::npos; });
        if (c.why.empty()) {
            EXPECT_TRUE(notices.empty()) << notices[0];
        } else {
            EXPECT_EQ(notices, std::vector<std::string>{"\t注意\t" + m_dest + "\\BackUpA\t" + c.why});
        }
        EXPECT_EQ(ReadBytes(m_dest + "\\BackUpA\\Docs\\Sub\\a.txt"), "a");
        EXPECT_EQ(ReadBytes(m_dest + "\\BackUpA\\Photos\\b.jpg"), "b");
        // A volume that keeps no rights is not asked to keep them.
        if (c.fat) {
            EXPECT_EQ(rights.Sets(m_dest + "\\BackUpA"), 0);
        }
        // Another account's folder keeps its rights; what the run makes in it is private.
        if (c.givenAway && *c.givenAway) {
            EXPECT_EQ(rights.Sets(m_dest + "\\BackUpA"), 0);
            EXPECT_EQ(rights.Of(m_dest + "\\BackUpA\\Docs"), PrivateRights());
        }
        CloseProgram();
        ::DeleteFileA((DataFolder() + "\\BackupReport.TXT").c_str());
    }
}

// A generation folder another account owns keeps its rights: the run never changes
// them (writing into it, that account's own rights decide). What the run makes in
// it is private.
TEST_F(SchedulerTest, AFolderAnotherAccountOwnsKeepsItsRights)
{
    if (!IsOnWine()) GTEST_SKIP() << "a folder of another account is made with the unix chown";
    Interval("0", "1");
    Method(1);
    std::string generation = m_dest + "\\BackUpA";
    MakeFolders(generation);
    GiveToAnotherAccount(generation);
    KeptRights rights;
    std::wstring before = rights.Of(generation);
    ASSERT_NE(before, L"");
    Start();
    RunOneGeneration();
    EXPECT_EQ(rights.Sets(generation), 0);
    EXPECT_EQ(rights.Of(generation), before);
    EXPECT_EQ(OwnerOf(generation), L"S-1-5-7");  // Wine's name for an owner it does not know
    EXPECT_EQ(rights.Of(generation + "\\Docs"), PrivateRights());
    std::vector<std::string> report = ReportLines(DataFolder());
    EXPECT_EQ(std::count(report.begin(), report.end(), "\t注意\t" + generation + "\t" + kNotMine), 1);
}

namespace {

// Holds the setting of one folder's rights until it is let go, and keeps what the
// profile said was under way then.
class HeldSetting : public Gate {
public:
    HeldSetting(KeptRights& rights, const std::string& folder) : m_rights(rights), m_folder(Widen(folder))
    {
        rights.BeforeSet([this](const std::wstring& path) {
            if (CompareNames(PlainPath(path), m_folder) != 0) return;
            Wait([this] { m_underWay = profile::GetWide(profile::kPrivateUnderWay); });
        });
    }
    ~HeldSetting()
    {
        Release();
        m_rights.BeforeSet(nullptr);
    }
    // Read once the setting is held: written before.
    std::wstring UnderWay() const { return m_underWay; }

private:
    KeptRights& m_rights;
    std::wstring m_folder;
    std::wstring m_underWay;
};

}  // namespace

// The backups an earlier version left with the data folder's rights are made private
// on a worker once the window is up: the status line says what it does, the folder it
// sets is kept in the profile meanwhile, and a run that comes due waits for the end.
TEST_F(SchedulerTest, EarlierBackupsAreMadePrivateOnceTheWindowIsUpAndRunsWait)
{
    Interval("0", "1");
    Method(1);
    profile::Set(profile::kGenerationCounter, "BackUpB");
    std::string dated = m_dest + "\\BackUpFDate\\20240101000000";
    for (const std::string& folder : {m_dest + "\\BackUpA", dated}) {
        MakeFolders(folder + "\\Docs");
        WriteBytes(folder + "\\Docs\\old.txt", "old");
    }
    KeptRights rights;
    rights.Give(m_dest, kSharedRights);
    HeldSetting held(rights, dated);
    OpenWhileMakingPrivate();
    ASSERT_TRUE(PumpUntil([&] { return held.Waiting(); }, 20000, m_dlg.get()));
    std::string working = "現在" + dated + "フォルダのアクセス権を設定中";
    EXPECT_EQ(Text(IDC_STC_STATUS), working);
    EXPECT_EQ(held.UnderWay(), L"\\\\?\\" + Widen(dated));
    EXPECT_EQ(rights.Of(m_dest + "\\BackUpA"), PrivateRights());

    Click(IDC_BTN_START);
    EXPECT_EQ(Text(IDC_STC_STATUS), working);
    RunTo(m_clock->Now() + 600);
    EXPECT_EQ(Counter(), "BackUpB");
    EXPECT_FALSE(Exists(m_dest + "\\BackUpB\\Docs"));

    held.Release();
    RunOneGeneration();
    EXPECT_EQ(ReadBytes(m_dest + "\\BackUpB\\Docs\\Sub\\a.txt"), "a");
    for (const std::string& folder : {m_dest + "\\BackUpA", dated, m_dest + "\\BackUpFDate"}) {
        EXPECT_EQ(rights.Of(folder), PrivateRights()) << folder;
        EXPECT_EQ(rights.Sets(folder), 1) << folder;
    }
    EXPECT_EQ(rights.Of(dated + "\\Docs\\old.txt"), PrivateRights(false));
    EXPECT_EQ(profile::GetWide(profile::kPrivateUnderWay), L"");
    EXPECT_EQ(Text(IDC_STC_STATUS), kStatusWaiting);
}

// 今すぐバックアップ asked for meanwhile waits for the end as well.
TEST_F(SchedulerTest, BackupNowWaitsWhileBackupsAreMadePrivate)
{
    Method(1);
    profile::Set(profile::kGenerationCounter, "BackUpB");
    MakeFolders(m_dest + "\\BackUpA\\Docs");
    KeptRights rights;
    HeldSetting held(rights, m_dest + "\\BackUpA");
    OpenWhileMakingPrivate();
    ASSERT_TRUE(PumpUntil([&] { return held.Waiting(); }, 20000, m_dlg.get()));
    Command(ID_TRAY_BACKUP_NOW);
    RunTo(m_clock->Now() + 120);
    EXPECT_EQ(Counter(), "BackUpB");
    EXPECT_FALSE(Exists(m_dest + "\\BackUpB\\Docs"));
    held.Release();
    RunOneGeneration();
    EXPECT_EQ(ReadBytes(m_dest + "\\BackUpB\\Docs\\Sub\\a.txt"), "a");
}

// Ending the program while a folder's rights are set does not wait for the setting,
// which the profile keeps for the next start.
TEST_F(SchedulerTest, EndingWhileBackupsAreMadePrivateDoesNotWait)
{
    MakeFolders(m_dest + "\\BackUpA\\Docs");
    KeptRights rights;
    HeldSetting held(rights, m_dest + "\\BackUpA");
    OpenWhileMakingPrivate();
    ASSERT_TRUE(PumpUntil([&] { return held.Waiting(); }, 20000, m_dlg.get()));
    Click(IDC_BTN_EXIT);
    EXPECT_TRUE(m_dlg->IsEnded());
    EXPECT_EQ(profile::GetWide(profile::kPrivateUnderWay), L"\\\\?\\" + Widen(m_dest + "\\BackUpA"));
    held.Release();
    EXPECT_TRUE(PumpUntil([this] { return !m_dlg->m_state.MakingPrivate(); }, 20000, m_dlg.get()));
}

// A start after one that stopped while it set a folder's rights sets that folder again,
// although its own rights are as wanted (what it holds may be half done), and goes on
// with the folders not done; those done are not set again. Each dated folder goes
// before BackUpFDate, which holds them.
TEST_F(SchedulerTest, AStartGoesOnMakingBackupsPrivateWhereTheLastOneStopped)
{
    std::string root = m_dest + "\\BackUpFDate";
    std::vector<std::string> dated = {root + "\\20240101000000", root + "\\20240102000000"};
    for (const std::string& folder : {m_dest + "\\BackUpA", m_dest + "\\BackUpB", dated[0], dated[1]}) {
        MakeFolders(folder + "\\Docs");
        WriteBytes(folder + "\\Docs\\old.txt", "old");
    }
    KeptRights rights;
    rights.Give(m_dest, kSharedRights);
    rights.Give(m_dest + "\\BackUpA", PrivateRights());
    rights.Give(dated[0], PrivateRights());
    profile::SetWide(profile::kPrivateUnderWay, L"\\\\?\\" + Widen(dated[0]));
    std::mutex mutex;
    std::vector<std::string> set;
    rights.BeforeSet([&](const std::wstring& path) {
        std::lock_guard<std::mutex> lock(mutex);
        std::string plain = Ansi(PlainPath(path));
        if (mbcs::SameOrInside(plain, m_dest)) set.push_back(plain);
    });
    Open();
    {
        std::lock_guard<std::mutex> lock(mutex);
        EXPECT_EQ(set, (std::vector<std::string>{m_dest + "\\BackUpB", dated[0], dated[1], root}));
    }
    EXPECT_EQ(profile::GetWide(profile::kPrivateUnderWay), L"");
    rights.BeforeSet(nullptr);
}

// The folders that hold backups, and each folder a run makes in them, are kept out of
// Windows Search's index; the files keep the marks of their sources.
TEST_F(SchedulerTest, BackupFoldersAreKeptOutOfTheSearchIndex)
{
    struct Marks {
        std::mutex mutex;
        std::map<std::string, DWORD> set;
        Marks()
        {
            TestSeams().setFileAttributes = [this](const wchar_t* path, DWORD attributes) {
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    set[Ansi(PlainPath(path))] = attributes;
                }
                return ::SetFileAttributesW(path, attributes);
            };
        }
        ~Marks() { TestSeams().setFileAttributes = nullptr; }
        bool NotIndexed(const std::string& path)
        {
            std::lock_guard<std::mutex> lock(mutex);
            auto found = set.find(path);
            return found != set.end() && (found->second & FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
        }
    } marks;
    Interval("0", "1");
    for (int method : {1, 2}) {
        SCOPED_TRACE(method == 1 ? "generations" : "dated");
        Method(method);
        Start();
        for (const char* name : {"BackUpA", "BackUpB", "BackUpC", "BackUpD", "BackUpE", "BackUpFDate"})
            EXPECT_TRUE(marks.NotIndexed(DataFolder() + "\\" + name)) << name;
        std::string run;
        if (method == 1) {
            RunOneGeneration();
            run = m_dest + "\\BackUpA";
        } else {
            DatedRuns(1);
            run = Dated(0);
            EXPECT_TRUE(marks.NotIndexed(m_dest + "\\BackUpFDate"));
        }
        for (const char* below : {"", "\\Docs", "\\Docs\\Sub", "\\Photos"})
            EXPECT_TRUE(marks.NotIndexed(run + below)) << below;
        EXPECT_FALSE(marks.NotIndexed(run + "\\Docs\\Sub\\a.txt"));
        CloseProgram();
    }
}

// A method the program never writes: runs as the dated method, which deletes nothing,
// and the log has no file for it.
TEST_F(SchedulerTest, UnknownMethodKeepsEveryRunAndLogsNothing)
{
    Interval("0", "1");
    Method(3);
    profile::Set(profile::kGenerationCounter, "BackUpA");
    MakeFolders(m_dest + "\\BackUpA");
    WriteBytes(m_dest + "\\BackUpA\\keep.txt", "keep");
    Start();
    RunOneGeneration();

    EXPECT_EQ(profile::Get(profile::kMethod), 3);
    EXPECT_TRUE(Exists(m_dest + "\\BackUpA\\keep.txt"));
    std::vector<std::string> stamps = Stamps();
    ASSERT_EQ(stamps.size(), 1u);
    EXPECT_TRUE(IsFolder(m_dest + "\\BackUpFDate\\" + stamps[0] + "\\Docs"));
    EXPECT_FALSE(Exists(DataFolder() + "\\LogFile.TXT"));
    EXPECT_FALSE(Exists(DataFolder() + "\\LogDateFile.TXT"));
}

namespace {

// Tries, while the run reports its first failed copy, to open the list file as an
// editor of the list would.
WNDPROC g_errorLineProc = nullptr;
std::string g_listFile;
int g_listOpenedDuringCopy = -1;

LRESULT CALLBACK ErrorLineProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_SETTEXT && lParam && std::string(reinterpret_cast<const char*>(lParam)) == kErrorLastBackupFailed &&
        g_listOpenedDuringCopy < 0) {
        HANDLE file = ::CreateFileA(g_listFile.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                                    nullptr);
        g_listOpenedDuringCopy = file != INVALID_HANDLE_VALUE;
        if (file != INVALID_HANDLE_VALUE) ::CloseHandle(file);
    }
    return ::CallWindowProcA(g_errorLineProc, hWnd, msg, wParam, lParam);
}

}  // namespace

TEST_F(SchedulerTest, ListFileIsFreeWhileARunCopies)
{
    Interval("0", "1");
    Method(1);
    UseList({m_source + "\\Missing", m_source + "\\Docs"});
    Start();
    g_listFile = ListFile();
    g_listOpenedDuringCopy = -1;
    HWND errorLine = m_dlg->GetDlgItem(IDC_STC_ERROR);
    g_errorLineProc = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrA(errorLine, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ErrorLineProc)));
    RunOneGeneration();
    ::SetWindowLongPtrA(errorLine, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_errorLineProc));

    EXPECT_EQ(g_listOpenedDuringCopy, 1);
    EXPECT_TRUE(IsFolder(m_dest + "\\BackUpA\\Docs\\Sub"));
}

// A scheduled run that comes due while a manual backup copies waits for it; one
// that comes due while the manual backup's completion box waits for the user's OK
// goes ahead, since the copying is over.
TEST_F(SchedulerTest, ScheduledRunWaitsForAManualCopyButNotForItsCompletionBox)
{
    Interval("0", "1");
    Method(2);
    Open();
    ASSERT_TRUE(m_dlg->m_state.Claim(BackupRun::Manual));  // a manual backup copying
    __int64 waitStart = PressStart();
    RunTo(waitStart + 300);
    EXPECT_TRUE(Stamps().empty());
    EXPECT_EQ(Counter(), "(none)");
    EXPECT_EQ(m_dlg->m_state.Busy(), BackupRun::Manual);
    m_dlg->m_state.Release(BackupRun::Manual);
    RunUntil([this] { return DatedLog().size() == 1; });
    EXPECT_EQ(Stamps().size(), 1u);
    Click(IDC_BTN_STOP);
    RunTo(m_clock->Now() + 5);

    std::string manualDest = FreshFolder("manual");
    FolderBrowser browser;
    browser.Choose(manualDest);
    m_boxes.Answer(IDYES);
    CompletionGate gate;
    Click(IDC_BTN_MANUAL_BACKUP);
    ASSERT_TRUE(PumpUntil([&] { return gate.Waiting(); }, 20000, m_dlg.get()));
    EXPECT_TRUE(IsFolder(manualDest + "\\Docs\\Sub"));
    EXPECT_EQ(m_dlg->m_state.Busy(), BackupRun::None);

    PressStart();
    RunUntil([this] { return DatedLog().size() == 2; });
    EXPECT_EQ(Stamps().size(), 2u);
    RunTo(m_clock->Now() + 5);
    EXPECT_EQ(Text(IDC_STC_STATUS), kStatusWaiting);
    gate.Release();
    ASSERT_TRUE(PumpUntil([this] { return m_boxes.Texts().back() == kCompleted; }, 20000, m_dlg.get()));
}

namespace {

const char kAlreadyRunning[] = "バックアップは実行中です。終わるまでお待ち下さい。";
const char kNoFolders[] = "バックアップするフォルダが選択されていません。";

// The time a dated run folder's stamp names.
__int64 TimeOf(const std::string& datedFolder)
{
    return StampTime(datedFolder.substr(datedFolder.size() - 14));
}

bool ShowsTip(const std::vector<NOTIFYICONDATAA>& records, const std::string& start)
{
    return std::any_of(records.begin(), records.end(), [&](const NOTIFYICONDATAA& data) {
        return (data.uFlags & NIF_TIP) && std::string(data.szTip).compare(0, start.size(), start) == 0;
    });
}

}  // namespace

// 今すぐバックアップ while stopped: one run into the generation whose turn it is,
// logged and reported as a scheduled run, the generation moved on, the tip counting
// its items; scheduled backup stays stopped.
TEST_F(SchedulerTest, BackupNowWhileStoppedRunsOnceAsAScheduledRunAndStaysStopped)
{
    Method(1);
    profile::Set(profile::kGenerationCounter, "BackUpC");
    Open();
    std::vector<NOTIFYICONDATAA> tray;
    RecordTray(tray);
    Command(ID_TRAY_BACKUP_NOW);
    RunOneGeneration();
    RunTo(m_clock->Now() + 3);
    TestSeams().notifyIcon = nullptr;

    EXPECT_EQ(Counter(), "BackUpD");
    EXPECT_EQ(ReadBytes(m_dest + "\\BackUpC\\Docs\\Sub\\a.txt"), "a");
    EXPECT_EQ(ReadBytes(m_dest + "\\BackUpC\\Photos\\b.jpg"), "b");
    std::vector<std::string> log = GenerationLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("BackUpC"), std::string::npos) << log[0];
    std::vector<std::string> report = ReportLines(DataFolder());
    ASSERT_FALSE(report.empty());
    EXPECT_NE(report[0].find("\t成功\t定期\t" + m_dest + "\\BackUpC\t"), std::string::npos) << report[0];
    EXPECT_TRUE(ShowsTip(tray, "バックアップ中"));
    EXPECT_TRUE(m_dlg->m_state.Stopped());
    EXPECT_FALSE(m_dlg->m_state.RunNowPending());
    EXPECT_TRUE(Enabled(IDC_BTN_START));
    EXPECT_FALSE(Enabled(IDC_BTN_STOP));
    EXPECT_TRUE(Enabled(IDC_BTN_EXCLUDES));
    EXPECT_EQ(Text(IDC_STC_STATUS), kStatusStopped);
    EXPECT_EQ(Text(IDC_STC_ERROR), "");

    // Nothing more runs while stopped.
    m_clock->Stride(60);
    RunTo(m_clock->Now() + 86400);
    EXPECT_EQ(Counter(), "BackUpD");
    EXPECT_EQ(GenerationLog().size(), 1u);
}

// Stopped, the run takes the destination and the method the window shows, as 開始 would.
TEST_F(SchedulerTest, BackupNowWhileStoppedTakesTheDestinationAndMethodTheWindowShows)
{
    Method(1);
    Open();
    std::string shown = FreshFolder("shown");
    m_dlg->SetItemText(IDC_EDT_DEST, shown);
    ::SendMessageA(m_dlg->GetDlgItem(IDC_RAD_DATED), BM_CLICK, 0, 0);
    Command(ID_TRAY_BACKUP_NOW);
    RunUntil([this] { return DatedLog().size() == 1; });
    std::vector<std::string> stamps = SubFolders(shown + "\\BackUpFDate");
    ASSERT_EQ(stamps.size(), 1u);
    EXPECT_TRUE(IsFolder(shown + "\\BackUpFDate\\" + stamps[0] + "\\Docs\\Sub"));
    EXPECT_EQ(profile::Get(profile::kDestination), shown);
    EXPECT_EQ(profile::Method(), BackupMethod::Dated);
    EXPECT_TRUE(Stamps().empty());
}

// Started, the run comes at once and the next due moment stays where it was.
TEST_F(SchedulerTest, BackupNowWhileStartedLeavesTheNextDueMomentAsItWas)
{
    Interval("0", "10");
    Method(2);
    __int64 waitStart = Start();
    RunTo(waitStart + 100);
    Command(ID_TRAY_BACKUP_NOW);
    DatedRuns(1);
    EXPECT_LE(TimeOf(Dated(0)), waitStart + 103);
    RunTo(waitStart + 590);
    EXPECT_EQ(DatedLog().size(), 1u);
    EXPECT_EQ(Text(IDC_STC_STATUS), kStatusWaiting);
    EXPECT_TRUE(Enabled(IDC_BTN_STOP));
    EXPECT_FALSE(Enabled(IDC_BTN_START));
    DatedRuns(2);
    __int64 second = TimeOf(Dated(1));
    EXPECT_GE(second, waitStart + 601);
    EXPECT_LE(second, waitStart + 603);
}

// A fixed time that goes by while the run asked for now copies is run at its end:
// the copying is no sleep, and waits for no make-up minute.
TEST_F(SchedulerTest, AFixedTimePassedWhileABackupNowCopiesIsRunAtItsEnd)
{
    FixedTime("3", "15");
    Method(2);
    Start();
    RunTo(LocalTime(2024, 1, 15, 3, 14, 30));
    std::atomic<bool> jumped{false};
    TestSeams().copyFile = [this, &jumped](const wchar_t* from, const wchar_t* to, BOOL failIfExists) {
        if (!jumped.exchange(true)) m_clock->Jump(120);
        return ::CopyFileW(from, to, failIfExists);
    };
    Command(ID_TRAY_BACKUP_NOW);
    DatedRuns(2);
    TestSeams().copyFile = nullptr;
    EXPECT_TRUE(jumped);
    __int64 askedAt = LocalTime(2024, 1, 15, 3, 14, 30);
    EXPECT_GE(TimeOf(Dated(0)), askedAt);
    EXPECT_LE(TimeOf(Dated(0)), askedAt + 2);
    EXPECT_GE(TimeOf(Dated(1)), askedAt + 120);
    EXPECT_LE(TimeOf(Dated(1)), askedAt + 124);
    RunTo(LocalTime(2024, 1, 15, 3, 18, 0));
    EXPECT_EQ(DatedLog().size(), 2u);
}

// While any run copies, or one asked for is not over, 今すぐバックアップ only says so
// in a balloon, and 手動バックアップ is refused as during any run.
TEST_F(SchedulerTest, BackupNowWhileARunCopiesOnlySaysSo)
{
    Method(2);
    Open();
    std::vector<NOTIFYICONDATAA> tray;
    RecordTray(tray);
    auto expectOneBalloon = [&] {
        ASSERT_EQ(tray.size(), 1u);
        EXPECT_EQ(tray[0].uFlags, static_cast<UINT>(NIF_INFO));
        EXPECT_STREQ(tray[0].szInfo, kAlreadyRunning);
    };
    for (BackupRun run : {BackupRun::Manual, BackupRun::Scheduled}) {
        SCOPED_TRACE(static_cast<int>(run));
        tray.clear();
        ASSERT_TRUE(m_dlg->m_state.Claim(run));
        Command(ID_TRAY_BACKUP_NOW);
        expectOneBalloon();
        EXPECT_FALSE(m_dlg->m_state.RunNowPending());
        m_dlg->m_state.Release(run);
    }
    RunTo(m_clock->Now() + 5);
    EXPECT_TRUE(Stamps().empty());

    // The clock is held: the request waits for the scheduler's next look.
    tray.clear();
    Command(ID_TRAY_BACKUP_NOW);
    EXPECT_TRUE(m_dlg->m_state.RunNowPending());
    EXPECT_TRUE(tray.empty());
    Command(ID_TRAY_BACKUP_NOW);
    expectOneBalloon();
    FolderBrowser browser;
    Click(IDC_BTN_MANUAL_BACKUP);
    EXPECT_EQ(m_boxes.Texts(), std::vector<std::string>{"バックアップ中の為、バックアップ処理を行えません。"});
    EXPECT_EQ(browser.Calls(), 0);
    TestSeams().notifyIcon = nullptr;
    DatedRuns(1);
    RunTo(m_clock->Now() + 5);
    EXPECT_EQ(DatedLog().size(), 1u);
    EXPECT_FALSE(m_dlg->m_state.RunNowPending());
}

// With no folder listed it says so as 開始 does, the same box, and asks for nothing.
TEST_F(SchedulerTest, BackupNowWithAnEmptyListSaysSoAsStartDoes)
{
    UseList({});
    Open();
    Command(ID_TRAY_BACKUP_NOW);
    EXPECT_FALSE(m_dlg->m_state.RunNowPending());
    Click(IDC_BTN_START);
    std::vector<MessageBoxes::Shown> shown = m_boxes.All();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].text, kNoFolders);
    EXPECT_EQ(shown[0].text, shown[1].text);
    EXPECT_EQ(shown[0].type, shown[1].type);
    EXPECT_EQ(shown[0].caption, shown[1].caption);
    RunTo(m_clock->Now() + 5);
    EXPECT_FALSE(Exists(DataFolder() + "\\LogFile.TXT"));
}

namespace {

// Calls the action on the user-interface thread each time the scheduler asks to
// lock every control: the moment between its due checks and its claim of the run.
class AtRunStart {
public:
    explicit AtRunStart(std::function<void()> action)
    {
        s_action = std::move(action);
        m_hook = ::SetWindowsHookExA(WH_CALLWNDPROC, Proc, nullptr, ::GetCurrentThreadId());
    }
    ~AtRunStart()
    {
        ::UnhookWindowsHookEx(m_hook);
        s_action = nullptr;
    }

private:
    static LRESULT CALLBACK Proc(int code, WPARAM wParam, LPARAM lParam)
    {
        const CWPSTRUCT* sent = reinterpret_cast<const CWPSTRUCT*>(lParam);
        if (code == HC_ACTION && sent->message == WM_SCHEDULER_CONTROLS && sent->wParam == 0 && s_action) s_action();
        return ::CallNextHookEx(nullptr, code, wParam, lParam);
    }
    static std::function<void()> s_action;
    HHOOK m_hook;
};
std::function<void()> AtRunStart::s_action;

}  // namespace

// What must never happen in a run: a 停止 between the due moment and the run lets
// nothing start; an unticked day never holds the busy state, so a closing then logs
// nothing; a generation that cannot be emptied says so and goes back to the wait; a
// log that cannot be read is not written over; a zero or negative interval from an
// edited profile never runs more often than once a minute.
TEST_F(SchedulerTest, StopBetweenTheDueMomentAndTheRunStartsNothing)
{
    StartBefore315WithAnOldBackUpC();
    int stops = 0;
    AtRunStart gate([&] {
        if (stops++ == 0) Click(IDC_BTN_STOP);
    });
    RunTo(LocalTime(2024, 1, 15, 3, 17, 0));
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(Counter(), "BackUpC");
    EXPECT_TRUE(Exists(m_dest + "\\BackUpC\\old.txt"));
    EXPECT_FALSE(Exists(DataFolder() + "\\LogFile.TXT"));
    EXPECT_EQ(m_dlg->m_state.Busy(), BackupRun::None);
    EXPECT_TRUE(Enabled(IDC_BTN_START));
    EXPECT_FALSE(Enabled(IDC_BTN_STOP));
    EXPECT_EQ(Text(IDC_STC_STATUS), kStatusStopped);
}

TEST_F(SchedulerTest, UntickedDayNeverHoldsTheBusyState)
{
    FixedTime("3", "15");
    Method(2);
    profile::Set(profile::kWeekdays[1], 0);
    Start();
    // At each of those moments the end of the session comes: it must find no run to
    // ask about or to log as failed.
    std::vector<BackupRun> seen;
    AtRunStart gate([&] {
        seen.push_back(m_dlg->m_state.Busy());
        EXPECT_NE(::SendMessageA(m_dlg->m_hWnd, WM_QUERYENDSESSION, 0, 0), 0);
    });
    RunTo(LocalTime(2024, 1, 15, 3, 16, 30));
    EXPECT_GT(seen.size(), 10u);  // a new wait about once a second during 3:15
    EXPECT_EQ(std::count(seen.begin(), seen.end(), BackupRun::None), static_cast<long>(seen.size()));
    EXPECT_EQ(m_boxes.Count(), 0u);
    EXPECT_TRUE(Stamps().empty());
    EXPECT_FALSE(Exists(DataFolder() + "\\LogDateFile.TXT"));
}

// A removal that fails counts as a copy that fails: the run goes on with the rest.
TEST_F(SchedulerTest, ItemThatCannotBeRemovedFailsTheRunAndTheRestIsCopied)
{
    Interval("0", "1");
    Method(1);
    MakeFolders(m_dest + "\\BackUpA");
    WriteBytes(m_dest + "\\BackUpA\\held.txt", "held");
    HANDLE held = ::CreateFileA((m_dest + "\\BackUpA\\held.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0,
                                nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    Start();
    RunOneGeneration();
    RunTo(m_clock->Now() + 3);
    ::CloseHandle(held);
    EXPECT_EQ(Counter(), "BackUpB");
    std::vector<std::string> log = GenerationLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("\t失敗\t" + m_dest + "\\BackUpA"), std::string::npos) << log[0];
    EXPECT_EQ(ReadBytes(m_dest + "\\BackUpA\\Docs\\Sub\\a.txt"), "a");
    EXPECT_EQ(ReadBytes(m_dest + "\\BackUpA\\Photos\\b.jpg"), "b");
    EXPECT_EQ(Text(IDC_STC_ERROR), kErrorLastBackupFailed);
    EXPECT_EQ(Text(IDC_STC_STATUS), kStatusWaiting);
    EXPECT_EQ(m_dlg->m_state.Busy(), BackupRun::None);
}

TEST_F(SchedulerTest, GenerationLogThatCannotBeReadIsNotWrittenOver)
{
    Interval("0", "1");
    Method(1);
    const std::string log = "2024年01月01日00時00分00秒\t成功\tD:\\BackUpB\r\n";
    WriteBytes(DataFolder() + "\\LogFile.TXT", log);
    HANDLE held = ::CreateFileA((DataFolder() + "\\LogFile.TXT").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0,
                                nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    Start();
    RunOneGeneration();
    EXPECT_EQ(Counter(), "BackUpB");
    EXPECT_TRUE(IsFolder(m_dest + "\\BackUpA\\Docs\\Sub"));
    ::CloseHandle(held);
    EXPECT_EQ(ReadBytes(DataFolder() + "\\LogFile.TXT"), log);
    // The report says what the log could not.
    std::vector<std::string> report = ReportLines(DataFolder());
    ASSERT_EQ(report.size(), 2u);
    EXPECT_EQ(report[1], "\t失敗\t" + DataFolder() + "\tこの実行をログに記録できませんでした");
}

TEST_F(SchedulerTest, ZeroOrNegativeIntervalRunsAtMostOnceAMinute)
{
    Interval("0", "1");
    Method(2);
    __int64 t = Start();
    const char* const intervals[][2] = {{"0", "0"}, {"0", "-5"}, {"-1", "0"}};
    for (const auto& interval : intervals) {
        profile::Set(profile::kIntervalHours, interval[0]);
        profile::Set(profile::kIntervalMinutes, interval[1]);
        RunTo(t += 300);
    }
    std::vector<std::string> stamps = Stamps();
    std::sort(stamps.begin(), stamps.end());
    ASSERT_GE(stamps.size(), 10u);
    for (size_t i = 1; i < stamps.size(); ++i) EXPECT_GE(StampTime(stamps[i]) - StampTime(stamps[i - 1]), 60);
}

// A listed folder that is the run folder or lies in it would be deleted by the
// emptying: the run fails, empties and copies nothing, and waits on the same
// generation; one beside it runs normally.
TEST_F(SchedulerTest, RunNeverDeletesAListedFolder)
{
    const struct {
        const char* name;
        std::string listed;  // below the destination
        bool refused;
    } cases[] = {
        {"the run folder", "\\BackUpA", true},
        {"inside it", "\\BackUpA\\Docs", true},
        {"inside it, other case and a backslash", "\\backupa\\Docs\\", true},
        {"beside it", "\\Mine\\Docs", false},
    };
    Interval("0", "1");
    Method(1);
    Open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Click(IDC_BTN_STOP);
        UseList({m_source + "\\Docs"});
        DeleteTree(m_dest);
        ::DeleteFileA((DataFolder() + "\\LogFile.TXT").c_str());
        profile::Set(profile::kGenerationCounter, "BackUpA");
        std::string listed = m_dest + c.listed;
        MakeFolders(mbcs::TrimBackslash(listed) + "\\Sub");
        WriteBytes(mbcs::TrimBackslash(listed) + "\\Sub\\a.txt", "keep me");
        PressStart();
        UseList({listed});  // edited by hand while the program waits
        RunUntil([this] { return !GenerationLog().empty(); });
        RunTo(m_clock->Now() + 3);
        std::vector<std::string> log = GenerationLog();
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(ReadBytes(mbcs::TrimBackslash(listed) + "\\Sub\\a.txt"), "keep me");
        if (c.refused) {
            EXPECT_NE(log[0].find("\t失敗\t"), std::string::npos) << log[0];
            EXPECT_EQ(Counter(), "BackUpA");
            EXPECT_EQ(Text(IDC_STC_ERROR), kErrorLastBackupFailed);
        } else {
            EXPECT_NE(log[0].find("\t成功\t"), std::string::npos) << log[0];
            EXPECT_EQ(Counter(), "BackUpB");
            EXPECT_EQ(ReadBytes(m_dest + "\\BackUpA\\Docs\\Sub\\a.txt"), "keep me");
        }
        EXPECT_EQ(Text(IDC_STC_STATUS), kStatusWaiting);
    }
}

// The manual backup: its refusals and questions on the user-interface thread, then
// the copy on a thread of its own.
class ManualBackupTest : public DialogFixture {
protected:
    void SetUp() override
    {
        DialogFixture::SetUp();
        m_source = FreshFolder("src");
        MakeFolders(m_source + "\\Docs");
        WriteBytes(m_source + "\\Docs\\a.txt", "a");
        WriteBytes(ListFile(), m_source + "\\Docs\r\n" + m_source + "\\Missing\r\n");
        m_manualDest = FreshFolder("manual");
        m_browser.reset(new FolderBrowser);
        Open();
    }
    void TearDown() override
    {
        PumpUntil([this] { return m_dlg->m_state.Busy() == BackupRun::None; }, 20000, m_dlg.get());
        m_browser.reset();
        DialogFixture::TearDown();
    }
    std::string Question() const { return m_manualDest + "フォルダへバックアップを開始して宜しいですか"; }

    std::string m_source;
    std::string m_manualDest;
    std::unique_ptr<FolderBrowser> m_browser;
};

TEST_F(ManualBackupTest, EndsBeforeCopyingWhenCancelledOrDeclined)
{
    // Browser cancelled.
    Click(IDC_BTN_MANUAL_BACKUP);
    EXPECT_EQ(m_boxes.Texts(), std::vector<std::string>{"バックアップをキャンセルします。"});
    // Question answered No.
    m_boxes.Clear();
    m_browser->Choose(m_manualDest);
    Click(IDC_BTN_MANUAL_BACKUP);
    ASSERT_EQ(m_boxes.Count(), 1u);
    EXPECT_EQ(m_boxes.All()[0].text, Question());
    EXPECT_EQ(m_boxes.All()[0].type & MB_TYPEMASK, static_cast<UINT>(MB_YESNO));

    PumpFor(300, m_dlg.get());
    EXPECT_FALSE(Exists(m_manualDest + "\\Docs"));
    EXPECT_EQ(Text(IDC_STC_STATUS), kStatusStopped);
    EXPECT_EQ(m_dlg->m_state.Busy(), BackupRun::None);
    EXPECT_EQ(m_browser->Calls(), 2);
    EXPECT_EQ(m_browser->LastFlags(), static_cast<UINT>(BIF_RETURNONLYFSDIRS));
    EXPECT_EQ(m_browser->LastCallback(), &BrowseCallbackProc);
    EXPECT_EQ(m_browser->LastData(), 0);
}

// A manual backup into a destination that fills up: one item under that destination.
TEST_F(ManualBackupTest, AFullDestinationIsOneItemOfTheReport)
{
    m_browser->Choose(m_manualDest);
    m_boxes.Answer(IDYES);
    {
        FullDisk full(L"a.txt", 0, ERROR_DISK_FULL);
        Click(IDC_BTN_MANUAL_BACKUP);
        ASSERT_TRUE(PumpUntil([this] { return !m_boxes.Texts().empty() && m_boxes.Texts().back() == kCompleted; },
                              20000, m_dlg.get()));
    }
    std::vector<std::string> report = ReportLines(DataFolder());
    ASSERT_GE(report.size(), 2u);
    EXPECT_NE(report[0].find("\t失敗\t手動\t" + m_manualDest + "\t"), std::string::npos) << report[0];
    EXPECT_EQ(std::count(report.begin(), report.end(),
                         "\t失敗\t" + m_manualDest + "\t保存先の空き容量が足りないため、残り 1 件をコピーしませんでした"),
              1);
    EXPECT_FALSE(Exists(m_manualDest + "\\Docs\\a.txt"));
}

// The manual backup's copies are a backup of the destination's catalog too.
TEST_F(ManualBackupTest, IsRecordedInTheDestinationsCatalogWithTheHashesOfItsCopies)
{
    m_browser->Choose(m_manualDest);
    m_boxes.Answer(IDYES);
    Click(IDC_BTN_MANUAL_BACKUP);
    ASSERT_TRUE(PumpUntil([this] { return !m_boxes.Texts().empty() && m_boxes.Texts().back() == kCompleted; },
                          20000, m_dlg.get()));
    std::wstring why;
    auto catalog = Catalog::Open(Widen(m_manualDest), why);
    ASSERT_TRUE(catalog) << Narrow(why);
    std::vector<CatalogBackup> backups = catalog->Backups();
    ASSERT_EQ(1u, backups.size());
    EXPECT_EQ(CatalogSeries::Manual, backups[0].series);
    EXPECT_EQ(std::vector<std::wstring>{L"Docs"}, backups[0].copies);
    EXPECT_FALSE(backups[0].success) << "a listed folder is missing";
    std::vector<CatalogFile> items;
    ASSERT_TRUE(catalog->Contents(backups[0].seq, L"Docs", items));
    ASSERT_EQ(1u, items.size());
    EXPECT_EQ("ca978112ca1bbdcafac231b39a23dc4da786eff8147c4e72b9807785afee48bb", Sha256Text(items[0].hash));
}

TEST_F(ManualBackupTest, CopiesEveryFolderAndReportsTheEndAfterFailures)
{
    m_browser->Choose(m_manualDest);
    m_boxes.Answer(IDYES);
    CompletionGate gate;
    Click(IDC_BTN_MANUAL_BACKUP);
    ASSERT_TRUE(PumpUntil([&] { return gate.Waiting(); }, 20000, m_dlg.get()));
    EXPECT_EQ(Text(IDC_STC_ERROR), kErrorLastBackupFailed);
    EXPECT_TRUE(Exists(m_manualDest + "\\Docs\\a.txt"));

    // The copying is over while the box waits for its OK.
    EXPECT_EQ(m_dlg->m_state.Busy(), BackupRun::None);
    EXPECT_EQ(Text(IDC_STC_STATUS), kStatusWaiting);

    gate.Release();
    ASSERT_TRUE(PumpUntil([this] { return m_boxes.Texts().back() == kCompleted; }, 20000, m_dlg.get()));
    EXPECT_FALSE(Exists(DataFolder() + "\\LogDateFile.TXT"));
    EXPECT_FALSE(ProfileHas(profile::kGenerationCounter));
}

// A manual backup's copy is the user's alone; the chosen folder keeps its rights.
TEST_F(ManualBackupTest, TheCopyIsTheUsersAloneAndTheChosenFolderKeepsItsRights)
{
    KeptRights rights;
    rights.Give(m_manualDest, kSharedRights);
    m_browser->Choose(m_manualDest);
    m_boxes.Answer(IDYES);
    Click(IDC_BTN_MANUAL_BACKUP);
    ASSERT_TRUE(PumpUntil([this] { return !m_boxes.Texts().empty() && m_boxes.Texts().back() == kCompleted; }, 20000,
                          m_dlg.get()));
    EXPECT_EQ(ReadBytes(m_manualDest + "\\Docs\\a.txt"), "a");
    EXPECT_EQ(rights.Of(m_manualDest + "\\Docs"), PrivateRights());
    EXPECT_EQ(rights.Of(m_manualDest + "\\Docs\\a.txt"), PrivateRights(false));
    EXPECT_EQ(rights.Of(m_manualDest), kSharedRights);
    EXPECT_EQ(rights.Sets(m_manualDest), 0);

    // Onto a volume that keeps no rights: the copy is made, and the report says so once.
    NoRightsVolumes fat;
    std::string onFat = m_manualDest + "\\fat";
    MakeFolders(onFat);
    m_browser->Choose(onFat);
    m_boxes.Clear();
    m_boxes.Answer(IDYES);
    Click(IDC_BTN_MANUAL_BACKUP);
    ASSERT_TRUE(PumpUntil([this] { return !m_boxes.Texts().empty() && m_boxes.Texts().back() == kCompleted; }, 20000,
                          m_dlg.get()));
    EXPECT_EQ(ReadBytes(onFat + "\\Docs\\a.txt"), "a");
    std::vector<std::string> report = ReportLines(DataFolder());
    EXPECT_EQ(std::count(report.begin(), report.end(), "\t注意\t" + onFat + "\\Docs\t" + kRightsNotKept), 1);
}

namespace {

// A question of the shell's, which a copy onto an existing folder raises: a visible
// dialog of this process that is not the main window.
HWND ShellQuestionBesides(HWND main)
{
    struct Search {
        HWND main, found;
    } search = {main, nullptr};
    ::EnumWindows([](HWND w, LPARAM p) -> BOOL {
        Search& s = *reinterpret_cast<Search*>(p);
        DWORD pid = 0;
        char cls[32] = {};
        ::GetWindowThreadProcessId(w, &pid);
        ::GetClassNameA(w, cls, sizeof(cls));
        if (w == s.main || pid != ::GetCurrentProcessId() || !::IsWindowVisible(w) || std::string(cls) != "#32770")
            return TRUE;
        s.found = w;
        return FALSE;
    }, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

}  // namespace

// The manual backup follows the exclusion list, onto an earlier copy too: nobody is
// asked, what is excluded is not copied, and nothing of the earlier copy is removed.
TEST_F(ManualBackupTest, FollowsTheExclusionListAndRemovesNothingFromAnEarlierCopy)
{
    WriteBytes(m_source + "\\Docs\\~$a.docx", "owner");
    std::string copy = m_manualDest + "\\Docs";
    MakeFolders(copy);
    WriteBytes(copy + "\\a.txt", "earlier");
    WriteBytes(copy + "\\old.txt", "old");
    m_browser->Choose(m_manualDest);
    m_boxes.Answer(IDYES);
    Click(IDC_BTN_MANUAL_BACKUP);
    int questions = 0;
    ASSERT_TRUE(PumpUntil(
        [&] {
            if (HWND question = ShellQuestionBesides(m_dlg->GetSafeHwnd())) {
                ++questions;
                ::PostMessageA(question, WM_COMMAND, IDNO, 0);
            }
            return !m_boxes.Texts().empty() && m_boxes.Texts().back() == kCompleted;
        },
        20000, m_dlg.get()));
    EXPECT_EQ(questions, 0);
    EXPECT_EQ(ReadBytes(copy + "\\a.txt"), "a");
    EXPECT_EQ(ReadBytes(copy + "\\old.txt"), "old");
    EXPECT_FALSE(Exists(copy + "\\~$a.docx"));
    std::vector<std::string> report = ReportLines(DataFolder());
    ASSERT_GE(report.size(), 1u);
    EXPECT_NE(report[0].find("\t手動\t" + m_manualDest + "\t"), std::string::npos) << report[0];
    EXPECT_NE(report[0].find("削除 0 件"), std::string::npos) << report[0];
    EXPECT_NE(report[0].find("除外 1 件"), std::string::npos) << report[0];
}
