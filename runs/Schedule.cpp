#include "runs/Schedule.h"
#include "platform/Seams.h"
#include "settings/Profile.h"
#include <algorithm>
#include <cstdio>

namespace {

const __int64 kMinute = 60;
const __int64 kHour = 60 * kMinute;
const __int64 kDay = 24 * kHour;

// How far local time is ahead of universal time at t.
bool ZoneOffset(__int64 t, __int64& offset)
{
    SYSTEMTIME st;
    if (!ClockLocalTime(t, st)) return false;
    offset = CalendarSeconds(st) - t;
    return true;
}

// The first instant whose local time on the date is at or after hour:minute: that
// time itself, its first pass when the zone repeats it, or the end of the gap when
// the zone skips it; -1 when the clock cannot say. Windows does not say which pass
// it takes for such a time, so its conversion of H:M is not relied on.
__int64 FirstLocalInstant(const SYSTEMTIME& date, int hour, int minute)
{
    SYSTEMTIME wanted = date;
    wanted.wHour = static_cast<WORD>(hour);
    wanted.wMinute = static_cast<WORD>(minute);
    wanted.wSecond = 0;
    __int64 wall = CalendarSeconds(wanted);
    // The zone's offsets well before and well after that time: no zone is more than 14
    // hours from universal time, nor changes its offset twice within a day and a half.
    const __int64 apart = 18 * kHour;
    __int64 before, after;
    if (wall < 0 || !ZoneOffset(wall - apart, before) || !ZoneOffset(wall + apart, after)) return -1;
    auto localAt = [](__int64 t) {
        __int64 offset;
        return ZoneOffset(t, offset) ? t + offset : -1;
    };
    __int64 early = wall - std::max(before, after), late = wall - std::min(before, after);
    if (localAt(early) == wall) return early;
    if (localAt(late) == wall) return late;
    // Skipped: local time jumps past it between the two.
    while (late - early > 1) {
        __int64 middle = early + (late - early) / 2;
        (localAt(middle) >= wall ? late : early) = middle;
    }
    return late;
}

// The start of the local day after t's.
__int64 NextLocalDay(__int64 t)
{
    SYSTEMTIME st, next;
    if (!ClockLocalTime(t, st)) return t + kDay;
    // Noon, a day on, is on the next date whatever the zone does.
    st.wHour = 12;
    st.wMinute = st.wSecond = 0;
    if (!CalendarTime(CalendarSeconds(st) + kDay, next)) return t + kDay;
    return std::max(FirstLocalInstant(next, 0, 0), t + 1);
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

__int64 FixedMomentOn(const Schedule& schedule, __int64 day)
{
    SYSTEMTIME st;
    if (schedule.hour < 0 || schedule.hour > 23 || schedule.minute < 0 || schedule.minute > 59 ||
        !ClockLocalTime(day, st))
        return -1;
    return FirstLocalInstant(st, schedule.hour, schedule.minute);
}

bool IsDue(const Schedule& schedule, __int64 now, __int64 last)
{
    if (!schedule.fixedTime) return now > last + schedule.interval;
    __int64 moment = FixedMomentOn(schedule, now);
    return moment >= 0 && now >= moment && now < moment + kMinute;
}

__int64 IntervalStart(const Schedule& schedule, __int64 newestRun, __int64 now)
{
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
        for (__int64 day = from; day <= to && moments.size() < limit; day = NextLocalDay(day)) {
            __int64 moment = FixedMomentOn(schedule, day);
            if (moment < 0) break;
            if (moment > from && moment <= to && IsTickedWeekday(schedule, moment)) moments.push_back(moment);
        }
        return moments;
    }
    // The first interval after last that comes after from, then on; an unticked day
    // is passed over whole.
    __int64 step = schedule.interval;
    __int64 moment = last + step;
    if (moment <= from) moment += ((from - moment) / step + 1) * step;
    while (moment <= to && moments.size() < limit) {
        if (IsTickedWeekday(schedule, moment)) {
            moments.push_back(moment);
            moment += step;
        } else {
            __int64 nextDay = NextLocalDay(moment);
            moment += ((nextDay - moment + step - 1) / step) * step;
        }
    }
    return moments;
}

bool NotWatched(__int64 lookBefore, __int64 look)
{
    return look - lookBefore > kMinute;
}

bool SetBack(__int64 lookBefore, __int64 look)
{
    return lookBefore - look > kMinute;
}

bool MissedWhileAsleep(const Schedule& schedule, __int64 last, __int64 lookBefore, __int64 look)
{
    return NotWatched(lookBefore, look) && !DueMoments(schedule, last, lookBefore, look, 1).empty();
}

bool MissedWhileAway(const Schedule& schedule, __int64 newestRun, __int64 notBefore, __int64 started)
{
    return newestRun != 0 && !DueMoments(schedule, newestRun, std::max(newestRun, notBefore), started, 1).empty();
}

__int64 MakeUpStart(__int64 noticed)
{
    return noticed + kMinute;
}

int DaysWithoutBackup(const Schedule& schedule, __int64 lastGood, __int64 now)
{
    if (now - lastGood < 3 * kDay) return 0;
    if (DueMoments(schedule, lastGood, lastGood, now, 3).size() < 3) return 0;
    return static_cast<int>((now - lastGood) / kDay);
}

int DayOfWeek(int year, int month, int day)
{
    static const int offsets[12] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    if (month < 3) --year;
    return (year + year / 4 - year / 100 + year / 400 + offsets[month - 1] + day) % 7;
}

std::string RunStamp(__int64 now)
{
    SYSTEMTIME st = {};
    ClockLocalTime(now, st);
    char text[32];
    std::snprintf(text, sizeof(text), "%04d%02d%02d%02d%02d%02d", st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute,
                  st.wSecond);
    return text;
}

__int64 StampTime(const std::wstring& stamp)
{
    auto number = [&](size_t at, size_t digits) { return static_cast<WORD>(std::stoi(stamp.substr(at, digits))); };
    SYSTEMTIME st = {};
    st.wYear = number(0, 4);
    st.wMonth = number(4, 2);
    st.wDay = number(6, 2);
    st.wHour = number(8, 2);
    st.wMinute = number(10, 2);
    st.wSecond = number(12, 2);
    __int64 t = ClockFromLocal(st);
    return t < 0 ? 0 : t;
}
