#pragma once
// Whether scheduled backup is on, which run is copying, and whether the program is
// ending, a run asked for now, and the backups that restores and checks read: shared
// by the user-interface thread, the scheduler, the manual backup and the restore.
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

enum class BackupRun { None, Scheduled, Manual };

class BackupState {
public:
    // 開始 and 停止. Stopped is the state at start-up.
    void Start() { m_stopped = false; }
    void Stop() { m_stopped = true; }
    bool Stopped() const { return m_stopped; }

    // The scheduler leaves at its next look.
    void End() { m_ending = true; }
    bool Ending() const { return m_ending; }

    // Only one run copies at a time: a claim succeeds when no run holds busy, and
    // only the run that holds it gives it back.
    bool Claim(BackupRun run)
    {
        BackupRun none = BackupRun::None;
        return m_busy.compare_exchange_strong(none, run);
    }
    void Release(BackupRun run) { m_busy.compare_exchange_strong(run, BackupRun::None); }
    BackupRun Busy() const { return m_busy; }

    // The folders of the backups are being made private (runs/PrivateBackups.h): no
    // run begins meanwhile.
    void SetMakingPrivate(bool making) { m_makingPrivate = making; }
    bool MakingPrivate() const { return m_makingPrivate; }

    // Whether the list box holds no folder, as the user-interface thread last saw it.
    void SetListEmpty(bool empty) { m_listEmpty = empty; }
    bool ListEmpty() const { return m_listEmpty; }

    // 今すぐバックアップ: the window asks for one run, the scheduler takes the request and
    // runs it, started or stopped, and says when it is over.
    void AskRunNow() { m_runNow = RunNow::Asked; }
    // Asked for and not over yet: no other run may be claimed for it.
    bool RunNowPending() const { return m_runNow != RunNow::None; }
    bool TakeRunNow()
    {
        RunNow asked = RunNow::Asked;
        return m_runNow.compare_exchange_strong(asked, RunNow::Running);
    }
    // Its lines are shown even while scheduled backup is stopped.
    bool RunningNow() const { return m_runNow == RunNow::Running; }
    void EndRunNow() { m_runNow = RunNow::None; }

    // A restore or a whole check reads copies (files or folders, \\?\ form) from its
    // start to its end, questions included; a run that would write where one is read
    // waits for it. The claim's number, for EndReading; 0, and nothing claimed, when a
    // run writes into one of them now.
    unsigned ClaimReading(const std::vector<std::wstring>& paths);
    void EndReading(unsigned claim);
    // The folders a run is about to write into: false, and nothing claimed, while one of
    // them is read. Only the run that holds busy writes, until EndWriting.
    bool StartWriting(const std::vector<std::wstring>& folders);
    // One more folder the run that holds busy writes (or deletes), the same way.
    bool AlsoWriting(const std::wstring& folder);
    void EndWriting();

private:
    enum class RunNow { None, Asked, Running };

    std::atomic<bool> m_stopped{true};
    std::atomic<bool> m_ending{false};
    std::atomic<BackupRun> m_busy{BackupRun::None};
    std::atomic<bool> m_listEmpty{true};
    std::atomic<bool> m_makingPrivate{false};
    std::atomic<RunNow> m_runNow{RunNow::None};

    std::mutex m_pathsLock;
    unsigned m_lastClaim = 0;
    std::vector<std::pair<unsigned, std::vector<std::wstring>>> m_reading;
    std::vector<std::wstring> m_writing;
};
