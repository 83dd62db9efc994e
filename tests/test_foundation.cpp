// The platform layer's profile and text file, the main dialog's template and the
// folder list file, on the real registry, files and shell under Wine.
#include "tests/support/TestSupport.h"
#include "app/ExcludeDialog.h"
#include "app/RestoreWindow.h"
#include "app/ThinningDialog.h"
#include "platform/StdioFile.h"
#include "settings/WeekSetting.h"
#include <algorithm>
#include <cstring>

using namespace test;

// The profile reads must tell apart three cases: a missing section, a missing value in a section
// that exists, and a stored empty string. The first two give the caller's default; the third gives
// the empty string itself.
TEST(Profile, DefaultsMissingValuesAndStoredEmptyStrings)
{
    ClearProfile();
    CWinApp& app = App();
    EXPECT_EQ(app.GetProfileInt("NoSection", "Value", 42), 42u);
    EXPECT_EQ(app.GetProfileString("NoSection", "Value", "dflt"), "dflt");

    // These writes create the section, so the reads below reach a section that exists. The text
    // holds a real backslash after characters that end in a backslash byte in the Japanese code
    // page, so it comes back equal only if nothing treats those bytes as separators or escapes.
    ASSERT_TRUE(app.WriteProfileInt("Section", "Number", 7));
    ASSERT_TRUE(app.WriteProfileString("Section", "Empty", ""));
    ASSERT_TRUE(app.WriteProfileString("Section", "Text", "表ソ\\パス"));
    EXPECT_EQ(app.GetProfileInt("Section", "Missing", 3), 3u);         // section exists, value does not
    EXPECT_EQ(app.GetProfileString("Section", "Missing", "d"), "d");
    EXPECT_EQ(app.GetProfileInt("Section", "Number", 3), 7u);
    EXPECT_EQ(app.GetProfileString("Section", "Empty", "d"), "");        // stored empty is not the default
    EXPECT_EQ(app.GetProfileString("Section", "Text", ""), "表ソ\\パス");

    // The kinds on disk: a number as REG_DWORD, a string as REG_SZ.
    HKEY key = nullptr;
    // Reads the section through the registry API itself, so the stored kinds are checked without
    // relying on the class's own getters. The assertion ends the test before a null key could be
    // queried.
    ASSERT_EQ(::RegOpenKeyExA(HKEY_CURRENT_USER, (app.ProfileRoot() + "\\Section").c_str(), 0, KEY_READ, &key),
              ERROR_SUCCESS);
    // Passing null for the data and its size asks each query for the value's type alone.
    DWORD type = 0;
    ::RegQueryValueExA(key, "Number", nullptr, &type, nullptr, nullptr);
    EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
    ::RegQueryValueExA(key, "Text", nullptr, &type, nullptr, nullptr);
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    ::RegCloseKey(key);
}

// An empty seam makes the root come from the company and program name: "Kumoriza" and
// test_foundation give Software\Kumoriza\test_foundation. The expected text depends on the name of
// the test executable, so renaming that program means changing it here.
TEST(Profile, RootIsCompanyAndExecutableName)
{
    // The seam is shared by the tests in this process, so its value is kept and put back at the
    // end. The check in between is an EXPECT, which lets a failed comparison still reach the line
    // that restores it.
    std::string seam = TestSeams().profileRoot;
    TestSeams().profileRoot.clear();
    CWinApp app;
    app.SetRegistryKey("Kumoriza");
    EXPECT_EQ(app.ProfileRoot(), "Software\\Kumoriza\\test_foundation");
    TestSeams().profileRoot = seam;
}

