// What the restore window does with what its lists chose, on its worker: the restore,
// 開く and the check of a backup.
#include "app/ExistingQuestion.h"
#include "app/RestorePaths.h"
#include "app/RestoreWindow.h"
#include "files/FileOps.h"
#include "files/FileTimes.h"
#include "files/WidePath.h"
#include "log/RunReport.h"
#include "platform/FolderBrowser.h"
#include "platform/Seams.h"
#include "platform/WideText.h"
#include <cstdio>
#include <algorithm>
#include <map>

namespace {

const char kNothingChosen[] = "復元するファイルかフォルダを選んで下さい。";
const char kElsewhere[] = "別の場所へ復元...";
const DWORD kProgressEveryMs = 200;

}  // namespace

// The worker's side of a restore: progress queued for the window at most every
// kProgressEveryMs, and the question sent to the window, which the worker waits for.
class CRestoreDlg::Listener : public RestoreListener {
public:
    Listener(CRestoreDlg& dlg, HWND window) : m_dlg(dlg), m_window(window) {}
    void Progress(const RestoreCounts& counts) override
    {
        DWORD now = ::GetTickCount();
        if (now - m_told < kProgressEveryMs) return;
        m_told = now;
        RestoreCounts sum = Sum(counts);
        m_dlg.Post([this, sum] { m_dlg.SetProgress(ProgressText(sum)); });
    }
    Answer AskExisting(const std::wstring& existing, const std::wstring& copy, Replacing replacing,
                       bool& forAll) override
    {
        ExistingQuestion question{existing, copy, replacing, Answer::Skip, false};
        // A window closing leaves the files there as they are.
        if (!m_dlg.m_stop) ::SendMessageA(m_window, WM_RESTORE_ASK, 0, reinterpret_cast<LPARAM>(&question));
        forAll = question.forAll;
        return question.answer;
    }
    // What the earlier jobs of the same restore did, added to the progress.
    RestoreCounts Sum(const RestoreCounts& counts) const
    {
        RestoreCounts sum = m_before;
        sum.restored += counts.restored;
        sum.same += counts.same;
        sum.skipped += counts.skipped;
        sum.failed += counts.failed;
        sum.bytes += counts.bytes;
        return sum;
    }
    void JobDone(const RestoreCounts& counts) { m_before = Sum(counts); }
    const RestoreCounts& Total() const { return m_before; }

private:
    CRestoreDlg& m_dlg;
    HWND m_window;
    DWORD m_told = ::GetTickCount() - kProgressEveryMs;
    RestoreCounts m_before;
};

// ---- Restore -------------------------------------------------------------------

bool CRestoreDlg::Refused(const RestoreJob& job)
{
    std::string refusal = RestoreRefusal(job, m_place.destination);
    if (!refusal.empty()) Tell(refusal);
    return !refusal.empty();
}

std::vector<RestoreJob> CRestoreDlg::OriginalJobs(const std::vector<Target>& targets, bool& elsewhere)
{
    elsewhere = false;
    // The place of each target, one question per copy that several listed folders
    // share; OriginalPaths gives them in list order whatever the path below the copy.
    std::map<std::wstring, size_t> chosenFor;
    std::vector<std::pair<std::wstring, std::wstring>> placed;
    for (const Target& target : targets) {
        std::wstring parent = ParentBelow(target.below);
        std::wstring copyName = target.below.substr(0, target.below.find(L'\\'));
        std::vector<std::wstring> places;
        // A target at the top is a listed folder's copy: it goes into the folder above it.
        for (const std::wstring& original : OriginalPlaces(m_place.listed, parent.empty() ? target.below : parent))
            places.push_back(parent.empty() ? ParentFolder(original) : original);
        if (places.empty()) {
            Tell("「" + Narrow(copyName) + "」は、今のバックアップするフォルダの一覧にありません。"
                 "別の場所へ復元して下さい。");
            return {};
        }
        auto known = chosenFor.find(copyName);
        if (known == chosenFor.end()) {
            size_t choice = 0;
            if (places.size() > 1) {
                // A small menu at the button: which of the listed folders, or somewhere else.
                std::vector<std::string> listed = OriginalPaths(m_place.listed, copyName);
                HMENU menu = ::CreatePopupMenu();
                for (size_t i = 0; i < listed.size(); ++i)
                    ::AppendMenuA(menu, MF_STRING, i + 1, listed[i].c_str());
                ::AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
                UINT other = static_cast<UINT>(listed.size()) + 1;
                ::AppendMenuA(menu, MF_STRING, other, kElsewhere);
                RECT at;
                ::GetWindowRect(GetDlgItem(IDC_BTN_RESTORE_ORIGINAL), &at);
                UINT picked = ::TrackPopupMenu(menu, TPM_RETURNCMD | TPM_NONOTIFY, at.left, at.bottom, 0, m_hWnd,
                                               nullptr);
                ::DestroyMenu(menu);
                if (picked == other) elsewhere = true;
                if (picked == 0 || picked == other || picked > places.size()) return {};
                choice = picked - 1;
            }
            known = chosenFor.emplace(copyName, choice).first;
        }
        placed.push_back({places[std::min(known->second, places.size() - 1)], target.copy});
    }
    std::vector<RestoreJob> jobs;
    for (const auto& p : placed) {
        size_t i = 0;
        while (i < jobs.size() && CompareNames(jobs[i].place, p.first) != 0) ++i;
        if (i == jobs.size()) jobs.push_back({{}, p.first});
        jobs[i].items.push_back(p.second);
    }
    for (const RestoreJob& job : jobs)
        if (Refused(job)) return {};
    return jobs;
}

