/*
 * Names the program's settings as constants of section, entry and default, and reads and writes
 * them through the application's profile. The typed helpers build on Get and Set, so a missing
 * entry falls back to the default kept with its constant. Times and the check places are stored as
 * decimal text, which holds 64-bit values that the int entries cannot. Nothing is cached here:
 * each read asks the profile again.
 */
#include "settings/Profile.h"
#include "platform/WideText.h"
#include "platform/WinApp.h"
#include <cstdlib>

namespace profile {

const Number kStartOnLaunch = {"AppStartType", "AppStart", 0};
const Number kFixedTimeMode = {"BackupTimeType", "Time", 1};
const Number kIntervalMode = {"BackupTimeType", "Span", 0};
const Text kFixedHour = {"TimeString", "HourTimeString", "0"};
const Text kFixedMinute = {"TimeString", "MinutesTimeString", "0"};
// Fifteen minutes, what the window shows on a first start, is also what runs when
// an edited profile lacks the interval.
const Text kIntervalHours = {"TimeString", "HourString", "0"};
const Text kIntervalMinutes = {"TimeString", "MinutesString", "15"};
const Text kDestination = {"BackupPath", "Path", ""};
const Number kMethod = {"BackupPath", "type", static_cast<int>(BackupMethod::Dated)};
const Text kGenerationCounter = {"BuckNuNo", "DirNo", "BackUpA"};
const Number kLastRunWrittenMB = {"BackupPath", "LastRunMB", 0};
// Sunday is index 0, the numbering Windows uses for wDayOfWeek, so the order must stay.
const Number kWeekdays[7] = {
    {"WeekSetting", "Sunday", 1},   {"WeekSetting", "Monday", 1}, {"WeekSetting", "Tuesday", 1},
    {"WeekSetting", "Wednesday", 1}, {"WeekSetting", "Thursday", 1}, {"WeekSetting", "Friday", 1},
    {"WeekSetting", "Saturday", 1},
};
const Number kRunMarkMethod = {"RunMark", "Method", 0};
const Text kRunMarkFolder = {"RunMark", "Folder", ""};
const Text kRunMarkStamp = {"RunMark", "Stamp", ""};
const Text kRunMarkStart = {"RunMark", "Start", ""};
const Number kRunMarkLogged = {"RunMark", "Logged", 0};
const Text kUntrustedFolders = {"RunMark", "Untrusted", ""};
const Text kFirstStarted = {"Watch", "FirstStarted", ""};
const Text kScheduleChanged = {"Watch", "ScheduleChanged", ""};
const Text kStoppedUntil = {"Watch", "StoppedUntil", ""};
const Text kPrivateUnderWay = {"PrivateFolders", "UnderWay", ""};
const Number kThinningOn = {"Thinning", "On", 0};
const Number kKeepRecent = {"Thinning", "Recent", 10};
const Number kKeepDays = {"Thinning", "Days", 30};
const Number kKeepWeeks = {"Thinning", "Weeks", 12};
const Number kKeepMonths = {"Thinning", "Months", 24};
const Number kKeepYears = {"Thinning", "Years", 0};
const Number kThinForSpace = {"Thinning", "ForSpace", 0};
const Text kPanelHost = {"WebHost", "PanelHost", "panel.kumoriza.example"};
const Text kLinkHost = {"WebHost", "LinkHost", "www.kumoriza.example"};
// The entries of this section are named by the destination itself, so there is no constant for
// them.
const char kCheckPlaceSection[] = "CheckPlace";

// A destination without an entry, or with text that does not begin with a number, gives 0.
long long CheckPlace(const std::string& destination)
{
    return std::strtoll(AfxGetApp()->GetProfileString(kCheckPlaceSection, destination.c_str(), "0").c_str(), nullptr, 10);
}

bool SetCheckPlace(const std::string& destination, long long content)
{
    return AfxGetApp()->WriteProfileString(kCheckPlaceSection, destination.c_str(), std::to_string(content)) !=
           FALSE;
}

// GetProfileInt returns an unsigned number; the cast brings a stored negative back as negative,
// which is why callers that need a count clamp it.
int Get(const Number& value)
{
    return static_cast<int>(AfxGetApp()->GetProfileInt(value.section, value.entry, value.defaultValue));
}

std::string Get(const Text& value)
{
    return AfxGetApp()->GetProfileString(value.section, value.entry, value.defaultValue);
}

bool Set(const Number& value, int number)
{
    return AfxGetApp()->WriteProfileInt(value.section, value.entry, number) != FALSE;
}

bool Set(const Text& value, const std::string& text)
{
    return AfxGetApp()->WriteProfileString(value.section, value.entry, text) != FALSE;
}

// The wide read takes no default, so empty text stands for a missing entry: an entry stored as
// empty also yields the default.
std::wstring GetWide(const Text& value)
{
    std::wstring text = AfxGetApp()->GetProfileWideString(value.section, value.entry);
    return text.empty() ? Widen(value.defaultValue) : text;
}

bool SetWide(const Text& value, const std::wstring& text)
{
    return AfxGetApp()->WriteProfileWideString(value.section, value.entry, text) != FALSE;
}

// The caller's fallback replaces the constant's own default, which is not consulted here.
std::string GetOr(const Text& value, const std::string& whenMissing)
{
    return AfxGetApp()->GetProfileString(value.section, value.entry, whenMissing.c_str());
}

// For numbers kept as text, such as the hours and minutes: "07" gives 7, and text without a
// leading number gives 0.
int GetNumber(const Text& value)
{
    return std::atoi(Get(value).c_str());
}

// The number is cast as it stands, so a value outside the enum in an edited profile reaches the
// caller unchanged.
BackupMethod Method()
{
    return static_cast<BackupMethod>(Get(kMethod));
}

// Reads back the decimal text SetTime writes; text without a leading number gives 0.
__int64 GetTime(const Text& value)
{
    return std::strtoll(Get(value).c_str(), nullptr, 10);
}

bool SetTime(const Text& value, __int64 t)
{
    return Set(value, std::to_string(t));
}

}  // namespace profile
