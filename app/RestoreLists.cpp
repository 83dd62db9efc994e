// The restore window's lists: the backups, what the chosen one holds (a folder, a
// search's results or what a check found) and the versions of a file, filled and
// chosen from.
#include "app/RestorePaths.h"
#include "app/RestoreWindow.h"
#include "files/Listing.h"
#include "platform/WideText.h"
#include "runs/Pins.h"
#include <algorithm>
#include <set>

namespace {

// Fills the three lists of the restore window and turns what is selected in them into what a
// restore takes. Choosing a backup shows one of its folders, selecting a single file there asks
// the worker for its versions, and Targets reads the selection back. A contents row carries an
// index into m_items while a folder is shown and into m_found while m_searching is set, so the
// flag, the vector and the rows must change together. m_filling is set around refills whose
// notifications OnNotify has to drop. Work on the other thread uses copies and returns its results
// through Post.
const char kNotOffered[] = "このバックアップは完了していない為、復元に使えません。";
const char kNotListed[] = "バックアップするフォルダか、その中の場所を入力して下さい。";

// The 専有 column: what a dated backup alone holds, once the catalog knows it.
std::string OwnText(const Backup& backup, const std::map<long long, ULONGLONG>& own)
{
    // A backup that is not dated, or not offered, leaves the cell blank. A catalogued of 0, or one
    // that own has no entry for, gives 計算中, so a figure not known yet is not taken for a size of
    // zero.
    if (backup.kind != BackupKind::Dated || !Offered(backup)) return std::string();
    auto known = own.find(backup.catalogued);
    return backup.catalogued && known != own.end() ? SpaceText(known->second) : "計算中";
}

}  // namespace

// ---- Backups -------------------------------------------------------------------

void CRestoreDlg::FillBackups()
{
    // Both the chosen folder and the others are copied out before m_backups is replaced: Chosen()
    // points into that vector and ChosenBackups() gives indexes into it, and neither means
    // anything after the refill.
    std::wstring chosenFolder = Chosen() ? Chosen()->folder : std::wstring();
    // The others chosen with it stay chosen where they are still there.
    std::set<std::wstring> alsoChosen;
    for (size_t i : ChosenBackups()) alsoChosen.insert(m_backups[i].folder);
    m_backups = FindBackups(m_place);
    std::map<long long, ULONGLONG> own;
    // Without a catalog own stays empty, and each offered dated backup then reads 計算中.
    if (std::unique_ptr<Catalog> catalog = ReadingCatalog()) {
        MarkCatalogued(m_backups, *catalog);
        own = catalog->OwnSpace();
    }
    std::set<std::string> pins = ReadPins(DatedRoot(m_place.destination));
    // While this is set OnNotify returns at once, so rows that come and go here do not start
    // ChooseBackup on a half-filled list.
    m_filling = true;
    m_lstBackups.DeleteAllItems();
    int choose = -1;
    for (size_t i = 0; i < m_backups.size(); ++i) {
        const Backup& b = m_backups[i];
        // Rows stand in the order of m_backups. choose holds a row and is used as an index below,
        // so the two must stay equal.
        int row = m_lstBackups.InsertItem(static_cast<int>(i), BackupTimeText(b), static_cast<LPARAM>(i));
        m_lstBackups.SetItemText(row, 1, BackupKindText(b));
        m_lstBackups.SetItemText(row, 2, ResultWord(b.result));
        m_lstBackups.SetItemText(row, 3, OwnText(b, own));
        m_lstBackups.SetItemText(row, 4, b.kind == BackupKind::Dated && pins.count(b.name) ? "保護" : "");
        // The first offered backup is the fallback, and a later one replaces it only if it was the
        // one chosen before. With rows 0, 2 and 3 offered and the former choice at 3, choose goes
        // to 0, stays there at row 2 and ends at 3; if the former one is gone it ends at 0.
        if (Offered(b) && (choose < 0 || b.folder == chosenFolder)) choose = row;
    }
    m_filling = false;
    bool same = choose >= 0 && m_backups[choose].folder == chosenFolder;
    m_chosen = choose;
    // With no backup to choose, the contents and versions are emptied, as they would belong to
    // none. The message tells a place without backups from one whose backups cannot be used.
    if (choose < 0) {
        m_lstContents.DeleteAllItems();
        m_items.clear();
        ClearVersions();
        SetProgress(m_backups.empty() ? "バックアップがありません。" : kNotOffered);
        BackupsChosen();
        return;
    }
    m_filling = true;
    m_lstBackups.SelectOnly(choose);
    // The further selection comes back only if the backup shown is still the same one. A fallback
    // choice starts with itself alone.
    if (same)
        for (size_t i = 0; i < m_backups.size(); ++i)
            if (alsoChosen.count(m_backups[i].folder))
                m_lstBackups.SetItemState(static_cast<int>(i), LVIS_SELECTED, LVIS_SELECTED);
    m_filling = false;
    // Called directly, since the notifications that would have posted it were dropped while
    // m_filling was set.
    BackupsChosen();
    // The same backup keeps what the window shows of it.
    if (!same) ChooseBackup(choose);
}

