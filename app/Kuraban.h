#pragma once
// The application object and the main dialog. The dialog keeps the handlers of
// what the user does and owns what the backup threads work with: the backup state,
// the log and the context the threads are started with. They reach the window only
// through its BackupWindow side, which hands their texts to the user-interface thread.
#include "runs/BackupState.h"
#include "runs/BackupWindow.h"
#include "runs/Scheduler.h"
#include "folderlist/FolderList.h"
#include "log/BackupLog.h"
#include "platform/Dialog.h"
#include "platform/WinApp.h"
#include "res/resource.h"
#include <memory>
#include <string>
#include <vector>

class CRinkBrowser;
class CRestoreDlg;
struct BackupPlace;

// Window message of the tray icon's notifications.
const UINT WM_TRAYNOTIFY = WM_USER + 600;
// The scheduler thread's request to switch the controls (wParam: which of them to enable).
const UINT WM_SCHEDULER_CONTROLS = WM_APP + 1;
// A backup thread's line for the window (lParam: the sender's BackupLine).
const UINT WM_BACKUP_LINE = WM_APP + 2;
// The items a run has done so far (wParam).
const UINT WM_BACKUP_PROGRESS = WM_APP + 3;
// The end of a run (lParam: the sender's RunEnd).
const UINT WM_BACKUP_ENDED = WM_APP + 4;
// A look at whether backups have stopped succeeding (wParam: 1 to announce it in a balloon).
const UINT WM_CHECK_BACKUP_AGE = WM_APP + 5;
// A run waits for a restore or a check, or no more (lParam: the sender's folder, "" for none).
const UINT WM_RUN_WAITS = WM_APP + 6;
// Timers of the main window.
const UINT_PTR kTrayRetryTimer = 1;   // the tray icon, until the shell takes it
const UINT_PTR kBackupAgeTimer = 2;   // whether backups have stopped succeeding
const UINT kBackupAgeCheckMs = 60000;

class CKurabanApp : public CWinApp {
public:
    BOOL InitInstance() override;
};

class CKurabanDlg : public CDialog, public BackupWindow {
public:
    explicit CKurabanDlg(CWnd* parent = nullptr);
    ~CKurabanDlg() override;

    BOOL PreTranslateMessage(MSG* msg) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

    // What the backup threads show, done on the user-interface thread in one piece.
    void ShowLine(BackupRun run, Line line, const std::string& text) override;
    void SwitchControls(bool settings, bool start, bool stop) override;
    void ShowProgress(unsigned done) override;
    void RunEnded(const RunEnd& end) override;
    void Woke() override;
    void RunWaits(const std::string& folder) override;

    // The settings, start and stop controls: all on, or locked while scheduled backup runs.
    void EnableControls(bool settings, bool start, bool stop);
    void EnableTimeControls(bool enable);
    // Commit what the dialog shows to the profile.
    void SaveScheduleSettings();
    void SaveDestination();
    void SaveMethod();

    // Reads the list file into the list box; when it cannot be read the box says so
    // and nothing may change the list until a later load succeeds.
    void LoadFolderList();
    int SaveFolderList(DWORD* osError = nullptr);

