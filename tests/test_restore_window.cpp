// The restore window under Wine: where it opens from, what it shows of backups made
// by the copy engine, and restores done through it into real folders.
#include "tests/support/FakeClock.h"
#include "tests/support/SchedulerFixture.h"
#include "tests/support/TestSupport.h"
#include "app/RestoreWindow.h"
#include "catalog/Cataloguer.h"
#include "engine/FolderOps.h"
#include "files/WidePath.h"
#include "runs/FoundCopies.h"
#include "runs/Generations.h"
#include "runs/Pins.h"
#include "runs/RunCatalog.h"
#include "runs/RunMark.h"
#include "platform/WideText.h"
#include <condition_variable>
#include <mutex>

using namespace test;

namespace {

const char kRestoreCaption[] = "復元";

// Answers each question about a file already there with the next button given (the
// close box once they are used up), from a thread timer that runs inside the
// question's own loop; every question's text is kept.
struct QuestionWatch {
    std::vector<int> answers;
    bool forAll = false;
    std::vector<std::string> texts;
};
QuestionWatch* g_questions = nullptr;

void CALLBACK AnswerQuestion(HWND, UINT, UINT_PTR, DWORD)
{
    HWND question = ::FindWindowA(nullptr, "同じ名前のファイルがあります");
    if (!g_questions || !question || !::IsWindowVisible(question) || ::GetPropA(question, "answered")) return;
    ::SetPropA(question, "answered", question);
    char text[1024] = {};
    ::GetDlgItemTextA(question, IDC_STC_EXISTING, text, sizeof(text));
    size_t asked = g_questions->texts.size();
    g_questions->texts.push_back(text);
    if (g_questions->forAll) ::CheckDlgButton(question, IDC_CHK_APPLY_TO_ALL, BST_CHECKED);
    if (asked < g_questions->answers.size())
        ::PostMessageA(::GetDlgItem(question, g_questions->answers[asked]), BM_CLICK, 0, 0);
    else
        ::PostMessageA(question, WM_SYSCOMMAND, SC_CLOSE, 0);
}

// Picks the item of a pop-up menu with the keys given, from a thread timer that runs
// inside the menu's loop; closes it when no keys are given.
std::vector<WORD> g_menuKeys;
bool g_menuOpened = false;

void CALLBACK PickFromMenu(HWND, UINT, UINT_PTR, DWORD)
{
    HWND menu = ::FindWindowA("#32768", nullptr);
    if (!menu || !::IsWindowVisible(menu) || g_menuOpened) return;
    g_menuOpened = true;
    for (WORD key : g_menuKeys) ::PostMessageA(menu, WM_KEYDOWN, key, 1);
    if (g_menuKeys.empty()) ::EndMenu();
}

FILETIME FileTimeOf(__int64 t)
{
    ULONGLONG steps = static_cast<ULONGLONG>(t) * 10000000ULL + 116444736000000000ULL;
    return {static_cast<DWORD>(steps), static_cast<DWORD>(steps >> 32)};
}

void SetWritten(const std::string& path, __int64 t)
{
    HANDLE file = ::CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
    FILETIME written = FileTimeOf(t);
    ::SetFileTime(file, nullptr, nullptr, &written);
    ::CloseHandle(file);
}

__int64 Written(const std::string& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    if (!::GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return 0;
    ULONGLONG steps = (static_cast<ULONGLONG>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                      data.ftLastWriteTime.dwLowDateTime;
    return static_cast<__int64>((steps - 116444736000000000ULL) / 10000000ULL);
}

// A file written by its \\?\ path, so that a name Windows would read otherwise (a
// trailing space) or the code page cannot hold stays as it is.
std::wstring WriteExact(const std::string& folder, const std::wstring& name, const std::string& bytes, __int64 t)
{
    std::wstring path;
    EXPECT_TRUE(LongPath(Widen(folder), path));
    path += L"\\" + name;
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    EXPECT_NE(file, INVALID_HANDLE_VALUE) << ::GetLastError();
    DWORD done = 0;
    ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr);
    FILETIME written = FileTimeOf(t);
    ::SetFileTime(file, nullptr, nullptr, &written);
    ::CloseHandle(file);
    return path;
}

DWORD Marks(const std::string& path)
{
    return ::GetFileAttributesA(path.c_str()) &
           (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE);
}

// Every file below a folder with its bytes, by its path under the folder.
void Tree(const std::string& folder, const std::string& under, std::vector<std::pair<std::string, std::string>>& files)
{
    WIN32_FIND_DATAA found;
    HANDLE search = ::FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        std::string name = found.cFileName;
        if (name == "." || name == "..") continue;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            Tree(folder + "\\" + name, under + name + "\\", files);
        else
            files.push_back({under + name, ReadBytes(folder + "\\" + name)});
    } while (::FindNextFileA(search, &found));
    ::FindClose(search);
    std::sort(files.begin(), files.end());
}

std::vector<std::pair<std::string, std::string>> Tree(const std::string& folder)
{
    std::vector<std::pair<std::string, std::string>> files;
    Tree(folder, "", files);
    return files;
}

int CountWindows(const char* caption)
{
    struct Search {
        const char* caption;
        int count;
    } search = {caption, 0};
    ::EnumWindows(
        [](HWND window, LPARAM p) {
            Search& s = *reinterpret_cast<Search*>(p);
            char text[64] = {};
            ::GetWindowTextA(window, text, sizeof(text));
            if (!lstrcmpA(text, s.caption) && ::IsWindowVisible(window)) ++s.count;
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.count;
}

// One listed folder 資料 with backups made by the copy engine into dated folders,
// on the clock of Japan.
class RestoreWindow : public DialogFixture {
protected:
    void SetUp() override
    {
        DialogFixture::SetUp();
        m_zone.reset(new InZone(JapanZone()));
        m_source = FreshFolder("元");
        m_listed = m_source + "\\資料";
        MakeFolders(m_listed + "\\報告");
        Write("報告\\見積.xlsx", "見積 第1版", LocalTime(2024, 1, 9, 18, 30, 0));
        Write("報告\\メモ.txt", "メモ", LocalTime(2024, 1, 8, 12, 0, 0));
        Write("一覧.txt", "一覧", LocalTime(2024, 1, 8, 12, 0, 0));
        m_dest = FreshFolder("保存先");
        profile::Set(profile::kDestination, m_dest);
        WriteBytes(ListFile(), m_listed + "\r\n");
    }
    void TearDown() override
    {
        if (m_dlg) m_dlg->m_pRestore.reset();
        DialogFixture::TearDown();
        m_zone.reset();
    }

    void Write(const std::string& below, const std::string& bytes, __int64 written)
    {
        std::string path = m_listed + "\\" + below;
        ::SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        WriteBytes(path, bytes);
        SetWritten(path, written);
    }
    // A dated backup of the listed folder, as a dated run makes it.
    std::string Backup(const std::string& stamp)
    {
        std::string dated = m_dest + "\\BackUpFDate";
        MakeFolders(dated + "\\" + stamp);
        std::vector<std::string> earlier = EarlierDatedFolders(dated, stamp);
        EXPECT_EQ(CopyFolderSharing({m_listed}, dated + "\\" + stamp, earlier), 1);
        return dated + "\\" + stamp;
    }
    // Two backups: the first with 見積 第1版, the second with 第2版, read-only and hidden.
    void TwoBackups()
    {
        Backup("20240110090000");
        Write("報告\\見積.xlsx", "見積 第2版 (長め)", LocalTime(2024, 1, 14, 18, 30, 0));
        ::SetFileAttributesA((m_listed + "\\報告\\見積.xlsx").c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
        Backup("20240115090000");
    }

    // Opens the program and its restore window from the 復元... button.
    void OpenRestore()
    {
        Open();
        Click(IDC_BTN_RESTORE);
        ASSERT_TRUE(Window()) << "no restore window";
        ASSERT_TRUE(WaitIdle());
    }
    HWND Window() const
    {
        return m_dlg && m_dlg->m_pRestore ? m_dlg->m_pRestore->m_hWnd : nullptr;
    }
    CListCtrl List(int id) const
    {
        CListCtrl list;
        list.m_hWnd = ::GetDlgItem(Window(), id);
        return list;
    }
    std::vector<std::vector<std::string>> Rows(int id) const
    {
        CListCtrl list = List(id);
        int columns = static_cast<int>(::SendMessageA(ListView_GetHeader(list.m_hWnd), HDM_GETITEMCOUNT, 0, 0));
        std::vector<std::vector<std::string>> rows;
        for (int row = 0; row < list.GetItemCount(); ++row) {
            rows.emplace_back();
            for (int column = 0; column < columns; ++column) rows.back().push_back(list.GetItemText(row, column));
        }
        return rows;
    }
    int RowOf(int id, const std::string& first) const
    {
        std::vector<std::vector<std::string>> rows = Rows(id);
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i][0] == first) return static_cast<int>(i);
        return -1;
    }
    std::vector<int> Selected(int id) const
    {
        std::vector<int> rows;
        CListCtrl list = List(id);
        for (int row = list.GetNextItem(-1, LVNI_SELECTED); row >= 0; row = list.GetNextItem(row, LVNI_SELECTED))
            rows.push_back(row);
        return rows;
    }
    std::string WindowText(int id) const
    {
        char text[1024] = {};
        ::GetDlgItemTextA(Window(), id, text, sizeof(text));
        return text;
    }
    bool Idle() const { return ::IsWindowEnabled(::GetDlgItem(Window(), IDC_BTN_SEARCH)) != FALSE; }
    bool WaitIdle()
    {
        PumpFor(30, m_dlg.get());
        return PumpUntil([this] { return Window() && Idle() && !m_dlg->m_pRestore->Cataloguing(); }, 30000,
                         m_dlg.get());
    }
    // Presses 中止 while a copy on the worker waits for aborted, lets it go on, and
    // waits for the worker's end; the copies are the real ones again.
    void AbortHeldCopy(std::mutex& lock, std::condition_variable& pressed, bool& aborted)
    {
        EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(Window(), IDC_BTN_ABORT)));
        ::SendMessageA(::GetDlgItem(Window(), IDC_BTN_ABORT), BM_CLICK, 0, 0);
        {
            std::lock_guard<std::mutex> hold(lock);
            aborted = true;
        }
        pressed.notify_all();
        EXPECT_TRUE(WaitIdle());
        TestSeams().copyFile = nullptr;
    }
    // Chooses a row of the contents as a click does, and waits for what follows.
    void Choose(const std::string& name)
    {
        int row = RowOf(IDC_LST_CONTENTS, name);
        ASSERT_GE(row, 0) << name;
        List(IDC_LST_CONTENTS).SelectOnly(row);
        ASSERT_TRUE(WaitIdle());
    }
    // Presses a button of the restore window, answering questions as the watch says.
    void Press(int id, QuestionWatch* questions = nullptr)
    {
        g_questions = questions;
        UINT_PTR timer = ::SetTimer(nullptr, 0, 30, AnswerQuestion);
        ::SendMessageA(::GetDlgItem(Window(), id), BM_CLICK, 0, 0);
        EXPECT_TRUE(WaitIdle());
        ::KillTimer(nullptr, timer);
        g_questions = nullptr;
    }
    // Types into a control of the restore window and presses Enter there, as the keyboard does.
    void Key(int id, WORD key)
    {
        HWND control = ::GetDlgItem(Window(), id);
        ::SetFocus(control);
        ::PostMessageA(control, WM_KEYDOWN, key, 1);
        ::PostMessageA(control, WM_KEYUP, key, 0xC0000001);
        ASSERT_TRUE(WaitIdle());
    }
    void TypeAndEnter(int id, const std::string& text)
    {
        ::SetDlgItemTextA(Window(), id, text.c_str());
        Key(id, VK_RETURN);
    }
    std::string Summary() const { return WindowText(IDC_STC_RESTORE_PROGRESS); }

