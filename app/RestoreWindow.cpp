// The restore window (template 170): its making, the worker that does its work and
// hands the results back, and the routing of its messages and commands. Its lists
// are in RestoreLists.cpp, what it does with them in RestoreActions.cpp.
#include "app/RestorePaths.h"
#include "app/RestoreWindow.h"
#include "catalog/Cataloguer.h"
#include "files/WidePath.h"
#include "platform/WideText.h"
#include "runs/RunCatalog.h"

namespace {

// Runs the restore window with two helper threads: a worker for one piece of work at a time, and a
// cataloguing thread that brings the catalog up to the disk. StartWork hands the worker its body
// and sets m_work, from which EnableActions derives the buttons. Both threads give closures to
// Post, and RunPosted runs them on the window's thread, where the lists and controls are changed.
// WorkEnded comes last, frees the worker for the next request and closes the window if that was
// asked for meanwhile. m_stop and m_catalogueStop ask the threads to end.
const char kCaption[] = "復元";
const char kWrittenNow[] = "今バックアップがこのバックアップに書き込んでいる為、読めません。"
                           "バックアップが終わってから、もう一度お試し下さい。";
// The cataloguing's progress is told this often at most.
const DWORD kCataloguingEveryMs = 200;

}  // namespace

// ---- The window ----------------------------------------------------------------

CRestoreDlg::CRestoreDlg(const BackupPlace& place, BackupState& state)
    : CDialog(IDD_RESTORE), m_place(place), m_state(state)
{
}

// Both threads use this object, so it waits for them before its members go. The stop flags are
// raised first, or the waits would last as long as the work.
CRestoreDlg::~CRestoreDlg()
{
    m_stop = true;
    m_catalogueStop = true;
    if (m_hWnd) ::DestroyWindow(m_hWnd);
    if (m_thread) {
        // The worker may be sending its question: answer sent messages while waiting.
        while (::MsgWaitForMultipleObjects(1, &m_thread, FALSE, INFINITE, QS_SENDMESSAGE) != WAIT_OBJECT_0) {
            // PeekMessage is called only because it delivers pending sent messages; PM_NOREMOVE
            // leaves the queue as it is. Without it a worker inside SendMessage and this wait
            // would hold each other up for good.
            MSG msg;
            ::PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
        }
        ::CloseHandle(m_thread);
    }
    if (m_cataloguer) {
        // It only posts: it ends at its next file.
        ::WaitForSingleObject(m_cataloguer, INFINITE);
        ::CloseHandle(m_cataloguer);
    }
}

BOOL CRestoreDlg::Open()
{
    // The list view class has to be registered before Create, or the lists in the template cannot
    // be made.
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
    // These column numbers are the ones FillBackups, ShowFolder, ShowVersions and StateColumn
    // write to, so a column moved here has to move there too.
    column(m_lstBackups, 0, "日時", 85);
    column(m_lstBackups, 1, "種類", 50);
    column(m_lstBackups, 2, "結果", 28);
    column(m_lstBackups, 3, "専有", 42);
    column(m_lstBackups, 4, "保護", 24);
    column(m_lstContents, 0, "名前", 135);
    column(m_lstContents, 1, "サイズ", 65);
    column(m_lstContents, 2, "更新日時", 85);
    column(m_lstContents, 3, "削除済み", 40);
    column(m_lstVersions, 0, "更新日時", 85);
    column(m_lstVersions, 1, "サイズ", 65);
    column(m_lstVersions, 2, "最新のバックアップ", 115);
    column(m_lstVersions, 3, "件数", 30);
    column(m_lstVersions, 4, "状態", 30);
    FillBackups();
    EnableActions();
    // Started last, once the lists show what is known now. CataloguingEnded fills them again when
    // the catalog is up to date.
    StartCataloguing();
    return TRUE;
}

int CRestoreDlg::Tell(const std::string& text, UINT type) const
{
    return MessageBox(text, kCaption, type);
}

// ---- Work on the worker thread -------------------------------------------------

DWORD WINAPI CRestoreDlg::WorkerThread(LPVOID self)
{
    CRestoreDlg* dlg = static_cast<CRestoreDlg*>(self);
    dlg->m_body();
    // A run that waited may write from here on: the work has read all it will.
    dlg->EndClaim();
    // Posted after all that the body posted, so WorkEnded runs when the results are already shown.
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
    // The claim is taken before the thread starts, so that no run begins to write between this
    // test and the reading. A claim of 0 means that a backup is writing there now. Work that
    // passes no folders makes no claim.
    if (!reads.empty() && (m_claim = m_state.ClaimReading(reads)) == 0) {
        Tell(kWrittenNow);
        return false;
    }
    m_work = work;
    // The former worker has ended by now, so lowering the flag cannot set it going again. This and
    // m_body must be in place before CreateThread, as the new thread uses them at once.
    m_stop = false;
    m_body = std::move(body);
    EnableActions();
    m_thread = ::CreateThread(nullptr, 0, WorkerThread, this, 0, nullptr);
    // Without a thread no WorkEnded will come, so the claim and m_work are taken back here.
    // Otherwise the buttons would stay disabled.
    if (!m_thread) {
        EndClaim();
        m_work = Work::None;
        EnableActions();
    }
    return m_thread != nullptr;
}

