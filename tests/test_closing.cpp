// The ways the program ends, and the end of the Windows session, with and
// without a backup run in progress.
#include "tests/support/TestSupport.h"
#include "settings/Profile.h"

using namespace test;

namespace {

const char kQuestion[] = "バックアップ作業中です。\nバックアップを中断してソフトを終了しますか？";

enum Method { kGenerations = 1, kDated = 2 };

bool EndsWith(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

class Closing : public DialogFixture {
protected:
    // Opens the dialog with the generation counter at "BackUpC" under the given method,
    // a run in progress or not.
    void OpenWithRun(Method method, BackupRun run)
    {
        profile::Set(profile::kMethod, method);
        profile::Set(profile::kGenerationCounter, "BackUpC");
        Open();
        m_method = method;
        m_dlg->m_state.Claim(run);
        m_boxes.Clear();
    }

    // The interrupted run was logged as one failure of the counter's generation and
    // the counter moved on once, or of the dated folder with the counter left as it
    // is; or nothing of that happened.
    void ExpectBookkeeping(bool done)
    {
        bool generations = m_method == kGenerations;
        std::string log = DataFolder() + (generations ? "\\LogFile.TXT" : "\\LogDateFile.TXT");
        std::vector<std::string> lines = Lines(ReadBytes(log));
        if (done) {
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_TRUE(EndsWith(lines[0], generations ? "\t失敗\tBackUpC" : "\t失敗\t" + DataFolder() + "\\BackUpFDate"))
                << lines[0];
            EXPECT_EQ(profile::GetOr(profile::kGenerationCounter, ""), generations ? "BackUpD" : "BackUpC");
        } else {
            EXPECT_TRUE(lines.empty());
            EXPECT_EQ(profile::GetOr(profile::kGenerationCounter, ""), "BackUpC");
        }
    }

    void ExpectQuestion(bool asked)
    {
        std::vector<MessageBoxes::Shown> shown = m_boxes.All();
        if (!asked) {
            EXPECT_TRUE(shown.empty());
            return;
        }
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].text, kQuestion);
        EXPECT_EQ(shown[0].type & MB_TYPEMASK, static_cast<UINT>(MB_YESNO));
        EXPECT_EQ(shown[0].type & MB_ICONMASK, static_cast<UINT>(MB_ICONQUESTION));
        EXPECT_EQ(shown[0].caption, App().m_strAppName);
    }

    void PressEnter()
    {
        HWND edit = m_dlg->GetDlgItem(IDC_EDT_SOURCE);
        ::SetFocus(edit);
        ::PostMessageA(edit, WM_KEYDOWN, VK_RETURN, 1);
        PumpFor(50, m_dlg.get());
    }

    void PressEsc()
    {
        HWND edit = m_dlg->GetDlgItem(IDC_EDT_SOURCE);
        ::SetFocus(edit);
        ::PostMessageA(edit, WM_KEYDOWN, VK_ESCAPE, 1);
        PumpFor(50, m_dlg.get());
    }

    Method m_method = kGenerations;
};

enum Path { kExitButton, kTrayExit, kEnter, kEsc };
const BackupRun kNoRun = BackupRun::None, kRun = BackupRun::Scheduled, kManual = BackupRun::Manual;

}  // namespace

