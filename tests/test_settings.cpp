// The dialog's start, the schedule controls, start and stop, the destination
// browser and the weekday dialog, on the real dialog and the real registry.
#include "tests/support/TestSupport.h"
#include "settings/Profile.h"
#include <thread>
#include "settings/WeekSetting.h"
#include <atomic>
#include <functional>

using namespace test;

namespace {

// The status texts are compared whole, so a change of wording in the dialog has to be made here
// too.
const char kStatusStoppedText[] =
    "現在、バックアップは、実行されていません。実行を開始するには、｛開始｝ボタンを押して下さい。";
const char kStatusWaitingText[] = "現在、次のバックアップまで待機中です。";
const char kNoFolders[] = "バックアップするフォルダが選択されていません。";
const char kZeroInterval[] = "バック間隔を0時0分に設定する事は、できません。";

// The controls locked while scheduled backup is started.
const int kSettingsControls[] = {1003, 1004, 1005, 1006, 1015, 1041, 1029, 1027, 1030, 1028, 1000,
                                 1001, 1016, 1002, 1018, 1019, 1020, 1021, 1022, 1023, 1009, 1035};
// The hour comes first, then the minute: 1027 and 1000 hold 24 items, 1030 and 1001 hold 60.
const int kTimePair[] = {1027, 1030};
const int kSpanPair[] = {1000, 1001};
// These controls are expected to be enabled both while stopped and while started.
const int kNeverLocked[] = {1007, 1010, 1013, 1025};

// The profile's days in the order of the weekday dialog's boxes, Monday first.
const profile::Number* const kDayBoxValues[] = {
    &profile::kWeekdays[1], &profile::kWeekdays[2], &profile::kWeekdays[3], &profile::kWeekdays[4],
    &profile::kWeekdays[5], &profile::kWeekdays[6], &profile::kWeekdays[0],
};

// True when nothing at all is stored below the profile root.
// Nothing in the profile but the web panel's host, which the fixture points at this machine.
bool ProfileEmpty()
{
    // A root key that cannot be opened, for instance because it was never created, counts as an
    // empty profile.
    HKEY key = nullptr;
    if (::RegOpenKeyExA(HKEY_CURRENT_USER, App().ProfileRoot().c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return true;
    DWORD subkeys = 0, values = 0;
    ::RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr, nullptr,
                       nullptr, nullptr);
    // The web hosts, the moments the schedule is watched by (the end of the program
    // writes when it stopped watching) and the folders whose rights are being set
    // (every start makes the backups' folders private) are no settings.
    bool noSettings = true;
    char name[64] = {};
    // Only the names of the subkeys are compared, so entries inside one of these three sections do
    // not make the profile count as filled. One subkey of another name is enough to do so.
    for (DWORD i = 0; i < subkeys && ::RegEnumKeyA(key, i, name, sizeof(name)) == ERROR_SUCCESS; ++i)
        noSettings = noSettings && (std::string(name) == profile::kPanelHost.section ||
                                    std::string(name) == profile::kStoppedUntil.section ||
                                    std::string(name) == profile::kPrivateUnderWay.section);
    ::RegCloseKey(key);
    // Values lying directly in the root key belong to no section and count as settings.
    return values == 0 && noSettings;
}

// A stored value, or -1 / "<missing>" when there is none.
int Profile(const profile::Number& value)
{
    // The cast keeps the result signed, so that a missing entry compares equal to -1.
    return static_cast<int>(App().GetProfileInt(value.section, value.entry, -1));
}

// The marker keeps a missing entry apart from a stored empty text, which the case with the empty
// destination depends on.
std::string ProfileText(const profile::Text& value)
{
    return profile::GetOr(value, "<missing>");
}

}  // namespace

// Fixture for the main dialog. It freezes the clock, fills the folder list when a test needs one,
// and checks the stopped and the started state as a whole, so that a test only has to name the
// state it expects after its clicks.
class Settings : public DialogFixture {
protected:
    void SetUp() override
    {
        DialogFixture::SetUp();
        // A clock that stands still far from every schedule used here: a started
        // scheduler waits and never runs a backup during these tests.
        TestSeams().now = [this] {
            // The count shows WaitUntilSchedulerWaits that the clock was read again, while the
            // time returned never changes.
            ++m_clockReads;
            return static_cast<__int64>(1700000000);
        };
    }
    // A started scheduler sets the controls itself before it waits for the clock:
    // let it get that far, so that what follows does not cross its steps.
    void WaitUntilSchedulerWaits()
    {
        // The wait is for a read later than this point. Reads made while the dialog opened or the
        // button was handled are already in the count and do not end it.
        int before = m_clockReads;
        PumpUntil([&] { return m_clockReads > before; }, 5000, m_dlg.get());
    }
    void OpenWithOneFolder()
    {
        // The list has to exist before the dialog opens, because with start on launch set the
        // program checks it while coming up.
        WriteBytes(ListFile(), "C:\\data\r\n");
        Open();
    }
    // CB_SETCURSEL sends the dialog no selection notice, so this only sets what a later click on
    // the start button will read. The index equals the number shown, since the items run upwards
    // from 0.
    void Select(int comboId, int index) { ::SendDlgItemMessageA(m_dlg->m_hWnd, comboId, CB_SETCURSEL, index, 0); }
    void SetText(int id, const std::string& text) { ::SetDlgItemTextA(m_dlg->m_hWnd, id, text.c_str()); }