// The pointer leads into m_backups and holds only until FillBackups replaces that vector. It is
// null when m_chosen is -1 or past the end, so callers test it first.
const Backup* CRestoreDlg::Chosen() const
{
    return m_chosen >= 0 && m_chosen < static_cast<int>(m_backups.size()) ? &m_backups[m_chosen] : nullptr;
}

// index is used on m_backups unchecked: it has to be a row's item data or the row FillBackups
// picked.
void CRestoreDlg::ChooseBackup(int index)
{
    m_chosen = index;
    if (m_searching) {
        // m_stop asks the worker to end its search, and clearing m_searching makes results that
        // are already posted drop themselves when they run.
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
    // The place is kept from one backup to the next. If m_below is Docs\2024 and this backup can
    // list only Docs, ShowFolder climbs to Docs.
    ShowFolder(m_below);
}

void CRestoreDlg::Refresh(const BackupPlace& place)
{
    // The place is set first, because FillBackups looks for the backups and the pins there.
    m_place = place;
    FillBackups();
}

// ---- Contents ------------------------------------------------------------------

std::string CRestoreDlg::OriginalText(const std::wstring& below) const
{
    if (below.empty()) return std::string();
    std::vector<std::string> originals = OriginalPaths(m_place.listed, below);
    // Of several original paths the first is shown. A place that has none is shown by its path
    // below the backup.
    return originals.empty() ? Narrow(below) : originals.front();
}

// Shows below or the nearest folder above it that the chosen backup can list, and selects the rows
// named in select. The listing goes into a local vector first, so a return of false leaves the
// window and its state as they were.
bool CRestoreDlg::ShowFolder(std::wstring below, const std::vector<std::wstring>& select)
{
    const Backup* backup = Chosen();
    if (!backup || !Offered(*backup)) return false;
    std::vector<ContentItem> items;
    std::unique_ptr<Catalog> catalog = ReadingCatalog();
    // Each failed try goes one folder up: a\b\c, a\b, a, then the empty path for the top. A
    // failure at the top ends the loop.
    while (!ListContents(*backup, m_place.listed, below, items, catalog.get())) {
        if (below.empty()) return false;
        below = ParentBelow(below);
    }
    // A search is left only now that a listing is in hand: from here the rows index m_items again.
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
    // Done after m_filling is cleared, because this change has to reach OnNotify: it posts
    // WM_RESTORE_SELECTION, and SelectionChanged then asks for the versions of a single file.
    for (int row : selectRows) m_lstContents.SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
    if (!selectRows.empty()) m_lstContents.SendMessage(LVM_ENSUREVISIBLE, selectRows.front(), FALSE);
    EnableActions();
    return true;
}

// The names survive a reload of the list, where row numbers may not, so they can be handed to
// ShowFolder to select the same items again. Use it only while a folder is shown: during a search
// the item data index m_found, not m_items.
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
        // The selection moves to the result's backup with m_filling set. Otherwise OnNotify would
        // call ChooseBackup, which shows m_below and not the folder of the file found.
        m_chosen = static_cast<int>(found.version.newest);
        m_filling = true;
        m_lstBackups.SelectOnly(m_chosen);
        m_filling = false;
        SetProgress("");
        // For a result at Docs\a.txt this lists Docs and selects a.txt in it.
        ShowFolder(ParentBelow(found.below), {LastName(found.below)});
        return;
    }
    if (index < m_items.size() && IsPlainFolder(m_items[index].item))
        ShowFolder(Join(m_below, m_items[index].item.name));
}