// Text mode is checked in both directions: writing turns each LF into CRLF, and reading accepts
// either as a line end. The file is written and closed inside an inner block, then replaced with
// mixed line ends and read again.
TEST(TextFile, LineEndsAndExclusiveOpen)
{
    std::string folder = FreshFolder("textfile");
    std::string path = folder + "\\a.txt";
    {
        // The inner block matters: the destructor closes the file at its end, and only then can
        // the bytes be read back, since the file is held without sharing.
        CStdioFile file(path, CStdioFile::modeCreate | CStdioFile::modeWrite | CStdioFile::typeText);
        // Nine bytes go in and twelve come out, because each of the three LFs gains a CR. The
        // empty line in the middle must survive as a bare CRLF.
        file.WriteString("one\n\ntwo\n");
        // No sharing: a second open of the same file fails while this one is held.
        CStdioFile second;
        DWORD error = 0;
        EXPECT_FALSE(second.Open(path, CStdioFile::modeRead, &error));
        EXPECT_EQ(error, static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    }
    EXPECT_EQ(ReadBytes(path), "one\r\n\r\ntwo\r\n");

    // One line ends in LF, one in CRLF and the last in nothing. The CR inside "c\rr" has no LF
    // after it, so it stays part of the text, and the result is three lines, not four.
    WriteBytes(path, "lf\nc\rr\r\nlast");
    CStdioFile file(path, CStdioFile::modeRead | CStdioFile::typeText);
    std::vector<std::string> lines;
    std::string line;
    while (file.ReadString(line)) lines.push_back(line);
    EXPECT_EQ(lines, (std::vector<std::string>{"lf", "c\rr", "last"}));
}

// The constructor that takes a path has no return value to report failure with, so it throws.
// Open, used in the test above with an error pointer, returns false and fills in the code instead.
TEST(TextFile, OpenOfMissingFileThrowsFileException)
{
    std::string folder = FreshFolder("textfile-missing");
    EXPECT_THROW(CStdioFile(folder + "\\none.txt", CStdioFile::modeRead), CFileException);
}

// Template 102 as the dialog shows it: every control in template order with its
// class, text (where the start leaves it alone), place, visibility and tab stop.
struct TemplateControl {
    // -1 marks a control without an id of its own. Several rows may share it, so rows are matched
    // by their order and not by looking up the id.
    int id;
    const char* cls;
    const char* text;  // nullptr: set at start, not compared
    // In dialog units, not pixels; ExpectControls converts them for the dialog's font. A width or
    // height of 0 leaves that size unchecked.
    int x, y, w, h;
    bool visible;
    // Not compared for automatic radio buttons, whose tab stop moves with the check mark.
    bool tabStop;
};

// The rows are compared with the child windows one by one, so a control added to the template
// needs its row at the same position here. An empty text is compared and must be empty, while
// nullptr skips the comparison. Controls hidden in the dialog are listed too, as they are still
// child windows.
const TemplateControl kMainTemplate[] = {
    {1, "Button", "OK", 221, 210, 50, 14, false, false},
    {2, "Button", "ｷｬﾝｾﾙ", 245, 240, 50, 14, false, false},
    {1011, "Static", nullptr, 337, 25, 218, 12, true, false},
    {1000, "ComboBox", nullptr, 348, 61, 29, 0, true, true},
    {1001, "ComboBox", nullptr, 392, 61, 29, 0, true, true},
    {1002, "Button", "バックアップ時間設定", 426, 19, 75, 17, false, false},
    {1003, "Edit", "", 14, 137, 229, 16, true, true},
    {1004, "Button", "参照", 248, 136, 24, 17, true, false},
    {1005, "Button", "追加", 274, 136, 39, 17, true, false},
    {1006, "Button", "削除", 230, 290, 39, 17, true, false},
    {1007, "ListBox", "", 15, 170, 297, 117, true, true},
    {1008, "Button", "ヘルプ", 217, 224, 54, 16, false, false},
    {1009, "Button", "手動バックアップ", 330, 291, 58, 17, true, false},
    {1010, "Button", "終了", 572, 291, 24, 17, true, false},
    {1012, "Static", "現在、バックアップは、実行されていません。実行を開始するには、｛開始｝ボタンを押して下さい。",
     15, 23, 293, 27, true, false},
    {1013, "Button", "ログフォルダを開く", 394, 291, 66, 17, true, false},
    {1014, "Button", "お勧めサイト", 218, 220, 54, 16, false, true},
    {1015, "Button", "一括削除", 274, 290, 39, 17, true, true},
    {1016, "Button", "バックアップ曜日設定", 517, 61, 74, 17, true, false},
    {1017, "Button", "最新情報", 210, 240, 54, 16, false, false},
    {1018, "Edit", nullptr, 335, 116, 231, 16, true, true},
    {1019, "Button", "参照", 571, 115, 21, 17, true, false},
    {1020, "Button", "設定", 487, 94, 39, 17, false, false},
    {1021, "Button", "BackUpA～BackUpEまでへ繰り返しバックアップ（上書きバックアップ）", 332, 153, 215, 10, true, false},
    {1022, "Button", "BackUpFDateフォルダへ日時のフォルダを作成しバックアップ（上書きなしバックアップ）", 332, 168,
     262, 10, true, false},
    {1023, "Button", "バックアップ方法設定", 511, 157, 81, 17, false, false},
    {1024, "Button", "スタティック", 323, 191, 274, 94, true, false},
    {1025, "Button", "アプリケーションを非表示にする", 465, 291, 103, 17, true, false},
    {1026, "Static", "", 16, 56, 298, 12, true, false},
    {-1, "Static", "時", 382, 64, 8, 8, true, false},
    {-1, "Static", "分間隔", 424, 64, 28, 8, true, false},
    {-1, "Button", "バックアップ時間の設定", 324, 14, 274, 70, true, false},
    {-1, "Static", "バックアップするフォルダのパス", 15, 125, 94, 8, true, false},
    {-1, "Button", "バックアップ状況", 4, 9, 314, 77, true, false},
    {-1, "Button", "バックアップするフォルダの設定", 5, 112, 314, 199, true, false},
    {-1, "Button", "バックアップ先の設定", 324, 90, 274, 48, true, false},
    {-1, "Static", "バックアップ先のフォルダのパス", 335, 103, 95, 8, true, false},
    {-1, "Button", "バックアップ方法", 323, 142, 274, 42, true, false},
    {1028, "Button", "", 336, 64, 8, 10, true, false},
    {1029, "Button", "", 336, 46, 8, 10, true, false},
    {1027, "ComboBox", nullptr, 348, 44, 29, 0, true, true},
    {1030, "ComboBox", nullptr, 392, 44, 29, 0, true, true},
    {-1, "Static", "時", 382, 47, 8, 8, true, false},
    {-1, "Static", "分", 424, 48, 15, 8, true, false},
    {-1, "Static", "バックアップするフォルダの一覧", 15, 157, 94, 8, true, false},
    {1031, "Button", "開始", 230, 91, 42, 17, true, false},
    {1032, "Button", "停止", 276, 91, 42, 17, true, false},
    {1035, "Button", "ソフト起動時にバックアップ開始状態にする", 91, 95, 136, 10, true, true},
    {1040, "Button", "復元...", 15, 290, 44, 17, true, true},
    {1041, "Button", "除外...", 63, 290, 44, 17, true, true},
};

// The dialog's children in template order, each as the table describes it.
template <size_t N>
void ExpectControls(HWND dlg, const TemplateControl (&table)[N])
{
    // The dialog manager creates the controls in template order, and the walk from the first child
    // through GW_HWNDNEXT follows that order. One step is taken for each row, so a missing or
    // swapped control shows up as a mismatch from that row on.
    HWND child = ::GetWindow(dlg, GW_CHILD);
    for (const TemplateControl& want : table) {
        // A fatal failure here returns from this helper only; the test that called it goes on with
        // its next line.
        ASSERT_NE(child, nullptr) << "missing control " << want.id;
        // Adds the row's id and class to each failure reported in this pass, since the checks
        // below would not name the control themselves.
        SCOPED_TRACE(testing::Message() << "control " << want.id << " " << want.cls);
        // An id of -1 may be held in 16 bits and come back as 65535. The cast to short turns that
        // into -1 again and leaves the other ids as they are, since they are all far below 32768.
        EXPECT_EQ(static_cast<int>(static_cast<short>(::GetDlgCtrlID(child))), want.id);
        char cls[64] = {};
        ::GetClassNameA(child, cls, sizeof(cls));
        // Window class names do not depend on case, so the comparison ignores it.
        EXPECT_EQ(::lstrcmpiA(cls, want.cls), 0) << cls;
        if (want.text) {
            EXPECT_EQ(CWnd(child).GetWindowText(), want.text);
        }
        // The control's own style bit is read because IsWindowVisible also asks about the parents.
        // A control can thus count as visible in a dialog that was created but not shown.
        LONG childStyle = ::GetWindowLongA(child, GWL_STYLE);
        EXPECT_EQ((childStyle & WS_VISIBLE) != 0, want.visible);
        // A radio button takes the tab stop when it is checked.
        if ((childStyle & BS_TYPEMASK) != BS_AUTORADIOBUTTON) {
            EXPECT_EQ((childStyle & WS_TABSTOP) != 0, want.tabStop);
        }
        // The table has no column for WS_GROUP because the rule is the same for each static
        // control.
        if (!::lstrcmpiA(want.cls, "Static")) {
            EXPECT_TRUE(childStyle & WS_GROUP);
        }

        // The dialog manager converts the place and the size each on its own.
        RECT place = {want.x, want.y, want.w, want.h};
        ::MapDialogRect(dlg, &place);
        // GetWindowRect answers in screen coordinates. Mapping the rectangle as two points from
        // the screen (null) to the dialog gives client coordinates, the same base as the converted
        // template place.
        RECT actual;
        ::GetWindowRect(child, &actual);
        ::MapWindowPoints(nullptr, dlg, reinterpret_cast<POINT*>(&actual), 2);
        EXPECT_EQ(actual.left, place.left);
        EXPECT_EQ(actual.top, place.top);
        // A size of 0 is not compared: a drop-down list shows only its edit part,
        // and a bitmap button takes the size of its bitmap.
        if (want.w) {
            // place.right holds the converted width, not an edge. Converting place and size
            // separately can differ by a pixel from converting the edge: at 7 pixels for 4 units,
            // x 221 gives 387 and width 50 gives 88, so the edge is 475, while 271 converted
            // directly gives 474.
            EXPECT_EQ(actual.right - actual.left, place.right);
        }
        if (want.h) {
            EXPECT_EQ(actual.bottom - actual.top, place.bottom);
        }
        child = ::GetWindow(child, GW_HWNDNEXT);
    }
    // After the last row no child may be left, so a control that is in the dialog but not in the
    // table fails here.
    EXPECT_EQ(child, nullptr);
}

// Adds nothing to the fixture; it gives the template tests a suite name of their own.
class MainDialog : public DialogFixture {};

TEST_F(MainDialog, WindowAndEveryControlAsTheTemplatePlacesThem)
{
    // Open comes first in these tests, as it provides the m_dlg that the following lines use, here
    // or as the parent of another dialog.
    Open();
    HWND dlg = m_dlg->m_hWnd;
    EXPECT_EQ(m_dlg->GetWindowText(), "クラバン Ver1.13");
    LONG style = ::GetWindowLongA(dlg, GWL_STYLE);
    EXPECT_TRUE(style & WS_CAPTION);
    EXPECT_TRUE(style & WS_VISIBLE);
    EXPECT_FALSE(style & WS_SYSMENU);
    // The expression is zero only when neither box is present, so one check covers both.
    EXPECT_FALSE(style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX));
    LONG exStyle = ::GetWindowLongA(dlg, GWL_EXSTYLE);
    EXPECT_TRUE(exStyle & WS_EX_STATICEDGE);
    EXPECT_FALSE(exStyle & WS_EX_APPWINDOW);  // removed at start

    ExpectControls(dlg, kMainTemplate);
    // Extended styles are not part of the table, so the list's readiness to take dropped files is
    // checked separately.
    EXPECT_TRUE(::GetWindowLongA(m_dlg->GetDlgItem(IDC_LST_FOLDERS), GWL_EXSTYLE) & WS_EX_ACCEPTFILES);
}

