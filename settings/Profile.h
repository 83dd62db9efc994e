#pragma once
// The registry profile: every value the program stores, named once with its one
// default. Readers and writers go through these names only.
//
// Some stored names look odd ("BuckNuNo", "type" beside "Path", the interval in
// "HourString" and the fixed time in "HourTimeString", numbers kept as text): they
// stay as they are, since profiles written by earlier versions use them.
#include <string>

enum class BackupMethod { Generations = 1, Dated = 2 };

namespace profile {

struct Number {
    const char* section;
    const char* entry;
    int defaultValue;
};

struct Text {
    const char* section;
    const char* entry;
    const char* defaultValue;
};

// Start scheduled backup when the program starts (0 or 1).
extern const Number kStartOnLaunch;
// Which schedule runs: 1 in kFixedTimeMode is the daily time, anything else the
// interval. kIntervalMode only mirrors the interval radio button for the window.
extern const Number kFixedTimeMode;
extern const Number kIntervalMode;
// The daily time and the interval, as the combo boxes show them.
extern const Text kFixedHour;
extern const Text kFixedMinute;
extern const Text kIntervalHours;
extern const Text kIntervalMinutes;
// The destination base folder; empty means the data folder.
extern const Text kDestination;
// BackupMethod as a number; other numbers run a method that keeps every run.
extern const Number kMethod;
// The generation folder the next run of the repeated method writes into.
extern const Text kGenerationCounter;
// What the last scheduled run wrote, in megabytes rounded up: the next one warns
// when less than that is free.
extern const Number kLastRunWrittenMB;
// Days on which scheduled backups run, Sunday first (0 = not on that day).
extern const Number kWeekdays[7];
// Hosts of the maker's web panel page and of the link buttons' pages.
extern const Text kPanelHost;
extern const Text kLinkHost;

int Get(const Number& value);
std::string Get(const Text& value);
bool Set(const Number& value, int number);
bool Set(const Text& value, const std::string& text);

// The stored text, or whenMissing when nothing is stored: for a default that names a
// place only the caller knows (the destination's default is the data folder).
std::string GetOr(const Text& value, const std::string& whenMissing);
// A text value read as a decimal number, as the schedule's values are.
int GetNumber(const Text& value);
BackupMethod Method();

}  // namespace profile
