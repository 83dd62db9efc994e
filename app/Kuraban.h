#pragma once
// The application object and the main dialog, the program's shared context:
// the scheduler thread and the manual backup thread get a pointer to the dialog.
#include "engine/BackupState.h"
#include "engine/BackupWindow.h"
#include "platform/Dialog.h"
#include "platform/WinApp.h"
#include "res/resource.h"
#include <atomic>
#include <string>
#include <vector>

class CRinkBrowser;

// Window message of the tray icon's notifications.
const UINT WM_TRAYNOTIFY = WM_USER + 600;
// The scheduler thread's request to switch the controls (wParam: which of them to enable).
const UINT WM_SCHEDULER_CONTROLS = WM_APP + 1;
// A backup thread's line for the window (lParam: the sender's BackupLine).
const UINT WM_BACKUP_LINE = WM_APP + 2;

class CKurabanApp : public CWinApp {
public:
    BOOL InitInstance() override;
};

class CKurabanDlg : public CDialog, public BackupWindow {
public:
    explicit CKurabanDlg(CWnd* parent = nullptr);
    ~CKurabanDlg() override;

    // Application shell
    BOOL PreTranslateMessage(MSG* msg) override;
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

    // Settings and schedule control
    void EnableTimeControls(bool enable);
    void SaveScheduleSettings();
    void SaveDestination();
    void SaveMethod();
    void EnableControls(bool settings, bool start, bool stop);

    // What the backup threads show, done on the user-interface thread in one piece.
    void ShowLine(BackupRun run, Line line, const std::string& text) override;
    void SwitchControls(bool settings, bool start, bool stop) override;

    // Folder list
    // Reads the list file into the list box; when it cannot be read the box says so
    // and nothing may change the list until a later load succeeds.
    void LoadFolderList();
    int SaveFolderList(DWORD* osError = nullptr);

    // Backup engine
    std::string NextGeneration(const std::string& path);
    // False when LogFile.TXT exists but cannot be read whole.
    bool ReadGenerationLog();
    void FinishInterruptedRun();
    std::string BrowseForManualDest();

    // Backup log
    int WriteBackupLog(int outcome, const std::string& targetPath);

    int m_nTrayIconId = 0;
    CButton m_btnWeekSetting;
    CButton m_btnNews;
    CButton m_btnDeleteAll;
    CButton m_btnRecommend;
    CButton m_btnTimeSetting;
    CButton m_btnOpenLogFolder;
    CButton m_btnBrowseSource;
    CButton m_btnManualBackup;
    CButton m_btnHelp;
    CButton m_btnDelete;
    CButton m_btnExit;
    CButton m_btnHide;
    CButton m_btnAdd;
    CButton m_ctlStatus;
    CButton m_btnBrowseDest;
    CButton m_btnSetDest;
    CButton m_btnSetMethod;
    std::string m_strDataFolder;
    BackupState m_state;
    std::string m_strLogBackUpA;
    std::string m_strLogBackUpB;
    std::string m_strLogBackUpC;
    std::string m_strLogBackUpD;
    std::string m_strLogBackUpE;
    std::string m_strManualDest;
    CRinkBrowser* m_pWebPanel = nullptr;
    HICON m_hIcon = nullptr;
    CStatic m_stError;
    CListBox m_lstFolders;
    CButton m_btnCancel;
    CComboBox m_cmbTimeHour;
    CComboBox m_cmbTimeMinute;
    CEdit m_edtDest;

protected:
    void DoDataExchange() override;
    bool OnWndMsg(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
    bool OnCommand(UINT id, UINT code) override;

    // Message handlers
    void OnPaint();
    HCURSOR OnQueryDragIcon();
    void OnDestroy();
    HBRUSH OnCtlColor(HDC dc, HWND control, UINT kind, HBRUSH baseBrush) override;
    int OnCreate();
    LRESULT OnTrayNotify(WPARAM wParam, LPARAM lParam);
    void OnSchedulerControls(WPARAM flags);
    void OnBackupLine(LPARAM line);
    void ShowTrayMenu();
    void RemoveTrayIcon();

    // Command handlers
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

private:
    friend UINT SchedulerThread(LPVOID param);
    friend UINT ManualBackupThread(LPVOID param);
    void DropFolders(HDROP drop);
    std::vector<std::string> FolderEntries() const;
    void ShowFolderEntries(const std::vector<std::string>& entries);
    // Saves a changed list and reloads it; when it cannot be saved, puts the entries
    // of before back so that list box and file still agree, and says so.
    void CommitFolderList(const std::vector<std::string>& before);
    std::string ListFilePath() const { return m_strDataFolder + "\\BackUpFileList.TXT"; }
    // Loads the list again when it could not be read; says so when it still cannot.
    bool EnsureListLoaded();
    // The folder scheduled runs go to, as the destination edit shows it.
    std::string DestinationBase() const;
    // Why a folder may not be listed (a drive root, or it overlaps the destination),
    // or "" when it may.
    std::string ListEntryRefusal(const std::string& folder) const;
    // Why the edit's destination may not be used (it overlaps a listed folder), or "".
    std::string DestinationRefusal() const;
    bool m_bListLoaded = false;
};

UINT SchedulerThread(LPVOID param);
UINT ManualBackupThread(LPVOID param);
int BrowseFolderIntoEdit(HWND hWnd, int editId);
// The shell's folder browser for file-system folders; current, when given, is its
// instruction line and first selection. The chosen path, or "" when none was chosen.
std::string BrowseForFolderPath(HWND owner, const char* current);
int CALLBACK BrowseCallbackProc(HWND hWnd, UINT msg, LPARAM lParam, LPARAM data);

// The schedule text of 1011 for fixed-time or interval mode.
std::string ScheduleText(bool fixedTime, const std::string& hour, const std::string& minute);

// Texts of the status line 1012 and the error line 1026.
extern const char* const kStatusStopped;
extern const char* const kStatusWaiting;
extern const char* const kErrorLastBackupFailed;
