// The web panel in the lower right corner and the three hidden link buttons.
#include "tests/support/HttpServer.h"
#include "tests/support/TestSupport.h"
#include "web/RinkBrowser.h"

using namespace test;

namespace {

const char kPanelRequest[] = "GET /Kuraban/ListKuraban.php ";

class WebPanel : public DialogFixture {};

}  // namespace

// The panel asks for its page once per start of the dialog, and showing the
// window again does not reload it.
TEST_F(WebPanel, RequestsItsPageOncePerStartAndNotOnHideAndShow)
{
    LoopbackHttpServer server;
    ASSERT_NE(server.Port(), 0);
    App().WriteProfileString("WebHost", "PanelHost", server.Host());
    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE(start);
        Open();
        ASSERT_TRUE(PumpUntil([&] { return server.Requests().size() >= static_cast<size_t>(start); }, 20000,
                              m_dlg.get()));
        EXPECT_EQ(server.Requests().back().rfind(kPanelRequest, 0), 0u) << server.Requests().back();

        HWND panel = ::GetDlgItem(m_dlg->GetDlgItem(IDC_GRP_WEB_PANEL), IDC_WEB_PANEL);
        ASSERT_NE(panel, nullptr);
        RECT group, covered;
        ::GetClientRect(m_dlg->GetDlgItem(IDC_GRP_WEB_PANEL), &group);
        ::GetWindowRect(panel, &covered);
        ::MapWindowPoints(nullptr, m_dlg->GetDlgItem(IDC_GRP_WEB_PANEL), reinterpret_cast<POINT*>(&covered), 2);
        EXPECT_TRUE(::EqualRect(&group, &covered));

        Click(IDC_BTN_HIDE);
        PumpFor(500, m_dlg.get());
        Command(ID_TRAY_OPEN);
        PumpFor(1500, m_dlg.get());
        EXPECT_EQ(server.Requests().size(), static_cast<size_t>(start));
        Close();
    }
}

namespace {

struct ShellCall {
    HWND owner;
    std::string verb, file, parameters, folder;
    bool hasVerb, hasParameters, hasFolder;
    int show;
};

class LinkButtons : public DialogFixture {
protected:
    void SetUp() override
    {
        DialogFixture::SetUp();
        TestSeams().shellExecute = [this](HWND owner, const char* verb, const char* file, const char* parameters,
                                          const char* folder, int show) {
            m_calls.push_back({owner, verb ? verb : "", file ? file : "", parameters ? parameters : "",
                               folder ? folder : "", verb != nullptr, parameters != nullptr, folder != nullptr,
                               show});
            return reinterpret_cast<HINSTANCE>(33);
        };
    }
    void TearDown() override
    {
        DialogFixture::TearDown();
        TestSeams().shellExecute = nullptr;
    }
    std::vector<ShellCall> m_calls;
};

}  // namespace

TEST_F(LinkButtons, EachCommandOpensItsPageOnTheLinkHost)
{
    App().WriteProfileString("WebHost", "LinkHost", "links.kumoriza.example:8080");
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
        m_calls.clear();
        Command(c.id);
        ASSERT_EQ(m_calls.size(), 1u);
        const ShellCall& call = m_calls[0];
        EXPECT_EQ(call.owner, m_dlg->m_hWnd);
        EXPECT_FALSE(call.hasVerb);
        EXPECT_EQ(call.file, c.address);
        EXPECT_FALSE(call.hasParameters);
        EXPECT_FALSE(call.hasFolder);
        EXPECT_EQ(call.show, SW_HIDE);
    }
}
