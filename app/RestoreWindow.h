#pragma once
// The restore window: the backups at the destination, what the chosen one holds,
// the versions of a file across all of them, a search by name, and the restore; and
// what each dated backup alone holds, with its deletion, its pin and the thinning.
// It shows what the restore room answers. Versions, searches and restores run on a
// worker thread, which hands its results to the window as work queued for the
// user-interface thread, and asks about a file already there with a sent message.
// While it is open, a second thread brings the destination's catalog up to what the
// disk holds, at the lowest priority; the window reads the catalog for the backups it
// knows, and walks the others.
#include "app/ExistingQuestion.h"
#include "app/RestoreTexts.h"
#include "platform/Dialog.h"
#include "res/resource.h"
#include "restore/Restore.h"
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// Work queued for the user-interface thread by the worker.
const UINT WM_RESTORE_WORK = WM_APP + 20;
// The worker's question about a file already there (lParam: its ExistingQuestion).
const UINT WM_RESTORE_ASK = WM_APP + 21;
// The selection of the contents changed; handled once for many notifications.
const UINT WM_RESTORE_SELECTION = WM_APP + 22;
// The same for the backups list.
const UINT WM_RESTORE_BACKUPS_CHOSEN = WM_APP + 23;

class CRestoreDlg : public CDialog {
public:
    // state: where a restore and a check claim the backups they read, which the runs see.
    CRestoreDlg(const BackupPlace& place, BackupState& state);
    ~CRestoreDlg() override;

    // Creates the window and shows it with the newest whole backup chosen.
    BOOL Open();
    // Shows the place of an original path: a listed folder or a folder below one in
    // the chosen backup, or for a file its folder and its versions.
    void GoTo(const std::string& original);
    // Finds the backups again, keeping the chosen one where it is still offered.
    void Refresh(const BackupPlace& place);
    // The folder a run was writing when the backups were last found, "" for none.
    const std::string& Running() const { return m_place.running; }
    // A run waits for the restore or the check to end reading the folder it would
    // write; "" once it waits no more.
    void ShowRunWaiting(const std::string& folder);
    // Whether the catalog is being brought up to the disk now.
    bool Cataloguing() const { return m_cataloguer != nullptr; }

