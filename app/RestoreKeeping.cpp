// What the restore window does to keep room at the destination: 削除... of the chosen
// dated backups on its worker, 保護 of them, both also in the backups list's menu,
// and 整理..., the thinning's dialog.
#include "app/RestoreWindow.h"
#include "app/ThinningDialog.h"
#include "log/RunReport.h"
#include "platform/WideText.h"
#include "restore/Keeping.h"
#include "runs/Pins.h"
#include "runs/Thinning.h"
#include <windowsx.h>
#include <algorithm>

namespace {

const char kRunWriting[] = "今バックアップ中の為、バックアップを削除できません。"
                           "バックアップが終わってから、もう一度お試し下さい。";
const DWORD kProgressEveryMs = 200;

}  // namespace

std::vector<size_t> CRestoreDlg::ChosenBackups() const
{
    std::vector<size_t> chosen;
    for (int row = m_lstBackups.GetNextItem(-1, LVNI_SELECTED); row >= 0;
         row = m_lstBackups.GetNextItem(row, LVNI_SELECTED)) {
        size_t index = static_cast<size_t>(m_lstBackups.GetItemData(row));
        if (index < m_backups.size()) chosen.push_back(index);
    }
    return chosen;
}

// A generation is refilled by its next run and the manual backup's copies are the
// user's own: neither is deleted nor pinned here.
bool CRestoreDlg::DatedChosen() const
{
    std::vector<size_t> chosen = ChosenBackups();
    return !chosen.empty() && std::all_of(chosen.begin(), chosen.end(), [this](size_t i) {
        return m_backups[i].kind == BackupKind::Dated;
    });
}

std::string CRestoreDlg::FreedSpaceText(const std::vector<size_t>& chosen) const
{
    std::vector<long long> seqs;
    for (size_t i : chosen) {
        if (!m_backups[i].catalogued) return std::string();
        seqs.push_back(m_backups[i].catalogued);
    }
    std::unique_ptr<Catalog> catalog = ReadingCatalog();
    return catalog ? SpaceText(catalog->FreedSpace(seqs)) : std::string();
}

void CRestoreDlg::BackupsChosen()
{
    m_backupsPosted = false;
    std::vector<size_t> chosen = ChosenBackups();
    SetItemText(IDC_STC_FREED, DatedChosen() ? FreedText(chosen.size(), FreedSpaceText(chosen)) : std::string());
    EnableActions();
}

// The list's menu, at the mouse or, from the keyboard, at the focused backup.
void CRestoreDlg::OnBackupsMenu(LPARAM at)
{
    POINT point = {GET_X_LPARAM(at), GET_Y_LPARAM(at)};
    if (point.x == -1 && point.y == -1) {
        RECT item = {LVIR_BOUNDS, 0, 0, 0};
        int row = m_lstBackups.GetNextItem(-1, LVNI_FOCUSED);
        if (row < 0 || !m_lstBackups.SendMessage(LVM_GETITEMRECT, row, reinterpret_cast<LPARAM>(&item)))
            ::GetClientRect(m_lstBackups.m_hWnd, &item);
        point = {item.left, item.bottom};
        ::ClientToScreen(m_lstBackups.m_hWnd, &point);
    }
    bool offered = m_work == Work::None && DatedChosen();
    std::set<std::string> pins = ReadPins(DatedRoot(m_place.destination));
    std::vector<size_t> chosen = ChosenBackups();
    bool pinned = offered && std::all_of(chosen.begin(), chosen.end(),
                                         [&](size_t i) { return pins.count(m_backups[i].name) != 0; });
    HMENU menu = ::CreatePopupMenu();
    UINT state = offered ? MF_ENABLED : MF_GRAYED;
    ::AppendMenuA(menu, MF_STRING | state, IDC_BTN_DELETE_BACKUPS, "削除...");
    ::AppendMenuA(menu, MF_STRING | state | (pinned ? MF_CHECKED : MF_UNCHECKED), IDC_BTN_PIN_BACKUPS, "保護");
    // What is picked comes back as the button's command.
    ::TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_TOPALIGN, point.x, point.y, 0, m_hWnd, nullptr);
    ::DestroyMenu(menu);
}

