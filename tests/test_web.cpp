// The web panel in the lower right corner and the three hidden link buttons.
#include "tests/support/HttpServer.h"
#include "tests/support/TestSupport.h"
#include "settings/Profile.h"
#include "web/RinkBrowser.h"

using namespace test;

namespace {

// The trailing space ends the path, so a longer path or an added query string does not match.
const char kPanelRequest[] = "GET /Kuraban/ListKuraban.php ";

class WebPanel : public DialogFixture {};

}  // namespace

// The panel asks for its page once per start of the dialog, and showing the
// window again does not reload it.
TEST_F(WebPanel, RequestsItsPageOncePerStartAndNotOnHideAndShow)
{
    LoopbackHttpServer server;
    ASSERT_NE(server.Port(), 0);
    profile::Set(profile::kPanelHost, server.Host());
    // The server outlives both passes and its request list keeps growing, so the expected total
    // equals the start number: 1, then 2.
    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE(start);
        Open();
        ASSERT_TRUE(PumpUntil([&] { return server.Requests().size() >= static_cast<size_t>(start); }, 20000,
                              m_dlg.get()));
        // A search limited to position 0 gives 0 only when the request begins with the prefix.
        EXPECT_EQ(server.Requests().back().rfind(kPanelRequest, 0), 0u) << server.Requests().back();

        // The panel is a child of the group box, not of the dialog, so the lookup takes two steps.
        HWND panel = ::GetDlgItem(m_dlg->GetDlgItem(IDC_GRP_WEB_PANEL), IDC_WEB_PANEL);
        ASSERT_NE(panel, nullptr);
        // The panel's rectangle arrives in screen coordinates; mapping it as two points brings
        // both corners into the group's client area, where the two can be compared.
        RECT group, covered;
        ::GetClientRect(m_dlg->GetDlgItem(IDC_GRP_WEB_PANEL), &group);
        ::GetWindowRect(panel, &covered);
        ::MapWindowPoints(nullptr, m_dlg->GetDlgItem(IDC_GRP_WEB_PANEL), reinterpret_cast<POINT*>(&covered), 2);
        EXPECT_TRUE(::EqualRect(&group, &covered));

        Click(IDC_BTN_HIDE);
        PumpFor(500, m_dlg.get());
        Command(ID_TRAY_OPEN);
        // The wait gives an unwanted reload time to reach the server before the exact count is
        // checked.
        PumpFor(1500, m_dlg.get());
        EXPECT_EQ(server.Requests().size(), static_cast<size_t>(start));
        Close();
    }
}

class LinkButtons : public DialogFixture {
protected:
    ShellExecutes m_shell;
};

TEST_F(LinkButtons, EachCommandOpensItsPageOnTheLinkHost)
{
    profile::Set(profile::kLinkHost, "links.kumoriza.example:8080");
    Open();
    const struct {
        int id;
        const char* address;
    } cases[] = {
        {IDC_BTN_HELP, "http://links.kumoriza.example:8080/mail/support.php"},
        {IDC_BTN_RECOMMEND, "http://links.kumoriza.example:8080/TopKuraban.php"},
        {IDC_BTN_NEWS, "http://links.kumoriza.example:8080/mail/UserRegister.php"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_FALSE(::IsWindowVisible(m_dlg->GetDlgItem(c.id)));
        // Emptying the record for each case ties the single expected call to this command.
        m_shell.Clear();
        Command(c.id);
        std::vector<ShellExecutes::Call> calls = m_shell.Calls();
        // Stops the test here on an empty list, before the first element is read.
        ASSERT_EQ(calls.size(), 1u);
        const ShellExecutes::Call& call = calls[0];
        EXPECT_EQ(call.owner, m_dlg->m_hWnd);
        EXPECT_FALSE(call.hasVerb);
        EXPECT_EQ(call.file, c.address);
        EXPECT_FALSE(call.hasParameters);
        EXPECT_FALSE(call.hasFolder);
        EXPECT_EQ(call.show, SW_HIDE);
    }
}
