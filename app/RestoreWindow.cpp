// The restore window (template 170) and its question about a file already there
// (template 171).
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

const char kCaption[] = "復元";
const char kNotOffered[] = "このバックアップは完了していない為、復元に使えません。";
const char kNotListed[] = "バックアップするフォルダか、その中の場所を入力して下さい。";
const char kNothingChosen[] = "復元するファイルかフォルダを選んで下さい。";
const char kElsewhere[] = "別の場所へ復元...";
const char kWrittenNow[] = "今バックアップがこのバックアップに書き込んでいる為、読めません。"
                           "バックアップが終わってから、もう一度お試し下さい。";
const DWORD kProgressEveryMs = 200;

std::string Grouped(ULONGLONG n)
{
    std::string digits = std::to_string(n), text;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i && (digits.size() - i) % 3 == 0) text += ',';
        text += digits[i];
    }
    return text;
}

std::string LocalTimeText(__int64 t)
{
    SYSTEMTIME st;
    if (!ClockLocalTime(t, st)) return "不明";
    char text[32];
    std::snprintf(text, sizeof(text), "%04u/%02u/%02u %02u:%02u:%02u", st.wYear, st.wMonth, st.wDay, st.wHour,
                  st.wMinute, st.wSecond);
    return text;
}

std::wstring LastName(const std::wstring& path)
{
    std::wstring::size_type slash = path.rfind(L'\\');
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

std::wstring ParentBelow(const std::wstring& below)
{
    std::wstring::size_type slash = below.rfind(L'\\');
    return slash == std::wstring::npos ? std::wstring() : below.substr(0, slash);
}

std::wstring Join(const std::wstring& below, const std::wstring& name)
{
    return below.empty() ? name : below + L"\\" + name;
}

// The folder above a path in the \\?\ form; a drive's root keeps its backslash.
std::wstring ParentFolder(const std::wstring& path)
{
    std::wstring parent = ParentBelow(path);
    return !parent.empty() && parent.back() == L':' ? parent + L"\\" : parent;
}

bool Attributes(const std::wstring& path, WIN32_FILE_ATTRIBUTE_DATA& data)
{
    return ::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data) != FALSE;
}

}  // namespace

std::string SizeText(ULONGLONG bytes)
{
    return Grouped(bytes) + " バイト";
}

std::string WrittenText(ULONGLONG written)
{
    __int64 t = ClockOfFileTime(written);
    return t < 0 ? "不明" : LocalTimeText(t);
}

std::string BackupTimeText(const Backup& backup)
{
    return backup.time ? LocalTimeText(backup.time) : "不明";
}

std::string BackupKindText(const Backup& backup)
{
    switch (backup.kind) {
    case BackupKind::Dated:
        return "定期";
    case BackupKind::Generation:
        return "定期 " + backup.name;
    default:
        return "手動";
    }
}

std::string ProgressText(const RestoreCounts& counts)
{
    unsigned files = counts.restored + counts.same + counts.skipped + counts.failed;
    return std::to_string(files) + " 件、" + Grouped(counts.bytes >> 20) + " MB";
}

std::string SummaryText(const RestoreCounts& counts)
{
    return "復元 " + std::to_string(counts.restored) + " 件、そのまま " + std::to_string(counts.same) +
           " 件、スキップ " + std::to_string(counts.skipped) + " 件、失敗 " + std::to_string(counts.failed) + " 件";
}

std::string CheckSummaryText(const CheckResult& result, bool manual)
{
    const CheckCounts& c = result.counts;
    std::string text = result.stopped ? "このバックアップの確認を中止しました。\r\n" : "このバックアップを確認しました。\r\n";
    text += CheckCountsText(c, false) + "\r\n" + "バックアップの中は何も変えていません。";
    if (c.damaged)
        text += manual ? "\r\n手動バックアップの壊れたファイルは、自動では置き換わりません。"
                       : "\r\n壊れたファイルは、次の定期バックアップで置き換えます。";
    if (c.damaged || c.notCheckable) text += "\r\n壊れたファイルと確認できなかったファイルを一覧に表示しています。";
    return text;
}