// Template 158 as the weekday dialog shows it; its two buttons are sized to their bitmaps.
const TemplateControl kWeekTemplate[] = {
    {1, "Button", "OK", 14, 105, 0, 0, true, false},
    {2, "Button", "ｷｬﾝｾﾙ", 97, 105, 0, 0, true, false},
    {-1, "Button", "バックアップを行う曜日にチェックしてください。", 12, 9, 161, 95, true, false},
    {1016, "Button", "月曜日", 17, 21, 147, 10, true, true},
    {1017, "Button", "火曜日", 17, 33, 147, 10, true, true},
    {1018, "Button", "水曜日", 17, 45, 147, 10, true, true},
    {1019, "Button", "木曜日", 17, 56, 147, 10, true, true},
    {1020, "Button", "金曜日", 17, 67, 147, 10, true, true},
    {1021, "Button", "土曜日", 17, 78, 147, 10, true, true},
    {1022, "Button", "日曜日", 17, 90, 147, 10, true, true},
};

// Create builds the window and returns, so the dialog can be examined without a modal loop waiting
// for a user.
TEST_F(MainDialog, WeekdayDialogAsItsTemplatePlacesIt)
{
    Open();
    CWeekSetting week;
    ASSERT_TRUE(week.Create(m_dlg->m_hWnd));
    EXPECT_EQ(week.GetWindowText(), "曜日設定");
    LONG style = ::GetWindowLongA(week.m_hWnd, GWL_STYLE);
    EXPECT_TRUE(style & WS_SYSMENU);
    EXPECT_TRUE(style & WS_CAPTION);
    // The button kind is a number in the low four bits, not a flag of its own. BS_OWNERDRAW is 0xB
    // and BS_AUTORADIOBUTTON is 9, which share bits, so the masked value must be compared for
    // equality.
    for (int id : {IDOK, IDCANCEL})
        EXPECT_EQ(::GetWindowLongA(week.GetDlgItem(id), GWL_STYLE) & BS_TYPEMASK, BS_OWNERDRAW) << id;
    ExpectControls(week.m_hWnd, kWeekTemplate);
}