    std::unique_ptr<InZone> m_zone;
    std::string m_source, m_listed, m_dest;
};

}  // namespace

TEST_F(RestoreWindow, ShowsTheBackupsAndWalksAFolderWithTheKeyboard)
{
    TwoBackups();
    OpenRestore();
    // 専有: each holds its own version of 見積.xlsx alone; the other files are shared.
    EXPECT_EQ(Rows(IDC_LST_BACKUPS), (std::vector<std::vector<std::string>>{
                                         {"2024/01/15 09:00:00", "定期", "", "17 バイト", ""},
                                         {"2024/01/10 09:00:00", "定期", "", "10 バイト", ""},
                                     }));
    EXPECT_EQ(Selected(IDC_LST_BACKUPS), std::vector<int>{0});
    // At the top, the copy of the listed folder.
    ASSERT_EQ(Rows(IDC_LST_CONTENTS).size(), 1u);
    EXPECT_EQ(Rows(IDC_LST_CONTENTS)[0][0], "資料");

    List(IDC_LST_CONTENTS).SelectOnly(0);
    Key(IDC_LST_CONTENTS, VK_RETURN);
    EXPECT_EQ(WindowText(IDC_EDT_PLACE), m_listed);
    Choose("報告");
    Key(IDC_LST_CONTENTS, VK_RETURN);
    EXPECT_EQ(WindowText(IDC_EDT_PLACE), m_listed + "\\報告");
    EXPECT_EQ(Rows(IDC_LST_CONTENTS), (std::vector<std::vector<std::string>>{
                                          {"メモ.txt", "4 バイト", "2024/01/08 12:00:00", ""},
                                          {"見積.xlsx", "17 バイト", "2024/01/14 18:30:00", ""},
                                      }));

    // A file chosen: its versions, newest first, the first chosen.
    Choose("見積.xlsx");
    EXPECT_EQ(Rows(IDC_LST_VERSIONS), (std::vector<std::vector<std::string>>{
                                          {"2024/01/14 18:30:00", "17 バイト", "2024/01/15 09:00:00 定期", "1", ""},
                                          {"2024/01/09 18:30:00", "10 バイト", "2024/01/10 09:00:00 定期", "1", ""},
                                      }));
    EXPECT_EQ(Selected(IDC_LST_VERSIONS), std::vector<int>{0});
    Choose("メモ.txt");
    EXPECT_EQ(Rows(IDC_LST_VERSIONS).size(), 1u);
    EXPECT_EQ(Rows(IDC_LST_VERSIONS)[0][3], "2");

    // Backspace and 上へ go up, each to the folder above.
    Key(IDC_LST_CONTENTS, VK_BACK);
    EXPECT_EQ(WindowText(IDC_EDT_PLACE), m_listed);
    EXPECT_TRUE(Rows(IDC_LST_VERSIONS).empty());
    Press(IDC_BTN_UP);
    EXPECT_EQ(WindowText(IDC_EDT_PLACE), "");

    // The older backup shows the same place as it held it, and its file chosen there
    // chooses the version it holds.
    List(IDC_LST_BACKUPS).SelectOnly(1);
    TypeAndEnter(IDC_EDT_PLACE, m_listed + "\\報告");
    EXPECT_EQ(Rows(IDC_LST_CONTENTS)[1][1], "10 バイト");
    Choose("見積.xlsx");
    EXPECT_EQ(Selected(IDC_LST_VERSIONS), std::vector<int>{1});
}