std::string ExistingText(const std::wstring& existing, const std::wstring& copy, Replacing replacing)
{
    auto describe = [](const std::wstring& path) {
        WIN32_FILE_ATTRIBUTE_DATA data;
        if (!Attributes(path, data)) return std::string("（読めません）");
        return SizeText(StampOf(data).size) + "、" + WrittenText(StampOf(data).written);
    };
    std::string text = "「" + Narrow(LastName(existing)) + "」は、復元先に既にあります。\r\n" +
                       "今あるファイル: " + describe(existing) + "\r\n" + "バックアップのファイル: " + describe(copy) +
                       "\r\n";
    switch (replacing) {
    case Replacing::ToBin:
        return text + "置き換えると、今あるファイルはごみ箱へ移ります。";
    case Replacing::NoBin:
        return text + "このドライブにはごみ箱が無い為、置き換えると今あるファイルは無くなります。";
    default:
        return text + "このファイルの名前ではごみ箱へ送れない為、置き換えると今あるファイルは無くなります。";
    }
}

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

// ---- The question about a file already there -----------------------------------

CExistingDlg::CExistingDlg(CWnd* owner, ExistingQuestion& question)
    : CDialog(IDD_RESTORE_EXISTING, owner), m_question(question)
{
}

BOOL CExistingDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    SetItemText(IDC_STC_EXISTING, ExistingText(m_question.existing, m_question.copy, m_question.replacing));
    return TRUE;
}

bool CExistingDlg::OnCommand(UINT id, UINT code)
{
    // Closing the question skips the file, and only that one.
    static const struct {
        UINT id;
        Answer answer;
    } answers[] = {{IDC_BTN_REPLACE, Answer::Replace}, {IDC_BTN_KEEP_BOTH, Answer::KeepBoth},
                   {IDC_BTN_SKIP, Answer::Skip}, {IDCANCEL, Answer::Skip}};
    for (const auto& a : answers) {
        if (a.id != id) continue;
        m_question.answer = a.answer;
        m_question.forAll = id != IDCANCEL && GetItemCheck(IDC_CHK_APPLY_TO_ALL) == BST_CHECKED;
        EndDialog(static_cast<int>(id));
        return true;
    }
    return id == IDOK || CDialog::OnCommand(id, code);
}

// ---- The window ----------------------------------------------------------------

CRestoreDlg::CRestoreDlg(const BackupPlace& place, BackupState& state)
    : CDialog(IDD_RESTORE), m_place(place), m_state(state)
{
}

CRestoreDlg::~CRestoreDlg()
{
    m_stop = true;
    if (m_hWnd) ::DestroyWindow(m_hWnd);
    if (m_thread) {
        // The worker may be sending its question: answer sent messages while waiting.
        while (::MsgWaitForMultipleObjects(1, &m_thread, FALSE, INFINITE, QS_SENDMESSAGE) != WAIT_OBJECT_0) {
            MSG msg;
            ::PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
        }
        ::CloseHandle(m_thread);
    }
}

BOOL CRestoreDlg::Open()
{
    INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_LISTVIEW_CLASSES};
    ::InitCommonControlsEx(&controls);
    if (!Create(nullptr)) return FALSE;
    ShowWindow(SW_SHOW);
    ::SetForegroundWindow(m_hWnd);
    return TRUE;
}

BOOL CRestoreDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    BindControl(IDC_LST_BACKUPS, m_lstBackups);
    BindControl(IDC_LST_CONTENTS, m_lstContents);
    BindControl(IDC_LST_VERSIONS, m_lstVersions);
    for (const CListCtrl* list : {&m_lstBackups, &m_lstContents, &m_lstVersions})
        list->SendMessage(LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    // Widths in dialog units, so that they follow the font as the template does.
    auto column = [this](const CListCtrl& list, int index, const char* heading, int width) {
        RECT rect = {0, 0, width, 0};
        ::MapDialogRect(m_hWnd, &rect);
        list.InsertColumn(index, heading, rect.right);
    };
    column(m_lstBackups, 0, "日時", 85);
    column(m_lstBackups, 1, "種類", 55);
    column(m_lstBackups, 2, "結果", 33);
    column(m_lstContents, 0, "名前", 135);
    column(m_lstContents, 1, "サイズ", 65);
    column(m_lstContents, 2, "更新日時", 85);
    column(m_lstContents, 3, "削除済み", 40);
    column(m_lstVersions, 0, "更新日時", 85);
    column(m_lstVersions, 1, "サイズ", 65);
    column(m_lstVersions, 2, "最新のバックアップ", 130);
    column(m_lstVersions, 3, "件数", 30);
    FillBackups();
    EnableActions();
    return TRUE;
}

