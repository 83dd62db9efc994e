// The backup log on real files: the two formats and their single writer, the
// generation lines read back from the log, the closing bookkeeping, and the viewer.
#include "tests/support/TestSupport.h"
#include <thread>

using namespace test;

namespace {

const char kStamp[] = "2024年01月15日09時30分05秒";

std::string Line(const char* result, const std::string& target)
{
    return std::string(kStamp) + "\t" + result + "\t" + target;
}

}  // namespace

// A dialog object without a window, as the writer needs nothing else, on a clock
// that stands at 9:30:05 on 15 January 2024 (local time).
class LogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ClearProfile();
        m_dlg.m_strDataFolder = FreshFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
        m_dest = "D:\\Save";
        SYSTEMTIME local = {2024, 1, 1, 15, 9, 30, 5, 0};
        SYSTEMTIME universal;
        FILETIME ft;
        ::TzSpecificLocalTimeToSystemTime(nullptr, &local, &universal);
        ::SystemTimeToFileTime(&universal, &ft);
        __int64 t = ((static_cast<__int64>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime) / 10000000 - 11644473600LL;
        TestSeams().now = [t] { return t; };
    }
    void TearDown() override { TestSeams().now = nullptr; }

    void Method(int type) { App().WriteProfileInt("BackupPath", "type", type); }
    std::string LogPath() const { return m_dlg.m_strDataFolder + "\\LogFile.TXT"; }
    std::string DatedLogPath() const { return m_dlg.m_strDataFolder + "\\LogDateFile.TXT"; }
    std::vector<std::string> Log() const { return Lines(ReadBytes(LogPath())); }
    std::vector<std::string> DatedLog() const { return Lines(ReadBytes(DatedLogPath())); }

    CKurabanDlg m_dlg;
    std::string m_dest;
};

TEST_F(LogTest, GenerationLogHoldsTheLatestLineOfEachGenerationInOrder)
{
    Method(1);
    EXPECT_EQ(m_dlg.WriteBackupLog(1, m_dest + "\\BackUpC"), 1);
    EXPECT_EQ(ReadBytes(LogPath()), Line("成功", m_dest + "\\BackUpC") + "\r\n");

    m_dlg.WriteBackupLog(1, m_dest + "\\BackUpE");
    m_dlg.WriteBackupLog(1, m_dest + "\\BackUpA");
    m_dlg.WriteBackupLog(2, m_dest + "\\BackUpD");
    m_dlg.WriteBackupLog(1, m_dest + "\\backupb");
    const std::vector<std::string> all = {
        Line("成功", m_dest + "\\BackUpA"), Line("成功", m_dest + "\\backupb"), Line("成功", m_dest + "\\BackUpC"),
        Line("失敗", m_dest + "\\BackUpD"), Line("成功", m_dest + "\\BackUpE"),
    };
    EXPECT_EQ(Log(), all);

    std::vector<std::string> expected = all;
    expected[2] = Line("失敗", m_dest + "\\BackUpC");
    m_dlg.WriteBackupLog(0, m_dest + "\\BackUpC");
    EXPECT_EQ(Log(), expected);
    EXPECT_FALSE(Exists(DatedLogPath()));
}

// Only the five generations have a place in the file: any other target leaves it
// byte for byte as it was, and makes none when there is none.
TEST_F(LogTest, TargetThatIsNoGenerationLeavesTheGenerationLogAlone)
{
    Method(1);
    for (const char* target : {"D:\\Save\\Old", "", "BackUpF", "D:\\Save\\BackUpA\\x"}) {
        SCOPED_TRACE(target);
        ::DeleteFileA(LogPath().c_str());
        EXPECT_EQ(m_dlg.WriteBackupLog(0, target), 0);
        EXPECT_FALSE(Exists(LogPath()));

        m_dlg.WriteBackupLog(1, m_dest + "\\BackUpA");
        m_dlg.WriteBackupLog(1, m_dest + "\\BackUpB");
        std::string before = ReadBytes(LogPath());
        m_dlg.WriteBackupLog(0, target);
        EXPECT_EQ(ReadBytes(LogPath()), before);
    }
}

