// The schedule controls: which combo pair is usable, and the commit of the schedule.
#include "app/Kuraban.h"
#include "settings/WeekSetting.h"
#include "settings/Profile.h"
#include "runs/Schedule.h"
#include "platform/Seams.h"

// Ties the schedule controls to the profile. The ticked mode decides which hour and minute pair
// can be used, and a save stores both pairs and both modes, then shows the mode in force as a
// sentence. The save runs from the apply handler and also from OnStart, which stores the schedule
// before the scheduler starts. EnableControls calls EnableTimeControls last, to narrow the four
// combos it has just switched together down to the ticked mode's pair.
std::string ScheduleText(bool fixedTime, const std::string& hour, const std::string& minute)
{
    return std::string(fixedTime ? "現在のバックアップ時間は、" : "現在のバックアップ間隔は、") + hour + "時間" +
           minute + "分";
}

void CKurabanDlg::EnableTimeControls(bool enable)
{
    if (!enable) {
        for (int id : {IDC_CMB_TIME_HOUR, IDC_CMB_TIME_MINUTE, IDC_CMB_SPAN_HOUR, IDC_CMB_SPAN_MINUTE})
            EnableItem(id, false);
        return;
    }
    bool fixedTime = GetItemCheck(IDC_RAD_TIME) == BST_CHECKED;
    if (!fixedTime && GetItemCheck(IDC_RAD_SPAN) == 0) return;  // neither mode: leave all four as they are
    EnableItem(IDC_CMB_TIME_HOUR, fixedTime);
    EnableItem(IDC_CMB_TIME_MINUTE, fixedTime);
    EnableItem(IDC_CMB_SPAN_HOUR, !fixedTime);
    EnableItem(IDC_CMB_SPAN_MINUTE, !fixedTime);
}

void CKurabanDlg::OnTimeModeChanged()
{
    EnableTimeControls(true);
}

void CKurabanDlg::SaveScheduleSettings()
{
    // Read before the first write below, because the comparison further down needs the times as
    // they were stored until now.
    Schedule before = StoredSchedule();
    profile::Set(profile::kStartOnLaunch, GetItemCheck(IDC_CHK_APP_START));
    std::string timeHour = GetItemText(IDC_CMB_TIME_HOUR);
    std::string timeMinute = GetItemText(IDC_CMB_TIME_MINUTE);
    profile::Set(profile::kFixedHour, timeHour);
    profile::Set(profile::kFixedMinute, timeMinute);
    std::string spanHours = GetItemText(IDC_CMB_SPAN_HOUR);
    std::string spanMinutes = GetItemText(IDC_CMB_SPAN_MINUTE);
    profile::Set(profile::kIntervalHours, spanHours);
    profile::Set(profile::kIntervalMinutes, spanMinutes);
    profile::Set(profile::kFixedTimeMode, GetItemCheck(IDC_RAD_TIME));
    profile::Set(profile::kIntervalMode, GetItemCheck(IDC_RAD_SPAN));
    // Moments of the times of before are not made up.
    if (!StoredSchedule().SameTimes(before)) profile::SetTime(profile::kScheduleChanged, ClockNow());
    // With neither mode ticked the interval is shown, as OnStart also assumes: "1" and "30" give
    // 現在のバックアップ間隔は、1時間30分.
    bool fixedTime = GetItemCheck(IDC_RAD_TIME) == BST_CHECKED;
    SetItemText(IDC_STC_SCHEDULE, fixedTime ? ScheduleText(true, timeHour, timeMinute)
                                            : ScheduleText(false, spanHours, spanMinutes));
}

void CKurabanDlg::OnApplyTimeSettings()
{
    SaveScheduleSettings();
}

void CKurabanDlg::OnWeekSetting()
{
    CWeekSetting dialog;
    dialog.DoModal();
}