TEST_F(RestoreWindow, ADeletedFileIsFoundAndRestoredToItsPlaceWithItsBytesTimeAndMarks)
{
    TwoBackups();
    std::string file = m_listed + "\\報告\\見積.xlsx";
    ::SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_NORMAL);
    ASSERT_TRUE(::DeleteFileA(file.c_str()));
    OpenRestore();

    // Typed as the user knows it: its folder shown with the file marked, and its versions.
    TypeAndEnter(IDC_EDT_PLACE, file);
    int row = RowOf(IDC_LST_CONTENTS, "見積.xlsx");
    ASSERT_GE(row, 0);
    EXPECT_EQ(Rows(IDC_LST_CONTENTS)[row][3], "削除済み");
    EXPECT_EQ(Rows(IDC_LST_CONTENTS)[RowOf(IDC_LST_CONTENTS, "メモ.txt")][3], "");
    ASSERT_EQ(Rows(IDC_LST_VERSIONS).size(), 2u);

    QuestionWatch questions;
    Press(IDC_BTN_RESTORE_ORIGINAL, &questions);
    EXPECT_TRUE(questions.texts.empty());
    EXPECT_EQ(Summary(), "復元 1 件、そのまま 0 件、スキップ 0 件、失敗 0 件");
    EXPECT_EQ(ReadBytes(file), "見積 第2版 (長め)");
    EXPECT_EQ(Written(file), LocalTime(2024, 1, 14, 18, 30, 0));
    EXPECT_EQ(Marks(file) & ~FILE_ATTRIBUTE_ARCHIVE, static_cast<DWORD>(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
    // Shown again as it is now, and the report has the restore.
    EXPECT_EQ(Rows(IDC_LST_CONTENTS)[RowOf(IDC_LST_CONTENTS, "見積.xlsx")][3], "");
    std::vector<std::string> report = ReportLines(DataFolder());
    EXPECT_TRUE(std::any_of(report.begin(), report.end(),
                            [](const std::string& line) { return line.find("復元") != std::string::npos; }));
    EXPECT_EQ(m_boxes.Count(), 0u);
}

TEST_F(RestoreWindow, AChangedFileIsAskedAboutAndDoneAsAnswered)
{
    Backup("20240115090000");
    std::string file = m_listed + "\\報告\\見積.xlsx";
    std::string kept = m_listed + "\\報告\\見積 (2024-01-09 18-30).xlsx";
    struct Case {
        const char* name;
        int button;
        std::string atPlace;
        bool keptBoth;
        const char* summary;
    };
    const Case cases[] = {
        {"両方残す", IDC_BTN_KEEP_BOTH, "今の見積", true, "復元 1 件、そのまま 0 件、スキップ 0 件、失敗 0 件"},
        {"置き換える", IDC_BTN_REPLACE, "見積 第1版", false, "復元 1 件、そのまま 0 件、スキップ 0 件、失敗 0 件"},
        {"スキップ", IDC_BTN_SKIP, "今の見積", false, "復元 0 件、そのまま 0 件、スキップ 1 件、失敗 0 件"},
        {"close box", 0, "今の見積", false, "復元 0 件、そのまま 0 件、スキップ 1 件、失敗 0 件"},
    };
    OpenRestore();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::DeleteFileA(kept.c_str());
        Write("報告\\見積.xlsx", "今の見積", LocalTime(2024, 1, 20, 8, 0, 0));
        TypeAndEnter(IDC_EDT_PLACE, m_listed + "\\報告");
        Choose("見積.xlsx");
        QuestionWatch questions;
        if (c.button) questions.answers = {c.button};
        Press(IDC_BTN_RESTORE_ORIGINAL, &questions);

        ASSERT_EQ(questions.texts.size(), 1u);
        const std::string& asked = questions.texts[0];
        for (const char* part : {"「見積.xlsx」", "8 バイト", "2024/01/20 08:00:00", "10 バイト", "2024/01/09 18:30:00"})
            EXPECT_NE(asked.find(part), std::string::npos) << part << " in " << asked;
        EXPECT_EQ(Summary(), c.summary);
        EXPECT_EQ(ReadBytes(file), c.atPlace);
        EXPECT_EQ(Exists(kept), c.keptBoth);
        if (c.keptBoth) {
            EXPECT_EQ(ReadBytes(kept), "見積 第1版");
            EXPECT_EQ(Written(kept), LocalTime(2024, 1, 9, 18, 30, 0));
        }
    }
}

TEST_F(RestoreWindow, AFolderIsRestoredWholeElsewhereAndIdenticalFilesAreLeft)
{
    Backup("20240115090000");
    std::string elsewhere = FreshFolder("別の場所");
    FolderBrowser browser;
    browser.Choose(elsewhere);
    OpenRestore();
    TypeAndEnter(IDC_EDT_PLACE, m_listed);
    Choose("報告");
    Press(IDC_BTN_RESTORE_ELSEWHERE);
    EXPECT_EQ(browser.Calls(), 1);
    EXPECT_EQ(Summary(), "復元 2 件、そのまま 0 件、スキップ 0 件、失敗 0 件");
    EXPECT_EQ(Tree(elsewhere), (std::vector<std::pair<std::string, std::string>>{
                                   {"報告\\メモ.txt", "メモ"}, {"報告\\見積.xlsx", "見積 第1版"}}));
    EXPECT_EQ(Written(elsewhere + "\\報告\\見積.xlsx"), LocalTime(2024, 1, 9, 18, 30, 0));

    // The same again, and the whole listed folder onto its unchanged original: nothing
    // is asked and nothing written.
    Press(IDC_BTN_RESTORE_ELSEWHERE);
    EXPECT_EQ(Summary(), "復元 0 件、そのまま 2 件、スキップ 0 件、失敗 0 件");
    Press(IDC_BTN_UP);
    Choose("資料");
    QuestionWatch questions;
    Press(IDC_BTN_RESTORE_ORIGINAL, &questions);
    EXPECT_TRUE(questions.texts.empty());
    EXPECT_EQ(Summary(), "復元 0 件、そのまま 3 件、スキップ 0 件、失敗 0 件");
    EXPECT_EQ(Written(m_listed + "\\報告\\見積.xlsx"), LocalTime(2024, 1, 9, 18, 30, 0));
    EXPECT_EQ(m_boxes.Count(), 0u);
}

TEST_F(RestoreWindow, ARestoreIntoTheBackupsIsRefusedBeforeAnythingIsWritten)
{
    std::string dated = Backup("20240115090000");
    struct Case {
        const char* name;
        std::string place;
    };
    MakeFolderLinkTo(m_source + "\\link", m_dest);
    const Case cases[] = {
        {"the destination", m_dest},
        {"a backup", dated},
        {"inside a backup", dated + "\\資料\\報告"},
        {"a backup through a link to the destination", m_source + "\\link\\BackUpFDate\\20240115090000"},
    };
    OpenRestore();
    TypeAndEnter(IDC_EDT_PLACE, m_listed);
    Choose("報告");
    auto before = Tree(m_dest);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FolderBrowser browser;
        browser.Choose(c.place);
        m_boxes.Clear();
        Press(IDC_BTN_RESTORE_ELSEWHERE);
        ASSERT_EQ(m_boxes.Count(), 1u);
        EXPECT_FALSE(m_boxes.Texts()[0].empty());
        EXPECT_EQ(m_boxes.All()[0].caption, kRestoreCaption);
        EXPECT_EQ(Tree(m_dest), before);
    }
}

// 置き換える of a file the shell would take for its neighbour ("report " beside
// "report") is asked about as a file that would be gone and never goes to the shell;
// a file that does goes with the window as the owner of the shell's own questions.
TEST_F(RestoreWindow, AFileTheShellWouldMistakeNeverReachesItAndTheShellAsksOverTheWindow)
{
    const std::string folder = m_listed + "\\報告";
    const std::wstring report = WriteExact(folder, L"report ", "report, backed up", LocalTime(2024, 1, 9, 18, 30, 0));
    Backup("20240115090000");
    WriteExact(folder, L"report ", "report, changed since", LocalTime(2024, 1, 20, 8, 0, 0));
    const std::wstring neighbour = WriteExact(folder, L"report", "the neighbour", LocalTime(2024, 1, 20, 8, 0, 0));
    Write("報告\\見積.xlsx", "今の見積", LocalTime(2024, 1, 20, 8, 0, 0));
    std::vector<std::pair<HWND, std::wstring>> operations;
    TestSeams().shellFileOperation = [&](SHFILEOPSTRUCTW& operation) {
        operations.push_back({operation.hwnd, operation.pFrom});
        return ::SHFileOperationW(&operation);
    };
    OpenRestore();
    TypeAndEnter(IDC_EDT_PLACE, folder);
    for (const char* name : {"report ", "見積.xlsx"})
        List(IDC_LST_CONTENTS).SetItemState(RowOf(IDC_LST_CONTENTS, name), LVIS_SELECTED, LVIS_SELECTED);
    ASSERT_TRUE(WaitIdle());
    QuestionWatch questions;
    questions.answers = {IDC_BTN_REPLACE, IDC_BTN_REPLACE};
    Press(IDC_BTN_RESTORE_ORIGINAL, &questions);
    TestSeams().shellFileOperation = nullptr;

    ASSERT_EQ(questions.texts.size(), 2u);
    EXPECT_NE(questions.texts[0].find("「report 」"), std::string::npos) << questions.texts[0];
    EXPECT_NE(questions.texts[0].find("このファイルの名前ではごみ箱へ送れない為、置き換えると今あるファイルは無くなります。"),
              std::string::npos) << questions.texts[0];
    EXPECT_NE(questions.texts[1].find("置き換えると、今あるファイルはごみ箱へ移ります。"), std::string::npos)
        << questions.texts[1];
    EXPECT_EQ(Summary(), "復元 2 件、そのまま 0 件、スキップ 0 件、失敗 0 件");
    EXPECT_EQ(ReadBytes(report), "report, backed up");
    EXPECT_EQ(ReadBytes(neighbour), "the neighbour");
    EXPECT_EQ(ReadBytes(folder + "\\見積.xlsx"), "見積 第1版");
    ASSERT_EQ(operations.size(), 1u);
    EXPECT_EQ(operations[0].first, Window());
    EXPECT_EQ(operations[0].second, Widen(folder + "\\見積.xlsx"));
}