int CRestoreDlg::Tell(const std::string& text, UINT type) const
{
    return MessageBox(text, kCaption, type);
}

// ---- Backups -------------------------------------------------------------------

void CRestoreDlg::FillBackups()
{
    std::wstring chosenFolder = Chosen() ? Chosen()->folder : std::wstring();
    m_backups = FindBackups(m_place);
    m_filling = true;
    m_lstBackups.DeleteAllItems();
    int choose = -1;
    for (size_t i = 0; i < m_backups.size(); ++i) {
        const Backup& b = m_backups[i];
        int row = m_lstBackups.InsertItem(static_cast<int>(i), BackupTimeText(b), static_cast<LPARAM>(i));
        m_lstBackups.SetItemText(row, 1, BackupKindText(b));
        m_lstBackups.SetItemText(row, 2, ResultWord(b.result));
        if (Offered(b) && (choose < 0 || b.folder == chosenFolder)) choose = row;
    }
    m_filling = false;
    bool same = choose >= 0 && m_backups[choose].folder == chosenFolder;
    m_chosen = choose;
    if (choose < 0) {
        m_lstContents.DeleteAllItems();
        m_items.clear();
        ClearVersions();
        SetProgress(m_backups.empty() ? "バックアップがありません。" : kNotOffered);
        EnableActions();
        return;
    }
    m_filling = true;
    m_lstBackups.SelectOnly(choose);
    m_filling = false;
    // The same backup keeps what the window shows of it.
    if (!same) ChooseBackup(choose);
}

const Backup* CRestoreDlg::Chosen() const
{
    return m_chosen >= 0 && m_chosen < static_cast<int>(m_backups.size()) ? &m_backups[m_chosen] : nullptr;
}

void CRestoreDlg::ChooseBackup(int index)
{
    m_chosen = index;
    if (m_searching) {
        m_stop = true;
        m_searching = false;
    }
    if (!Offered(m_backups[index])) {
        m_lstContents.DeleteAllItems();
        m_items.clear();
        ClearVersions();
        SetProgress(kNotOffered);
        EnableActions();
        return;
    }
    SetProgress("");
    ShowFolder(m_below);
}

void CRestoreDlg::Refresh(const BackupPlace& place)
{
    m_place = place;
    FillBackups();
}

// ---- Contents ------------------------------------------------------------------

std::string CRestoreDlg::OriginalText(const std::wstring& below) const
{
    if (below.empty()) return std::string();
    std::vector<std::string> originals = OriginalPaths(m_place.listed, below);
    return originals.empty() ? Narrow(below) : originals.front();
}

bool CRestoreDlg::ShowFolder(std::wstring below, const std::vector<std::wstring>& select)
{
    const Backup* backup = Chosen();
    if (!backup || !Offered(*backup)) return false;
    std::vector<ContentItem> items;
    while (!ListContents(*backup, m_place.listed, below, items)) {
        if (below.empty()) return false;
        below = ParentBelow(below);
    }
    m_searching = false;
    StateColumn(false);
    m_below = below;
    m_items = items;
    SetItemText(IDC_EDT_PLACE, OriginalText(below));
    ClearVersions();
    m_filling = true;
    m_lstContents.DeleteAllItems();
    std::vector<int> selectRows;
    for (size_t i = 0; i < m_items.size(); ++i) {
        const ContentItem& c = m_items[i];
        int row = m_lstContents.InsertItem(static_cast<int>(i), Narrow(c.item.name), static_cast<LPARAM>(i));
        bool folder = IsFolderItem(c.item);
        m_lstContents.SetItemText(row, 1, folder ? "フォルダ" : SizeText(c.item.size));
        m_lstContents.SetItemText(row, 2, WrittenText(c.item.written));
        m_lstContents.SetItemText(row, 3, c.deleted ? "削除済み" : "");
        for (const std::wstring& name : select)
            if (CompareNames(c.item.name, name) == 0) selectRows.push_back(row);
    }
    m_filling = false;
    for (int row : selectRows) m_lstContents.SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
    if (!selectRows.empty()) m_lstContents.SendMessage(LVM_ENSUREVISIBLE, selectRows.front(), FALSE);
    EnableActions();
    return true;
}