// Templates 170 and 171 as the restore window and its question show them: what a
// program driving them from outside finds by id, class and text.
const TemplateControl kRestoreTemplate[] = {
    {-1, "Static", "バックアップ", 7, 7, 90, 8, true, false},
    {1101, "SysListView32", "", 7, 17, 239, 208, true, true},
    {1134, "Static", nullptr, 7, 229, 239, 10, true, false},
    {1131, "Button", "削除...", 7, 244, 50, 15, true, true},
    {1132, "Button", "保護", 61, 244, 45, 15, true, true},
    {1133, "Button", "整理...", 110, 244, 50, 15, true, true},
    {1109, "Button", "このバックアップを確認", 7, 263, 100, 15, true, true},
    {-1, "Static", "場所", 253, 7, 60, 8, true, false},
    {1102, "Edit", "", 253, 17, 284, 14, true, true},
    {1116, "Button", "上へ", 542, 16, 51, 15, true, true},
    {-1, "Static", "ファイル名で検索", 253, 39, 60, 8, true, false},
    {1107, "Edit", "", 316, 36, 221, 14, true, true},
    {1108, "Button", "検索", 542, 35, 51, 15, true, true},
    {1103, "SysListView32", "", 253, 55, 340, 120, true, true},
    {-1, "Static", "版（選んだファイルのバックアップにある版）", 253, 180, 200, 8, true, false},
    {1104, "SysListView32", "", 253, 190, 340, 51, true, true},
    {-1, "Static", "SHA-256", 253, 248, 35, 8, true, false},
    {1125, "Edit", "", 291, 246, 302, 12, true, true},
    {1105, "Button", "元の場所へ復元", 253, 263, 72, 15, true, true},
    {1106, "Button", "別の場所へ復元...", 329, 263, 72, 15, true, true},
    {1115, "Button", "開く", 405, 263, 45, 15, true, true},
    {1124, "Static", nullptr, 456, 261, 137, 18, true, false},
    {1126, "Static", nullptr, 7, 285, 586, 8, true, false},
    {1118, "Static", nullptr, 7, 299, 470, 10, true, false},
    {1117, "Button", "中止", 485, 296, 51, 15, true, true},
    {2, "Button", "閉じる", 542, 296, 51, 15, true, true},
};
// Unlike the other tables, this one has no row with id 1 or 2: the three answers have ids of their
// own.
const TemplateControl kExistingTemplate[] = {
    {1119, "Static", nullptr, 10, 9, 260, 58, true, false},
    {1114, "Button", "以降すべてに適用", 10, 72, 120, 10, true, true},
    {1111, "Button", "置き換える", 10, 89, 64, 15, true, true},
    {1112, "Button", "両方残す", 80, 89, 64, 15, true, true},
    {1113, "Button", "スキップ", 150, 89, 64, 15, true, true},
};

