/*
 * Works out when runs are due, and which were missed, from a Schedule and times in seconds.
 * StoredSchedule reads the profile into that Schedule. DueMoments is the core: it lists the due
 * moments after from, up to and including to, and the checks for missed runs and for days without
 * a backup only ask whether it finds enough of them. Weekdays and fixed times are judged in local
 * time.
 */
#include "engine/Schedule.h"
#include "platform/Seams.h"
#include "settings/Profile.h"
#include <algorithm>
#include <cstdio>

namespace {

const __int64 kMinute = 60;
const __int64 kDay = 24 * 60 * 60;

// Local midnight of the day after t's.
__int64 NextLocalDay(__int64 t)
{
    SYSTEMTIME st;
    if (!ClockLocalTime(t, st)) return t + kDay;
    st.wHour = st.wMinute = st.wSecond = 0;
    __int64 midnight = ClockFromLocal(st);
    // Two days ahead, then back to that day's midnight: right across a daylight-saving shift.
    SYSTEMTIME next;
    // 36 hours after midnight is noon of the next day. A day of 23 or 25 hours makes that 13:00 or
    // 11:00, still the same date.
    ClockLocalTime(midnight + kDay + kDay / 2, next);
    next.wHour = next.wMinute = next.wSecond = 0;
    // At least t + 1, so that the loops stepping by this function always move forward.
    return std::max(ClockFromLocal(next), t + 1);
}

bool AnyWeekday(const Schedule& schedule)
{
    return std::find(std::begin(schedule.weekdays), std::end(schedule.weekdays), true) != std::end(schedule.weekdays);
}

}  // namespace

Schedule StoredSchedule()
{
    Schedule schedule;
    schedule.fixedTime = profile::Get(profile::kFixedTimeMode) == 1;
    schedule.hour = profile::GetNumber(profile::kFixedHour);
    schedule.minute = profile::GetNumber(profile::kFixedMinute);
    // A zero or negative interval from an edited profile would copy without pause.
    __int64 minutes = static_cast<__int64>(profile::GetNumber(profile::kIntervalHours)) * 60 +
                      profile::GetNumber(profile::kIntervalMinutes);
    schedule.interval = std::max<__int64>(minutes, 1) * kMinute;
    for (int day = 0; day < 7; ++day) schedule.weekdays[day] = profile::Get(profile::kWeekdays[day]) != 0;
    return schedule;
}

bool IsDue(const Schedule& schedule, __int64 now, __int64 last)
{
    // Strictly more: with last 1000 and an interval of 60, 1060 is not yet due and 1061 is.
    if (!schedule.fixedTime) return now > last + schedule.interval;
    SYSTEMTIME st;
    if (!ClockLocalTime(now, st)) return false;
    // Stays true for the whole minute, so a caller that looks each second must itself avoid a
    // second run.
    return st.wHour == schedule.hour && st.wMinute == schedule.minute;
}

__int64 IntervalStart(const Schedule& schedule, __int64 newestRun, __int64 now)
{
    // A wait still running is carried on: newestRun 1000 and interval 3600 give 1000 at time 2000,
    // but at 4600 the wait starts anew. No run (0) or one in the future also gives now.
    return newestRun && newestRun <= now && newestRun + schedule.interval > now ? newestRun : now;
}

bool IsTickedWeekday(const Schedule& schedule, __int64 t)
{
    SYSTEMTIME st;
    if (!ClockLocalTime(t, st)) return false;
    return schedule.weekdays[DayOfWeek(st.wYear, st.wMonth, st.wDay)];
}

std::vector<__int64> DueMoments(const Schedule& schedule, __int64 last, __int64 from, __int64 to, size_t limit)
{
    std::vector<__int64> moments;
    if (!AnyWeekday(schedule) || to <= from) return moments;
    if (schedule.fixedTime) {
        // Such a time never matches in IsDue either, so it has no due moments.
        if (schedule.hour < 0 || schedule.hour > 23 || schedule.minute < 0 || schedule.minute > 59) return moments;
        // Starts at from itself, so that its own day is looked at too; later rounds start at local
        // midnights.
        for (__int64 day = from; day <= to && moments.size() < limit; day = NextLocalDay(day)) {
            SYSTEMTIME st;
            if (!ClockLocalTime(day, st)) break;
            st.wHour = static_cast<WORD>(schedule.hour);
            st.wMinute = static_cast<WORD>(schedule.minute);
            st.wSecond = 0;
            __int64 moment = ClockFromLocal(st);
            if (moment > from && moment <= to && IsTickedWeekday(schedule, moment)) moments.push_back(moment);
        }
        return moments;
    }
    // The first interval after last that comes after from, then on; an unticked day
    // is passed over whole.
    __int64 step = schedule.interval;
    __int64 moment = last + step;
    // With last 0, step 60 and from 150, 60 grows by (90 / 60 + 1) * 60 = 120 to 180. From 180
    // gives 240, as from itself is excluded.
    if (moment <= from) moment += ((from - moment) / step + 1) * step;
    while (moment <= to && moments.size() < limit) {
        if (IsTickedWeekday(schedule, moment)) {
            moments.push_back(moment);
            moment += step;
        } else {
            __int64 nextDay = NextLocalDay(moment);
            // Whole steps, rounded up, keep the rhythm counted from last: 5000 s to midnight with
            // a step of 3600 moves on by 7200.
            moment += ((nextDay - moment + step - 1) / step) * step;
        }
    }
    return moments;
}

bool NotWatched(__int64 lookBefore, __int64 look)
{
    return look - lookBefore > kMinute;
}

bool MissedWhileAsleep(const Schedule& schedule, __int64 last, __int64 lookBefore, __int64 look)
{
    return NotWatched(lookBefore, look) && !DueMoments(schedule, last, lookBefore, look, 1).empty();
}

bool MissedWhileAway(const Schedule& schedule, __int64 newestRun, __int64 notBefore, __int64 started)
{
    // Without any recorded run (0) nothing counts as missed.
    return newestRun != 0 && !DueMoments(schedule, newestRun, std::max(newestRun, notBefore), started, 1).empty();
}

__int64 MakeUpStart(__int64 noticed)
{
    return noticed + kMinute;
}

int DaysWithoutBackup(const Schedule& schedule, __int64 lastGood, __int64 now)
{
    if (now - lastGood < 3 * kDay) return 0;
    // Three days alone are not enough: with one ticked weekday and a fixed time, ten days hold at
    // most two due moments, so the result is 0.
    if (DueMoments(schedule, lastGood, lastGood, now, 3).size() < 3) return 0;
    return static_cast<int>((now - lastGood) / kDay);
}

int DayOfWeek(int year, int month, int day)
{
    static const int offsets[12] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    // January and February count with the year before, which puts the leap day at the year's end.
    // month must be 1 to 12, as it indexes the table.
    if (month < 3) --year;
    return (year + year / 4 - year / 100 + year / 400 + offsets[month - 1] + day) % 7;
}

std::string RunStamp(__int64 now)
{
    SYSTEMTIME st = {};
    ClockLocalTime(now, st);
    char text[32];
    // The zero padding gives each field a fixed width; PreviousDatedFolder relies on it when it
    // compares names as text.
    std::snprintf(text, sizeof(text), "%04d%02d%02d%02d%02d%02d", st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute,
                  st.wSecond);
    return text;
}