void CRestoreDlg::OnUp()
{
    // From a list of results, up means back to the folder shown before them, which m_below still
    // holds, and not to its parent.
    if (m_searching) {
        m_stop = true;
        ShowFolder(m_below);
        return;
    }
    if (m_below.empty()) return;
    // The folder just left is selected in its parent: from Docs\2024 the list goes to Docs with
    // 2024 selected.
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
    // The probe tells whether this very place can be listed. ShowFolder alone would climb to a
    // folder above and not tell that it did.
    std::vector<ContentItem> probe;
    if (ListContents(*Chosen(), m_place.listed, below, probe, ReadingCatalog().get())) {
        ShowFolder(below);
        return;
    }
    // A file, or a place this backup lacks: its folder, and its versions in all of them.
    ShowFolder(ParentBelow(below), {LastName(below)});
    // ShowFolder has written its own folder into the edit, so what the user entered is put back
    // after it.
    SetItemText(IDC_EDT_PLACE, original);
    // A file the folder shows is chosen there, and its selection asks for the versions.
    if (m_lstContents.GetSelectedCount() == 0) RequestVersions(below);
}

void CRestoreDlg::SelectionChanged()
{
    // Runs once for a burst of changes, since OnNotify posts no second message while this flag is
    // set. It is cleared first, so that a change from here on posts again.
    m_selectionPosted = false;
    // Versions belong to one file. With none or several rows selected they are cleared, and
    // Targets then takes the contents rows.
    if (m_lstContents.GetSelectedCount() != 1) {
        ClearVersions();
        EnableActions();
        return;
    }
    size_t index = static_cast<size_t>(m_lstContents.GetItemData(m_lstContents.GetNextItem(-1, LVNI_SELECTED)));
    if (m_searching) {
        // The size and time of the row go along, so that ShowVersions can select that very version
        // in the list.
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
    // At most one request waits. A newer one overwrites it, WorkEnded starts the last, and
    // ClearVersions drops it.
    if (m_work != Work::None) {
        m_versionsWaiting = true;
        m_versionsNext = below;
        m_versionsNextShown = shown;
        return;
    }
    // The worker gets copies, because the window's thread may refill m_backups or change m_place
    // while it reads. Only the posted part touches the lists.
    std::vector<Backup> backups = m_backups;
    std::string destination = m_place.destination;
    StartWork(Work::Versions, [this, backups, destination, below, shown] {
        std::vector<Version> versions = FindVersions(backups, below, ReadCatalog(destination).get());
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
        // newest is an index into the backups as they were when the request began, so it is tested
        // against the present list. If it no longer fits, the column stays blank.
        if (v.newest < m_backups.size()) {
            const Backup& b = m_backups[v.newest];
            m_lstVersions.SetItemText(row, 2, BackupTimeText(b) + " " + BackupKindText(b));
        }
        m_lstVersions.SetItemText(row, 3, std::to_string(v.count));
        m_lstVersions.SetItemText(row, 4, v.damaged ? "破損" : "");
    }
    // What the user chose is what a restore takes.
    auto chosen = std::find_if(versions.begin(), versions.end(),
                               [&](const Version& v) { return shown && HasStamp(v, *shown); });
    // Rows stand in the order of versions, so the distance from the start is the row: a match at
    // index 2 selects row 2. Without a stamp, or without a match, the first row is selected.
    if (!versions.empty()) m_lstVersions.SelectOnly(chosen == versions.end() ? 0 : static_cast<int>(chosen - versions.begin()));
    if (versions.empty()) SetProgress("このファイルはどのバックアップにもありません。");
    ShowVersionHash();
    EnableActions();
}

void CRestoreDlg::ShowVersionHash()
{
    int row = m_lstVersions.GetNextItem(-1, LVNI_SELECTED);
    // For a version whose hash is not known the edit is emptied, so that the hash of the one
    // selected before does not stay.
    bool known = !m_versionsOf.empty() && row >= 0 && static_cast<size_t>(row) < m_versions.size() &&
                 m_versions[row].hashed;
    SetItemText(IDC_EDT_VERSION_HASH, known ? Sha256Text(m_versions[row].hash) : std::string());
}

// An empty m_versionsOf is what tells Targets and ShowVersionHash that no file's versions are
// shown. The waiting request goes too, or WorkEnded would fill the list for a file no longer
// selected.
void CRestoreDlg::ClearVersions()
{
    m_versionsOf.clear();
    m_versions.clear();
    m_versionsWaiting = false;
    m_lstVersions.DeleteAllItems();
    SetItemText(IDC_EDT_VERSION_HASH, "");
}

// ---- Search --------------------------------------------------------------------

void CRestoreDlg::OnSearch()
{
    std::wstring text = Widen(GetItemText(IDC_EDT_SEARCH));
    // Tested before anything is cleared: there is one worker, and while it is busy the window
    // keeps what it shows.
    if (text.empty() || m_work != Work::None) return;
    m_searching = true;
    StateColumn(false);
    // Results of an earlier search may still be queued when the next begins. They carry the old
    // number, say 4 against 5, and are dropped.
    unsigned serial = ++m_searchSerial;
    m_found.clear();
    ClearVersions();
    m_lstContents.DeleteAllItems();
    SetProgress("検索中 0 件");
    std::vector<Backup> backups = m_backups;
    std::string destination = m_place.destination;
    StartWork(Work::Search, [this, backups, destination, text, serial] {
        std::unique_ptr<Catalog> catalog = ReadCatalog(destination);
        bool whole = SearchBackups(
            backups, text,
            [this, serial](const Found& found) {
                // The search calls this on the worker. The posted part runs on the window's
                // thread, where m_found and the rows grow together, so the index in a row's item
                // data fits.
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
            m_stop, catalog.get());
        // Posted after the last result, and the queue keeps its order, so the count is complete
        // when this runs.
        Post([this, serial, whole] {
            if (serial != m_searchSerial || !m_searching) return;
            std::string count = std::to_string(m_found.size()) + " 件";
            SetProgress(whole ? count + "見つかりました。" : "検索を中止しました（" + count + "）。");
        });
    });
}

// ---- Choosing ------------------------------------------------------------------

std::vector<CRestoreDlg::Target> CRestoreDlg::Targets() const
{
    std::vector<Target> targets;
    int version = m_lstVersions.GetNextItem(-1, LVNI_SELECTED);
    // A selected version goes before the contents selection and is the only target, since it may
    // come from another backup than the chosen one.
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
            // The copy's full path comes first, then the place below the backup. With m_below Docs
            // and the item a.txt these are the backup's folder followed by \Docs\a.txt, and
            // Docs\a.txt.
            targets.push_back({backup->folder + L"\\" + below, below, IsFolderItem(item), {item.size, item.written}});
        }
    }
    return targets;
}

// ---- What a check found --------------------------------------------------------

// What the check found, shown as search results are: each file by its original path,
// with what was found of it.
void CRestoreDlg::ShowChecked(const CheckResult& result, size_t backup)
{
    if (result.files.empty() || backup >= m_backups.size()) return;
    // No search runs here. The flag makes Enter, SelectionChanged and Targets read these rows from
    // m_found, and the new serial shuts out what an earlier search still has queued.
    m_searching = true;
    ++m_searchSerial;
    StateColumn(true);
    m_found.clear();
    ClearVersions();
    m_filling = true;
    m_lstContents.DeleteAllItems();
    for (const CheckedFile& file : result.files) {
        // The checked backup is entered as the one that holds the version, so Enter leads to the
        // file's folder in that backup.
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
    // Setting the column again would also reset a width the user has dragged, so nothing is sent
    // while the heading stays the same.
    if (checked == m_checkShown) return;
    m_checkShown = checked;
    // These are dialog units, turned into pixels below. 40 is the width OnInitDialog gives this
    // column, and the longer texts of a check get 240.
    RECT rect = {0, 0, checked ? 240 : 40, 0};
    ::MapDialogRect(m_hWnd, &rect);
    std::string heading = checked ? "確認の結果" : "削除済み";
    LVCOLUMNA column = {};
    column.mask = LVCF_TEXT | LVCF_WIDTH;
    column.pszText = &heading[0];
    column.cx = rect.right;
    m_lstContents.SendMessage(LVM_SETCOLUMNA, 3, reinterpret_cast<LPARAM>(&column));
}