void CRestoreDlg::EndClaim()
{
    // Setting m_claim to 0 afterwards makes a second call do nothing, so a claim is not given back
    // twice.
    if (m_claim) m_state.EndReading(m_claim);
    m_claim = 0;
}

void CRestoreDlg::ShowRunWaiting(const std::string& folder)
{
    std::string text;
    // An empty folder clears the notice.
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
    // OnCancel during work only raised this flag. The window goes here, when the worker has ended,
    // and nothing below may run on it.
    if (m_closeWhenDone) {
        ::DestroyWindow(m_hWnd);
        return;
    }
    EnableActions();
    // m_work must be None by now, or RequestVersions would only put the request back to wait.
    if (m_versionsWaiting) {
        m_versionsWaiting = false;
        RequestVersions(m_versionsNext, m_versionsNextShown);
    }
}

void CRestoreDlg::EnableActions()
{
    bool idle = m_work == Work::None;
    // A selected version is enough without a contents row, as Targets takes either.
    bool chosen = m_lstContents.GetSelectedCount() > 0 || m_lstVersions.GetNextItem(-1, LVNI_SELECTED) >= 0;
    EnableItem(IDC_BTN_RESTORE_ORIGINAL, idle && chosen);
    EnableItem(IDC_BTN_RESTORE_ELSEWHERE, idle && chosen);
    EnableItem(IDC_BTN_OPEN_VERSION, idle && chosen);
    EnableItem(IDC_BTN_SEARCH, idle);
    EnableItem(IDC_BTN_CHECK_BACKUP, idle && Chosen() && Offered(*Chosen()));
    EnableItem(IDC_BTN_DELETE_BACKUPS, idle && DatedChosen());
    EnableItem(IDC_BTN_PIN_BACKUPS, idle && DatedChosen());
    EnableItem(IDC_BTN_THINNING, idle);
    // Work::Versions is not among these, so the abort button stays off while versions are looked
    // up.
    EnableItem(IDC_BTN_ABORT, m_work == Work::Search || m_work == Work::Restore || m_work == Work::Check ||
                                  m_work == Work::Open || m_work == Work::Delete);
}

// May be called from either helper thread. The closure waits in m_posted and the message only
// wakes the window: one message runs all that is queued, and a later one may find nothing left.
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
        // Swapped out under the lock and run without it: a closure may lead to another Post, which
        // takes the same mutex, and the threads are not held up meanwhile.
        posted.swap(m_posted);
    }
    for (auto& work : posted) {
        // A closure may have destroyed the window, as WorkEnded does when a close was waiting. The
        // rest are then dropped.
        if (!m_hWnd) return;
        work();
    }
}

// ---- The catalog brought up to the disk ---------------------------------------

void CRestoreDlg::StartCataloguing()
{
    // The thread reads these copies and not m_place, which Refresh may change while it runs. They
    // have to be set before CreateThread.
    m_catalogued = m_place.destination;
    m_cataloguedListed = m_place.listed;
    m_catalogueStop = false;
    m_cataloguer = ::CreateThread(nullptr, 0, CataloguingThread, this, 0, nullptr);
}

DWORD WINAPI CRestoreDlg::CataloguingThread(LPVOID self)
{
    CRestoreDlg* dlg = static_cast<CRestoreDlg*>(self);
    // As the scheduler's thread: the user's work and the runs go first, on the
    // processor and on the disk.
    ::SetThreadPriority(::GetCurrentThread(), THREAD_PRIORITY_IDLE);
    ::SetThreadPriority(::GetCurrentThread(), THREAD_MODE_BACKGROUND_BEGIN);
    const std::string base = dlg->m_catalogued;
    const std::vector<std::string> listed = dlg->m_cataloguedListed;
    std::wstring destination, why;
    bool done = true;
    // An empty, unusable or absent destination leaves done true, so the thread ends with an empty
    // text and no failure is told.
    if (!base.empty() && LongPath(Widen(base), destination) && IsFolderPath(destination)) {
        std::vector<PresentBackup> present = PresentBackups(base, listed);
        // A destination with neither backups nor a catalog is left as it is.
        const std::wstring file = destination + L"\\" + Catalog::kFileName;
        const bool catalogued = ::GetFileAttributesW(file.c_str()) != INVALID_FILE_ATTRIBUTES;
        // Set one interval back, so that the first progress is not held up. The unsigned
        // difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 it is 32.
        DWORD told = ::GetTickCount() - kCataloguingEveryMs;
        std::wstring folder;
        auto progress = [dlg, &told, &folder](const CataloguingProgress& now) {
            // Each backup when it begins, its files at most every kCataloguingEveryMs.
            if (now.folder == folder && ::GetTickCount() - told < kCataloguingEveryMs) return;
            folder = now.folder;
            told = ::GetTickCount();
            // The text is made here and captured by value, because now is only a reference and may
            // be gone when the closure runs on the window's thread.
            std::string text = CataloguingText(now);
            dlg->Post([dlg, text] { dlg->SetItemText(IDC_STC_CATALOGUING, text); });
        };
        if (!present.empty() || catalogued)
            done = CatalogueDestination(destination, present, progress, dlg->m_catalogueStop, why);
    }
    // A failure is told only with a reason: an end that gives none leaves the text empty, which
    // clears the progress line.
    std::string text = done || why.empty() ? std::string() : "カタログを更新できませんでした（" + Narrow(why) + "）";
    dlg->Post([dlg, text] { dlg->CataloguingEnded(text); });
    return 0;
}