// 開く copies the version into the temporary folder on the worker, while the window
// tells how far it is and 中止 stops it, and gives the shell the copy's path whole,
// in names the code page cannot hold.
TEST_F(RestoreWindow, OpenCopiesOnTheWorkerAndGivesTheShellTheWholePath)
{
    const std::wstring name = L"\uD55C\uAD6D\uC5B4 \u20AC.txt";
    WriteExact(m_listed + "\\報告", name, "the version", LocalTime(2024, 1, 9, 18, 30, 0));
    Backup("20240115090000");
    ShellExecutes shell;
    OpenRestore();
    TypeAndEnter(IDC_EDT_PLACE, m_listed + "\\報告");
    Choose(Narrow(name));
    wchar_t temp[MAX_PATH + 1] = {};
    ::GetTempPathW(MAX_PATH + 1, temp);

    Press(IDC_BTN_OPEN_VERSION);
    std::vector<ShellExecutes::Call> calls = shell.Calls();
    ASSERT_EQ(calls.size(), 1u);
    const std::wstring opened = calls[0].wideFile;
    EXPECT_EQ(opened.rfind(temp, 0), 0u) << Narrow(opened);
    ASSERT_GT(opened.size(), name.size());
    EXPECT_EQ(opened.substr(opened.size() - name.size() - 1), L"\\" + name);
    EXPECT_EQ(ReadBytes(opened), "the version");
    EXPECT_EQ(calls[0].owner, Window());
    EXPECT_EQ(calls[0].verb, "open");
    ASSERT_TRUE(::DeleteFileW(opened.c_str()));

    // The copy waits on the worker until 中止 is pressed: the window answers meanwhile.
    shell.Clear();
    std::mutex lock;
    std::condition_variable pressed;
    bool aborted = false, copying = false;
    TestSeams().copyFile = [&](const wchar_t*, const wchar_t*, BOOL) {
        std::unique_lock<std::mutex> hold(lock);
        copying = true;
        pressed.wait_for(hold, std::chrono::seconds(20), [&] { return aborted; });
        ::SetLastError(ERROR_REQUEST_ABORTED);
        return FALSE;
    };
    ::SendMessageA(::GetDlgItem(Window(), IDC_BTN_OPEN_VERSION), BM_CLICK, 0, 0);
    ASSERT_TRUE(PumpUntil([&] { std::lock_guard<std::mutex> hold(lock); return copying; }, 20000, m_dlg.get()));
    EXPECT_EQ(Summary().rfind("一時フォルダへ写しています（0 / 0 MB）", 0), 0u) << Summary();
    EXPECT_FALSE(Idle());
    AbortHeldCopy(lock, pressed, aborted);
    EXPECT_EQ(Summary(), "開くのを中止しました。");
    EXPECT_TRUE(shell.Calls().empty());
    EXPECT_EQ(::GetFileAttributesW(opened.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(m_boxes.Count(), 0u);
}

TEST_F(RestoreWindow, AbortStopsBetweenFilesAndLeavesWholeFilesOnly)
{
    for (int i = 0; i < 20; ++i)
        Write("報告\\" + std::to_string(100 + i) + ".bin", std::string(200000, static_cast<char>('a' + i)),
              LocalTime(2024, 1, 8, 12, 0, 0));
    Backup("20240115090000");
    std::string elsewhere = FreshFolder("中止先");
    FolderBrowser browser;
    browser.Choose(elsewhere);
    OpenRestore();
    TypeAndEnter(IDC_EDT_PLACE, m_listed);
    Choose("報告");

    // The fifth copy waits on the worker until 中止 has been pressed.
    std::mutex lock;
    std::condition_variable pressed;
    bool aborted = false;
    int copies = 0;
    TestSeams().copyFile = [&](const wchar_t* from, const wchar_t* to, BOOL failIfExists) {
        std::unique_lock<std::mutex> hold(lock);
        if (++copies == 5) pressed.wait_for(hold, std::chrono::seconds(20), [&] { return aborted; });
        return ::CopyFileW(from, to, failIfExists);
    };
    ::SendMessageA(::GetDlgItem(Window(), IDC_BTN_RESTORE_ELSEWHERE), BM_CLICK, 0, 0);
    ASSERT_TRUE(PumpUntil([&] { std::lock_guard<std::mutex> hold(lock); return copies >= 5; }, 20000, m_dlg.get()));
    AbortHeldCopy(lock, pressed, aborted);

    EXPECT_EQ(Summary().rfind("中止しました。復元 ", 0), 0u) << Summary();
    std::vector<std::pair<std::string, std::string>> restored = Tree(elsewhere);
    EXPECT_GE(restored.size(), 4u);
    EXPECT_LT(restored.size(), 22u);
    for (const auto& file : restored) EXPECT_EQ(file.second, ReadBytes(m_listed + "\\" + file.first)) << file.first;
    EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(Window(), IDC_BTN_ABORT)));
}

// Every way in opens one window, whether backups are started or not and while a run
// copies; a second request brings that window forward.
TEST_F(RestoreWindow, OpensFromTheButtonTheTrayAndTheFolderListAndOnlyOnce)
{
    Backup("20240115090000");
    Open();
    auto byButton = [&] { Click(IDC_BTN_RESTORE); };
    auto byTray = [&] {
        g_menuKeys = {VK_DOWN, VK_DOWN, VK_RETURN};
        g_menuOpened = false;
        UINT_PTR timer = ::SetTimer(nullptr, 0, 20, PickFromMenu);
        ::SendMessageA(m_dlg->m_hWnd, WM_TRAYNOTIFY, m_dlg->m_nTrayIconId, WM_LBUTTONDOWN);
        ::KillTimer(nullptr, timer);
        EXPECT_TRUE(g_menuOpened);
    };
    auto byFolderList = [&] {
        RECT item;
        ::SendMessageA(m_dlg->m_lstFolders.m_hWnd, LB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&item));
        POINT at = {item.left + 5, item.top + 3};
        ::ClientToScreen(m_dlg->m_lstFolders.m_hWnd, &at);
        g_menuKeys = {VK_DOWN, VK_RETURN};
        g_menuOpened = false;
        UINT_PTR timer = ::SetTimer(nullptr, 0, 20, PickFromMenu);
        ::SendMessageA(m_dlg->m_lstFolders.m_hWnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(m_dlg->m_lstFolders.m_hWnd),
                       MAKELPARAM(at.x, at.y));
        ::KillTimer(nullptr, timer);
        EXPECT_TRUE(g_menuOpened);
    };
    struct Case {
        const char* name;
        std::function<void()> open;
        std::function<void()> state;
        std::string place;
    };
    const Case cases[] = {
        {"button, stopped", byButton, [] {}, ""},
        {"tray, started", byTray, [&] { Click(IDC_BTN_START); }, ""},
        {"folder list, while a run copies", byFolderList,
         [&] { m_dlg->m_state.Claim(BackupRun::Manual); }, m_listed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.state();
        c.open();
        PumpFor(50, m_dlg.get());
        HWND window = Window();
        ASSERT_TRUE(window && ::IsWindowVisible(window));
        EXPECT_EQ(WindowText(IDC_EDT_PLACE), c.place);
        EXPECT_EQ(Rows(IDC_LST_BACKUPS).size(), 1u);

        // Another window in front; the second request brings the same window back.
        ::SetForegroundWindow(m_dlg->m_hWnd);
        c.open();
        PumpFor(50, m_dlg.get());
        EXPECT_EQ(Window(), window);
        EXPECT_EQ(CountWindows(kRestoreCaption), 1);
        // The display server tells of the new foreground window in its own time.
        EXPECT_TRUE(PumpUntil([&] { return ::GetForegroundWindow() == window; }, 5000, m_dlg.get()));

        ::SendMessageA(window, WM_COMMAND, IDCANCEL, 0);
        PumpFor(50, m_dlg.get());
        EXPECT_FALSE(::IsWindow(window));
        m_dlg->m_state.Release(BackupRun::Manual);
    }
}

