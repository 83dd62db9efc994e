#pragma once
// A clock for the scheduler that moves only when the program sleeps: every
// sleep of a second moves it on by the stride. Other threads than the test's own
// wait in their sleep while the clock is held: it starts held, and runs on only
// until the condition the test gives it holds.
#include "platform/Seams.h"
#include <windows.h>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace test {

// Seconds since 1970 of a local date and time.
__int64 LocalTime(int year, int month, int day, int hour, int minute, int second);
// Seconds since 1970 of a date and time of universal time.
__int64 UniversalTime(int year, int month, int day, int hour, int minute, int second);

// US Eastern time: 5 hours behind universal time, and an hour less from the second
// Sunday of March at 2:00 to the first Sunday of November at 2:00.
TIME_ZONE_INFORMATION EasternZone();
// Japan's: 9 hours ahead, without daylight saving time.
TIME_ZONE_INFORMATION JapanZone();
// The clock's local times in the zone, for the object's life.
class InZone {
public:
    explicit InZone(const TIME_ZONE_INFORMATION& zone) { TestSeams().timeZone = zone; }
    ~InZone() { TestSeams().timeZone.reset(); }
    InZone(const InZone&) = delete;
    InZone& operator=(const InZone&) = delete;
};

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
