// The tray icon, its menu, and hiding and showing the main window.
#include "tests/support/TestSupport.h"
#include "web/RinkBrowser.h"

using namespace test;

namespace {

// Watches for the pop-up menu while the dialog's handler is inside TrackPopupMenu:
// a thread timer runs in the menu's own loop, notes where the menu appeared and
// then types the scripted keys into it, or closes it.
struct MenuWatch {
    bool opened = false;
    RECT rect = {};
    std::vector<WORD> keys;
    int ticksOpen = 0;
};
MenuWatch g_watch;

void CALLBACK WatchMenu(HWND, UINT, UINT_PTR, DWORD)
{
    HWND menu = ::FindWindowA("#32768", nullptr);
    if (!menu || !::IsWindowVisible(menu)) return;
    if (!g_watch.opened) {
        g_watch.opened = true;
        ::GetWindowRect(menu, &g_watch.rect);
        for (WORD key : g_watch.keys) ::PostMessageA(menu, WM_KEYDOWN, key, 1);
        if (!g_watch.keys.empty()) return;
    }
    // Closes the menu when no keys were given, and whenever the keys did not.
    if (g_watch.keys.empty() || ++g_watch.ticksOpen > 100) ::EndMenu();
}

class Tray : public DialogFixture {
protected:
    // Tells the dialog about a mouse message over the icon, as the shell does.
    void TrayMouse(UINT mouseMessage, std::vector<WORD> keys = {})
    {
        g_watch = MenuWatch();
        g_watch.keys = keys;
        UINT_PTR timer = ::SetTimer(nullptr, 0, 20, WatchMenu);
        ::SendMessageA(m_dlg->m_hWnd, WM_TRAYNOTIFY, m_dlg->m_nTrayIconId, mouseMessage);
        ::KillTimer(nullptr, timer);
        PumpFor(50, m_dlg.get());
    }

    bool IconPresent() const { return IconKnown(m_dlg->m_hWnd, m_dlg->m_nTrayIconId); }

    // The shell knows an icon of that window and identifier.
    static bool IconKnown(HWND window, UINT id)
    {
        NOTIFYICONDATAA data = {};
        data.cbSize = sizeof(data);
        data.hWnd = window;
        data.uID = id;
        data.uFlags = NIF_TIP;
        lstrcpyA(data.szTip, "バックアップ");
        return ::Shell_NotifyIconA(NIM_MODIFY, &data) != FALSE;
    }
};

}  // namespace

TEST_F(Tray, IconIsAddedWithItsTipAndCallbackWhenTheWindowIsCreated)
{
    std::vector<std::pair<DWORD, NOTIFYICONDATAA>> records;
    TestSeams().notifyIcon = [&](DWORD message, const NOTIFYICONDATAA& data) {
        records.push_back({message, data});
        return true;
    };
    Open();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].first, static_cast<DWORD>(NIM_ADD));
    const NOTIFYICONDATAA& data = records[0].second;
    EXPECT_EQ(data.cbSize, sizeof(NOTIFYICONDATAA));
    EXPECT_EQ(data.hWnd, m_dlg->m_hWnd);
    EXPECT_EQ(data.uID, static_cast<UINT>(m_dlg->m_nTrayIconId));
    EXPECT_EQ(data.uFlags, 7u);
    EXPECT_EQ(data.uCallbackMessage, 1624u);
    EXPECT_EQ(data.hIcon, ::LoadIconA(::GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDR_MAINFRAME)));
    EXPECT_STREQ(data.szTip, "バックアップ");
    ICONINFO info = {};
    ASSERT_TRUE(::GetIconInfo(data.hIcon, &info));
    BITMAP mask = {};
    ::GetObjectA(info.hbmMask, sizeof(mask), &mask);
    EXPECT_EQ(mask.bmWidth, ::GetSystemMetrics(SM_CXICON));
    ::DeleteObject(info.hbmMask);
    if (info.hbmColor) ::DeleteObject(info.hbmColor);

    // The shell took it, and it stays while the window is shown and while it is hidden.
    EXPECT_TRUE(IconPresent());
    Click(IDC_BTN_HIDE);
    EXPECT_TRUE(IconPresent());

    HWND window = m_dlg->m_hWnd;
    UINT id = m_dlg->m_nTrayIconId;
    Close();
    TestSeams().notifyIcon = nullptr;
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].first, static_cast<DWORD>(NIM_DELETE));
    EXPECT_EQ(records[1].second.hWnd, window);
    EXPECT_EQ(records[1].second.uID, id);
    EXPECT_FALSE(IconKnown(window, id));
}