// The backup a run writes is shown as 実行中 and offered neither at the start nor later:
// a run begun while the window is open makes it so at its first progress.
TEST_F(RestoreWindow, TheBackupARunWritesIsShownAsRunningAndNotOffered)
{
    Backup("20240110090000");
    Backup("20240115090000");
    Open();
    Click(IDC_BTN_RESTORE);
    ASSERT_TRUE(WaitIdle());
    ASSERT_TRUE(m_dlg->m_state.Claim(BackupRun::Scheduled));
    SetRunMark({BackupMethod::Dated, m_dest + "\\BackUpFDate", "20240115090000", ClockNow()});
    m_dlg->ShowProgress(1);
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Rows(IDC_LST_BACKUPS), (std::vector<std::vector<std::string>>{
                                         {"2024/01/15 09:00:00", "定期", "実行中", "", ""},
                                         {"2024/01/10 09:00:00", "定期", "", "0 バイト", ""},
                                     }));
    EXPECT_EQ(Selected(IDC_LST_BACKUPS), std::vector<int>{1});
    List(IDC_LST_BACKUPS).SelectOnly(0);
    PumpFor(50, m_dlg.get());
    EXPECT_TRUE(Rows(IDC_LST_CONTENTS).empty());
    EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(Window(), IDC_BTN_RESTORE_ORIGINAL)));
    ClearRunMark();
    m_dlg->m_state.Release(BackupRun::Scheduled);
}

// A search lists each version of the files whose names hold the text, with their
// count; a result leads to its versions and, with Enter, to its folder.
TEST_F(RestoreWindow, ASearchListsTheVersionsFoundAndLeadsToThem)
{
    TwoBackups();
    OpenRestore();
    TypeAndEnter(IDC_EDT_SEARCH, "見積");
    std::vector<std::vector<std::string>> rows = Rows(IDC_LST_CONTENTS);
    std::sort(rows.begin(), rows.end());
    std::string file = m_listed + "\\報告\\見積.xlsx";
    EXPECT_EQ(rows, (std::vector<std::vector<std::string>>{
                        {file, "10 バイト", "2024/01/09 18:30:00", ""},
                        {file, "17 バイト", "2024/01/14 18:30:00", ""},
                    }));
    EXPECT_EQ(Summary(), "2 件見つかりました。");

    // A version found is the version chosen, whichever backup is the newest.
    for (const char* size : {"10 バイト", "17 バイト"}) {
        SCOPED_TRACE(size);
        rows = Rows(IDC_LST_CONTENTS);
        int row = static_cast<int>(std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return r[1] == size; }) -
                                   rows.begin());
        List(IDC_LST_CONTENTS).SelectOnly(row);
        ASSERT_TRUE(WaitIdle());
        ASSERT_EQ(Rows(IDC_LST_VERSIONS).size(), 2u);
        std::vector<int> selected = Selected(IDC_LST_VERSIONS);
        ASSERT_EQ(selected.size(), 1u);
        EXPECT_EQ(Rows(IDC_LST_VERSIONS)[selected[0]][1], size);
    }
    Choose(file);
    Key(IDC_LST_CONTENTS, VK_RETURN);
    EXPECT_EQ(WindowText(IDC_EDT_PLACE), m_listed + "\\報告");
    EXPECT_EQ(Selected(IDC_LST_CONTENTS), std::vector<int>{RowOf(IDC_LST_CONTENTS, "見積.xlsx")});
}

// ---- The catalog ---------------------------------------------------------------

// Opened on twenty-one dated backups that no catalog knew, the window catalogues them
// in the background; a search then finds, in the catalog, a file deleted twenty runs
// ago, by a part of its double-byte name, and leads to the backup that holds it.
TEST_F(RestoreWindow, ASearchFindsAFileDeletedTwentyRunsAgo)
{
    Write("報告\\旧い見積もり.txt", "旧版", LocalTime(2023, 12, 1, 9, 0, 0));
    Backup("20240101090000");
    ASSERT_TRUE(::DeleteFileA((m_listed + "\\報告\\旧い見積もり.txt").c_str()));
    for (int day = 2; day <= 21; ++day) {
        char stamp[16];
        std::snprintf(stamp, sizeof(stamp), "202401%02d090000", day);
        Write("一覧.txt", "一覧 " + std::to_string(day), LocalTime(2024, 1, day, 8, 0, 0));
        Backup(stamp);
    }
    OpenRestore();
    EXPECT_EQ(WindowText(IDC_STC_CATALOGUING), "");
    std::unique_ptr<Catalog> catalog = ReadCatalog(m_dest);
    ASSERT_TRUE(catalog);
    EXPECT_EQ(catalog->Backups().size(), 21u);

    TypeAndEnter(IDC_EDT_SEARCH, "見積も");
    EXPECT_EQ(Rows(IDC_LST_CONTENTS), (std::vector<std::vector<std::string>>{
                                          {m_listed + "\\報告\\旧い見積もり.txt", "4 バイト", "2023/12/01 09:00:00", ""},
                                      }));
    EXPECT_EQ(Summary(), "1 件見つかりました。");
    Choose(m_listed + "\\報告\\旧い見積もり.txt");
    ASSERT_EQ(Rows(IDC_LST_VERSIONS).size(), 1u);
    EXPECT_EQ(Rows(IDC_LST_VERSIONS)[0][2], "2024/01/01 09:00:00 定期");
    Key(IDC_LST_CONTENTS, VK_RETURN);
    EXPECT_EQ(Selected(IDC_LST_BACKUPS), std::vector<int>{20});
    EXPECT_EQ(WindowText(IDC_EDT_PLACE), m_listed + "\\報告");
}

// A file touched without a change (the same bytes, a new time) is one version in the
// catalog, held by both backups, and the SHA-256 of its bytes is shown to be copied;
// a version the check found damaged says 破損.
TEST_F(RestoreWindow, TheSameBytesUnderTwoTimesAreOneVersionWithItsSha256)
{
    Backup("20240110090000");
    SetWritten(m_listed + "\\報告\\見積.xlsx", LocalTime(2024, 1, 12, 10, 0, 0));
    Backup("20240115090000");
    OpenRestore();
    TypeAndEnter(IDC_EDT_PLACE, m_listed + "\\報告\\見積.xlsx");
    EXPECT_EQ(Rows(IDC_LST_VERSIONS), (std::vector<std::vector<std::string>>{
                                          {"2024/01/12 10:00:00", "10 バイト", "2024/01/15 09:00:00 定期", "2", ""},
                                      }));
    Sha256 hash;
    ASSERT_TRUE(HashFile(Widen(m_listed + "\\報告\\見積.xlsx"), hash));
    EXPECT_EQ(WindowText(IDC_EDT_VERSION_HASH), Sha256Text(hash));
    EXPECT_EQ(WindowText(IDC_EDT_VERSION_HASH).size(), 64u);
    EXPECT_TRUE(::GetWindowLongA(::GetDlgItem(Window(), IDC_EDT_VERSION_HASH), GWL_STYLE) & ES_READONLY);

    // The older backup's copy, with its own time, chooses that one version.
    List(IDC_LST_BACKUPS).SelectOnly(1);
    ASSERT_TRUE(WaitIdle());
    TypeAndEnter(IDC_EDT_PLACE, m_listed + "\\報告");
    Choose("見積.xlsx");
    EXPECT_EQ(Rows(IDC_LST_CONTENTS)[RowOf(IDC_LST_CONTENTS, "見積.xlsx")][2], "2024/01/09 18:30:00");
    EXPECT_EQ(Selected(IDC_LST_VERSIONS), std::vector<int>{0});
    EXPECT_EQ(WindowText(IDC_EDT_VERSION_HASH), Sha256Text(hash));

    std::wstring why;
    std::unique_ptr<Catalog> catalog = Catalog::Open(Widen(m_dest), why);
    ASSERT_TRUE(catalog) << Narrow(why);
    ASSERT_TRUE(catalog->MarkDamaged(hash));
    catalog.reset();
    Choose("メモ.txt");
    EXPECT_EQ(Rows(IDC_LST_VERSIONS)[0][4], "");
    EXPECT_EQ(WindowText(IDC_EDT_VERSION_HASH).size(), 64u);
    Choose("見積.xlsx");
    EXPECT_EQ(Rows(IDC_LST_VERSIONS)[0][4], "破損");
}

