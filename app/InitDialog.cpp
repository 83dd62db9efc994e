// The main dialog's start: from the template to a working, stopped program.
#include "app/Kuraban.h"
#include "engine/FolderOps.h"
#include "folderlist/ExcludeList.h"
#include "runs/PrivateBackups.h"
#include "runs/RunMark.h"
#include "platform/Seams.h"
#include "settings/Profile.h"
#include "web/RinkBrowser.h"
#include <cstdio>

namespace {

const char kDataFolderName[] = "\\クラバン";

// Items "0" to count-1, each inserted at its own index so the list stays in
// numeric order although the template sorts it.
void FillNumbers(const CComboBox& combo, int count)
{
    for (int i = 0; i < count; ++i) {
        char text[16];
        std::snprintf(text, sizeof(text), "%d", i);
        combo.InsertString(i, text);
    }
}

}  // namespace

BOOL CKurabanDlg::OnInitDialog()
{
    CDialog::OnInitDialog();

    // The web panel covers the whole group box, caption included.
    HWND group = GetDlgItem(IDC_GRP_WEB_PANEL);
    RECT rect;
    ::GetClientRect(group, &rect);
    m_pWebPanel = new CRinkBrowser;
    m_pWebPanel->Create(rect, group, IDC_WEB_PANEL);
    m_pWebPanel->OnInitialUpdate();

    ::SetWindowLongPtrA(m_hWnd, GWL_EXSTYLE, ::GetWindowLongPtrA(m_hWnd, GWL_EXSTYLE) & ~WS_EX_APPWINDOW);
    SendMessage(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
    SendMessage(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hIcon));


    CComboBox spanHour, spanMinute;
    BindControl(IDC_CMB_SPAN_HOUR, spanHour);
    BindControl(IDC_CMB_SPAN_MINUTE, spanMinute);
    FillNumbers(m_cmbTimeHour, 24);
    FillNumbers(m_cmbTimeMinute, 60);
    m_cmbTimeHour.SetCurSel(0);
    m_cmbTimeMinute.SetCurSel(0);
    FillNumbers(spanHour, 24);
    FillNumbers(spanMinute, 60);
    spanHour.SetCurSel(0);
    spanMinute.SetCurSel(0);

    SetItemCheck(IDC_CHK_APP_START, profile::Get(profile::kStartOnLaunch));
    std::string timeHour = profile::Get(profile::kFixedHour);
    std::string timeMinute = profile::Get(profile::kFixedMinute);
    m_cmbTimeHour.SelectString(-1, timeHour);
    m_cmbTimeMinute.SelectString(-1, timeMinute);
    std::string spanHours = profile::Get(profile::kIntervalHours);
    std::string spanMinutes = profile::Get(profile::kIntervalMinutes);
    spanHour.SelectString(-1, spanHours);
    spanMinute.SelectString(-1, spanMinutes);
    SetItemCheck(IDC_RAD_TIME, profile::Get(profile::kFixedTimeMode));
    SetItemCheck(IDC_RAD_SPAN, profile::Get(profile::kIntervalMode));

    bool fixedTime = GetItemCheck(IDC_RAD_TIME) == BST_CHECKED;
    SetItemText(IDC_STC_SCHEDULE, fixedTime ? ScheduleText(true, timeHour, timeMinute)
                                            : ScheduleText(false, spanHours, spanMinutes));

    // The data folder is normally made by the installation; make it when it is missing
    // so that the list and the logs have a home.
    m_strDataFolder = CommonAppDataFolder(m_hWnd) + kDataFolderName;
    ::CreateDirectoryA(m_strDataFolder.c_str(), nullptr);
    m_log.SetDataFolder(m_strDataFolder);
    // A run that never ended is reported, and what it wrote never trusted.
    m_strRunError = RecoverInterruptedRun(m_log) ? kErrorLastBackupFailed : "";
    ShowErrorLine();
    LoadFolderList();
    EnsureExcludeList(ExcludeListPath(m_strDataFolder));

    m_edtDest.SetWindowText(profile::GetOr(profile::kDestination, m_strDataFolder));
    BackupMethod method = profile::Method();
    if (method == BackupMethod::Generations) {
        SetItemCheck(IDC_RAD_GENERATIONS, BST_CHECKED);
        SetItemCheck(IDC_RAD_DATED, BST_UNCHECKED);
    } else if (method == BackupMethod::Dated) {
        SetItemCheck(IDC_RAD_GENERATIONS, BST_UNCHECKED);
        SetItemCheck(IDC_RAD_DATED, BST_CHECKED);
    }

    for (const char* name : {"\\BackUpA", "\\BackUpB", "\\BackUpC", "\\BackUpD", "\\BackUpE", "\\BackUpFDate"})
        EnsureFolder(m_strDataFolder + name);

    // Held from its first pass: the thread may not begin a cycle before the end of this start,
    // nor a run before the backups' folders are private.
    m_state.Stop();
    m_state.SetMakingPrivate(true);
    AfxBeginThread(SchedulerThread, &m_backup, THREAD_PRIORITY_IDLE);
    ClockSleep(1000);

    EnableControls(true, true, false);
    if (GetItemCheck(IDC_CHK_APP_START) == BST_CHECKED) OnStart();
    // Once the window is up: a balloon is for a window that is not.
    PostMessage(WM_CHECK_BACKUP_AGE, TRUE);
    SetTimer(kBackupAgeTimer, kBackupAgeCheckMs);
    // Below the data folder, where they are made, and the destination's, which hold the
    // backups: on a worker, so that the window is not held up by them.
    auto* work = new PrivateBackupsWork{m_state, *this, {m_strDataFolder, DestinationBase()}};
    if (!AfxBeginThread(PrivateBackupsThread, work, THREAD_PRIORITY_LOWEST)) {
        delete work;
        m_state.SetMakingPrivate(false);
    }
    return TRUE;
}
