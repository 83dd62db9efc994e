// The main dialog's bindings and all routing of its window messages and commands
// to their handlers, which live in the files of what they are about.
#include "app/Kuraban.h"
#include "app/RestoreWindow.h"
#include "platform/Seams.h"
#include "settings/Profile.h"
#include "web/RinkBrowser.h"

CKurabanDlg::CKurabanDlg(CWnd* parent) : CDialog(IDD_KURABAN_DIALOG, parent)
{
    // Icons loaded with LoadIcon are shared, so this handle is never destroyed here.
    // OnQueryDragIcon hands out the same one.
    m_hIcon = ::LoadIconA(::GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDR_MAINFRAME));
}

// Defined here, where RestoreWindow.h is included, because destroying the window held by
// m_pRestore needs its complete type.
CKurabanDlg::~CKurabanDlg() = default;

void CKurabanDlg::DoDataExchange()
{
    BindControl(IDC_STC_STATUS, m_ctlStatus);
    BindControl(IDC_STC_ERROR, m_stError);
    BindControl(IDC_LST_FOLDERS, m_lstFolders);
    BindControl(IDC_CMB_TIME_HOUR, m_cmbTimeHour);
    BindControl(IDC_CMB_TIME_MINUTE, m_cmbTimeMinute);
    BindControl(IDC_EDT_DEST, m_edtDest);
}

// True means the message is dealt with and result holds its answer. False leaves it unhandled, and
// the cases that return false do so without asking CDialog::OnWndMsg.
bool CKurabanDlg::OnWndMsg(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    // The number of a registered message is known only at run time, so it cannot be a case label
    // below. The shell broadcasts it when the taskbar is created anew, for instance after Explorer
    // restarts, and icons added before that are gone.
    static const UINT taskbarCreated = ::RegisterWindowMessageA("TaskbarCreated");
    if (msg == taskbarCreated) {
        OnTaskbarCreated();
        result = 0;
        return true;
    }
    switch (msg) {
    case WM_PAINT:
        // Only the minimized window is painted by OnPaint; at normal size the message is left
        // unhandled here.
        if (!::IsIconic(m_hWnd)) return false;
        OnPaint();
        result = 0;
        return true;
    case WM_QUERYDRAGICON:
        result = reinterpret_cast<LRESULT>(OnQueryDragIcon());
        return true;
    case WM_DESTROY:
        OnDestroy();
        result = 0;
        return true;
    case WM_CREATE:
        // The default handling comes first, and its -1 is passed on: the window is then not
        // created and OnCreate never runs.
        if (Default(msg, wParam, lParam) == -1) {
            result = -1;
            return true;
        }
        result = OnCreate();
        return true;
    case WM_TRAYNOTIFY:
        result = OnTrayNotify(wParam, lParam);
        return true;
    case WM_SCHEDULER_CONTROLS:
        OnSchedulerControls(wParam);
        result = 0;
        return true;
    case WM_BACKUP_LINE:
        OnBackupLine(lParam);
        result = 0;
        return true;
    case WM_BACKUP_PROGRESS:
        OnBackupProgress(wParam);
        result = 0;
        return true;
    case WM_BACKUP_ENDED:
        OnBackupEnded(lParam);
        result = 0;
        return true;
    case WM_CHECK_BACKUP_AGE:
        OnCheckBackupAge(wParam);
        result = 0;
        return true;
    // lParam points to a string owned by the sender. RunWaits sends rather than posts, so the
    // string lives until OnRunWaits has copied it.
    case WM_RUN_WAITS:
        OnRunWaits(lParam);
        result = 0;
        return true;
    case WM_TIMER:
        OnTimer(wParam);
        result = 0;
        return true;
    case WM_QUERYENDSESSION:
        result = OnQueryEndSession();
        return true;
    case WM_ENDSESSION:
        result = 0;
        return true;
    case WM_CONTEXTMENU:
        // wParam is the window that was clicked, so only the folder list gets this menu. From the
        // keyboard lParam is -1, which OnFolderListMenu places at the chosen folder.
        if (reinterpret_cast<HWND>(wParam) != m_lstFolders.m_hWnd) return false;
        OnFolderListMenu(lParam);
        result = 0;
        return true;
    default:
        return CDialog::OnWndMsg(msg, wParam, lParam, result);
    }
}