// Refused before anything is touched where a later run or the user relies on a
// backup; asked once; then deleted on the worker, with progress and 中止.
void CRestoreDlg::OnDeleteBackups()
{
    if (m_work != Work::None || !DatedChosen()) return;
    if (m_state.Busy() != BackupRun::None) {
        Tell(kRunWriting);
        return;
    }
    std::vector<size_t> chosen = ChosenBackups();
    DatedList dated = DatedBackupsOf(m_place, m_backups);
    std::vector<size_t> among;
    for (size_t i : chosen)
        among.push_back(std::find(dated.index.begin(), dated.index.end(), i) - dated.index.begin());
    std::string refusal = RefusalText(dated.backups, ListedCopies(m_place.listed), among);
    if (!refusal.empty()) {
        Tell(refusal);
        return;
    }
    // Oldest first, as they were made.
    std::reverse(chosen.begin(), chosen.end());
    std::vector<Backup> backups;
    std::vector<std::string> times;
    std::vector<std::wstring> folders;
    for (size_t i : chosen) {
        backups.push_back(m_backups[i]);
        times.push_back(BackupTimeText(m_backups[i]));
        folders.push_back(m_backups[i].folder);
    }
    if (Tell(DeleteQuestionText(times, FreedSpaceText(chosen)), MB_OKCANCEL | MB_ICONQUESTION) != IDOK) return;
    // A run may have begun while the question was open.
    if (m_state.Busy() != BackupRun::None) {
        Tell(kRunWriting);
        return;
    }
    std::string destination = m_place.destination, dataFolder = m_place.dataFolder;
    // Claimed as a restore's copies are: a run that begins meanwhile leaves them to it.
    bool started = StartWork(Work::Delete, [this, backups, times, destination, dataFolder] {
        RunReport report;
        DWORD told = ::GetTickCount() - kProgressEveryMs;
        auto progress = [this, &told, &times](size_t done, unsigned items) {
            if (::GetTickCount() - told < kProgressEveryMs) return;
            told = ::GetTickCount();
            std::string text = DeletingText(times[done], done, times.size(), items);
            Post([this, text] { SetProgress(text); });
        };
        DeletionCounts counts = DeleteBackups(destination, backups, progress, m_stop, report);
        ReportDeletion(dataFolder, destination, counts, report);
        Post([this, counts] {
            if (m_closeWhenDone) return;
            FillBackups();
            SetProgress(DeletionSummaryText(counts));
        });
    }, folders);
    if (started) SetProgress(DeletingText(times.front(), 0, times.size(), 0));
}

// Pins the chosen backups, or unpins them when every one is pinned already.
void CRestoreDlg::OnPinBackups()
{
    if (m_work != Work::None || !DatedChosen()) return;
    std::vector<size_t> chosen = ChosenBackups();
    const std::string root = DatedRoot(m_place.destination);
    std::set<std::string> pins = ReadPins(root);
    bool pinned = std::all_of(chosen.begin(), chosen.end(), [&](size_t i) { return pins.count(m_backups[i].name) != 0; });
    for (size_t i : chosen) {
        if (pinned)
            pins.erase(m_backups[i].name);
        else
            pins.insert(m_backups[i].name);
    }
    unsigned long error = 0;
    if (!WritePins(root, pins, &error)) {
        Tell(PinsNotSavedText(Narrow(SystemMessage(error))));
        return;
    }
    FillBackups();
}

void CRestoreDlg::OnThinning()
{
    if (m_work != Work::None) return;
    CThinningDlg dialog(this, m_backups, DatedBackupsOf(m_place, m_backups), ListedCopies(m_place.listed),
                        m_place.destination);
    dialog.DoModal();
}