void CRestoreDlg::OnRestoreOriginal()
{
    std::vector<Target> targets = Targets();
    if (targets.empty()) {
        Tell(kNothingChosen);
        return;
    }
    bool elsewhere = false;
    std::vector<RestoreJob> jobs = OriginalJobs(targets, elsewhere);
    if (elsewhere) OnRestoreElsewhere();
    if (!jobs.empty()) StartRestore(jobs, targets);
}

void CRestoreDlg::OnRestoreElsewhere()
{
    std::vector<Target> targets = Targets();
    if (targets.empty()) {
        Tell(kNothingChosen);
        return;
    }
    std::string place = BrowseForFolderPath(m_hWnd, "復元先のフォルダを選んで下さい。");
    if (place.empty()) return;
    RestoreJob job;
    if (!LongPath(Widen(place), job.place)) {
        Tell("復元先のパスが正しくありません。");
        return;
    }
    for (const Target& target : targets) job.items.push_back(target.copy);
    if (!Refused(job)) StartRestore({job}, targets);
}

void CRestoreDlg::StartRestore(std::vector<RestoreJob> jobs, const std::vector<Target>& targets)
{
    HWND window = m_hWnd;
    std::string dataFolder = m_place.dataFolder;
    // A file is restored as the version the window showed, or not at all.
    std::vector<std::wstring> reads;
    // Each file read back before it takes its place, where the catalog knows its hash.
    RecordedHash recorded = RecordedHashes(m_place.destination, m_backups);
    for (RestoreJob& job : jobs) {
        job.recorded = recorded;
        for (const Target& target : targets)
            if (!target.folder) job.chosen[target.copy] = target.shown;
        reads.insert(reads.end(), job.items.begin(), job.items.end());
    }
    bool started = StartWork(Work::Restore, [this, jobs, window, dataFolder] {
        Listener listener(*this, window);
        for (RestoreJob job : jobs) {
            if (m_stop) break;
            job.owner = window;  // the shell's question about a file too big for the bin comes up in front
            RunReport report;
            RestoreCounts counts = RunRestore(job, listener, m_stop, report);
            ReportRestore(dataFolder, job.place, counts, report);
            listener.JobDone(counts);
        }
        RestoreCounts total = listener.Total();
        bool stopped = m_stop;
        Post([this, total, stopped] {
            SetProgress((stopped ? "中止しました。" : "") + SummaryText(total));
            // What is deleted at the originals may have changed.
            if (!m_searching) ShowFolder(m_below, ChosenNames());
        });
    }, reads);
    if (started) SetProgress(ProgressText(RestoreCounts()));
}

// ---- Check ---------------------------------------------------------------------

