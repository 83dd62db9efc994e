#pragma once
// When scheduled runs are due: the rules, as functions of the stored schedule and
// the time (seconds since 1970).
#include <string>

// Fixed time: the whole minute H:M of every day. Interval: strictly more than the
// interval, at least one minute, has gone by since the wait began.
bool IsDue(__int64 now, __int64 waitStart);
// Whether the weekday of now is ticked in the weekday dialog.
bool IsTickedWeekday(__int64 now);
// 0 for Sunday (Sakamoto's rule).
int DayOfWeek(int year, int month, int day);
// The name of a dated run's folder: the local time as 14 digits, "%Y%m%d%H%M%S".
std::string RunStamp(__int64 now);
// Fixed-time mode holds the scheduler past the run's minute.
bool IsFixedTime();