    BOOL OnInitDialog() override;
    // Enter acts on the control it is typed in; nothing else is the window's OK.
    BOOL PreTranslateMessage(MSG* msg) override;
    void OnOK() override {}
    void OnCancel() override;

protected:
    bool OnWndMsg(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
    bool OnCommand(UINT id, UINT code) override;

private:
    enum class Work { None, Versions, Search, Restore, Check, Open, Delete };
    // A file or folder of a backup that a restore or 開く acts on.
    struct Target {
        std::wstring copy;   // in a backup, \\?\ form
        std::wstring below;  // its below path
        bool folder;
        FileStamp shown;     // a file's size and write time as the window showed them
    };

    void OnNotify(const NMHDR& header);
    void OnUp();
    void OnSearch();
    void OnAbort();
    void OnRestoreOriginal();
    void OnRestoreElsewhere();
    void OnOpenVersion();
    void OnCheck();
    void ShowChecked(const CheckResult& result, size_t backup);
    // The contents list's last column: 削除済み for a folder, what a check found for its results.
    void StateColumn(bool checked);

    void FillBackups();
    void ChooseBackup(int index);
    const Backup* Chosen() const;
    // The backups selected in the list (indexes in m_backups), and whether they are
    // dated ones only, which alone may be deleted and pinned.
    std::vector<size_t> ChosenBackups() const;
    bool DatedChosen() const;
    // What deleting the chosen backups frees, "" while the catalog does not know them all.
    std::string FreedSpaceText(const std::vector<size_t>& chosen) const;
    void BackupsChosen();
    void OnBackupsMenu(LPARAM at);
    void OnDeleteBackups();
    void OnPinBackups();
    void OnThinning();
    // Shows the folder at below in the chosen backup, or the nearest folder above it
    // that the backup holds, with the items of those names chosen; false when it holds
    // none of them.
    bool ShowFolder(std::wstring below, const std::vector<std::wstring>& select = {});
    std::vector<std::wstring> ChosenNames() const;
    void Enter();
    void SelectionChanged();
    // shown: the version the row the user chose shows (a search result, a file of an
    // older backup), which the list then chooses; else the newest backup's.
    void RequestVersions(const std::wstring& below, std::optional<FileStamp> shown = std::nullopt);
    void ShowVersions(const std::wstring& below, const std::vector<Version>& versions,
                      std::optional<FileStamp> shown);
    void ClearVersions();
    // The SHA-256 of the version chosen, where the catalog has it.
    void ShowVersionHash();
    std::string OriginalText(const std::wstring& below) const;
    std::vector<Target> Targets() const;
    // The restore's jobs into the places of their originals; empty when the user chose
    // none or was told why not. elsewhere: the user chose 別の場所へ復元... instead.
    std::vector<RestoreJob> OriginalJobs(const std::vector<Target>& targets, bool& elsewhere);
    bool Refused(const RestoreJob& job);
    // Claims the copies the jobs read, each file to be the version its target shows.
    void StartRestore(std::vector<RestoreJob> jobs, const std::vector<Target>& targets);

    // reads: the copies the work reads, claimed until it ends; false when a run writes
    // into one of them now, and the user was told.
    bool StartWork(Work work, std::function<void()> body, const std::vector<std::wstring>& reads = {});
    void WorkEnded();
    // On the worker, at its end.
    void EndClaim();
    void EnableActions();
    void SetProgress(const std::string& text) const { SetItemText(IDC_STC_RESTORE_PROGRESS, text); }
    int Tell(const std::string& text, UINT type = MB_OK | MB_ICONEXCLAMATION) const;
    // Queues a piece of work for the user-interface thread.
    void Post(std::function<void()> work);
    void RunPosted();
    static DWORD WINAPI WorkerThread(LPVOID self);
    // The catalog, read on the thread that asks; null when there is none to read.
    std::unique_ptr<Catalog> ReadingCatalog() const { return ReadCatalog(m_place.destination); }
    void StartCataloguing();
    static DWORD WINAPI CataloguingThread(LPVOID self);
    // At its end: what it has to say ("" for nothing), and what the window shows read again.
    void CataloguingEnded(const std::string& text);

    BackupPlace m_place;
    BackupState& m_state;
    // The worker's claim of what it reads (0 for none); it ends the claim itself.
    unsigned m_claim = 0;
    std::vector<Backup> m_backups;
    int m_chosen = -1;
    std::wstring m_below;
    std::vector<ContentItem> m_items;
    // The contents list shows the results of a search instead of a folder.
    bool m_searching = false;
    // The contents list shows what a check found (as results, in m_found).
    bool m_checkShown = false;
    unsigned m_searchSerial = 0;
    std::vector<Found> m_found;
    // The file whose versions the versions list shows ("" for none), and the one asked
    // for while the worker was busy.
    std::wstring m_versionsOf;
    std::vector<Version> m_versions;
    bool m_versionsWaiting = false;
    std::wstring m_versionsNext;
    std::optional<FileStamp> m_versionsNextShown;
    bool m_filling = false;
    bool m_selectionPosted = false;
    bool m_backupsPosted = false;
    bool m_closeWhenDone = false;

    CListCtrl m_lstBackups;
    CListCtrl m_lstContents;
    CListCtrl m_lstVersions;

    Work m_work = Work::None;
    HANDLE m_thread = nullptr;
    std::function<void()> m_body;
    std::atomic<bool> m_stop{false};
    // The cataloguing thread, the destination it works at and its own stop.
    HANDLE m_cataloguer = nullptr;
    std::string m_catalogued;
    std::vector<std::string> m_cataloguedListed;  // its listed folders, for the manual backup's copies
    std::atomic<bool> m_catalogueStop{false};
    std::mutex m_postedLock;
    std::deque<std::function<void()>> m_posted;
    // The worker's side of a restore.
    class Listener;
};