// A copy damaged on the backup disk since it was catalogued, its size and time kept,
// is read back after it is written beside its place and found not to be what was
// backed up: the file fails with the reason, and nothing takes its place.
TEST_F(RestoreWindow, ARestoreOfADamagedCopyFailsThatFileAndWritesNothingInPlace)
{
    std::string folder = Backup("20240115090000");
    OpenRestore();
    const std::string copy = folder + "\\資料\\報告\\見積.xlsx", file = m_listed + "\\報告\\見積.xlsx";
    std::string damaged = ReadBytes(copy);
    for (char& c : damaged) c = static_cast<char>(c ^ 0x21);
    DamageKeepingTime(copy, damaged);
    ASSERT_TRUE(::DeleteFileA(file.c_str()));
    TypeAndEnter(IDC_EDT_PLACE, m_listed + "\\報告");
    Choose("見積.xlsx");
    EXPECT_FALSE(WindowText(IDC_EDT_VERSION_HASH).empty());

    Press(IDC_BTN_RESTORE_ORIGINAL);
    EXPECT_EQ(Summary(), "復元 0 件、そのまま 0 件、スキップ 0 件、失敗 1 件");
    EXPECT_EQ(Tree(m_listed + "\\報告"), (std::vector<std::pair<std::string, std::string>>{{"メモ.txt", "メモ"}}));
    EXPECT_EQ(ReadBytes(copy), damaged);
    std::vector<std::string> report = ReportLines(DataFolder());
    EXPECT_TRUE(std::any_of(report.begin(), report.end(), [&](const std::string& line) {
        return line.find(file) != std::string::npos && line.find("バックアップのコピーが壊れています") != std::string::npos;
    }));
}

// The disk decides what there is: with the window open, a backup deleted by hand is
// searched nowhere though the catalog still has it, and a backup made since, which
// the catalog does not know yet, is walked.
TEST_F(RestoreWindow, ASearchShowsWhatTheDiskHoldsWhateverTheCatalogSays)
{
    Write("報告\\消えた.txt", "消", LocalTime(2024, 1, 5, 9, 0, 0));
    Backup("20240110090000");
    ASSERT_TRUE(::DeleteFileA((m_listed + "\\報告\\消えた.txt").c_str()));
    Backup("20240115090000");
    OpenRestore();
    DeleteTree(m_dest + "\\BackUpFDate\\20240110090000");
    Write("報告\\新しい.txt", "新", LocalTime(2024, 1, 18, 9, 0, 0));
    Backup("20240120090000");
    // Asked for again, the window finds the backups anew.
    Click(IDC_BTN_RESTORE);
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Rows(IDC_LST_BACKUPS).size(), 2u);
    std::unique_ptr<Catalog> catalog = ReadCatalog(m_dest);
    ASSERT_TRUE(catalog);
    std::vector<std::wstring> known;
    for (const CatalogBackup& b : catalog->Backups()) known.push_back(b.folder);
    EXPECT_EQ(known, (std::vector<std::wstring>{L"BackUpFDate\\20240110090000", L"BackUpFDate\\20240115090000"}));

    TypeAndEnter(IDC_EDT_SEARCH, ".txt");
    std::vector<std::string> found;
    for (const auto& row : Rows(IDC_LST_CONTENTS)) found.push_back(row[0]);
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{m_listed + "\\一覧.txt", m_listed + "\\報告\\メモ.txt",
                                               m_listed + "\\報告\\新しい.txt"}));
    EXPECT_EQ(Summary(), "3 件見つかりました。");
}

// このバックアップを確認 reads the chosen backup and judges each copy by the hash the
// catalog recorded: the summary tells what it found and that nothing was changed, the
// contents list names each file with what was found of it (a damaged copy, a source
// changed under its time), and the report has the 確認 run.
TEST_F(RestoreWindow, TheCheckOfTheChosenBackupNamesWhatItFoundAndChangesNothing)
{
    std::string folder = Backup("20240115090000");
    ASSERT_TRUE(CatalogueBackups(m_dest));
    std::string copy = folder + "\\資料\\報告\\見積.xlsx";
    std::string damaged = ReadBytes(copy);
    for (char& c : damaged) c = static_cast<char>(c ^ 0x21);
    __int64 written = Written(copy);
    DamageKeepingTime(copy, damaged);
    // A real edit, and one under the file's time.
    Write("一覧.txt", "一覧 新しい", LocalTime(2024, 1, 20, 8, 0, 0));
    DamageKeepingTime(m_listed + "\\報告\\メモ.txt", "めも");
    OpenRestore();
    ASSERT_TRUE(::IsWindowEnabled(::GetDlgItem(Window(), IDC_BTN_CHECK_BACKUP)));

    Press(IDC_BTN_CHECK_BACKUP);
    EXPECT_EQ(Summary(), "確認しました（一致 2 件、破損 1 件、確認不可 0 件）。バックアップは何も変えていません。");
    ASSERT_EQ(m_boxes.Count(), 1u);
    const std::string told = m_boxes.Texts()[0];
    const char kUnderItsTime[] = "元のファイルの内容が、更新日時を変えずに変わっています（元のディスクの不具合の恐れ）";
    for (const char* part : {"一致 2 件、破損 1 件、確認不可 0 件", "何も変えていません", "次の定期バックアップで置き換えます",
                             kUnderItsTime})
        EXPECT_NE(told.find(part), std::string::npos) << part << " in " << told;
    EXPECT_EQ(Rows(IDC_LST_CONTENTS),
              (std::vector<std::vector<std::string>>{
                  {m_listed + "\\報告\\メモ.txt", "4 バイト", "2024/01/08 12:00:00", kUnderItsTime},
                  {m_listed + "\\報告\\見積.xlsx", "10 バイト", "2024/01/09 18:30:00", "破損: 内容がバックアップしたときと違います"},
              }));
    EXPECT_EQ(ReadBytes(copy), damaged);
    EXPECT_EQ(Written(copy), written);
    EXPECT_EQ(ReadBytes(folder + "\\資料\\報告\\メモ.txt"), "メモ");
    EXPECT_EQ(ReadFoundCopies(DataFolder()).size(), 1u);
    std::vector<std::string> report = ReportLines(DataFolder());
    ASSERT_FALSE(report.empty());
    EXPECT_NE(report[0].find("\t失敗\t確認\t" + folder + "\t一致 2 件、破損 1 件、確認不可 0 件"), std::string::npos)
        << report[0];
    EXPECT_NE(std::find(report.begin(), report.end(), "\t失敗\t" + m_listed + "\\報告\\メモ.txt\t" + kUnderItsTime),
              report.end());
    EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(Window(), IDC_BTN_CHECK_BACKUP)));

    // A result leads to its folder in the backup, as a search result does.
    List(IDC_LST_CONTENTS).SelectOnly(1);
    ASSERT_TRUE(WaitIdle());
    Key(IDC_LST_CONTENTS, VK_RETURN);
    EXPECT_EQ(WindowText(IDC_EDT_PLACE), m_listed + "\\報告");
    EXPECT_EQ(Rows(IDC_LST_CONTENTS)[RowOf(IDC_LST_CONTENTS, "見積.xlsx")][3], "");
}

// ---- Making room ---------------------------------------------------------------

namespace {

// Drives 古いバックアップの整理, which 整理... opens modally, from a timer of the test
// thread: acts on it once it shows; gives up by destroying it so that no test hangs.
struct ThinningDriver {
    std::function<void(HWND)> act;
    bool opened = false;
    int ticks = 0;
};
ThinningDriver* g_thinning = nullptr;

void CALLBACK DriveThinningDialog(HWND, UINT, UINT_PTR, DWORD)
{
    HWND found = ::FindWindowA(nullptr, "古いバックアップの整理");
    if (!g_thinning || !found || !::IsWindowVisible(found)) return;
    if (++g_thinning->ticks > 100) {
        ::DestroyWindow(found);
        return;
    }
    if (g_thinning->opened) return;
    g_thinning->opened = true;
    g_thinning->act(found);
}

std::vector<std::vector<std::string>> ListRows(HWND list)
{
    CListCtrl control;
    control.m_hWnd = list;
    int columns = static_cast<int>(::SendMessageA(ListView_GetHeader(list), HDM_GETITEMCOUNT, 0, 0));
    std::vector<std::vector<std::string>> rows;
    for (int row = 0; row < control.GetItemCount(); ++row) {
        rows.emplace_back();
        for (int column = 0; column < columns; ++column) rows.back().push_back(control.GetItemText(row, column));
    }
    return rows;
}

}  // namespace