void CRestoreDlg::CataloguingEnded(const std::string& text)
{
    ::WaitForSingleObject(m_cataloguer, INFINITE);
    ::CloseHandle(m_cataloguer);
    m_cataloguer = nullptr;
    SetItemText(IDC_STC_CATALOGUING, text);
    // What it shows, read again: from the catalog where it now knows the backup.
    FillBackups();
    // ChosenNames reads the rows before ShowFolder empties the list, so the selection comes back.
    // Rows of a search or a check are left alone.
    if (!m_searching && Chosen() && Offered(*Chosen())) ShowFolder(m_below, ChosenNames());
}

// ---- Messages ------------------------------------------------------------------

void CRestoreDlg::OnAbort()
{
    // This only asks. The buttons change when the worker has returned and WorkEnded runs. A search
    // is left out of the notice below because it posts its own closing text.
    m_stop = true;
    if (m_work == Work::Restore || m_work == Work::Check || m_work == Work::Open || m_work == Work::Delete)
        SetProgress("中止しています...");
}

BOOL CRestoreDlg::PreTranslateMessage(MSG* msg)
{
    // Enter is taken here before the dialog's own key handling, and TRUE keeps it from being
    // handled again there.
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
        // Of several chosen, the one the user came to last is shown.
        bool focused = m_lstBackups.GetItemState(change.iItem, LVIS_FOCUSED) != 0;
        // Changes of focus and deselections send this notification too, so only a row that goes
        // from unselected to selected counts. A single selected row is shown even without the
        // focus. lParam is its index into m_backups.
        if ((change.uNewState & LVIS_SELECTED) && !(change.uOldState & LVIS_SELECTED) &&
            (focused || m_lstBackups.GetSelectedCount() == 1))
            ChooseBackup(static_cast<int>(change.lParam));
        // A range of 20 rows brings a notification for each, but while the flag is set only one
        // message is posted, so the work on the whole selection is not repeated for each row.
        if (!m_backupsPosted) {
            m_backupsPosted = true;
            PostMessage(WM_RESTORE_BACKUPS_CHOSEN);
        }
    }
    if (header.idFrom == IDC_LST_CONTENTS) {
        if (header.code == LVN_ITEMCHANGED && !m_selectionPosted) {
            m_selectionPosted = true;
            PostMessage(WM_RESTORE_SELECTION);
        }
        if (header.code == NM_DBLCLK) Enter();
        if (header.code == LVN_KEYDOWN && reinterpret_cast<const NMLVKEYDOWN&>(header).wVKey == VK_BACK) OnUp();
    }
    if (header.idFrom == IDC_LST_VERSIONS && header.code == LVN_ITEMCHANGED) {
        ShowVersionHash();
        EnableActions();
    }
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
    case WM_RESTORE_BACKUPS_CHOSEN:
        BackupsChosen();
        result = 0;
        return true;
    case WM_CONTEXTMENU:
        if (reinterpret_cast<HWND>(wParam) != m_lstBackups.m_hWnd)
            return CDialog::OnWndMsg(msg, wParam, lParam, result);
        OnBackupsMenu(lParam);
        result = 0;
        return true;
    case WM_RESTORE_ASK: {
        // lParam points to the sender's question, so the dialog has to be finished before this
        // returns.
        CExistingDlg ask(this, *reinterpret_cast<ExistingQuestion*>(lParam));
        ask.DoModal();
        result = 0;
        return true;
    }
    case WM_DESTROY:
        // Whichever way the window goes, both threads are asked to end. Returning false leaves the
        // message to be handled further.
        m_stop = true;
        m_catalogueStop = true;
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
        {IDC_BTN_DELETE_BACKUPS, &CRestoreDlg::OnDeleteBackups},
        {IDC_BTN_PIN_BACKUPS, &CRestoreDlg::OnPinBackups},
        {IDC_BTN_THINNING, &CRestoreDlg::OnThinning},
    };
    // The map is tried first, and only a command it does not hold goes on to CDialog.
    return DispatchCommand(this, commandMap, id) || CDialog::OnCommand(id, code);
}
