/*
 * Replaces the program's time and sleep with a simulated clock, and turns calendar dates into the
 * seconds it counts in. The constructor hooks Read and Sleep into the test seams; each sleep then
 * moves the time on, and threads other than the creating one may be stopped inside it. RunUntil,
 * called by the test, releases such a thread and sets the condition for the next stop. The mutex
 * guards the condition and the held and ended flags, while the time itself is atomic.
 */
#include "tests/support/FakeClock.h"
#include "platform/Seams.h"
#include "tests/support/TestSupport.h"

namespace test {

__int64 UniversalTime(int year, int month, int day, int hour, int minute, int second)
{
    // Days from civil (proleptic Gregorian calendar).
    year -= month <= 2;
    __int64 era = (year >= 0 ? year : year - 399) / 400;
    __int64 yearOfEra = year - era * 400;
    // Months count from March, so that a leap day falls at the year's end: 1 March gives 0, 1
    // April 31, 1 January 306.
    __int64 dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    __int64 dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // The subtraction puts day 0 at 1 January 1970: that date counts as year 1969 of the March
    // calendar, era 4, day 135080 of it, and 4 * 146097 + 135080 is 719468.
    __int64 days = era * 146097 + dayOfEra - 719468;
    return ((days * 24 + hour) * 60 + minute) * 60 + second;
}

__int64 LocalTime(int year, int month, int day, int hour, int minute, int second)
{
    // The inverse of the program's own conversion, so that both agree on the zone.
    __int64 guess = UniversalTime(year, month, day, hour, minute, second);
    SYSTEMTIME st;
    ClockLocalTime(guess, st);
    // In Japan's zone the guess reads back nine hours later, so the offset is 32400 and is taken
    // off the guess.
    __int64 offset = UniversalTime(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond) - guess;
    return guess - offset;
}

TIME_ZONE_INFORMATION EasternZone()
{
    // Bias is minutes added to local time to reach universal time: 300 in winter, 300 - 60 = 240
    // in summer. The weekday left at zero means Sunday, and the year left at zero makes the dates
    // recur yearly.
    TIME_ZONE_INFORMATION zone = {};
    zone.Bias = 300;
    zone.DaylightBias = -60;
    // The day of the month counts the weekday's turns in it.
    zone.StandardDate.wMonth = 11;
    zone.StandardDate.wDay = 1;
    zone.StandardDate.wHour = 2;
    zone.DaylightDate.wMonth = 3;
    zone.DaylightDate.wDay = 2;
    zone.DaylightDate.wHour = 2;
    return zone;
}

TIME_ZONE_INFORMATION JapanZone()
{
    TIME_ZONE_INFORMATION zone = {};
    zone.Bias = -540;
    return zone;
}

FakeClock::FakeClock(__int64 start)
    : m_now(start), m_ownThread(::GetCurrentThreadId()), m_holdWhen([] { return true; })
{
    TestSeams().now = [this] { return Read(); };
    TestSeams().sleep = [this](DWORD ms) { Sleep(ms); };
}

FakeClock::~FakeClock()
{
    {
        // Set under the lock, so that a sleeper cannot test the flag, miss the notification and
        // then wait for good.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_ended = true;
    }
    m_resumed.notify_all();
    TestSeams().now = nullptr;
    TestSeams().sleep = nullptr;
}

__int64 FakeClock::Read()
{
    __int64 now = m_now;
    // The exchange lets just one read through for each Mark, even when several threads read at
    // once.
    if (::GetCurrentThreadId() != m_ownThread && m_marked.exchange(false)) m_firstRead = now;
    return now;
}

void FakeClock::Sleep(DWORD ms)
{
    // Whole seconds only: with a stride of 60 a sleep of 1000 ms adds 60, while 500 ms at a stride
    // of 1 adds nothing.
    m_now += m_stride * static_cast<__int64>(ms) / 1000;
    if (::GetCurrentThreadId() != m_ownThread) {
        m_sleeper = ::GetCurrentThreadId();
        std::unique_lock<std::mutex> lock(m_mutex);
        // The condition runs on the sleeping thread with the mutex locked, so it must not call
        // Held or RunUntil, which lock it too.
        if (m_holdWhen && !m_ended && m_holdWhen()) {
            m_held = true;
            m_resumed.wait(lock, [this] { return !m_held || m_ended; });
        }
    }
    // Lets the test thread and the other threads run between the clock's steps.
    ::Sleep(0);
}

// A released thread finishes its present sleep without testing the new condition; the first test
// comes at its next sleep.
void FakeClock::RunUntil(std::function<bool()> condition)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_holdWhen = std::move(condition);
        m_held = false;
    }
    m_resumed.notify_all();
}

bool FakeClock::Held() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_held;
}

void FakeClock::Mark()
{
    // Cleared before the mark is set, or a read between the two steps would be wiped out.
    m_firstRead = -1;
    m_marked = true;
}

bool FakeClock::JoinSleeper(DWORD timeoutMs)
{
    DWORD id = m_sleeper;
    if (id == 0) return true;
    HANDLE thread = ::OpenThread(SYNCHRONIZE, FALSE, id);
    // An id that no longer opens is taken for a thread that has already ended.
    if (!thread) return true;
    bool ended = PumpUntil([thread] { return ::WaitForSingleObject(thread, 0) == WAIT_OBJECT_0; }, timeoutMs);
    ::CloseHandle(thread);
    return ended;
}

}  // namespace test