std::vector<std::wstring> CRestoreDlg::ChosenNames() const
{
    std::vector<std::wstring> names;
    for (int row = m_lstContents.GetNextItem(-1, LVNI_SELECTED); row >= 0;
         row = m_lstContents.GetNextItem(row, LVNI_SELECTED)) {
        size_t index = static_cast<size_t>(m_lstContents.GetItemData(row));
        if (index < m_items.size()) names.push_back(m_items[index].item.name);
    }
    return names;
}

// Enter or a double click: into a folder; on a search result, to its folder in the
// backup that holds its version.
void CRestoreDlg::Enter()
{
    int row = m_lstContents.GetNextItem(-1, LVNI_FOCUSED);
    if (row < 0) return;
    size_t index = static_cast<size_t>(m_lstContents.GetItemData(row));
    if (m_searching) {
        if (index >= m_found.size()) return;
        Found found = m_found[index];
        m_stop = true;
        m_searching = false;
        m_chosen = static_cast<int>(found.version.newest);
        m_filling = true;
        m_lstBackups.SelectOnly(m_chosen);
        m_filling = false;
        SetProgress("");
        ShowFolder(ParentBelow(found.below), {LastName(found.below)});
        return;
    }
    if (index < m_items.size() && IsPlainFolder(m_items[index].item))
        ShowFolder(Join(m_below, m_items[index].item.name));
}

void CRestoreDlg::OnUp()
{
    if (m_searching) {
        m_stop = true;
        ShowFolder(m_below);
        return;
    }
    if (m_below.empty()) return;
    ShowFolder(ParentBelow(m_below), {LastName(m_below)});
}

void CRestoreDlg::GoTo(const std::string& original)
{
    std::wstring below;
    if (!BelowOf(m_place.listed, original, below)) {
        Tell(kNotListed);
        return;
    }
    if (!Chosen() || !Offered(*Chosen())) {
        Tell(kNotOffered);
        return;
    }
    std::vector<ContentItem> probe;
    if (ListContents(*Chosen(), m_place.listed, below, probe)) {
        ShowFolder(below);
        return;
    }
    // A file, or a place this backup lacks: its folder, and its versions in all of them.
    ShowFolder(ParentBelow(below), {LastName(below)});
    SetItemText(IDC_EDT_PLACE, original);
    // A file the folder shows is chosen there, and its selection asks for the versions.
    if (m_lstContents.GetSelectedCount() == 0) RequestVersions(below);
}

void CRestoreDlg::SelectionChanged()
{
    m_selectionPosted = false;
    if (m_lstContents.GetSelectedCount() != 1) {
        ClearVersions();
        EnableActions();
        return;
    }
    size_t index = static_cast<size_t>(m_lstContents.GetItemData(m_lstContents.GetNextItem(-1, LVNI_SELECTED)));
    if (m_searching) {
        if (index < m_found.size())
            RequestVersions(m_found[index].below, FileStamp{m_found[index].version.size, m_found[index].version.written});
    } else if (index < m_items.size() && IsPlainFile(m_items[index].item)) {
        const Item& item = m_items[index].item;
        RequestVersions(Join(m_below, item.name), FileStamp{item.size, item.written});
    } else {
        ClearVersions();
    }
    EnableActions();
}

// ---- Versions ------------------------------------------------------------------

void CRestoreDlg::RequestVersions(const std::wstring& below, std::optional<FileStamp> shown)
{
    if (m_work != Work::None) {
        m_versionsWaiting = true;
        m_versionsNext = below;
        m_versionsNextShown = shown;
        return;
    }
    std::vector<Backup> backups = m_backups;
    StartWork(Work::Versions, [this, backups, below, shown] {
        std::vector<Version> versions = FindVersions(backups, below);
        Post([this, below, versions, shown] { ShowVersions(below, versions, shown); });
    });
}