TEST_F(Tray, MenuOpensAtTheCursorOnALeftButtonPressOnly)
{
    Open();
    const struct {
        UINT mouseMessage;
        bool opens;
    } cases[] = {
        {WM_LBUTTONDOWN, true},  {WM_LBUTTONUP, false},   {WM_LBUTTONDBLCLK, false}, {WM_RBUTTONDOWN, false},
        {WM_RBUTTONUP, false},   {WM_RBUTTONDBLCLK, false}, {WM_MOUSEMOVE, false},
    };
    ::SetCursorPos(400, 300);
    POINT cursor;
    ::GetCursorPos(&cursor);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mouseMessage);
        TrayMouse(c.mouseMessage);
        EXPECT_EQ(g_watch.opened, c.opens);
        if (c.opens) {
            EXPECT_EQ(g_watch.rect.left, cursor.x);
            EXPECT_EQ(g_watch.rect.top, cursor.y);
        }
        EXPECT_FALSE(m_dlg->IsEnded());
    }
}

// Hiding and 開く give back the same window: place, size, texts, list and web panel.
TEST_F(Tray, HideAndOpenKeepTheWindowAsItWas)
{
    std::string source = FreshFolder("トレイ元");
    WriteBytes(ListFile(), source + "\r\n");
    Open();
    m_dlg->SetItemText(IDC_EDT_SOURCE, "C:\\入力中");
    HWND window = m_dlg->m_hWnd;
    HWND panel = ::GetDlgItem(m_dlg->GetDlgItem(IDC_GRP_WEB_PANEL), IDC_WEB_PANEL);
    ASSERT_NE(panel, nullptr);
    RECT before;
    ::GetWindowRect(window, &before);
    auto content = [&] {
        return std::vector<std::string>{Text(IDC_STC_STATUS), Text(IDC_STC_ERROR), Text(IDC_STC_SCHEDULE),
                                        Text(IDC_EDT_SOURCE), Text(IDC_EDT_DEST)};
    };
    std::vector<std::string> shown = content();
    ASSERT_EQ(ListEntries(), std::vector<std::string>{source});

    // 開く on a visible window leaves it visible.
    Command(ID_TRAY_OPEN);
    EXPECT_TRUE(::IsWindowVisible(window));

    Click(IDC_BTN_HIDE);
    EXPECT_FALSE(::IsWindowVisible(window));
    EXPECT_FALSE(m_dlg->IsEnded());

    // 開く chosen from the tray menu.
    TrayMouse(WM_LBUTTONDOWN, {VK_DOWN, VK_RETURN});
    EXPECT_TRUE(g_watch.opened);
    EXPECT_TRUE(::IsWindowVisible(window));
    RECT after;
    ::GetWindowRect(window, &after);
    EXPECT_TRUE(::EqualRect(&before, &after));
    EXPECT_EQ(content(), shown);
    EXPECT_EQ(ListEntries(), std::vector<std::string>{source});
    EXPECT_EQ(::GetDlgItem(m_dlg->GetDlgItem(IDC_GRP_WEB_PANEL), IDC_WEB_PANEL), panel);
    EXPECT_TRUE(::IsWindowVisible(panel));
}

TEST_F(Tray, MenuExitEndsTheProgramWhileTheWindowIsHidden)
{
    Open();
    Click(IDC_BTN_HIDE);
    TrayMouse(WM_LBUTTONDOWN, {VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN});
    EXPECT_TRUE(g_watch.opened);
    EXPECT_TRUE(m_dlg->IsEnded());
    EXPECT_EQ(m_dlg->GetModalResult(), IDOK);
    EXPECT_EQ(m_boxes.Count(), 0u);
}

// 今すぐバックアップ, third in the menu, reaches its handler: with no folder listed
// it says so as 開始 does.
TEST_F(Tray, MenuBackupNowIsChosenFromTheMenu)
{
    Open();
    TrayMouse(WM_LBUTTONDOWN, {VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN});
    EXPECT_TRUE(g_watch.opened);
    EXPECT_FALSE(m_dlg->IsEnded());
    EXPECT_EQ(m_boxes.Texts(), std::vector<std::string>{"バックアップするフォルダが選択されていません。"});
}

// Explorer started again knows no icon: the window adds it again when told.
TEST_F(Tray, IconIsAddedAgainWhenTheTaskbarIsCreated)
{
    Open();
    std::vector<std::pair<DWORD, NOTIFYICONDATAA>> records;
    TestSeams().notifyIcon = [&](DWORD message, const NOTIFYICONDATAA& data) {
        records.push_back({message, data});
        return true;
    };
    ::SendMessageA(m_dlg->m_hWnd, ::RegisterWindowMessageA("TaskbarCreated"), 0, 0);
    TestSeams().notifyIcon = nullptr;
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].first, static_cast<DWORD>(NIM_ADD));
    EXPECT_EQ(records[0].second.uID, static_cast<UINT>(m_dlg->m_nTrayIconId));
    EXPECT_STREQ(records[0].second.szTip, "バックアップ");
    EXPECT_TRUE(IconPresent());
}