class MakingRoom : public RestoreWindow {
protected:
    std::string Dated() const { return m_dest + "\\BackUpFDate"; }
    // Three backups, each with its own version of 見積.xlsx (10, 17 and 10 bytes); the
    // first two share メモ.txt (4 bytes), changed for the third; 一覧.txt is in all.
    void ThreeBackups()
    {
        TwoBackups();
        Write("報告\\見積.xlsx", "見積 第3版", LocalTime(2024, 1, 19, 18, 30, 0));
        Write("報告\\メモ.txt", "メモ 改", LocalTime(2024, 1, 19, 12, 0, 0));
        Backup("20240120090000");
    }
    void ChooseBackups(int row)
    {
        List(IDC_LST_BACKUPS).SelectOnly(row);
        ASSERT_TRUE(WaitIdle());
    }
    void PinMenu()
    {
        g_menuKeys = {VK_DOWN, VK_DOWN, VK_RETURN};
        g_menuOpened = false;
        UINT_PTR timer = ::SetTimer(nullptr, 0, 20, PickFromMenu);
        ::SendMessageA(Window(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(List(IDC_LST_BACKUPS).m_hWnd), MAKELPARAM(-1, -1));
        ::KillTimer(nullptr, timer);
        EXPECT_TRUE(g_menuOpened);
        EXPECT_TRUE(WaitIdle());
    }
    ThinningDriver Thinning(std::function<void(HWND)> act)
    {
        ThinningDriver driver;
        driver.act = std::move(act);
        g_thinning = &driver;
        UINT_PTR timer = ::SetTimer(nullptr, 0, 30, DriveThinningDialog);
        Press(IDC_BTN_THINNING);
        ::KillTimer(nullptr, timer);
        g_thinning = nullptr;
        EXPECT_TRUE(driver.opened);
        EXPECT_LE(driver.ticks, 100) << "the dialog did not close";
        return driver;
    }
};

// The middle backup, asked about once and deleted on the worker: the others keep
// every file with its bytes, and the report has a run of its own kind.
TEST_F(MakingRoom, AMiddleBackupIsDeletedAndTheOthersKeepEveryFile)
{
    ThreeBackups();
    auto newest = Tree(Dated() + "\\20240120090000"), oldest = Tree(Dated() + "\\20240110090000");
    OpenRestore();
    // Together they free what they alone share, which their 専有 leaves out.
    EXPECT_EQ(Rows(IDC_LST_BACKUPS)[2][3], "10 バイト");
    ChooseBackups(1);
    List(IDC_LST_BACKUPS).SetItemState(2, LVIS_SELECTED, LVIS_SELECTED);
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(WindowText(IDC_STC_FREED), "選んだ 2 件を削除して空く容量: 31 バイト");
    ChooseBackups(1);
    EXPECT_EQ(WindowText(IDC_STC_FREED), "選んだ 1 件を削除して空く容量: 17 バイト");
    m_boxes.Answer(IDOK);
    Press(IDC_BTN_DELETE_BACKUPS);

    ASSERT_EQ(m_boxes.Count(), 1u);
    const MessageBoxes::Shown asked = m_boxes.All()[0];
    EXPECT_EQ(asked.type & MB_TYPEMASK, static_cast<UINT>(MB_OKCANCEL));
    for (const char* part : {"1 件のバックアップを削除します", "2024/01/15 09:00:00", "空く容量: 17 バイト",
                             "ほかのバックアップは、持っているファイルをすべてそのまま持ち続けます"})
        EXPECT_NE(asked.text.find(part), std::string::npos) << part << " in " << asked.text;
    EXPECT_EQ(Tree(Dated()).size(), newest.size() + oldest.size());
    EXPECT_EQ(Tree(Dated() + "\\20240120090000"), newest);
    EXPECT_EQ(Tree(Dated() + "\\20240110090000"), oldest);
    EXPECT_EQ(Rows(IDC_LST_BACKUPS).size(), 2u);
    EXPECT_EQ(Summary(), "1 件のバックアップを削除しました（17 バイト を空けました）。");
    std::vector<std::string> report = ReportLines(DataFolder());
    ASSERT_FALSE(report.empty());
    EXPECT_NE(report[0].find("\t成功\t削除\t" + Dated() + "\t削除 1 件、失敗 0 件、17 バイト を空けました"), std::string::npos)
        << report[0];
    EXPECT_NE(std::find(report.begin(), report.end(), "\t削除\t20240115090000\t17 バイト を空けました"), report.end());
}

// Refused with one message box and nothing deleted: the newest, which the next run
// links from, a pinned backup, and any while a run writes; キャンセル deletes nothing
// either. 保護 from the button and from the list's menu pins and unpins.
TEST_F(MakingRoom, WhatARunOrTheUserReliesOnIsRefusedAndNothingIsDeleted)
{
    ThreeBackups();
    OpenRestore();
    ChooseBackups(1);
    Press(IDC_BTN_PIN_BACKUPS);
    EXPECT_EQ(Rows(IDC_LST_BACKUPS)[1][4], "保護");
    EXPECT_EQ(ReadPins(Dated()), std::set<std::string>{"20240115090000"});
    auto before = Tree(Dated());
    struct Case {
        const char* name;
        int row;
        bool running;
        int answer;
    };
    const Case cases[] = {
        {"the newest", 0, false, IDOK},
        {"pinned", 1, false, IDOK},
        {"while a run writes", 2, true, IDOK},
        {"キャンセル", 2, false, IDCANCEL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChooseBackups(c.row);
        if (c.running) {
            ASSERT_TRUE(m_dlg->m_state.Claim(BackupRun::Scheduled));
        }
        m_boxes.Clear();
        m_boxes.Answer(c.answer);
        Press(IDC_BTN_DELETE_BACKUPS);
        m_dlg->m_state.Release(BackupRun::Scheduled);
        ASSERT_EQ(m_boxes.Count(), 1u);
        EXPECT_EQ(m_boxes.All()[0].type & MB_TYPEMASK, static_cast<UINT>(c.answer == IDCANCEL ? MB_OKCANCEL : MB_OK));
        EXPECT_FALSE(m_boxes.Texts()[0].empty());
        EXPECT_EQ(Tree(Dated()), before);
        EXPECT_EQ(Rows(IDC_LST_BACKUPS).size(), 3u);
    }
    ChooseBackups(1);
    PinMenu();
    EXPECT_EQ(Rows(IDC_LST_BACKUPS)[1][4], "");
    EXPECT_TRUE(ReadPins(Dated()).empty());
}

// With two kept and every period at 0, the list shows the older ones deleted and the
// newest two and a pinned one kept, each with its reason; OK stores the values,
// キャンセル leaves them.
TEST_F(MakingRoom, TheThinningShowsWhatItWouldDeleteAndOnlyOkStoresIt)
{
    for (const char* stamp : {"20240105090000", "20240110090000", "20240115090000", "20240120090000"}) Backup(stamp);
    ASSERT_TRUE(WritePins(Dated(), {"20240105090000"}));
    OpenRestore();
    for (int button : {IDCANCEL, IDOK}) {
        SCOPED_TRACE(button == IDOK ? "OK" : "キャンセル");
        std::vector<std::vector<std::string>> before, after;
        std::string outcome;
        Thinning([&](HWND dialog) {
            before = ListRows(::GetDlgItem(dialog, IDC_LST_THINNING));
            ::SendMessageA(::GetDlgItem(dialog, IDC_CHK_THINNING), BM_CLICK, 0, 0);
            ::SetDlgItemTextA(dialog, IDC_EDT_KEEP_RECENT, "2");
            for (int id : {IDC_EDT_KEEP_DAYS, IDC_EDT_KEEP_WEEKS, IDC_EDT_KEEP_MONTHS, IDC_EDT_KEEP_YEARS})
                ::SetDlgItemTextA(dialog, id, "0");
            after = ListRows(::GetDlgItem(dialog, IDC_LST_THINNING));
            outcome = CWnd(::GetDlgItem(dialog, IDC_STC_THINNING_FREED)).GetWindowText();
            ::PostMessageA(dialog, WM_COMMAND, button, 0);
        });
        // Every backup is kept by the defaults.
        ASSERT_EQ(before.size(), 4u);
        for (const auto& row : before) EXPECT_NE(row[2], "削除");
        EXPECT_EQ(after, (std::vector<std::vector<std::string>>{
                             {"2024/01/20 09:00:00", "", "残す（最新のコピー）"},
                             {"2024/01/15 09:00:00", "", "残す（直近）"},
                             {"2024/01/10 09:00:00", "", "削除"},
                             {"2024/01/05 09:00:00", "", "残す（保護）"},
                         }));
        EXPECT_EQ(outcome, "日付別の定期バックアップが成功した後に 1 件を削除します（空く容量: 0 バイト）。");
        bool stored = button == IDOK;
        EXPECT_EQ(profile::Get(profile::kThinningOn), stored ? 1 : 0);
        EXPECT_EQ(profile::Get(profile::kKeepRecent), stored ? 2 : 10);
        EXPECT_EQ(profile::Get(profile::kKeepDays), stored ? 0 : 30);
        EXPECT_EQ(profile::Get(profile::kKeepYears), 0);
        EXPECT_EQ(Tree(Dated() + "\\20240110090000").size(), 3u);  // nothing deleted here
    }
}

// ---- A run that comes due while a restore reads its generation ------------------

namespace {

// What a test does while the question about a file already there is open, from a
// thread timer inside the question's own loop; it answers the question itself.
std::function<void(HWND)> g_whileAsked;

void CALLBACK WhileAsked(HWND, UINT, UINT_PTR, DWORD)
{
    HWND question = ::FindWindowA(nullptr, "同じ名前のファイルがあります");
    if (!g_whileAsked || !question || !::IsWindowVisible(question)) return;
    std::function<void(HWND)> scene = std::move(g_whileAsked);
    g_whileAsked = nullptr;
    scene(question);
}

// BackUpA, whose turn it is at 3:15, holds v1 of Docs\Sub\a.txt; the original has
// been edited since. The restore window shows a.txt with that one version chosen.
class RunDueWhileRestoring : public SchedulerTest {
protected:
    void SetUp() override
    {
        SchedulerTest::SetUp();
        FixedTime("3", "15");
        Method(1);
        profile::Set(profile::kGenerationCounter, "BackUpA");
        m_file = m_source + "\\Docs\\Sub\\a.txt";
        m_copy = m_dest + "\\BackUpA\\Docs\\Sub\\a.txt";
        WriteBytes(m_file, "v1");
        SetWritten(m_file, LocalTime(2024, 1, 10, 12, 0, 0));
        for (const char* listed : {"\\Docs", "\\Photos"})
            ASSERT_EQ(CopyFolder(m_source + listed, m_dest + "\\BackUpA"), 1);
        WriteBytes(m_file, "v2, edited since");
        SetWritten(m_file, LocalTime(2024, 1, 14, 12, 0, 0));
        Start();
        Click(IDC_BTN_RESTORE);
        ASSERT_TRUE(Window());
        m_dlg->m_pRestore->GoTo(m_file);
        ASSERT_TRUE(PumpUntil(
            [this] {
                return ListView_GetItemCount(::GetDlgItem(Window(), IDC_LST_VERSIONS)) == 1 && Idle() &&
                       !m_dlg->m_pRestore->Cataloguing();
            },
            30000, m_dlg.get()));
    }

    HWND Window() const { return m_dlg && m_dlg->m_pRestore ? m_dlg->m_pRestore->m_hWnd : nullptr; }
    bool Idle() const { return ::IsWindowEnabled(::GetDlgItem(Window(), IDC_BTN_RESTORE_ORIGINAL)) != FALSE; }
    std::string WindowText(int id) const
    {
        char text[1024] = {};
        ::GetDlgItemTextA(Window(), id, text, sizeof(text));
        return text;
    }
    // 元の場所へ復元, and while its question is open the clock runs to 3:16, past the
    // run's moment, and the test does what it says there; it answers 置き換える.
    void RestoreWhileDue(std::function<void()> whileWaiting)
    {
        bool asked = false;
        g_whileAsked = [&](HWND question) {
            asked = true;
            RunTo(LocalTime(2024, 1, 15, 3, 16, 0));
            whileWaiting();
            ::PostMessageA(::GetDlgItem(question, IDC_BTN_REPLACE), BM_CLICK, 0, 0);
        };
        UINT_PTR timer = ::SetTimer(nullptr, 0, 30, WhileAsked);
        ::SendMessageA(::GetDlgItem(Window(), IDC_BTN_RESTORE_ORIGINAL), BM_CLICK, 0, 0);
        EXPECT_TRUE(PumpUntil([&] { return asked && Idle(); }, 60000, m_dlg.get()));
        ::KillTimer(nullptr, timer);
        g_whileAsked = nullptr;
    }
    size_t ScheduledRuns() const
    {
        std::vector<std::string> report = ReportLines(DataFolder());
        return std::count_if(report.begin(), report.end(),
                             [](const std::string& line) { return line.find("\t定期\t") != std::string::npos; });
    }

    std::string m_file, m_copy;
};

}  // namespace

// The run waits while the user thinks, the window says so, 置き換える brings back the
// version chosen, and the run goes once the restore is over, its report saying why
// it is late; a moment that went by meanwhile makes no second run.
TEST_F(RunDueWhileRestoring, TheRunWaitsForTheRestoreAndThenRunsOnce)
{
    RestoreWhileDue([this] {
        EXPECT_EQ(WindowText(IDC_STC_RUN_WAITING), "BackUpAへのバックアップが、\r\nこの復元の終わりを待っています");
        EXPECT_EQ(Text(IDC_STC_STATUS), m_dest + "\\BackUpAフォルダへのバックアップは、復元か確認が終わるのを待っています");
        EXPECT_TRUE(Enabled(IDC_BTN_STOP));
        EXPECT_EQ(ReadBytes(m_copy), "v1");
        EXPECT_EQ(Counter(), "BackUpA");
    });
    EXPECT_EQ(WindowText(IDC_STC_RESTORE_PROGRESS), "復元 1 件、そのまま 0 件、スキップ 0 件、失敗 0 件");
    EXPECT_EQ(ReadBytes(m_file), "v1");
    EXPECT_EQ(ScheduledRuns(), 0u);

    RunOneGeneration();
    EXPECT_EQ(Counter(), "BackUpB");
    EXPECT_EQ(WindowText(IDC_STC_RUN_WAITING), "");
    std::vector<std::string> report = ReportLines(DataFolder());
    ASSERT_GE(report.size(), 2u);
    EXPECT_NE(report[0].find("\t成功\t定期\t" + m_dest + "\\BackUpA\t"), std::string::npos) << report[0];
    EXPECT_NE(report[1].find("復元か確認がこのバックアップを読み終わるまで待ってから実行しました"), std::string::npos)
        << report[1];
    RunTo(LocalTime(2024, 1, 15, 3, 30, 0));
    EXPECT_EQ(ScheduledRuns(), 1u);
    EXPECT_EQ(GenerationLog().size(), 1u);
}

// 停止 while the run waits gives it up: nothing is written, then or later. A manual
// backup onto the copies being read is refused at once, rather than kept waiting.
TEST_F(RunDueWhileRestoring, StopGivesAWaitingRunUpAndAManualBackupThereIsRefused)
{
    RestoreWhileDue([this] {
        ASSERT_FALSE(WindowText(IDC_STC_RUN_WAITING).empty());
        Click(IDC_BTN_STOP);
        RunTo(LocalTime(2024, 1, 15, 3, 17, 0));
        EXPECT_EQ(WindowText(IDC_STC_RUN_WAITING), "");
        EXPECT_EQ(Text(IDC_STC_STATUS), kStatusStopped);

        FolderBrowser browser;
        browser.Choose(m_dest + "\\BackUpA");
        m_boxes.Answer(IDYES);
        Click(IDC_BTN_MANUAL_BACKUP);
        ASSERT_FALSE(m_boxes.Texts().empty());
        EXPECT_EQ(m_boxes.Texts().back(), "復元か確認がこの場所のバックアップを読んでいる為、バックアップ処理を行えません。"
                                          "終わってから、もう一度お試し下さい。");
        EXPECT_EQ(m_dlg->m_state.Busy(), BackupRun::None);
    });
    EXPECT_EQ(ReadBytes(m_file), "v1");
    RunTo(LocalTime(2024, 1, 15, 3, 30, 0));
    EXPECT_EQ(ScheduledRuns(), 0u);
    EXPECT_EQ(Counter(), "BackUpA");
}

// The program's end ends the wait: the scheduler leaves at once, with nothing written.
TEST_F(RunDueWhileRestoring, TheProgramsEndEndsTheWait)
{
    RestoreWhileDue([this] {
        ASSERT_FALSE(WindowText(IDC_STC_RUN_WAITING).empty());
        m_dlg->m_state.End();
        m_clock->RunUntil(nullptr);
        EXPECT_TRUE(m_clock->JoinSleeper(20000));
    });
    EXPECT_EQ(ReadBytes(m_file), "v1");
    EXPECT_EQ(ScheduledRuns(), 0u);
    EXPECT_EQ(Counter(), "BackUpA");
}