void CRestoreDlg::ShowVersions(const std::wstring& below, const std::vector<Version>& versions,
                               std::optional<FileStamp> shown)
{
    m_versionsOf = below;
    m_versions = versions;
    m_lstVersions.DeleteAllItems();
    for (size_t i = 0; i < versions.size(); ++i) {
        const Version& v = versions[i];
        int row = m_lstVersions.InsertItem(static_cast<int>(i), WrittenText(v.written), static_cast<LPARAM>(i));
        m_lstVersions.SetItemText(row, 1, SizeText(v.size));
        if (v.newest < m_backups.size()) {
            const Backup& b = m_backups[v.newest];
            m_lstVersions.SetItemText(row, 2, BackupTimeText(b) + " " + BackupKindText(b));
        }
        m_lstVersions.SetItemText(row, 3, std::to_string(v.count));
    }
    // What the user chose is what a restore takes.
    auto chosen = std::find_if(versions.begin(), versions.end(), [&](const Version& v) {
        return shown && v.size == shown->size && v.written == shown->written;
    });
    if (!versions.empty()) m_lstVersions.SelectOnly(chosen == versions.end() ? 0 : static_cast<int>(chosen - versions.begin()));
    if (versions.empty()) SetProgress("このファイルはどのバックアップにもありません。");
    EnableActions();
}

void CRestoreDlg::ClearVersions()
{
    m_versionsOf.clear();
    m_versions.clear();
    m_versionsWaiting = false;
    m_lstVersions.DeleteAllItems();
}

// ---- Search --------------------------------------------------------------------

void CRestoreDlg::OnSearch()
{
    std::wstring text = Widen(GetItemText(IDC_EDT_SEARCH));
    if (text.empty() || m_work != Work::None) return;
    m_searching = true;
    StateColumn(false);
    unsigned serial = ++m_searchSerial;
    m_found.clear();
    ClearVersions();
    m_lstContents.DeleteAllItems();
    SetProgress("検索中 0 件");
    std::vector<Backup> backups = m_backups;
    StartWork(Work::Search, [this, backups, text, serial] {
        bool whole = SearchBackups(
            backups, text,
            [this, serial](const Found& found) {
                Post([this, serial, found] {
                    if (!m_searching || serial != m_searchSerial) return;
                    m_found.push_back(found);
                    size_t i = m_found.size() - 1;
                    int row = m_lstContents.InsertItem(static_cast<int>(i), OriginalText(found.below),
                                                       static_cast<LPARAM>(i));
                    m_lstContents.SetItemText(row, 1, SizeText(found.version.size));
                    m_lstContents.SetItemText(row, 2, WrittenText(found.version.written));
                    SetProgress("検索中 " + std::to_string(m_found.size()) + " 件");
                });
            },
            m_stop);
        Post([this, serial, whole] {
            if (serial != m_searchSerial || !m_searching) return;
            std::string count = std::to_string(m_found.size()) + " 件";
            SetProgress(whole ? count + "見つかりました。" : "検索を中止しました（" + count + "）。");
        });
    });
}

// ---- Restore -------------------------------------------------------------------

