#include "engine/Schedule.h"
#include "platform/Seams.h"
#include "settings/Profile.h"
#include <cstdio>

bool IsFixedTime()
{
    return profile::Get(profile::kFixedTimeMode) == 1;
}

bool IsDue(__int64 now, __int64 waitStart)
{
    if (IsFixedTime()) {
        SYSTEMTIME st;
        int nowHour = -1, nowMinute = -1;
        if (ClockLocalTime(now, st)) {
            nowHour = st.wHour;
            nowMinute = st.wMinute;
        }
        return nowHour == profile::GetNumber(profile::kFixedHour) && nowMinute == profile::GetNumber(profile::kFixedMinute);
    }
    // A zero or negative interval from an edited profile would copy without pause.
    __int64 interval = static_cast<__int64>(profile::GetNumber(profile::kIntervalHours)) * 60 +
                       profile::GetNumber(profile::kIntervalMinutes);
    return now > waitStart + (interval < 1 ? 1 : interval) * 60;
}

int DayOfWeek(int year, int month, int day)
{
    static const int offsets[12] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    if (month < 3) --year;
    return (year + year / 4 - year / 100 + year / 400 + offsets[month - 1] + day) % 7;
}

bool IsTickedWeekday(__int64 now)
{
    SYSTEMTIME st;
    if (!ClockLocalTime(now, st)) return false;
    return profile::Get(profile::kWeekdays[DayOfWeek(st.wYear, st.wMonth, st.wDay)]) != 0;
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