// Nobody sees the error line of a hidden window: a failed scheduled run says so in
// a balloon, and a click on it shows the window. The tip counts a run's items.
TEST_F(Tray, AFailedScheduledRunWhileHiddenShowsABalloonAndTheTipCountsItems)
{
    Open();
    std::vector<std::pair<DWORD, NOTIFYICONDATAA>> records;
    TestSeams().notifyIcon = [&](DWORD message, const NOTIFYICONDATAA& data) {
        records.push_back({message, data});
        return true;
    };
    const struct {
        const char* name;
        BackupRun run;
        bool success;
        bool hidden;
        bool diskFull;
        unsigned damaged;
        bool balloon;
    } cases[] = {
        {"scheduled, failed, hidden", BackupRun::Scheduled, false, true, false, 0, true},
        {"scheduled, failed for lack of space, hidden", BackupRun::Scheduled, false, true, true, 0, true},
        {"scheduled, copies found damaged, hidden", BackupRun::Scheduled, false, true, false, 2, true},
        {"scheduled, failed, shown", BackupRun::Scheduled, false, false, false, 0, false},
        {"scheduled, good, hidden", BackupRun::Scheduled, true, true, false, 0, false},
        {"manual, failed, hidden", BackupRun::Manual, false, true, false, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_dlg->ShowWindow(c.hidden ? SW_HIDE : SW_SHOW);
        records.clear();
        m_dlg->ShowProgress(42);
        m_dlg->RunEnded({c.run, c.success, "D:\\Save\\BackUpA", 3, c.diskFull, c.damaged});
        ASSERT_EQ(records.size(), c.balloon ? 3u : 2u);
        EXPECT_EQ(records[0].second.uFlags, static_cast<UINT>(NIF_TIP));
        EXPECT_STREQ(records[0].second.szTip, "バックアップ中 42 件");
        EXPECT_STREQ(records[1].second.szTip, "バックアップ");
        if (!c.balloon) continue;
        const NOTIFYICONDATAA& balloon = records[2].second;
        EXPECT_EQ(records[2].first, static_cast<DWORD>(NIM_MODIFY));
        EXPECT_EQ(balloon.uFlags, static_cast<UINT>(NIF_INFO));
        EXPECT_EQ(balloon.dwInfoFlags, static_cast<DWORD>(NIIF_WARNING));
        EXPECT_NE(std::string(balloon.szInfo).find("D:\\Save\\BackUpA"), std::string::npos);
        EXPECT_STREQ(balloon.szInfoTitle, c.damaged ? "バックアップの一部が壊れています" : "バックアップに失敗しました");
        EXPECT_NE(std::string(balloon.szInfo).find(c.damaged ? "壊れていたコピー: 2 件" : "失敗した項目: 3 件"),
                  std::string::npos);
        EXPECT_EQ(std::string(balloon.szInfo).find("保存先の空き容量が足りません") != std::string::npos, c.diskFull);

        ::SendMessageA(m_dlg->m_hWnd, WM_TRAYNOTIFY, m_dlg->m_nTrayIconId, NIN_BALLOONUSERCLICK);
        EXPECT_TRUE(::IsWindowVisible(m_dlg->m_hWnd));
    }
    TestSeams().notifyIcon = nullptr;
}

// At sign-in the taskbar may not take the icon yet: it is tried again every few
// seconds, and when Explorer says the taskbar is there, until it is taken.
TEST_F(Tray, IconRefusedTwiceIsTakenAtTheThirdTry)
{
    int adds = 0;
    TestSeams().notifyIcon = [&adds](DWORD message, const NOTIFYICONDATAA&) {
        return message != NIM_ADD || ++adds > 2;
    };
    Open();
    EXPECT_EQ(adds, 1);
    ASSERT_TRUE(PumpUntil([&adds] { return adds == 2; }, 15000, m_dlg.get()));  // the timer's try
    ::SendMessageA(m_dlg->m_hWnd, ::RegisterWindowMessageA("TaskbarCreated"), 0, 0);
    EXPECT_EQ(adds, 3);
    EXPECT_TRUE(IconPresent());
    PumpFor(6000, m_dlg.get());
    EXPECT_EQ(adds, 3);  // no more tries once it is taken
    TestSeams().notifyIcon = nullptr;
}