    // Atomic because the scheduler's thread may raise it while the test's thread compares it.
    std::atomic<int> m_clockReads{0};

    void ExpectStopped()
    {
        EXPECT_TRUE(m_dlg->m_state.Stopped());
        EXPECT_TRUE(Enabled(IDC_BTN_START));
        EXPECT_FALSE(Enabled(IDC_BTN_STOP));
        EXPECT_EQ(Text(IDC_STC_STATUS), kStatusStoppedText);
        // Which pair must be enabled follows from the fixed time radio alone. This helper
        // therefore does not fit a dialog with neither mode ticked, where all four combos are
        // enabled.
        bool fixedTime = Check(IDC_RAD_TIME) == BST_CHECKED;
        for (int id : kSettingsControls) {
            bool pair = id == 1027 || id == 1030 || id == 1000 || id == 1001;
            // With the fixed time ticked, 1027 gives true == true and must be enabled, while 1000
            // gives false == true and must be locked. Controls outside the two pairs must be
            // enabled in either mode.
            bool wanted = !pair || ((id == 1027 || id == 1030) == fixedTime);
            EXPECT_EQ(Enabled(id), wanted) << "control " << id;
        }
        for (int id : kNeverLocked) EXPECT_TRUE(Enabled(id)) << "control " << id;
    }
    // The waiting text holds only while no backup runs, which the frozen clock ensures.
    void ExpectStarted()
    {
        EXPECT_FALSE(m_dlg->m_state.Stopped());
        EXPECT_FALSE(Enabled(IDC_BTN_START));
        EXPECT_TRUE(Enabled(IDC_BTN_STOP));
        EXPECT_EQ(Text(IDC_STC_STATUS), kStatusWaitingText);
        // Here both pairs are locked, whichever mode is ticked.
        for (int id : kSettingsControls) EXPECT_FALSE(Enabled(id)) << "control " << id;
        for (int id : kNeverLocked) EXPECT_TRUE(Enabled(id)) << "control " << id;
    }
};

TEST_F(Settings, FirstStartOnAnEmptyProfile)
{
    Open();
    EXPECT_EQ(Check(IDC_CHK_APP_START), BST_UNCHECKED);
    EXPECT_EQ(Check(IDC_RAD_TIME), BST_CHECKED);
    EXPECT_EQ(Check(IDC_RAD_SPAN), BST_UNCHECKED);
    EXPECT_EQ(Text(IDC_CMB_TIME_HOUR), "0");
    EXPECT_EQ(Text(IDC_CMB_TIME_MINUTE), "0");
    EXPECT_EQ(Text(IDC_CMB_SPAN_HOUR), "0");
    EXPECT_EQ(Text(IDC_CMB_SPAN_MINUTE), "15");
    // The line names the fixed time because that mode is ticked; the interval of 15 minutes
    // appears in its combos only.
    EXPECT_EQ(Text(IDC_STC_SCHEDULE), "現在のバックアップ時間は、0時間0分");
    EXPECT_EQ(Text(IDC_EDT_DEST), DataFolder());
    EXPECT_EQ(Check(IDC_RAD_GENERATIONS), BST_UNCHECKED);
    EXPECT_EQ(Check(IDC_RAD_DATED), BST_CHECKED);
    EXPECT_EQ(Text(IDC_STC_ERROR), "");
    ExpectStopped();

    // The combos hold 0..23 and 0..59 in numeric order.
    for (int id : {1027, 1000}) EXPECT_EQ(::SendDlgItemMessageA(m_dlg->m_hWnd, id, CB_GETCOUNT, 0, 0), 24);
    for (int id : {1030, 1001}) EXPECT_EQ(::SendDlgItemMessageA(m_dlg->m_hWnd, id, CB_GETCOUNT, 0, 0), 60);
    // Room for two digits and the terminator.
    char item[8] = {};
    ::SendDlgItemMessageA(m_dlg->m_hWnd, 1030, CB_GETLBTEXT, 10, reinterpret_cast<LPARAM>(item));
    // Index 10 tells the two orders apart: sorted as text the items would run 0, 1, 10, 11 and so
    // on, and index 10 would be "18".
    EXPECT_STREQ(item, "10");

    // Opening the dialog is enough to create the backup folders; nothing has been started yet.
    for (const char* name : {"BackUpA", "BackUpB", "BackUpC", "BackUpD", "BackUpE", "BackUpFDate"})
        EXPECT_TRUE(IsFolder(DataFolder() + "\\" + name)) << name;
    // The defaults shown above are not written back merely by being shown.
    EXPECT_TRUE(ProfileEmpty());
    EXPECT_EQ(m_boxes.Count(), 0u);
}

TEST_F(Settings, StoredValuesAsTheDialogShowsThem)
{
    // The store step runs before the dialog opens, because the dialog takes its values from the
    // profile at that moment; the check step runs on the open dialog.
    struct Case {
        const char* name;
        std::function<void()> store;
        std::function<void()> check;
    };
    const Case cases[] = {
        {"Time and Span both 1",
         [&] {
             profile::Set(profile::kFixedTimeMode, 1);
             profile::Set(profile::kIntervalMode, 1);
         },
         [&] {
             EXPECT_EQ(Check(IDC_RAD_TIME), BST_CHECKED);
             EXPECT_EQ(Check(IDC_RAD_SPAN), BST_CHECKED);
             // With both modes ticked the fixed time decides the text.
             EXPECT_EQ(Text(IDC_STC_SCHEDULE), "現在のバックアップ時間は、0時間0分");
         }},
        {"Time and Span both 0",
         [&] {
             profile::Set(profile::kFixedTimeMode, 0);
             profile::Set(profile::kIntervalMode, 0);
         },
         [&] {
             EXPECT_EQ(Check(IDC_RAD_TIME), BST_UNCHECKED);
             EXPECT_EQ(Check(IDC_RAD_SPAN), BST_UNCHECKED);
             // With neither mode ticked the text is that of the interval, and neither pair is
             // locked.
             EXPECT_EQ(Text(IDC_STC_SCHEDULE), "現在のバックアップ間隔は、0時間15分");
             for (int id : {1027, 1030, 1000, 1001}) EXPECT_TRUE(Enabled(id)) << id;
         }},
        {"type 3", [&] { profile::Set(profile::kMethod, 3); },
         [&] {
             // A method that is neither 1 nor 2 ticks no radio instead of falling back to the
             // default.
             EXPECT_EQ(Check(IDC_RAD_GENERATIONS), BST_UNCHECKED);
             EXPECT_EQ(Check(IDC_RAD_DATED), BST_UNCHECKED);
         }},
        {"type 1", [&] { profile::Set(profile::kMethod, 1); },
         [&] {
             EXPECT_EQ(Check(IDC_RAD_GENERATIONS), BST_CHECKED);
             EXPECT_EQ(Check(IDC_RAD_DATED), BST_UNCHECKED);
         }},
        {"hour 7 and minute 59",
         [&] {
             profile::Set(profile::kFixedHour, "7");
             profile::Set(profile::kFixedMinute, "59");
         },
         [&] {
             EXPECT_EQ(Text(IDC_CMB_TIME_HOUR), "7");  // not "17"
             EXPECT_EQ(Text(IDC_CMB_TIME_MINUTE), "59");
             EXPECT_EQ(Text(IDC_STC_SCHEDULE), "現在のバックアップ時間は、7時間59分");
         }},
        {"interval 07 and 75: no item, the text verbatim",
         [&] {
             profile::Set(profile::kFixedTimeMode, 0);
             profile::Set(profile::kIntervalMode, 1);
             profile::Set(profile::kIntervalHours, "07");
             profile::Set(profile::kIntervalMinutes, "75");
         },
         [&] {
             // The combos have no item "07" or "75" and show their first item, while the schedule
             // line repeats the stored text. Combo and line may therefore differ until a start
             // stores the combo's text.
             EXPECT_EQ(Text(IDC_CMB_SPAN_HOUR), "0");
             EXPECT_EQ(Text(IDC_CMB_SPAN_MINUTE), "0");
             EXPECT_EQ(Text(IDC_STC_SCHEDULE), "現在のバックアップ間隔は、07時間75分");
             EXPECT_TRUE(Enabled(1000));
             EXPECT_FALSE(Enabled(1027));
         }},
        {"empty Path", [&] { profile::Set(profile::kDestination, ""); },
         [&] { EXPECT_EQ(Text(IDC_EDT_DEST), ""); }},
        {"Path elsewhere", [&] { profile::Set(profile::kDestination, "E:\\保存\\表"); },
         [&] { EXPECT_EQ(Text(IDC_EDT_DEST), "E:\\保存\\表"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The old dialog is closed before the profile is cleared, because the end of the program
        // writes to the profile itself.
        Close();
        ClearProfile();
        c.store();
        Open();
        c.check();
        // None of the cases sets the start on launch, so each dialog has to come up stopped.
        EXPECT_EQ(Text(IDC_STC_STATUS), kStatusStoppedText);
    }
}

TEST_F(Settings, RadioClicksEnableThePairOfTheirMode)
{
    Open();
    // A fresh profile starts with the fixed time ticked, so this click is a change of mode and the
    // next one changes it back.
    Click(IDC_RAD_SPAN);
    EXPECT_EQ(Check(IDC_RAD_TIME), BST_UNCHECKED);
    for (int id : kSpanPair) EXPECT_TRUE(Enabled(id));
    for (int id : kTimePair) EXPECT_FALSE(Enabled(id));
    Click(IDC_RAD_TIME);
    EXPECT_EQ(Check(IDC_RAD_SPAN), BST_UNCHECKED);
    for (int id : kTimePair) EXPECT_TRUE(Enabled(id));
    for (int id : kSpanPair) EXPECT_FALSE(Enabled(id));
    // Choosing and switching commits nothing.
    EXPECT_TRUE(ProfileEmpty());
}

TEST_F(Settings, StartIsRefusedForAnEmptyListAndForAZeroInterval)
{
    Open();
    Click(IDC_BTN_START);
    // An assertion that ends the test, since the next line takes the first box and needs one to be
    // there.
    ASSERT_EQ(m_boxes.Count(), 1u);
    MessageBoxes::Shown box = m_boxes.All()[0];
    EXPECT_EQ(box.text, kNoFolders);
    EXPECT_EQ(box.caption, App().m_strAppName);
    // The type is split by its masks, so that further flags in it do not disturb the comparison of
    // buttons and icon.
    EXPECT_EQ(box.type & MB_TYPEMASK, static_cast<UINT>(MB_OK));
    EXPECT_EQ(box.type & MB_ICONMASK, static_cast<UINT>(MB_ICONEXCLAMATION));
    EXPECT_TRUE(ProfileEmpty());
    ExpectStopped();

    Close();
    m_boxes.Clear();
    // With a folder listed the refusal for an empty list no longer applies, so the box below must
    // come from the interval.
    OpenWithOneFolder();
    Click(IDC_RAD_SPAN);
    Select(IDC_CMB_SPAN_HOUR, 0);
    Select(IDC_CMB_SPAN_MINUTE, 0);
    Click(IDC_BTN_START);
    EXPECT_EQ(m_boxes.Texts(), std::vector<std::string>{kZeroInterval});
    EXPECT_TRUE(ProfileEmpty());
    // The line still names the fixed time although the interval is ticked: it follows the
    // committed schedule, and a refused start commits nothing.
    EXPECT_EQ(Text(IDC_STC_SCHEDULE), "現在のバックアップ時間は、0時間0分");
    ExpectStopped();
}

TEST_F(Settings, StartCommitsEverySettingAndStopWritesNothing)
{
    // One round of choices with the values expected in the profile afterwards. The hours and
    // minutes are texts because they are stored as texts; time and span are the flags of the two
    // modes, of which a case sets one.
    struct Case {
        const char* name;
        std::function<void()> choose;
        int appStart, time, span;
        const char *timeHour, *timeMinute, *spanHour, *spanMinute;
        std::string path;
        int type;
        const char* schedule;
    };
    const Case cases[] = {
        // Midnight is a time of day, not an empty interval.
        {"fresh profile, fixed time 0:00", [] {}, 0, 1, 0, "0", "0", "0", "15", DataFolder(), 2,
         "現在のバックアップ時間は、0時間0分"},
        {"interval 2:30, generations, start on launch, other destination",
         [this] {
             Click(IDC_RAD_SPAN);
             Select(IDC_CMB_SPAN_HOUR, 2);
             Select(IDC_CMB_SPAN_MINUTE, 30);
             Click(IDC_RAD_GENERATIONS);
             Click(IDC_CHK_APP_START);
             // In code page 932 the second byte of both ソ and 表 is 0x5C, the backslash. Code that
             // handles paths byte by byte would take the end of such a name for a separator.
             SetText(IDC_EDT_DEST, "D:\\保存先\\ソ");
         },
         1, 0, 1, "0", "0", "2", "30", "D:\\保存先\\ソ", 1, "現在のバックアップ間隔は、2時間30分"},
        {"fixed 23:59, empty destination",
         [this] {
             Select(IDC_CMB_TIME_HOUR, 23);
             Select(IDC_CMB_TIME_MINUTE, 59);
             // An empty destination has to be stored as an empty text, neither left out nor
             // replaced by the data folder.
             SetText(IDC_EDT_DEST, "");
         },
         0, 1, 0, "23", "59", "0", "15", "", 2, "現在のバックアップ時間は、23時間59分"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Close();
        ClearProfile();
        OpenWithOneFolder();
        c.choose();
        Click(IDC_BTN_START);
        // Without this wait the scheduler's thread could still be setting controls while the
        // checks below read them.
        WaitUntilSchedulerWaits();
        EXPECT_EQ(m_boxes.Count(), 0u);
        EXPECT_EQ(Profile(profile::kStartOnLaunch), c.appStart);
        EXPECT_EQ(ProfileText(profile::kFixedHour), c.timeHour);
        EXPECT_EQ(ProfileText(profile::kFixedMinute), c.timeMinute);
        EXPECT_EQ(ProfileText(profile::kIntervalHours), c.spanHour);
        EXPECT_EQ(ProfileText(profile::kIntervalMinutes), c.spanMinute);
        EXPECT_EQ(Profile(profile::kFixedTimeMode), c.time);
        EXPECT_EQ(Profile(profile::kIntervalMode), c.span);
        EXPECT_EQ(ProfileText(profile::kDestination), c.path);
        EXPECT_EQ(Profile(profile::kMethod), c.type);
        EXPECT_EQ(Text(IDC_STC_SCHEDULE), c.schedule);
        // Start leaves the weekdays alone; they are written by OK in the weekday dialog.
        for (const profile::Number& day : profile::kWeekdays) EXPECT_FALSE(ProfileHas(day)) << day.entry;
        ExpectStarted();

        // Clearing while the schedule runs makes anything that the stop writes stand out in an
        // otherwise empty profile.
        ClearProfile();
        Click(IDC_BTN_STOP);
        EXPECT_TRUE(ProfileEmpty());
        // The schedule line keeps the committed text even though the profile behind it is gone.
        EXPECT_EQ(Text(IDC_STC_SCHEDULE), c.schedule);
        ExpectStopped();
    }
}

TEST_F(Settings, SchedulerRequestArrivingAfterStopLeavesTheStoppedStateWhole)
{
    OpenWithOneFolder();
    Click(IDC_BTN_START);
    WaitUntilSchedulerWaits();
    // The stop has been handled completely before the late request below is made, which fixes the
    // order under test.
    Click(IDC_BTN_STOP);
    // The scheduler thread's request to show the started state, sent while 停止 was handled.
    std::atomic<bool> sent{false};
    std::thread scheduler([&] {
        m_dlg->SwitchControls(false, false, true);
        sent = true;
    });
    // This thread owns the dialog and has to keep serving messages while the other one calls into
    // it. Joining first would block both if the request waits for the dialog's answer.
    EXPECT_TRUE(PumpUntil([&] { return sent.load(); }, 5000, m_dlg.get()));
    scheduler.join();
    // The late call must not lock the controls again or bring back the waiting text.
    ExpectStopped();
}

TEST_F(Settings, StartLeavesAnUnknownMethodAndNormalisesAStoredHour)
{
    profile::Set(profile::kMethod, 3);
    profile::Set(profile::kIntervalHours, "07");
    OpenWithOneFolder();
    Click(IDC_BTN_START);
    // With method 3 neither radio is ticked, so there is no choice to store and the old value
    // stays.
    EXPECT_EQ(Profile(profile::kMethod), 3);
    // The combo has no item "07" and shows "0", and it is the combo's text that the start stores.
    // The zero is not refused, since the fixed time is the mode in use.
    EXPECT_EQ(ProfileText(profile::kIntervalHours), "0");
}

TEST_F(Settings, StartOnLaunch)
{
    // Set before the dialog opens, because the program decides while coming up whether to start.
    profile::Set(profile::kStartOnLaunch, 1);
    OpenWithOneFolder();
    EXPECT_EQ(Check(IDC_CHK_APP_START), BST_CHECKED);
    EXPECT_EQ(m_boxes.Count(), 0u);
    ExpectStarted();

    // Without folders the start is refused while the program comes up.
    Close();
    ::DeleteFileA(ListFile().c_str());
    // The profile was not cleared, so the start on launch is still set and is tried again, now
    // without a folder list.
    Open();
    EXPECT_EQ(m_boxes.Texts(), std::vector<std::string>{kNoFolders});
    ExpectStopped();
}

TEST_F(Settings, DestinationBrowserFillsTheEditAndStoresNothing)
{
    std::string folder = FreshFolder("保存先ソ");
    Open();
    SetText(IDC_EDT_DEST, folder);
    // Stands in for the shell's folder dialog: it answers with the chosen path and records what it
    // was called with.
    FolderBrowser browser;
    browser.Choose("");  // cancelled
    Click(IDC_BTN_BROWSE_DEST);
    EXPECT_EQ(browser.Calls(), 1);
    EXPECT_EQ(Text(IDC_EDT_DEST), folder);
    // The browser opens at the current text, which is also its instruction line.
    EXPECT_EQ(browser.LastTitle(), folder);
    EXPECT_EQ(browser.LastDataText(), folder);
    EXPECT_EQ(browser.LastFlags(), static_cast<UINT>(BIF_RETURNONLYFSDIRS));
    // Only the address is compared here; what the callback does is tested in BrowseCallback below.
    EXPECT_EQ(browser.LastCallback(), &BrowseCallbackProc);

    std::string chosen = FreshFolder("選んだ表");
    browser.Choose(chosen);
    Click(IDC_BTN_BROWSE_DEST);
    EXPECT_EQ(Text(IDC_EDT_DEST), chosen);
    // Called directly to see its result: 1 when a folder was chosen.
    EXPECT_EQ(BrowseFolderIntoEdit(m_dlg->m_hWnd, IDC_EDT_DEST), 1);
    EXPECT_TRUE(ProfileEmpty());
}

// A destination that holds a listed folder or lies in one is refused by 設定 and by
// 開始 (which stores the edit's destination), and nothing is stored.
TEST_F(Settings, DestinationOverlappingAListedFolderIsRefused)
{
    const char kOverlapsList[] = "バックアップするフォルダを含むフォルダや、バックアップするフォルダの中のフォルダは、"
                                 "バックアップ先にできません。";
    // One folder is listed without a closing backslash and one with it, because the comparison has
    // to treat both forms alike.
    WriteBytes(ListFile(), "C:\\資料\\表\r\nD:\\Work\\\r\n");
    Open();
    const struct {
        std::string destination;
        // The last case shows why comparing beginnings of text is not enough: "C:\資料\表2" begins
        // with the listed "C:\資料\表" and is still a different folder.
        bool refused;
    } cases[] = {
        {"C:\\資料", true},         // holds a listed folder
        {"C:\\資料\\表", true},     // is one
        {"c:\\資料\\表\\", true},   // the same in other case, with a backslash
        {"D:\\Work\\Save", true},  // inside a listed folder stored with a backslash
        {"D:\\", true},             // a drive holding a listed folder
        {"C:\\資料\\表2", false},   // beside it
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.destination);
        for (int button : {IDC_BTN_SET_DEST, IDC_BTN_START}) {
            // Cleared for each button, so that the texts compared below come from this click
            // alone.
            m_boxes.Clear();
            SetText(IDC_EDT_DEST, c.destination);
            Click(button);
            if (c.refused) {
                EXPECT_EQ(m_boxes.Texts(), std::vector<std::string>{kOverlapsList});
                // This holds only because the refused cases come first. The accepted one stores
                // its destination and the profile is not cleared between cases, so new refused
                // cases belong above it.
                EXPECT_TRUE(ProfileEmpty());
                ExpectStopped();
            } else {
                EXPECT_EQ(profile::GetOr(profile::kDestination, ""), c.destination);
                // A successful start locks the controls and has to be undone before the dialog is
                // used further.
                if (button == IDC_BTN_START) Click(IDC_BTN_STOP);
            }
        }
    }
}

// With neither mode ticked the interval runs: 0:0 is refused then too.
TEST_F(Settings, StartRefusesAZeroIntervalWhenNeitherModeIsTicked)
{
    profile::Set(profile::kFixedTimeMode, 0);
    profile::Set(profile::kIntervalMode, 0);
    profile::Set(profile::kIntervalHours, "0");
    profile::Set(profile::kIntervalMinutes, "0");
    OpenWithOneFolder();
    // These two check the premise: had a mode been ticked after all, the refusal below would prove
    // something else.
    ASSERT_EQ(Check(IDC_RAD_TIME), BST_UNCHECKED);
    ASSERT_EQ(Check(IDC_RAD_SPAN), BST_UNCHECKED);
    Click(IDC_BTN_START);
    EXPECT_EQ(m_boxes.Texts(), std::vector<std::string>{kZeroInterval});
    // ExpectStopped would not fit here, since it wants the fixed time pair locked whenever that
    // mode is not ticked.
    EXPECT_TRUE(m_dlg->m_state.Stopped());
}

namespace {

// A window that records what the browser callback sends it.
struct Recorder {
    static LRESULT CALLBACK Proc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam)
    {
        // Other messages, such as those sent while the window is created, are passed on without
        // being recorded.
        if (msg == BFFM_SETSELECTIONA) s_calls.push_back({wParam, lParam});
        return ::DefWindowProcA(hWnd, msg, wParam, lParam);
    }
    // Static because a window procedure is called without an object.
    static std::vector<std::pair<WPARAM, LPARAM>> s_calls;
};
std::vector<std::pair<WPARAM, LPARAM>> Recorder::s_calls;

}  // namespace

TEST(BrowseCallback, SelectsTheGivenFolderWhenTheBrowserIsReady)
{
    WNDCLASSA cls = {};
    cls.lpfnWndProc = Recorder::Proc;
    cls.hInstance = ::GetModuleHandleA(nullptr);
    cls.lpszClassName = "KurabanBrowseRecorder";
    ::RegisterClassA(&cls);
    HWND window = ::CreateWindowA(cls.lpszClassName, "", 0, 0, 0, 0, 0, nullptr, nullptr, cls.hInstance, nullptr);
    ASSERT_NE(window, nullptr);
    // The callback's data is this pointer, and the check below compares the address, not the text.
    char path[] = "C:\\表";
    LPARAM data = reinterpret_cast<LPARAM>(path);

    // Two calls that must select nothing: the browser is ready but no folder is given, then a
    // folder is given but the message is a different one.
    EXPECT_EQ(BrowseCallbackProc(window, BFFM_INITIALIZED, 0, 0), 0);
    EXPECT_EQ(BrowseCallbackProc(window, BFFM_SELCHANGED, 0, data), 0);
    EXPECT_TRUE(Recorder::s_calls.empty());
    EXPECT_EQ(BrowseCallbackProc(window, BFFM_INITIALIZED, 0, data), 0);
    ASSERT_EQ(Recorder::s_calls.size(), 1u);
    // TRUE tells the browser that the other parameter is a path and not an item list.
    EXPECT_EQ(Recorder::s_calls[0].first, static_cast<WPARAM>(TRUE));
    EXPECT_EQ(Recorder::s_calls[0].second, data);
    ::DestroyWindow(window);
}

// Adds checks for the seven weekday boxes. Both take their numbers in the order of the boxes, so
// index 2 is Wednesday and index 6 is Sunday.
class WeekDialog : public Settings {
protected:
    void ExpectDays(const std::vector<int>& states, const CWeekSetting& dlg)
    {
        // Counting up from Monday's id requires the seven ids to be consecutive and in this order.
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ(dlg.GetItemCheck(IDC_CHK_MONDAY + i), states[i]) << kDayBoxValues[i]->entry;
    }
    void ExpectStoredDays(const std::vector<int>& values)
    {
        // A day that was never stored reads as -1 and so fails against 0 as well as against 1.
        for (int i = 0; i < 7; ++i) EXPECT_EQ(Profile(*kDayBoxValues[i]), values[i]) << kDayBoxValues[i]->entry;
    }
};

namespace {

// Pixels on a grid over a 134 by 39 face, drawn by the callback into a memory DC.
std::vector<COLORREF> Sample(const std::function<void(HDC)>& draw)
{
    HDC screen = ::GetDC(nullptr);
    HDC mem = ::CreateCompatibleDC(screen);
    // Made to match the screen, because a fresh memory DC holds a monochrome bitmap and a canvas
    // made to match it would lose the colours.
    HBITMAP canvas = ::CreateCompatibleBitmap(screen, 134, 39);
    HGDIOBJ old = ::SelectObject(mem, canvas);
    draw(mem);
    std::vector<COLORREF> pixels;
    // Every fourth pixel from 2 on gives 10 rows of 33, so 330 samples stand for the whole face.
    for (int y = 2; y < 39; y += 4)
        for (int x = 2; x < 134; x += 4) pixels.push_back(::GetPixel(mem, x, y));
    ::SelectObject(mem, old);
    ::DeleteObject(canvas);
    ::DeleteDC(mem);
    ::ReleaseDC(nullptr, screen);
    return pixels;
}

std::vector<COLORREF> BitmapFace(UINT id)
{
    return Sample([id](HDC dc) {
        // Drawn onto the same kind of canvas as ButtonFace, so that the two lists of colours can
        // be compared directly.
        HBITMAP bitmap = ::LoadBitmapA(::GetModuleHandleA(nullptr), MAKEINTRESOURCEA(id));
        HDC source = ::CreateCompatibleDC(dc);
        HGDIOBJ old = ::SelectObject(source, bitmap);
        ::BitBlt(dc, 0, 0, 134, 39, source, 0, 0, SRCCOPY);
        ::SelectObject(source, old);
        ::DeleteDC(source);
        ::DeleteObject(bitmap);
    });
}

std::vector<COLORREF> ButtonFace(HWND dialog, int id, UINT state)
{
    return Sample([=](HDC dc) {
        // The same request that Windows sends the owner of an owner-drawn button, but with the
        // memory DC as target, so the face can be read without showing the dialog or pressing the
        // button.
        DRAWITEMSTRUCT dis = {};
        dis.CtlType = ODT_BUTTON;
        dis.CtlID = id;
        dis.itemAction = ODA_DRAWENTIRE;
        dis.itemState = state;
        dis.hwndItem = ::GetDlgItem(dialog, id);
        dis.hDC = dc;
        dis.rcItem = {0, 0, 134, 39};
        ::SendMessageA(dialog, WM_DRAWITEM, id, reinterpret_cast<LPARAM>(&dis));
    });
}

}  // namespace

TEST_F(WeekDialog, LooksBeigeWithBitmapButtonsOfTheirBitmapsSize)
{
    Open();
    CWeekSetting dlg;
    ASSERT_TRUE(dlg.Create(m_dlg->m_hWnd));
    EXPECT_EQ(dlg.GetWindowText(), "曜日設定");
    for (int id : {IDOK, IDCANCEL}) {
        RECT rect;
        ::GetWindowRect(dlg.GetDlgItem(id), &rect);
        EXPECT_EQ(rect.right - rect.left, 134) << id;
        EXPECT_EQ(rect.bottom - rect.top, 39) << id;
    }
    // The bitmap button members must be attached to the dialog's own button windows.
    EXPECT_EQ(dlg.m_bbOK.m_hWnd, dlg.GetDlgItem(IDOK));
    EXPECT_EQ(dlg.m_bbCancel.m_hWnd, dlg.GetDlgItem(IDCANCEL));
    // White letters normally, yellow ones while pressed.
    const struct {
        int id;
        UINT normal, pressed;
    } faces[] = {{IDOK, IDB_OK_NORMAL, IDB_OK_PRESSED}, {IDCANCEL, IDB_CANCEL_NORMAL, IDB_CANCEL_PRESSED}};
    for (const auto& face : faces) {
        SCOPED_TRACE(face.id);
        // If the two pictures gave the same samples, the comparisons below could not tell a
        // pressed button from a normal one.
        ASSERT_NE(BitmapFace(face.normal), BitmapFace(face.pressed));
        EXPECT_EQ(ButtonFace(dlg.m_hWnd, face.id, 0), BitmapFace(face.normal));
        EXPECT_EQ(ButtonFace(dlg.m_hWnd, face.id, ODS_SELECTED), BitmapFace(face.pressed));
    }

    HDC dc = ::GetDC(dlg.m_hWnd);
    auto brushFor = [&](UINT msg, HWND control) {
        return reinterpret_cast<HBRUSH>(
            ::SendMessageA(dlg.m_hWnd, msg, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(control)));
    };
    LOGBRUSH brush = {};
    HBRUSH background = brushFor(WM_CTLCOLORDLG, dlg.m_hWnd);
    ASSERT_TRUE(::GetObjectA(background, sizeof(brush), &brush));
    EXPECT_EQ(brush.lbStyle, static_cast<UINT>(BS_SOLID));
    EXPECT_EQ(brush.lbColor, RGB(251, 225, 183));
    ::SetBkMode(dc, OPAQUE);
    // The mode was set to opaque just before, so finding it transparent afterwards shows that the
    // handler changed it.
    EXPECT_EQ(brushFor(WM_CTLCOLORSTATIC, dlg.GetDlgItem(IDC_CHK_MONDAY)), background);
    EXPECT_EQ(::GetBkMode(dc), TRANSPARENT);
    EXPECT_NE(brushFor(WM_CTLCOLORBTN, dlg.GetDlgItem(IDOK)), background);
    ::ReleaseDC(dlg.m_hWnd, dc);
}

TEST_F(WeekDialog, ShowsStoredDaysAndStoresAllSevenOnOkOnly)
{
    Open();
    {
        CWeekSetting dlg;
        ASSERT_TRUE(dlg.Create(m_dlg->m_hWnd));
        // With nothing stored, the days are shown as ticked.
        ExpectDays({1, 1, 1, 1, 1, 1, 1}, dlg);
        ::SendMessageA(dlg.GetDlgItem(IDC_CHK_WEDNESDAY), BM_CLICK, 0, 0);
        ::SendMessageA(dlg.GetDlgItem(IDCANCEL), BM_CLICK, 0, 0);
        EXPECT_TRUE(dlg.IsEnded());
        EXPECT_EQ(dlg.GetModalResult(), IDCANCEL);
        EXPECT_TRUE(ProfileEmpty());
    }
    {
        CWeekSetting dlg;
        ASSERT_TRUE(dlg.Create(m_dlg->m_hWnd));
        ExpectDays({1, 1, 1, 1, 1, 1, 1}, dlg);  // the cancelled change is gone
        ::SendMessageA(dlg.GetDlgItem(IDOK), BM_CLICK, 0, 0);
        EXPECT_EQ(dlg.GetModalResult(), IDOK);
        // OK writes all seven days, including those nobody touched.
        ExpectStoredDays({1, 1, 1, 1, 1, 1, 1});
    }
    {
        CWeekSetting dlg;
        ASSERT_TRUE(dlg.Create(m_dlg->m_hWnd));
        // The boxes start out ticked from the values stored above, so one click on each clears it.
        for (int id : {IDC_CHK_WEDNESDAY, IDC_CHK_SUNDAY}) ::SendMessageA(dlg.GetDlgItem(id), BM_CLICK, 0, 0);
        ::SendMessageA(dlg.GetDlgItem(IDOK), BM_CLICK, 0, 0);
        ExpectStoredDays({1, 1, 0, 1, 1, 1, 0});
    }
    // A new dialog shows that the days are read back from the profile and not kept from the
    // previous one.
    CWeekSetting dlg;
    ASSERT_TRUE(dlg.Create(m_dlg->m_hWnd));
    ExpectDays({1, 1, 0, 1, 1, 1, 0}, dlg);
}

namespace {

// Drives the weekday dialog that the button opens modally, from a timer of the
// test thread; gives up by destroying the dialog so that no test can hang.
struct ModalDriver {
    // Run once, on the first timer tick that finds the dialog.
    std::function<void(HWND)> act;
    bool acted = false;
    bool sawVisible = false;
    bool ownerDisabled = false;
    HWND owner = nullptr;
    // Counts only the ticks that found the dialog open, so the time before it appears does not use
    // up the limit.
    int ticks = 0;
};
// A timer callback gets no pointer of its own, so the driver is passed this way. It points at a
// local of the test and is valid only while the timer runs.
ModalDriver* g_driver = nullptr;

HWND FindWeekDialog()
{
    HWND found = nullptr;
    ::EnumThreadWindows(::GetCurrentThreadId(), [](HWND w, LPARAM p) -> BOOL {
        // The dialog is recognised by its title. TRUE continues the enumeration, FALSE ends it at
        // the first match.
        if (CWnd(w).GetWindowText() != "曜日設定") return TRUE;
        *reinterpret_cast<HWND*>(p) = w;
        return FALSE;
    }, reinterpret_cast<LPARAM>(&found));
    return found;
}

void CALLBACK DriveWeekDialog(HWND, UINT, UINT_PTR, DWORD)
{
    HWND week = FindWeekDialog();
    if (!week) return;
    // The 101st tick with the dialog open gives up, about three seconds at 30 ms a tick. The count
    // then stands above 100, which the test reports as a dialog that did not close.
    if (++g_driver->ticks > 100) {
        ::DestroyWindow(week);
        return;
    }
    if (g_driver->acted) return;
    // Set before acting, so that a tick arriving while the action runs cannot start it a second
    // time.
    g_driver->acted = true;
    // Visibility and the owner's state are noted first, because the action closes the dialog.
    g_driver->sawVisible = ::IsWindowVisible(week) != FALSE;
    g_driver->ownerDisabled = !::IsWindowEnabled(g_driver->owner);
    g_driver->act(week);
}

}  // namespace

TEST_F(WeekDialog, OpenedModallyByItsButton)
{
    struct Case {
        const char* name;
        // The closing messages are posted, not sent, so the timer callback returns before the
        // dialog goes away and the modal loop handles them like ordinary input.
        std::function<void(HWND)> close;
        bool stored;
    };
    // Each case changes a day first, so that cancelling and accepting leave different profiles.
    auto untickWednesday = [](HWND week) {
        ::SendMessageA(::GetDlgItem(week, IDC_CHK_WEDNESDAY), BM_CLICK, 0, 0);
    };
    // OK has to stay last: it stores the days, and the profile is not cleared between the cases
    // that expect it empty.
    const Case cases[] = {
        {"Escape",
         [](HWND week) {
             // The key goes to the control with the focus, as it would from the keyboard, and the
             // dialog's message loop has to turn it into a cancel.
             HWND focus = ::GetFocus();
             ::PostMessageA(focus ? focus : week, WM_KEYDOWN, VK_ESCAPE, 0);
         },
         false},
        {"close box", [](HWND week) { ::PostMessageA(week, WM_SYSCOMMAND, SC_CLOSE, 0); }, false},
        {"OK", [](HWND week) { ::PostMessageA(::GetDlgItem(week, IDOK), BM_CLICK, 0, 0); }, true},
    };
    Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModalDriver driver;
        driver.owner = m_dlg->m_hWnd;
        driver.act = [&](HWND week) {
            untickWednesday(week);
            c.close(week);
        };
        g_driver = &driver;
        // Without a window the system picks the timer's id, so the returned one is needed to stop
        // it.
        UINT_PTR timer = ::SetTimer(nullptr, 0, 30, DriveWeekDialog);
        // This click returns only when the dialog has closed. Until then the modal loop delivers
        // the timer ticks that drive it.
        Click(IDC_BTN_WEEK_SETTING);
        ::KillTimer(nullptr, timer);
        g_driver = nullptr;

        EXPECT_TRUE(driver.acted);
        EXPECT_LE(driver.ticks, 100) << "the dialog did not close";
        EXPECT_TRUE(driver.sawVisible);
        EXPECT_TRUE(driver.ownerDisabled);
        EXPECT_EQ(FindWeekDialog(), nullptr);
        // The main dialog must be usable again once the modal one has ended.
        EXPECT_TRUE(::IsWindowEnabled(m_dlg->m_hWnd));
        if (c.stored)
            ExpectStoredDays({1, 1, 0, 1, 1, 1, 1});
        else
            EXPECT_TRUE(ProfileEmpty());
    }
}