TEST_F(LogTest, DatedLogKeepsTheNewestHundredLines)
{
    Method(2);
    struct Case {
        int emptyLineAt;  // 0: none
        size_t lines;
    };
    for (const Case& c : {Case{0, 100}, Case{10, 99}, Case{120, 100}}) {
        SCOPED_TRACE(c.emptyLineAt);
        std::string old;
        for (int i = 1; i <= 150; ++i) old += (i == c.emptyLineAt ? std::string() : "old " + std::to_string(i)) + "\r\n";
        WriteBytes(DatedLogPath(), old);
        EXPECT_EQ(m_dlg.WriteBackupLog(1, m_dest + "\\BackUpFDate"), 1);
        std::vector<std::string> log = DatedLog();
        ASSERT_EQ(log.size(), c.lines);
        EXPECT_EQ(log[0], Line("成功", m_dest + "\\BackUpFDate"));
        EXPECT_EQ(log[1], c.emptyLineAt == 1 ? "old 2" : "old 1");
        EXPECT_EQ(log.back(), "old 99");
    }
    ::DeleteFileA(DatedLogPath().c_str());
    m_dlg.WriteBackupLog(3, m_dest + "\\BackUpFDate");
    EXPECT_EQ(DatedLog(), std::vector<std::string>{Line("失敗", m_dest + "\\BackUpFDate")});
    EXPECT_FALSE(Exists(LogPath()));
}

TEST_F(LogTest, OtherMethodTouchesNoLogFile)
{
    Method(3);
    WriteBytes(DatedLogPath(), "old\r\n");
    EXPECT_EQ(m_dlg.WriteBackupLog(1, m_dest + "\\BackUpA"), 1);
    EXPECT_EQ(m_dlg.WriteBackupLog(1, m_dest + "\\BackUpFDate"), 1);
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
        HANDLE held = ::CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(held, INVALID_HANDLE_VALUE);
        EXPECT_EQ(m_dlg.WriteBackupLog(1, m_dest + "\\BackUpB"), 0);
        ::CloseHandle(held);
        EXPECT_EQ(ReadBytes(path), Line("成功", m_dest + "\\BackUpA") + "\r\n");
        EXPECT_FALSE(Exists(path + ".new"));
    }
}

// Writers on several threads at once (the scheduler and the closing bookkeeping)
// lose none of each other's lines.
TEST_F(LogTest, WritersAtTheSameTimeLoseNoLine)
{
    const int kThreads = 4, kWrites = 20;
    auto writeAll = [this](int thread) {
        for (int i = 0; i < kWrites; ++i)
            m_dlg.WriteBackupLog(1, m_dest + "\\T" + std::to_string(thread) + "\\" + std::to_string(i));
    };
    Method(2);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) threads.emplace_back(writeAll, t);
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(DatedLog().size(), static_cast<size_t>(kThreads * kWrites));

    Method(1);
    threads.clear();
    for (const char* generation : {"BackUpA", "BackUpB", "BackUpC", "BackUpD", "BackUpE"}) {
        threads.emplace_back([this, generation] {
            for (int i = 0; i < kWrites; ++i) m_dlg.WriteBackupLog(i % 2, m_dest + "\\" + generation);
        });
    }
    for (std::thread& thread : threads) thread.join();
    std::vector<std::string> log = Log();
    ASSERT_EQ(log.size(), 5u);
    EXPECT_EQ(log[0], Line("成功", m_dest + "\\BackUpA"));
    EXPECT_EQ(log[4], Line("成功", m_dest + "\\BackUpE"));
}

TEST_F(LogTest, GenerationLinesAreReadBackByTheirTarget)
{
    WriteBytes(LogPath(), Line("成功", m_dest + "\\BackUpA") + "\r\n" + "no generation here\r\n" +
                              Line("失敗", "BackUpC") + "\r\n" + Line("成功", "E:\\ソフト\\backupe") + "\r\n" +
                              Line("成功", m_dest + "\\BackUpA\\Docs") + "\r\n" + Line("失敗", m_dest + "\\BackUpA") +
                              "\r\n");
    m_dlg.m_strLogBackUpB = "kept\n";
    m_dlg.ReadGenerationLog();
    EXPECT_EQ(m_dlg.m_strLogBackUpA, Line("失敗", m_dest + "\\BackUpA") + "\n");
    EXPECT_EQ(m_dlg.m_strLogBackUpB, "kept\n");
    EXPECT_EQ(m_dlg.m_strLogBackUpC, Line("失敗", "BackUpC") + "\n");
    EXPECT_EQ(m_dlg.m_strLogBackUpD, "");
    EXPECT_EQ(m_dlg.m_strLogBackUpE, Line("成功", "E:\\ソフト\\backupe") + "\n");
}

