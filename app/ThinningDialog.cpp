// The thinning's dialog: its values from the profile, what the rule would delete
// shown again at every change, and OK, which saves only numbers.
#include "app/ThinningDialog.h"
#include "app/RestoreTexts.h"
#include "res/resource.h"
#include "settings/Profile.h"
#include <algorithm>
#include <iterator>

namespace {

// Each number of the rule: its edit and its stored value.
struct Kept {
    int id;
    const profile::Number& value;
    // A pointer to member, so one loop over the table can fill, read and save whichever number of
    // the rule a row stands for.
    int ThinningRule::*field;
};
const Kept kKept[] = {
    {IDC_EDT_KEEP_RECENT, profile::kKeepRecent, &ThinningRule::recent},
    {IDC_EDT_KEEP_DAYS, profile::kKeepDays, &ThinningRule::days},
    {IDC_EDT_KEEP_WEEKS, profile::kKeepWeeks, &ThinningRule::weeks},
    {IDC_EDT_KEEP_MONTHS, profile::kKeepMonths, &ThinningRule::months},
    {IDC_EDT_KEEP_YEARS, profile::kKeepYears, &ThinningRule::years},
};
// Also keeps std::stoi in ReadRule within range: the largest text it converts is "9999".
const int kMostDigits = 4;
const char kCaption[] = "古いバックアップの整理";

}  // namespace

// The lists are copied into members, so the dialog works on them as they were when it was made.
// The catalog is read once here; when there is none, the freed space stays blank.
CThinningDlg::CThinningDlg(CWnd* parent, const std::vector<Backup>& backups, const DatedList& dated,
                           const std::vector<std::wstring>& listedCopies, const std::string& destination)
    : CDialog(IDD_THINNING, parent), m_backups(backups), m_dated(dated), m_listedCopies(listedCopies),
      m_catalog(ReadCatalog(destination))
{
}

BOOL CThinningDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    BindControl(IDC_LST_THINNING, m_lstOutcome);
    m_lstOutcome.SendMessage(LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    auto column = [this](int index, const char* heading, int width) {
        // Column widths are given in dialog units; MapDialogRect turns them into pixels for the
        // dialog's font.
        RECT rect = {0, 0, width, 0};
        ::MapDialogRect(m_hWnd, &rect);
        m_lstOutcome.InsertColumn(index, heading, rect.right);
    };
    column(0, "日時", 85);
    column(1, "結果", 30);
    column(2, "扱い", 150);
    SetItemCheck(IDC_CHK_THINNING, profile::Get(profile::kThinningOn) ? BST_CHECKED : BST_UNCHECKED);
    SetItemCheck(IDC_CHK_THIN_FOR_SPACE, profile::Get(profile::kThinForSpace) ? BST_CHECKED : BST_UNCHECKED);
    for (const Kept& kept : kKept) {
        ::SendDlgItemMessageA(m_hWnd, kept.id, EM_LIMITTEXT, kMostDigits, 0);
        // Setting the text can itself raise EN_CHANGE and so run ShowOutcome while later edits are
        // still empty; the call after the loop shows the outcome for the complete set.
        SetItemText(kept.id, std::to_string(profile::Get(kept.value)));
    }
    ShowOutcome();
    return TRUE;
}

bool CThinningDlg::OnWndMsg(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    if (msg == WM_COMMAND && HIWORD(wParam) == EN_CHANGE) {
        int id = LOWORD(wParam);
        // Only the edits of the table are handled here; any other EN_CHANGE goes on to the base
        // class.
        if (std::any_of(std::begin(kKept), std::end(kKept), [id](const Kept& kept) { return kept.id == id; })) {
            ShowOutcome();
            result = 0;
            return true;
        }
    }
    return CDialog::OnWndMsg(msg, wParam, lParam, result);
}

bool CThinningDlg::OnCommand(UINT id, UINT code)
{
    // The tick doesn't alter which backups are listed as deleted, since ShowOutcome judges as if
    // the rule were on; it alters the text below the list.
    if (id == IDC_CHK_THINNING) {
        ShowOutcome();
        return true;
    }
    return CDialog::OnCommand(id, code);
}