std::vector<CRestoreDlg::Target> CRestoreDlg::Targets() const
{
    std::vector<Target> targets;
    int version = m_lstVersions.GetNextItem(-1, LVNI_SELECTED);
    if (!m_versionsOf.empty() && version >= 0 && static_cast<size_t>(version) < m_versions.size()) {
        const Version& v = m_versions[version];
        targets.push_back({v.copy, m_versionsOf, false, {v.size, v.written}});
        return targets;
    }
    const Backup* backup = Chosen();
    for (int row = m_lstContents.GetNextItem(-1, LVNI_SELECTED); row >= 0;
         row = m_lstContents.GetNextItem(row, LVNI_SELECTED)) {
        size_t index = static_cast<size_t>(m_lstContents.GetItemData(row));
        if (m_searching) {
            if (index < m_found.size()) {
                const Found& f = m_found[index];
                targets.push_back({f.version.copy, f.below, false, {f.version.size, f.version.written}});
            }
        } else if (backup && index < m_items.size()) {
            const Item& item = m_items[index].item;
            std::wstring below = Join(m_below, item.name);
            targets.push_back({backup->folder + L"\\" + below, below, IsFolderItem(item), {item.size, item.written}});
        }
    }
    return targets;
}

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
    for (RestoreJob& job : jobs) {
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

// What the check found, shown as search results are: each file by its original path,
// with what was found of it.
void CRestoreDlg::ShowChecked(const CheckResult& result, size_t backup)
{
    if (result.files.empty() || backup >= m_backups.size()) return;
    m_searching = true;
    ++m_searchSerial;
    StateColumn(true);
    m_found.clear();
    ClearVersions();
    m_filling = true;
    m_lstContents.DeleteAllItems();
    for (const CheckedFile& file : result.files) {
        m_found.push_back({file.below, {file.size, file.written, backup, 1, file.copy}});
        int i = static_cast<int>(m_found.size() - 1);
        int row = m_lstContents.InsertItem(i, OriginalText(file.below), static_cast<LPARAM>(i));
        m_lstContents.SetItemText(row, 1, SizeText(file.size));
        m_lstContents.SetItemText(row, 2, WrittenText(file.written));
        m_lstContents.SetItemText(row, 3, (file.damaged ? "破損: " : "") + Narrow(file.why));
    }
    m_filling = false;
    EnableActions();
}

void CRestoreDlg::StateColumn(bool checked)
{
    if (checked == m_checkShown) return;
    m_checkShown = checked;
    RECT rect = {0, 0, checked ? 240 : 40, 0};
    ::MapDialogRect(m_hWnd, &rect);
    std::string heading = checked ? "確認の結果" : "削除済み";
    LVCOLUMNA column = {};
    column.mask = LVCF_TEXT | LVCF_WIDTH;
    column.pszText = &heading[0];
    column.cx = rect.right;
    m_lstContents.SendMessage(LVM_SETCOLUMNA, 3, reinterpret_cast<LPARAM>(&column));
}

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

// ---- Work on the worker thread -------------------------------------------------

DWORD WINAPI CRestoreDlg::WorkerThread(LPVOID self)
{
    CRestoreDlg* dlg = static_cast<CRestoreDlg*>(self);
    dlg->m_body();
    // A run that waited may write from here on: the work has read all it will.
    dlg->EndClaim();
    dlg->Post([dlg] { dlg->WorkEnded(); });
    return 0;
}

bool CRestoreDlg::StartWork(Work work, std::function<void()> body, const std::vector<std::wstring>& reads)
{
    if (m_thread) {
        ::WaitForSingleObject(m_thread, INFINITE);  // it has posted its end already
        ::CloseHandle(m_thread);
        m_thread = nullptr;
    }
    if (!reads.empty() && (m_claim = m_state.ClaimReading(reads)) == 0) {
        Tell(kWrittenNow);
        return false;
    }
    m_work = work;
    m_stop = false;
    m_body = std::move(body);
    EnableActions();
    m_thread = ::CreateThread(nullptr, 0, WorkerThread, this, 0, nullptr);
    if (!m_thread) {
        EndClaim();
        m_work = Work::None;
        EnableActions();
    }
    return m_thread != nullptr;
}

void CRestoreDlg::EndClaim()
{
    if (m_claim) m_state.EndReading(m_claim);
    m_claim = 0;
}

void CRestoreDlg::ShowRunWaiting(const std::string& folder)
{
    std::string text;
    if (!folder.empty())
        text = Narrow(LastName(Widen(folder))) + "へのバックアップが、\r\nこの" + (m_work == Work::Check ? "確認" : "復元") +
               "の終わりを待っています";
    SetItemText(IDC_STC_RUN_WAITING, text);
}

void CRestoreDlg::WorkEnded()
{
    ::WaitForSingleObject(m_thread, INFINITE);
    ::CloseHandle(m_thread);
    m_thread = nullptr;
    m_work = Work::None;
    if (m_closeWhenDone) {
        ::DestroyWindow(m_hWnd);
        return;
    }
    EnableActions();
    if (m_versionsWaiting) {
        m_versionsWaiting = false;
        RequestVersions(m_versionsNext, m_versionsNextShown);
    }
}

void CRestoreDlg::EnableActions()
{
    bool idle = m_work == Work::None;
    bool chosen = m_lstContents.GetSelectedCount() > 0 || m_lstVersions.GetNextItem(-1, LVNI_SELECTED) >= 0;
    EnableItem(IDC_BTN_RESTORE_ORIGINAL, idle && chosen);
    EnableItem(IDC_BTN_RESTORE_ELSEWHERE, idle && chosen);
    EnableItem(IDC_BTN_OPEN_VERSION, idle && chosen);
    EnableItem(IDC_BTN_SEARCH, idle);
    EnableItem(IDC_BTN_CHECK_BACKUP, idle && Chosen() && Offered(*Chosen()));
    EnableItem(IDC_BTN_ABORT,
               m_work == Work::Search || m_work == Work::Restore || m_work == Work::Check || m_work == Work::Open);
}

void CRestoreDlg::Post(std::function<void()> work)
{
    std::lock_guard<std::mutex> lock(m_postedLock);
    m_posted.push_back(std::move(work));
    ::PostMessageA(m_hWnd, WM_RESTORE_WORK, 0, 0);
}

void CRestoreDlg::RunPosted()
{
    std::deque<std::function<void()>> posted;
    {
        std::lock_guard<std::mutex> lock(m_postedLock);
        posted.swap(m_posted);
    }
    for (auto& work : posted) {
        if (!m_hWnd) return;
        work();
    }
}

// ---- Messages ------------------------------------------------------------------

void CRestoreDlg::OnAbort()
{
    m_stop = true;
    if (m_work == Work::Restore || m_work == Work::Check || m_work == Work::Open) SetProgress("中止しています...");
}

BOOL CRestoreDlg::PreTranslateMessage(MSG* msg)
{
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN) {
        if (msg->hwnd == GetDlgItem(IDC_EDT_PLACE)) {
            GoTo(GetItemText(IDC_EDT_PLACE));
            return TRUE;
        }
        if (msg->hwnd == GetDlgItem(IDC_EDT_SEARCH)) {
            OnSearch();
            return TRUE;
        }
        if (msg->hwnd == m_lstContents.m_hWnd) {
            Enter();
            return TRUE;
        }
    }
    return CDialog::PreTranslateMessage(msg);
}