// Template 172, the list of what no backup copies.
const TemplateControl kExcludeTemplate[] = {
    {-1, "Static", nullptr, 7, 7, 246, 36, true, false},
    {1121, "Edit", nullptr, 7, 47, 246, 128, true, true},
    {1122, "Button", "既定に戻す", 7, 184, 60, 15, true, true},
    {1, "Button", "OK", 139, 184, 54, 15, true, true},
    {2, "Button", "キャンセル", 199, 184, 54, 15, true, true},
};

// Template 173, the thinning of old dated backups.
const TemplateControl kThinningTemplate[] = {
    {1141, "Button", "古いバックアップを自動で間引く", 7, 7, 286, 10, true, true},
    {-1, "Static", "新しいものから", 17, 26, 80, 8, true, false},
    {1142, "Edit", nullptr, 100, 24, 30, 12, true, true},
    {-1, "Static", "件は、すべて残す", 134, 26, 159, 8, true, false},
    {-1, "Static", "1日に1つを", 17, 42, 80, 8, true, false},
    {1143, "Edit", nullptr, 100, 40, 30, 12, true, true},
    {-1, "Static", "日分残す", 134, 42, 159, 8, true, false},
    {-1, "Static", "1週間に1つを", 17, 58, 80, 8, true, false},
    {1144, "Edit", nullptr, 100, 56, 30, 12, true, true},
    {-1, "Static", "週間分残す", 134, 58, 159, 8, true, false},
    {-1, "Static", "1か月に1つを", 17, 74, 80, 8, true, false},
    {1145, "Edit", nullptr, 100, 72, 30, 12, true, true},
    {-1, "Static", "か月分残す", 134, 74, 159, 8, true, false},
    {-1, "Static", "1年に1つを", 17, 90, 80, 8, true, false},
    {1146, "Edit", nullptr, 100, 88, 30, 12, true, true},
    {-1, "Static", "年分残す（0 は無期限）", 134, 90, 159, 8, true, false},
    {1147, "Button", "空き容量が足りないときは、古いものから削除する", 7, 108, 286, 10, true, true},
    {-1, "Static", "今この設定で間引いた場合", 7, 126, 286, 8, true, false},
    {1148, "SysListView32", "", 7, 136, 286, 104, true, true},
    {1149, "Static", nullptr, 7, 244, 286, 18, true, false},
    {1, "Button", "OK", 179, 266, 54, 15, true, true},
    {2, "Button", "キャンセル", 239, 266, 54, 15, true, true},
};