// Ending the program during a run: a failure line under the counter's bare name,
// kept by the next writes, and the counter one further.
TEST_F(LogTest, InterruptedRunIsLoggedAsFailedAndKept)
{
    Method(1);
    m_dlg.WriteBackupLog(1, m_dest + "\\BackUpB");
    m_dlg.WriteBackupLog(1, m_dest + "\\BackUpC");
    App().WriteProfileString("BuckNuNo", "DirNo", "BackUpC");
    m_dlg.FinishInterruptedRun();
    EXPECT_EQ(Log(), (std::vector<std::string>{Line("成功", m_dest + "\\BackUpB"), Line("失敗", "BackUpC")}));
    EXPECT_EQ(App().GetProfileString("BuckNuNo", "DirNo"), "BackUpD");

    m_dlg.m_strLogBackUpC.clear();
    m_dlg.WriteBackupLog(1, m_dest + "\\BackUpD");
    EXPECT_EQ(Log(), (std::vector<std::string>{Line("成功", m_dest + "\\BackUpB"), Line("失敗", "BackUpC"),
                                               Line("成功", m_dest + "\\BackUpD")}));

    // No counter yet: the first generation. After dated runs it is empty and stays so.
    ::RegDeleteTreeA(HKEY_CURRENT_USER, (App().ProfileRoot() + "\\BuckNuNo").c_str());
    m_dlg.FinishInterruptedRun();
    EXPECT_EQ(Log()[0], Line("失敗", "BackUpA"));
    EXPECT_EQ(App().GetProfileString("BuckNuNo", "DirNo"), "BackUpB");

    Method(2);
    App().WriteProfileString("BuckNuNo", "DirNo", "");
    m_dlg.FinishInterruptedRun();
    EXPECT_EQ(DatedLog(), std::vector<std::string>{Line("失敗", "")});
    EXPECT_EQ(App().GetProfileString("BuckNuNo", "DirNo", "x"), "");
}

TEST(Generations, NextGenerationFollowsTheRotation)
{
    CKurabanDlg dlg;
    const std::pair<const char*, const char*> cases[] = {
        {"BackUpA", "BackUpB"}, {"D:\\Save\\BackUpB", "BackUpC"}, {"BackUpC", "BackUpD"},
        {"backupd", "BackUpE"}, {"X:\\BACKUPE", "BackUpA"},       {"D:\\Save\\BackUpFDate", ""},
        {"Old", ""},            {"", ""},                         {"D:\\ソBackUpA", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(dlg.NextGeneration(c.first), c.second) << c.first;
}

// ログフォルダを開く: a copy of the log of the method in force, opened by the shell.
class LogViewerTest : public DialogFixture {
protected:
    void SetUp() override
    {
        DialogFixture::SetUp();
        TestSeams().shellExecute = [this](HWND owner, const char* verb, const char* file, const char* parameters,
                                          const char* folder, int show) {
            m_opened.push_back(file);
            EXPECT_EQ(owner, m_dlg->m_hWnd);
            EXPECT_EQ(verb, nullptr);
            EXPECT_EQ(parameters, nullptr);
            EXPECT_EQ(folder, nullptr);
            EXPECT_EQ(show, SW_SHOW);
            return reinterpret_cast<HINSTANCE>(42);
        };
    }
    void TearDown() override
    {
        TestSeams().shellExecute = nullptr;
        DialogFixture::TearDown();
    }
    std::vector<std::string> m_opened;
};

TEST_F(LogViewerTest, OpensACopyOfTheLogOfTheMethodInForce)
{
    std::string copy = DataFolder() + "\\CopyLogFile.TXT";
    WriteBytes(DataFolder() + "\\LogFile.TXT", "generations\r\n");
    WriteBytes(DataFolder() + "\\LogDateFile.TXT", "dated\r\n");
    Open();

    App().WriteProfileInt("BackupPath", "type", 1);
    Click(IDC_BTN_OPEN_LOG_FOLDER);
    EXPECT_EQ(ReadBytes(copy), "generations\r\n");
    App().WriteProfileInt("BackupPath", "type", 2);
    Click(IDC_BTN_OPEN_LOG_FOLDER);
    EXPECT_EQ(ReadBytes(copy), "dated\r\n");
    // No log for the method: the copy of before is opened.
    App().WriteProfileInt("BackupPath", "type", 3);
    Click(IDC_BTN_OPEN_LOG_FOLDER);
    EXPECT_EQ(ReadBytes(copy), "dated\r\n");
    EXPECT_EQ(m_opened, std::vector<std::string>(3, copy));
    EXPECT_TRUE(m_boxes.Texts().empty());
}