// A restore stops between files before the window goes.
void CRestoreDlg::OnCancel()
{
    if (m_work == Work::None) {
        ::DestroyWindow(m_hWnd);
        return;
    }
    m_stop = true;
    m_closeWhenDone = true;
}

void CRestoreDlg::OnNotify(const NMHDR& header)
{
    if (m_filling) return;
    if (header.idFrom == IDC_LST_BACKUPS && header.code == LVN_ITEMCHANGED) {
        const NMLISTVIEW& change = reinterpret_cast<const NMLISTVIEW&>(header);
        if ((change.uNewState & LVIS_SELECTED) && !(change.uOldState & LVIS_SELECTED))
            ChooseBackup(static_cast<int>(change.lParam));
    }
    if (header.idFrom == IDC_LST_CONTENTS) {
        if (header.code == LVN_ITEMCHANGED && !m_selectionPosted) {
            m_selectionPosted = true;
            PostMessage(WM_RESTORE_SELECTION);
        }
        if (header.code == NM_DBLCLK) Enter();
        if (header.code == LVN_KEYDOWN && reinterpret_cast<const NMLVKEYDOWN&>(header).wVKey == VK_BACK) OnUp();
    }
    if (header.idFrom == IDC_LST_VERSIONS && header.code == LVN_ITEMCHANGED) EnableActions();
}

bool CRestoreDlg::OnWndMsg(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    switch (msg) {
    case WM_NOTIFY:
        OnNotify(*reinterpret_cast<const NMHDR*>(lParam));
        result = 0;
        return true;
    case WM_RESTORE_WORK:
        RunPosted();
        result = 0;
        return true;
    case WM_RESTORE_SELECTION:
        SelectionChanged();
        result = 0;
        return true;
    case WM_RESTORE_ASK: {
        CExistingDlg ask(this, *reinterpret_cast<ExistingQuestion*>(lParam));
        ask.DoModal();
        result = 0;
        return true;
    }
    case WM_DESTROY:
        m_stop = true;
        return false;
    default:
        return CDialog::OnWndMsg(msg, wParam, lParam, result);
    }
}

bool CRestoreDlg::OnCommand(UINT id, UINT code)
{
    static const CommandEntry<CRestoreDlg> commandMap[] = {
        {IDC_BTN_UP, &CRestoreDlg::OnUp},
        {IDC_BTN_SEARCH, &CRestoreDlg::OnSearch},
        {IDC_BTN_ABORT, &CRestoreDlg::OnAbort},
        {IDC_BTN_RESTORE_ORIGINAL, &CRestoreDlg::OnRestoreOriginal},
        {IDC_BTN_RESTORE_ELSEWHERE, &CRestoreDlg::OnRestoreElsewhere},
        {IDC_BTN_OPEN_VERSION, &CRestoreDlg::OnOpenVersion},
        {IDC_BTN_CHECK_BACKUP, &CRestoreDlg::OnCheck},
    };
    return DispatchCommand(this, commandMap, id) || CDialog::OnCommand(id, code);
}
