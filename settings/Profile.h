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
// A scheduled run marks itself while it copies, and its end removes the mark: a
// start that finds one knows the run never ended. kRunMarkMethod 0 is no mark.
extern const Number kRunMarkMethod;
// The run's folder (a generation, or BackUpFDate) and the dated run's stamp.
extern const Text kRunMarkFolder;
extern const Text kRunMarkStamp;
// When the run began.
extern const Text kRunMarkStart;
// 1 when the closing that gave the run up has logged it.
extern const Number kRunMarkLogged;
// Folders that an interrupted run may have left half written, joined by '|': a
// generation's next run copies every file again, a dated folder is never shared with.
extern const Text kUntrustedFolders;
// Moments the schedule's watch goes by. The first 開始 ever: backups are overdue
// from then when no run has succeeded. The latest change of the schedule's times,
// and the end of the latest time spent stopped: moments before them are not made up.
extern const Text kFirstStarted;
extern const Text kScheduleChanged;
extern const Text kStoppedUntil;
// Folders of backups whose rights were being made private when the program stopped,
// joined by '|': set again at the next start, since a setting cut short leaves the
// folder's own rights as wanted and those of what it holds half done.
extern const Text kPrivateUnderWay;
// The thinning of old dated backups (off by default: every dated backup is kept), what
// it keeps (runs/Retention.h), and whether room is made before a run by deleting the
// oldest backups it does not keep.
extern const Number kThinningOn;
extern const Number kKeepRecent;
extern const Number kKeepDays;
extern const Number kKeepWeeks;
extern const Number kKeepMonths;
extern const Number kKeepYears;
extern const Number kThinForSpace;
// Hosts of the maker's web panel page and of the link buttons' pages.
extern const Text kPanelHost;
extern const Text kLinkHost;

// Where the check after a scheduled run stopped reading a destination's contents: the
// catalog's row of the last content it read (0: none yet), a value named by the
// destination.
extern const char kCheckPlaceSection[];
long long CheckPlace(const std::string& destination);
bool SetCheckPlace(const std::string& destination, long long content);

int Get(const Number& value);
std::string Get(const Text& value);
bool Set(const Number& value, int number);
bool Set(const Text& value, const std::string& text);
// A text value of names the code page may not hold (its default when it is empty).
std::wstring GetWide(const Text& value);
bool SetWide(const Text& value, const std::wstring& text);

// The stored text, or whenMissing when nothing is stored: for a default that names a
// place only the caller knows (the destination's default is the data folder).
std::string GetOr(const Text& value, const std::string& whenMissing);
// A text value read as a decimal number, as the schedule's values are.
int GetNumber(const Text& value);
BackupMethod Method();
// A moment kept as text (seconds since 1970), 0 when none is stored.
__int64 GetTime(const Text& value);
bool SetTime(const Text& value, __int64 t);

}  // namespace profile