bool CKurabanDlg::OnCommand(UINT id, UINT code)
{
    // Entries are matched by id alone, without the notification code. Ids not found go on to
    // CDialog::OnCommand. ID_TRAY_OPEN also arrives from a second instance, whose
    // ShowRunningInstance sends it before exiting.
    static const CommandEntry<CKurabanDlg> commandMap[] = {
        {IDC_BTN_TIME_SETTING, &CKurabanDlg::OnApplyTimeSettings},
        {IDC_RAD_SPAN, &CKurabanDlg::OnTimeModeChanged},
        {IDC_RAD_TIME, &CKurabanDlg::OnTimeModeChanged},
        {IDC_BTN_WEEK_SETTING, &CKurabanDlg::OnWeekSetting},
        {IDC_BTN_BROWSE_DEST, &CKurabanDlg::OnBrowseDest},
        {IDC_BTN_SET_DEST, &CKurabanDlg::OnApplyDest},
        {IDC_BTN_SET_METHOD, &CKurabanDlg::OnApplyMethod},
        {IDC_BTN_START, &CKurabanDlg::OnStart},
        {IDC_BTN_STOP, &CKurabanDlg::OnStop},
        {IDC_BTN_BROWSE_SOURCE, &CKurabanDlg::OnBrowseSource},
        {IDC_BTN_ADD, &CKurabanDlg::OnAddFolder},
        {IDC_BTN_DELETE, &CKurabanDlg::OnDeleteFolder},
        {IDC_BTN_DELETE_ALL, &CKurabanDlg::OnDeleteAll},
        {IDC_BTN_MANUAL_BACKUP, &CKurabanDlg::OnManualBackup},
        {IDC_BTN_OPEN_LOG_FOLDER, &CKurabanDlg::OnOpenLogFolder},
        {IDC_BTN_HELP, &CKurabanDlg::OnHelpLink},
        {IDC_BTN_RECOMMEND, &CKurabanDlg::OnRecommendLink},
        {IDC_BTN_NEWS, &CKurabanDlg::OnNewsLink},
        {IDC_BTN_HIDE, &CKurabanDlg::OnHide},
        {ID_TRAY_OPEN, &CKurabanDlg::OnTrayOpen},
        {ID_TRAY_EXIT, &CKurabanDlg::OnTrayExit},
        {IDC_BTN_EXIT, &CKurabanDlg::OnExit},
        {IDC_BTN_RESTORE, &CKurabanDlg::OnRestore},
        {ID_TRAY_RESTORE, &CKurabanDlg::OnRestore},
        {IDC_BTN_EXCLUDES, &CKurabanDlg::OnEditExcludes},
        {ID_TRAY_BACKUP_NOW, &CKurabanDlg::OnBackupNow},
    };
    return DispatchCommand(this, commandMap, id) || CDialog::OnCommand(id, code);
}

// Drops reach the list box, not the dialog: they are taken before dispatch. The
// restore window has no loop of its own: its keys go through this one.
BOOL CKurabanDlg::PreTranslateMessage(MSG* msg)
{
    if (msg->message == WM_DROPFILES && msg->hwnd == m_lstFolders.m_hWnd)
        OnDropFiles(reinterpret_cast<HDROP>(msg->wParam));
    // The restore window is asked before this dialog, so a key it takes is not handled twice. Its
    // object can outlive its window, hence the test of m_hWnd as well as of the pointer.
    if (m_pRestore && m_pRestore->m_hWnd && m_pRestore->PreTranslateMessage(msg)) return TRUE;
    return CDialog::PreTranslateMessage(msg);
}

HCURSOR CKurabanDlg::OnQueryDragIcon()
{
    // Windows lets icon and cursor handles stand in for each other, so the cast is enough.
    return static_cast<HCURSOR>(m_hIcon);
}

void CKurabanDlg::OnDestroy()
{
    Default(WM_DESTROY, 0, 0);
    // The time the program spent stopped ends here, and moments in it are not made
    // up at the next start; within a run of the program, time stopped is never looked at.
    if (m_state.Stopped()) profile::SetTime(profile::kStoppedUntil, ClockNow());
    // The shell knows a tray icon by its window, so it is removed while the handle is still valid;
    // otherwise a dead icon could linger in the tray.
    RemoveTrayIcon();
    m_state.End();
}
