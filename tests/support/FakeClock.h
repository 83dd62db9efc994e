#pragma once
// A clock for the scheduler that moves only when the program sleeps: every
// sleep of a second moves it on by the stride. Other threads than the test's own
// wait in their sleep while the clock is held: it starts held, and runs on only
// until the condition the test gives it holds.
#include <windows.h>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace test {

// Seconds since 1970 of a local date and time.
__int64 LocalTime(int year, int month, int day, int hour, int minute, int second);

class FakeClock {
public:
    explicit FakeClock(__int64 start);
    ~FakeClock();

    __int64 Now() const { return m_now; }
    void Stride(__int64 seconds) { m_stride = seconds; }
    // Moves the clock on at once, as a computer that slept sees it when it wakes.
    void Jump(__int64 seconds) { m_now += seconds; }
    // Lets the clock run until, after a sleep, the condition holds; nullptr runs it freely.
    void RunUntil(std::function<bool()> condition);
    // True while another thread waits in its sleep.
    bool Held() const;
    // The first clock value that another thread reads after Mark.
    void Mark();
    __int64 FirstReadAfterMark() const { return m_firstRead; }
    // Waits, pumping messages, until the other thread that slept last has ended.
    bool JoinSleeper(DWORD timeoutMs);

private:
    __int64 Read();
    void Sleep(DWORD ms);

    std::atomic<__int64> m_now;
    std::atomic<__int64> m_stride{1};
    std::atomic<__int64> m_firstRead{-1};
    std::atomic<bool> m_marked{false};
    std::atomic<DWORD> m_sleeper{0};
    DWORD m_ownThread;
    mutable std::mutex m_mutex;
    std::condition_variable m_resumed;
    std::function<bool()> m_holdWhen;
    bool m_held = false;
    bool m_ended = false;
};

}  // namespace test