TEST_F(MainDialog, ThinningDialogAsItsTemplatePlacesIt)
{
    Open();
    // The dialog gets empty data, so the table can state only what the template fixes. The number
    // fields and the static text 1149 have nullptr as their text and are not compared.
    CThinningDlg dialog(m_dlg.get(), {}, {}, {}, "");
    ASSERT_TRUE(dialog.Create(m_dlg->m_hWnd));
    EXPECT_EQ(dialog.GetWindowText(), "古いバックアップの整理");
    ExpectControls(dialog.m_hWnd, kThinningTemplate);
}

TEST_F(MainDialog, ExclusionDialogAsItsTemplatePlacesIt)
{
    Open();
    CExcludeDlg dialog(DataFolder() + "\\ExcludeList.TXT", {"~$*"});
    ASSERT_TRUE(dialog.Create(m_dlg->m_hWnd));
    EXPECT_EQ(dialog.GetWindowText(), "除外するファイルとフォルダ");
    ExpectControls(dialog.m_hWnd, kExcludeTemplate);
    LONG edit = ::GetWindowLongA(dialog.GetDlgItem(IDC_EDT_EXCLUDES), GWL_STYLE);
    // Testing the styles one at a time lets a failure print the one that is missing.
    for (LONG style : {ES_MULTILINE, ES_AUTOVSCROLL, ES_WANTRETURN, WS_VSCROLL}) EXPECT_EQ(edit & style, style) << style;
    // The explanation names the backslash, which the script must not take for an escape.
    HWND text = ::GetWindow(dialog.m_hWnd, GW_CHILD);
    // The explanation has no id to look up; it is found as the first child because it is the first
    // row of kExcludeTemplate. Only this phrase is compared, as the table leaves the text out.
    EXPECT_NE(CWnd(text).GetWindowText().find("「\\」の行はフォルダだけ"), std::string::npos);
}

TEST_F(MainDialog, RestoreWindowAndItsQuestionAsTheirTemplatesPlaceThem)
{
    Open();
    // Declared before the window that is given it, so it is destroyed after that window. The
    // question and its dialog below follow the same order.
    BackupState state;
    CRestoreDlg restore(BackupPlace{}, state);
    ASSERT_TRUE(restore.Open());
    EXPECT_EQ(restore.GetWindowText(), "復元");
    ExpectControls(restore.m_hWnd, kRestoreTemplate);
    // The view is a number in the low bits: LVS_REPORT is 1 and LVS_LIST is 3, which contains the
    // same bit. Only the masked comparison tells them apart.
    for (int id : {IDC_LST_BACKUPS, IDC_LST_CONTENTS, IDC_LST_VERSIONS})
        EXPECT_EQ(::GetWindowLongA(restore.GetDlgItem(id), GWL_STYLE) & LVS_TYPEMASK, LVS_REPORT) << id;
    ExistingQuestion question{L"C:\\a.txt", L"C:\\b.txt", Replacing::ToBin, Answer::Skip, false};
    CExistingDlg existing(&restore, question);
    ASSERT_TRUE(existing.Create(restore.m_hWnd));
    EXPECT_EQ(existing.GetWindowText(), "同じ名前のファイルがあります");
    ExpectControls(existing.m_hWnd, kExistingTemplate);
}