    BackupState m_state;
    BackupLog m_log;
    BackupContext m_backup{m_state, *this, m_log};
    std::string m_strDataFolder;
    bool m_bListLoaded = false;
    int m_nTrayIconId = 0;
    // What the runs put on the error line, and the warning that goes before it ("" for none).
    std::string m_strRunError;
    std::string m_strOverdue;
    // What the program does besides runs, shown on the status line until it ends ("" for nothing).
    std::string m_strWork;
    __int64 m_lastOverdueBalloon = 0;
    CStatic m_ctlStatus;
    CStatic m_stError;
    CListBox m_lstFolders;
    CComboBox m_cmbTimeHour;
    CComboBox m_cmbTimeMinute;
    CEdit m_edtDest;
    CRinkBrowser* m_pWebPanel = nullptr;
    // The restore window while it is open; it is modeless, so the dialog's loop routes its keys.
    std::unique_ptr<CRestoreDlg> m_pRestore;
    // The folder a run would write, while it waits for a restore or a check; "" for none.
    std::string m_strRunWaiting;
    HICON m_hIcon = nullptr;

protected:
    void DoDataExchange() override;
    bool OnWndMsg(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
    bool OnCommand(UINT id, UINT code) override;
    HBRUSH OnCtlColor(HDC dc, HWND control, UINT kind, HBRUSH baseBrush) override;

    // Window messages
    int OnCreate();
    void OnPaint();
    HCURSOR OnQueryDragIcon();
    void OnDestroy();
    LRESULT OnTrayNotify(WPARAM wParam, LPARAM lParam);
    void OnSchedulerControls(WPARAM flags);
    void OnBackupLine(LPARAM line);
    void OnBackupProgress(WPARAM done);
    void OnBackupEnded(LPARAM end);
    void OnCheckBackupAge(WPARAM announce);
    void OnRunWaits(LPARAM folder);
    void OnTimer(UINT_PTR id);
    // Explorer started again: its tray knows no icon of ours.
    void OnTaskbarCreated();
    void OnDropFiles(HDROP drop);
    // Zero refuses the end of the session.
    LRESULT OnQueryEndSession();

    // Commands
    void OnApplyTimeSettings();
    void OnTimeModeChanged();
    void OnWeekSetting();
    void OnBrowseDest();
    void OnApplyDest();
    void OnApplyMethod();
    void OnStart();
    void OnStop();
    void OnBrowseSource();
    void OnAddFolder();
    void OnDeleteFolder();
    void OnDeleteAll();
    void OnManualBackup();
    void OnOpenLogFolder();
    void OnHelpLink();
    void OnRecommendLink();
    void OnNewsLink();
    void OnHide();
    void OnTrayOpen();
    void OnTrayExit();
    void OnExit();
    void OnRestore();
    void OnEditExcludes();
    void OnBackupNow();
    // The folder list's menu (at: where the user clicked, -1 -1 from the keyboard).
    void OnFolderListMenu(LPARAM at);

private:
    void ShowTrayMenu();
    // Opens the restore window, or brings the open one forward; original, when given,
    // is the place it shows.
    void OpenRestore(const std::string& original);
    // Where the backups are, and the one that the run busy writes.
    BackupPlace RestorePlace(BackupRun busy) const;
    NOTIFYICONDATAA TrayIconData(UINT flags) const;
    // Tried again every few seconds, and when Explorer starts again, until the shell takes it.
    void AddTrayIcon();
    void SetTrayTip(const std::string& tip);
    // The tip when no run copies: the warning, or the program's word.
    std::string IdleTrayTip() const;
    void ShowBalloon(const std::string& title, const std::string& text);
    void ShowFailureBalloon(const RunEnd& end);
    // Whether scheduled backups have stopped succeeding: the error line and the tip
    // say so, and while the window is hidden a balloon, at once when announced (at
    // start, after a wake) and else once a day.
    void CheckBackupAge(bool announce);
    // The error line: the warning of backups that stopped succeeding, before what runs said.
    void ShowErrorLine();
    void RemoveTrayIcon();
    // Asks whether to give up a run that is copying; true when the program may end.
    bool ConfirmQuitDuringBackup();
    std::vector<std::string> FolderEntries() const;
    void ShowFolderEntries(const std::vector<std::string>& entries);
    // Saves a changed list and reloads it; when it cannot be saved, puts the entries
    // of before back so that list box and file still agree, and says so.
    void CommitFolderList(const std::vector<std::string>& before);
    std::string ListFilePath() const { return FolderListPath(m_strDataFolder); }
    // Loads the list again when it could not be read; says so when it still cannot.
    bool EnsureListLoaded();
    // Whether the list holds a folder to back up; says so when it holds none.
    bool ListHasFolders();
    // The folder scheduled runs go to, as the destination edit shows it.
    std::string DestinationBase() const;
    // Says why the edit's destination may not be used with the listed folders.
    bool AcceptDestination();
};

// The schedule text of 1011 for fixed-time or interval mode.
std::string ScheduleText(bool fixedTime, const std::string& hour, const std::string& minute);