TEST_F(Closing, EveryWayOutAsksOnlyWhereItShould)
{
    const struct {
        const char* name;
        Path path;
        Method method;
        BackupRun run;
        int answer;
        bool asks;
        bool ends;
        int result;
        bool bookkeeping;
        int schedulerRunAfter;
    } rows[] = {
        {"exit button during a run", kExitButton, kGenerations, kRun, IDYES, false, true, IDOK, false, 1},
        {"tray exit without a run", kTrayExit, kGenerations, kNoRun, IDYES, false, true, IDOK, false, 0},
        {"tray exit during a run, no", kTrayExit, kGenerations, kRun, IDNO, true, false, -1, false, 1},
        {"tray exit during a run, yes", kTrayExit, kGenerations, kRun, IDYES, true, true, IDOK, true, 0},
        {"tray exit during a dated run, yes", kTrayExit, kDated, kRun, IDYES, true, true, IDOK, true, 0},
        // A manual backup keeps no log: nothing to write for it.
        {"tray exit during a manual run, yes", kTrayExit, kGenerations, kManual, IDYES, true, true, IDOK, false, 0},
        {"enter during a run", kEnter, kGenerations, kRun, IDYES, false, true, IDOK, false, 0},
        {"esc during a run", kEsc, kGenerations, kRun, IDYES, false, true, IDCANCEL, false, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ClearProfile();
        DeleteTree(DataFolder());
        ::CreateDirectoryA(DataFolder().c_str(), nullptr);
        OpenWithRun(row.method, row.run);
        m_boxes.Answer(row.answer);
        std::string status = Text(IDC_STC_STATUS), error = Text(IDC_STC_ERROR);

        switch (row.path) {
        case kExitButton: Click(IDC_BTN_EXIT); break;
        case kTrayExit: Command(ID_TRAY_EXIT); break;
        case kEnter: PressEnter(); break;
        case kEsc: PressEsc(); break;
        }

        ExpectQuestion(row.asks);
        EXPECT_EQ(m_dlg->IsEnded(), row.ends);
        EXPECT_EQ(m_dlg->GetModalResult(), row.result);
        EXPECT_EQ(!m_dlg->m_state.Ending(), row.schedulerRunAfter == 1);
        ExpectBookkeeping(row.bookkeeping);
        if (!row.ends) {
            EXPECT_EQ(Text(IDC_STC_STATUS), status);
            EXPECT_EQ(Text(IDC_STC_ERROR), error);
            EXPECT_EQ(m_dlg->m_state.Busy(), row.run);
        }
        Close();
    }
}

// The session may end unless a run is copying and the user keeps the program.
TEST_F(Closing, EndOfSessionAsksOnlyDuringARun)
{
    const struct {
        const char* name;
        BackupRun run;
        int answer;
        bool asks;
        bool agrees;
        bool bookkeeping;
    } rows[] = {
        {"without a run", kNoRun, IDYES, false, true, false},
        {"during a run, no", kRun, IDNO, true, false, false},
        {"during a run, yes", kRun, IDYES, true, true, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ClearProfile();
        DeleteTree(DataFolder());
        ::CreateDirectoryA(DataFolder().c_str(), nullptr);
        OpenWithRun(kGenerations, row.run);
        m_boxes.Answer(row.answer);

        LRESULT agreed = ::SendMessageA(m_dlg->m_hWnd, WM_QUERYENDSESSION, 0, 0);

        EXPECT_EQ(agreed != 0, row.agrees);
        ExpectQuestion(row.asks);
        ExpectBookkeeping(row.bookkeeping);
        // The system ends the process; the dialog itself does not end.
        EXPECT_FALSE(m_dlg->IsEnded());
        EXPECT_FALSE(m_dlg->m_state.Ending());
        for (WPARAM ending : {TRUE, FALSE})
            EXPECT_EQ(::SendMessageA(m_dlg->m_hWnd, WM_ENDSESSION, ending, 0), 0);
        EXPECT_TRUE(::IsWindow(m_dlg->m_hWnd));
        Close();
    }
}

// The run may end while the question is open: yes then ends the program without a
// failure line for a generation the run never touched.
TEST_F(Closing, QuestionAnsweredAfterTheRunEndedLogsNothing)
{
    for (bool endOfSession : {false, true}) {
        SCOPED_TRACE(endOfSession ? "end of session" : "tray exit");
        ClearProfile();
        DeleteTree(DataFolder());
        ::CreateDirectoryA(DataFolder().c_str(), nullptr);
        OpenWithRun(kGenerations, kRun);
        auto previous = TestSeams().messageBox;
        TestSeams().messageBox = [this](const std::string&, UINT, const std::string&) {
            m_dlg->m_state.Release(BackupRun::Scheduled);  // the run's own end
            return IDYES;
        };
        if (endOfSession)
            ::SendMessageA(m_dlg->m_hWnd, WM_QUERYENDSESSION, 0, 0);
        else
            Command(ID_TRAY_EXIT);
        TestSeams().messageBox = previous;
        ExpectBookkeeping(false);
        Close();
    }
}