TEST(Resources, TrayMenuIconAndButtonBitmaps)
{
    // A null name means the running program, so the resources have to be linked into the test
    // executable itself.
    HINSTANCE module = ::GetModuleHandleA(nullptr);
    HMENU menu = ::LoadMenuA(module, MAKEINTRESOURCEA(IDR_TRAY_MENU));
    ASSERT_NE(menu, nullptr);
    // The loaded resource is a menu bar whose first item is the popup. The popup belongs to that
    // menu, and destroying the menu frees it as well.
    HMENU popup = ::GetSubMenu(menu, 0);
    // Fatal, because the loop below relies on exactly four entries.
    ASSERT_EQ(::GetMenuItemCount(popup), 4);
    const struct {
        UINT id;
        const char* text;
    } items[] = {{ID_TRAY_OPEN, "開く"},
                 {ID_TRAY_RESTORE, "復元..."},
                 {ID_TRAY_BACKUP_NOW, "今すぐバックアップ"},
                 {ID_TRAY_EXIT, "終了"}};
    for (int i = 0; i < 4; ++i) {
        // Cleared in each pass, so text from the previous item cannot stand in for one that was
        // not read. GetMenuStringA cuts at 31 bytes plus the terminator, so a longer menu text
        // would need a larger buffer.
        char text[32] = {};
        EXPECT_EQ(::GetMenuItemID(popup, i), items[i].id);
        ::GetMenuStringA(popup, i, text, sizeof(text), MF_BYPOSITION);
        EXPECT_STREQ(text, items[i].text);
    }
    ::DestroyMenu(menu);
    // The folder list's menu.
    menu = ::LoadMenuA(module, MAKEINTRESOURCEA(IDR_FOLDER_MENU));
    ASSERT_NE(menu, nullptr);
    popup = ::GetSubMenu(menu, 0);
    ASSERT_EQ(::GetMenuItemCount(popup), 1);
    EXPECT_EQ(::GetMenuItemID(popup, 0), static_cast<UINT>(ID_FOLDER_RESTORE));
    char folderItem[32] = {};
    ::GetMenuStringA(popup, 0, folderItem, sizeof(folderItem), MF_BYPOSITION);
    EXPECT_STREQ(folderItem, "このフォルダを復元...");
    ::DestroyMenu(menu);

    // The icon's group: 48, 32, 24 and 16 pixels, all at 32 bits per pixel.
    HRSRC group = ::FindResourceA(module, MAKEINTRESOURCEA(IDR_MAINFRAME), MAKEINTRESOURCEA(14));  // RT_GROUP_ICON
    ASSERT_NE(group, nullptr);
    // Points into the loaded module's own memory, which is only read and needs no release.
    const BYTE* dir = static_cast<const BYTE*>(::LockResource(::LoadResource(module, group)));
    // The group header is three 16-bit words: reserved, type and count. The count is therefore at
    // byte 4 and the entries start at byte 6.
    WORD count = *reinterpret_cast<const WORD*>(dir + 4);
    std::vector<std::pair<int, int>> images;
    for (WORD i = 0; i < count; ++i) {
        // An entry in a resource is 14 bytes, against 16 in an .ico file, because it ends in a
        // 16-bit resource id instead of a 32-bit file offset. The second entry thus starts at 6 +
        // 14 = 20.
        const BYTE* entry = dir + 6 + 14 * i;  // width, height, colours, reserved, planes, bit count, ...
        images.push_back({entry[0], *reinterpret_cast<const WORD*>(entry + 6)});
    }
    // The comparison covers order and number as well, so an added size or a different sequence
    // fails too.
    EXPECT_EQ(images, (std::vector<std::pair<int, int>>{{48, 32}, {32, 32}, {24, 32}, {16, 32}}));

    // A requested size of 0 by 0 without LR_DEFAULTSIZE keeps the bitmap's real size.
    // LR_CREATEDIBSECTION keeps its own colour depth instead of matching the display, and without
    // it GetObject would fill in only the BITMAP part and leave biBitCount at 0.
    for (UINT id : {IDB_CANCEL_PRESSED, IDB_OK_NORMAL, IDB_OK_PRESSED, IDB_CANCEL_NORMAL}) {
        HBITMAP bitmap = static_cast<HBITMAP>(
            ::LoadImageA(module, MAKEINTRESOURCEA(id), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
        ASSERT_NE(bitmap, nullptr) << id;
        DIBSECTION dib = {};
        ASSERT_TRUE(::GetObjectA(bitmap, sizeof(dib), &dib));
        EXPECT_EQ(dib.dsBm.bmWidth, 134) << id;
        EXPECT_EQ(dib.dsBm.bmHeight, 39) << id;
        EXPECT_EQ(dib.dsBmih.biBitCount, 8) << id;
        ::DeleteObject(bitmap);
    }
}

class FolderList : public DialogFixture {
protected:
    // SaveFolderList returns 1 for a completed save and 0 for a failed one.
    void SaveOk() { EXPECT_EQ(m_dlg->SaveFolderList(), 1); }
};

// A missing file is no error but an empty list. Saving that list must still create the file, so
// existence is checked apart from the content.
TEST_F(FolderList, MissingFileIsAnEmptyListAndAnEmptyListSavesZeroBytes)
{
    Open();
    EXPECT_TRUE(ListEntries().empty());
    SaveOk();
    EXPECT_TRUE(Exists(ListFile()));
    EXPECT_EQ(ReadBytes(ListFile()), "");
}

// The file is written before Open, which loads it. It mixes CRLF and LF, and holds an empty line,
// a trailing blank and a trailing backslash; saving then writes the list in its sorted order with
// CRLF throughout.
TEST_F(FolderList, RoundTripKeepsEveryEntrySortedAsWindowsReadsIt)
{
    // 表 and ソ end in byte 0x5C; an empty line is an empty entry; the last line has no line end.
    WriteBytes(ListFile(), "D:\\b\r\nC:\\表\\ソ\r\n\nc:\\B \nC:\\a\\");
    Open();
    std::vector<std::string> entries = ListEntries();
    // Fatal, because entries 0 and 4 are indexed next. The three entries between them are searched
    // for, so their order among themselves is not fixed here.
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(entries[0], "");  // sorted first
    EXPECT_EQ(entries[4], "D:\\b");
    EXPECT_NE(std::find(entries.begin(), entries.end(), "C:\\表\\ソ"), entries.end());
    EXPECT_NE(std::find(entries.begin(), entries.end(), "c:\\B"), entries.end());  // Windows drops a trailing blank
    EXPECT_NE(std::find(entries.begin(), entries.end(), "C:\\a"), entries.end());

    SaveOk();
    std::string expected;
    // The empty entry becomes a bare CRLF, and the last entry gets a line end that it lacked in
    // the original file.
    for (const std::string& entry : entries) expected += entry + "\r\n";
    EXPECT_EQ(ReadBytes(ListFile()), expected);
    // Loading into a list that is already filled must replace its content; appending would give
    // ten entries instead of five.
    m_dlg->LoadFolderList();
    EXPECT_EQ(ListEntries(), entries);
}

TEST_F(FolderList, SaveThatCannotReplaceTheFileLeavesItWhole)
{
    WriteBytes(ListFile(), "C:\\old\r\n");
    Open();
    // Makes the list differ from the file, so a save that got through would show in the bytes
    // compared below.
    m_dlg->m_lstFolders.AddString("C:\\new");
    // A share mode of 0 refuses other opens, including those for writing or deleting, so the file
    // cannot be replaced while this handle is held. It is closed before the bytes are read back,
    // as reading would be refused too.
    HANDLE held = ::CreateFileA(ListFile().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_EQ(m_dlg->SaveFolderList(), 0);
    ::CloseHandle(held);
    EXPECT_EQ(ReadBytes(ListFile()), "C:\\old\r\n");
    // A failed save must not leave a half-finished file under this name beside the list.
    EXPECT_FALSE(Exists(ListFile() + ".new"));
    // The list box still shows both entries while the file could not be read.
    EXPECT_EQ(ListEntries().size(), 2u);
}

// A line edited by hand to any length is kept, and every later save still works.
TEST_F(FolderList, EntryOfAnyLengthIsKeptWhole)
{
    // 5003 bytes, far beyond MAX_PATH (260), so a fixed path buffer on the way in or out would cut
    // it.
    std::string longEntry = "C:\\" + std::string(5000, 'x');
    WriteBytes(ListFile(), longEntry + "\r\nC:\\keep\r\n");
    Open();
    m_dlg->m_lstFolders.AddString("C:\\new");
    SaveOk();
    // The saved order is the list's sorted order, not the order of adding: "keep", "new", then the
    // run of x. The long entry therefore moves from the first line to the last.
    EXPECT_EQ(ReadBytes(ListFile()), "C:\\keep\r\nC:\\new\r\n" + longEntry + "\r\n");
}
