#pragma once
// When scheduled runs are due, were missed, and have stopped succeeding: rules over
// the stored schedule and times (seconds since 1970), free of threads and windows.
#include <string>
#include <vector>

struct Schedule {
    bool fixedTime = true;  // else every interval
    int hour = 0, minute = 0;
    __int64 interval = 60;  // seconds, at least a minute
    bool weekdays[7] = {true, true, true, true, true, true, true};  // Sunday first

    // The same times, whatever the weekdays.
    bool SameTimes(const Schedule& other) const
    {
        return fixedTime == other.fixedTime &&
               (fixedTime ? hour == other.hour && minute == other.minute : interval == other.interval);
    }
};

// The schedule as the profile holds it now.
Schedule StoredSchedule();

// The due moment of a fixed time on the local day of day: the first instant of that
// day whose local time is at or after H:M. A time that daylight saving skips is due
// when the gap ends, one that it repeats at its first pass. -1 for H:M outside the
// clock, or a time that cannot be converted.
__int64 FixedMomentOn(const Schedule& schedule, __int64 day);
// Fixed time: now lies in the minute from the due moment of its day. Interval:
// strictly more than the interval has gone by since last.
bool IsDue(const Schedule& schedule, __int64 now, __int64 last);
// What an interval counts from at the start of a wait: the newest run, unless that
// is overdue (or still to come, after the clock went back); then now.
__int64 IntervalStart(const Schedule& schedule, __int64 newestRun, __int64 now);
// Whether the weekday of t is ticked.
bool IsTickedWeekday(const Schedule& schedule, __int64 t);
// The due moments in (from, to], oldest first, at most limit of them, each on a
// ticked weekday: the fixed time's moment of every day, or the interval after last
// and every interval after that.
std::vector<__int64> DueMoments(const Schedule& schedule, __int64 last, __int64 from, __int64 to, size_t limit);
// Whether the program was not watching between two looks at the clock: asleep,
// hibernating or frozen.
bool NotWatched(__int64 lookBefore, __int64 look);
// Whether the clock was set back between two looks: a fast clock corrected, or
// another system of the computer that keeps it hours apart.
bool SetBack(__int64 lookBefore, __int64 look);
// Whether a due moment went by while the program was not watching: asleep between
// two looks at the clock (last: the run an interval counts from).
bool MissedWhileAsleep(const Schedule& schedule, __int64 last, __int64 lookBefore, __int64 look);
// Whether a due moment went by while the program was not running, between the newest
// scheduled run and the program's start. None without a run (a first start), nor
// before notBefore (the schedule's times changed, or the time was spent stopped), nor
// after a run that lies in the future (the clock was set back).
bool MissedWhileAway(const Schedule& schedule, __int64 newestRun, __int64 notBefore, __int64 started);
// One run makes up for every missed moment, a minute after the wake, the start or
// 開始 noticed them, so that network and USB drives are back first.
__int64 MakeUpStart(__int64 noticed);
// Days since the newest good run when backups have stopped succeeding: it is older
// than three due moments and at least three days; 0 while all is well.
int DaysWithoutBackup(const Schedule& schedule, __int64 lastGood, __int64 now);

// 0 for Sunday (Sakamoto's rule).
int DayOfWeek(int year, int month, int day);
// The name of a dated run's folder: the local time as 14 digits, "%Y%m%d%H%M%S".
std::string RunStamp(__int64 now);
// The clock value of a 14-digit stamp read as local time; 0 when it is no date.
__int64 StampTime(const std::wstring& stamp);