// Fills the whole rule even when it returns false, so ShowOutcome can go on with a half-typed
// number while OnOK refuses it.
bool CThinningDlg::ReadRule(ThinningRule& rule) const
{
    bool whole = true;
    rule.on = GetItemCheck(IDC_CHK_THINNING) == BST_CHECKED;
    rule.forSpace = GetItemCheck(IDC_CHK_THIN_FOR_SPACE) == BST_CHECKED;
    for (const Kept& kept : kKept) {
        std::string text = GetItemText(kept.id);
        // The edit's limit holds back typing but not text set by code, so the length is checked
        // again. Empty text, "-1" and "12a" all fail and count as 0; "007" passes as 7.
        bool digits = !text.empty() && text.size() <= static_cast<size_t>(kMostDigits) &&
                      text.find_first_not_of("0123456789") == std::string::npos;
        rule.*kept.field = digits ? std::stoi(text) : 0;
        whole = whole && digits;
    }
    return whole;
}

// The rule's verdict as if it were on: turning it on deletes nothing unseen.
void CThinningDlg::ShowOutcome()
{
    // An EN_CHANGE can arrive before OnInitDialog has bound the list.
    if (!m_lstOutcome.m_hWnd) return;
    ThinningRule rule;
    ReadRule(rule);
    // Kept before the rule is forced on, because the text at the end depends on the real tick.
    bool on = rule.on;
    rule.on = true;
    std::vector<Verdict> verdicts = Thin(m_dated.backups, m_listedCopies, rule);
    std::vector<long long> deleted;
    bool known = true;
    m_lstOutcome.DeleteAllItems();
    // Verdicts, dated backups and index run in parallel: entry i of index is the position in
    // m_backups of dated backup i.
    for (size_t i = 0; i < verdicts.size() && i < m_dated.index.size(); ++i) {
        // A backup made since the window read them is shown by its stamp.
        const Backup* backup = m_dated.index[i] < m_backups.size() ? &m_backups[m_dated.index[i]] : nullptr;
        int row = m_lstOutcome.InsertItem(static_cast<int>(i), backup ? BackupTimeText(*backup) : m_dated.backups[i].stamp,
                                          static_cast<LPARAM>(i));
        m_lstOutcome.SetItemText(row, 1, backup ? ResultWord(backup->result) : "");
        KeepReason keep = verdicts[i].keep;
        m_lstOutcome.SetItemText(row, 2, keep == KeepReason::None ? std::string("削除")
                                                                   : std::string("残す（") + KeepWord(keep) + "）");
        if (keep != KeepReason::None) continue;
        // One deleted backup without a catalog entry makes the total unknown, and the freed space
        // is then left blank instead of being shown too small.
        known = known && backup && backup->catalogued;
        // A 0 is pushed for an unknown backup so that the size of the list still counts every
        // deletion; FreedSpace isn't asked in that case.
        deleted.push_back(backup ? backup->catalogued : 0);
    }
    std::string freed = known && m_catalog ? SpaceText(m_catalog->FreedSpace(deleted)) : std::string();
    SetItemText(IDC_STC_THINNING_FREED, ThinningOutcomeText(on, deleted.size(), freed));
}

void CThinningDlg::OnOK()
{
    ThinningRule rule;
    // Nothing is stored unless all the numbers are valid, and the dialog stays open for the
    // correction.
    if (!ReadRule(rule)) {
        MessageBox(kKeepNotANumber, kCaption, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    bool saved = profile::Set(profile::kThinningOn, rule.on ? 1 : 0) &&
                 profile::Set(profile::kThinForSpace, rule.forSpace ? 1 : 0);
    // Set stands before && so that each number is still written after an earlier one failed; the
    // other order would skip the rest.
    for (const Kept& kept : kKept) saved = profile::Set(kept.value, rule.*kept.field) && saved;
    if (!saved) {
        MessageBox(kThinningNotSaved, kCaption, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    CDialog::OnOK();
}
