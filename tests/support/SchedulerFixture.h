#pragma once
// The dialog on a clock of its own that starts on Monday 15 January 2024 at 3:14:00,
// with two source folders Docs and Photos and a destination of its own: the
// scheduler thread on the real profile, files and shell, whole days in seconds.
#include "tests/support/FakeClock.h"
#include "tests/support/TestSupport.h"
#include "settings/Profile.h"
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace test {

inline std::vector<std::string> SubFolders(const std::string& folder)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE search = ::FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        std::string name = found.cFileName;
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && name != "." && name != "..") names.push_back(name);
    } while (::FindNextFileA(search, &found));
    ::FindClose(search);
    return names;
}

inline std::string Counter()
{
    return profile::GetOr(profile::kGenerationCounter, "(none)");
}

// The time a stamped run folder was named after.
inline __int64 StampTime(const std::string& stamp)
{
    auto part = [&](size_t at, size_t n) { return std::atoi(stamp.substr(at, n).c_str()); };
    return LocalTime(part(0, 4), part(4, 2), part(6, 2), part(8, 2), part(10, 2), part(12, 2));
}

// Keeps a copy of every tray icon record on its way to the shell, until the seam is emptied.
inline void RecordTray(std::vector<NOTIFYICONDATAA>& records)
{
    TestSeams().notifyIcon = [&records](DWORD, const NOTIFYICONDATAA& data) {
        records.push_back(data);
        return true;
    };
}

// The report's lines, read back into the code page of the program.
inline std::vector<std::string> ReportLines(const std::string& dataFolder)
{
    std::string bytes = ReadBytes(dataFolder + "\\BackupReport.TXT");
    if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) bytes.erase(0, 3);
    return Lines(Ansi(FromUtf8(bytes)));
}

class SchedulerTest : public DialogFixture {
protected:
    void SetUp() override
    {
        DialogFixture::SetUp();
        m_clock.reset(new FakeClock(LocalTime(2024, 1, 15, 3, 14, 0)));
        m_source = FreshFolder("src");
        MakeFolders(m_source + "\\Docs\\Sub");
        WriteBytes(m_source + "\\Docs\\Sub\\a.txt", "a");
        MakeFolders(m_source + "\\Photos");
        WriteBytes(m_source + "\\Photos\\b.jpg", "b");
        m_dest = FreshFolder("dest");
        profile::Set(profile::kDestination, m_dest);
        UseList({m_source + "\\Docs", m_source + "\\Photos"});
        // Whatever the machine's disk holds, the destination has room.
        TestSeams().diskFreeSpace = [](const wchar_t*, ULARGE_INTEGER* available, ULARGE_INTEGER* total) {
            available->QuadPart = 500ULL << 30;
            total->QuadPart = 1000ULL << 30;
            return TRUE;
        };
    }
    void TearDown() override
    {
        EndScheduler();
        DialogFixture::TearDown();
        m_clock.reset();
        TestSeams().diskFreeSpace = nullptr;
    }

    void UseList(const std::vector<std::string>& folders)
    {
        std::string bytes;
        for (const std::string& folder : folders) bytes += folder + "\r\n";
        WriteBytes(ListFile(), bytes);
    }
    void FixedTime(const char* hour, const char* minute)
    {
        profile::Set(profile::kFixedTimeMode, 1);
        profile::Set(profile::kIntervalMode, 0);
        profile::Set(profile::kFixedHour, hour);
        profile::Set(profile::kFixedMinute, minute);
    }
    void Interval(const char* hours, const char* minutes)
    {
        profile::Set(profile::kFixedTimeMode, 0);
        profile::Set(profile::kIntervalMode, 1);
        profile::Set(profile::kIntervalHours, hours);
        profile::Set(profile::kIntervalMinutes, minutes);
    }
    void Method(int type) { profile::Set(profile::kMethod, type); }
    // Daily at 3:15 into BackUpC, which holds the copy of an earlier run.
    void StartBefore315WithAnOldBackUpC()
    {
        FixedTime("3", "15");
        Method(1);
        profile::Set(profile::kGenerationCounter, "BackUpC");
        MakeFolders(m_dest + "\\BackUpC");
        WriteBytes(m_dest + "\\BackUpC\\old.txt", "old");
        Start();
    }

    // Opens the dialog and presses 開始; returns the start of the first wait.
    __int64 Start()
    {
        Open();
        return PressStart();
    }
    __int64 PressStart()
    {
        m_clock->Mark();
        Click(IDC_BTN_START);
        EXPECT_EQ(Text(IDC_STC_STATUS), kStatusWaiting);
        RunUntil([this] { return m_clock->FirstReadAfterMark() >= 0; });
        return m_clock->FirstReadAfterMark();
    }
    // Lets the scheduler run until the condition holds after one of its sleeps.
    void RunUntil(std::function<bool()> condition)
    {
        m_clock->RunUntil(std::move(condition));
        ASSERT_TRUE(PumpUntil([this] { return m_clock->Held(); }, 120000, m_dlg.get()))
            << "the clock stands at " << m_clock->Now();
    }
    void RunTo(__int64 t)
    {
        RunUntil([this, t] { return m_clock->Now() >= t; });
    }
    void RunOneGeneration()
    {
        std::string before = Counter();
        RunUntil([before] { return Counter() != before; });
    }
    // Ends the scheduler thread before the dialog object goes.
    void EndScheduler()
    {
        if (!m_dlg) return;
        m_dlg->m_state.End();
        m_dlg->m_state.Stop();
        m_clock->RunUntil(nullptr);
        EXPECT_TRUE(m_clock->JoinSleeper(20000));
        Close();
    }
    // Ends the program, so that it can be opened again on a clock that holds again.
    void CloseProgram()
    {
        EndScheduler();
        m_clock->RunUntil([] { return true; });
    }
    // Runs until the dated log holds n runs.
    void DatedRuns(size_t n)
    {
        RunUntil([this, n] { return DatedLog().size() == n; });
    }
    // The dated folder of the run i (from 0), oldest first; only a stamp names one.
    std::string Dated(size_t i) const
    {
        std::vector<std::string> stamps = Stamps();
        stamps.erase(std::remove_if(stamps.begin(), stamps.end(), [](const std::string& s) { return s.size() != 14; }),
                     stamps.end());
        std::sort(stamps.begin(), stamps.end());
        return m_dest + "\\BackUpFDate\\" + stamps.at(i);
    }
    std::vector<std::string> Stamps() const { return SubFolders(m_dest + "\\BackUpFDate"); }
    std::vector<std::string> DatedLog() const { return Lines(ReadBytes(DataFolder() + "\\LogDateFile.TXT")); }
    std::vector<std::string> GenerationLog() const { return Lines(ReadBytes(DataFolder() + "\\LogFile.TXT")); }

    std::unique_ptr<FakeClock> m_clock;
    std::string m_source;
    std::string m_dest;
};

}  // namespace test