void CRestoreDlg::OnCheck()
{
    const Backup* chosen = Chosen();
    if (m_work != Work::None || !chosen || !Offered(*chosen)) return;
    Backup backup = *chosen;
    size_t index = static_cast<size_t>(m_chosen);
    BackupPlace place = m_place;
    // The manual backup is its copies; the destination around them holds the other backups.
    std::vector<std::wstring> reads;
    if (backup.kind == BackupKind::Manual)
        for (const std::wstring& name : backup.copies) reads.push_back(backup.folder + L"\\" + name);
    else
        reads.push_back(backup.folder);
    bool started = StartWork(Work::Check, [this, backup, index, place] {
        RunReport report;
        CheckResult result = CheckBackup(
            backup, place,
            [this](const CheckCounts& counts) {
                Post([this, counts] {
                    SetProgress("確認中 " + CheckCountsText(counts, false) + "、" + Grouped(counts.bytes >> 20) + " MB");
                });
            },
            m_stop, report);
        ReportCheck(place.dataFolder, backup, result, report);
        bool manual = backup.kind == BackupKind::Manual;
        Post([this, result, index, manual] {
            SetProgress((result.stopped ? "確認を中止しました（" : "確認しました（") +
                        CheckCountsText(result.counts, false) + "）。バックアップは何も変えていません。");
            if (m_closeWhenDone) return;
            ShowChecked(result, index);
            Tell(CheckSummaryText(result, manual), MB_OK | (result.counts.damaged ? MB_ICONEXCLAMATION : MB_ICONINFORMATION));
        });
    }, reads);
    if (started) SetProgress("確認中 " + CheckCountsText(CheckCounts(), false));
}

// ---- 開く ----------------------------------------------------------------------

// Opens the chosen version with its program, from a copy in the user's temporary
// folder: no program ever writes into a backup. The copy is made on the worker, with
// progress and 中止, and the shell gets its path whole, whatever its names.
void CRestoreDlg::OnOpenVersion()
{
    std::vector<Target> targets = Targets();
    if (targets.size() != 1 || targets[0].folder) {
        Tell("開くファイルを一つ選んで下さい。");
        return;
    }
    const Target& target = targets[0];
    WIN32_FILE_ATTRIBUTE_DATA data;
    wchar_t temp[MAX_PATH + 1] = {};
    ::GetTempPathW(MAX_PATH + 1, temp);
    std::wstring folder;
    if (!Attributes(target.copy, data) || !LongPath(temp, folder)) {
        Tell("このファイルを開けません。");
        return;
    }
    // One folder per version: the same version is opened from the same copy.
    FileStamp version = StampOf(data);
    wchar_t name[40];
    std::swprintf(name, 40, L"%016llX", static_cast<unsigned long long>(version.written));
    folder += std::wstring(L"クラバン\\") + name;
    std::wstring from = target.copy, copy = folder + L"\\" + LastName(target.below);
    std::string size = Grouped(version.size >> 20) + " MB";
    // Claimed as a restore's copies are: no run rewrites it while it is read.
    bool started = StartWork(Work::Open, [this, from, folder, copy, version, size] {
        DWORD told = ::GetTickCount();
        CopyProgress progress = [this, &told, size](ULONGLONG done, ULONGLONG) {
            if (::GetTickCount() - told >= kProgressEveryMs) {
                told = ::GetTickCount();
                Post([this, done, size] {
                    SetProgress("一時フォルダへ写しています（" + Grouped(done >> 20) + " / " + size + "）");
                });
            }
            return !m_stop;
        };
        // A copy that was changed there since is made again.
        WIN32_FILE_ATTRIBUTE_DATA there;
        bool exists = Attributes(copy, there);
        bool made = exists && CompareExisting(version.size, version.written, &there) == Existing::Same;
        if (!made)
            made = MakeFolders(folder) &&
                   CopyIntoPlace(from, copy, exists, exists ? there.dwFileAttributes : 0, progress);
        bool stopped = m_stop;
        Post([this, copy, made, stopped] {
            if (m_closeWhenDone) return;
            if (stopped || !made) {
                SetProgress(stopped ? "開くのを中止しました。" : "");
                if (!stopped) Tell("このファイルを一時フォルダへ写せませんでした。");
                return;
            }
            SetProgress("");
            std::wstring file = PlainPath(copy);
            HINSTANCE opened = ShellExecuteWide(m_hWnd, L"open", file.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
            if (reinterpret_cast<INT_PTR>(opened) <= 32) Tell("このファイルを開くプログラムがありません。");
        });
    }, {from});
    if (started) SetProgress("一時フォルダへ写しています（0 / " + size + "）");
}
