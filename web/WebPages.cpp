#include "web/WebPages.h"
#include "platform/WinApp.h"

namespace {

const char kHostSection[] = "WebHost";
const char kDefaultPanelHost[] = "panel.kumoriza.example";
const char kDefaultLinkHost[] = "www.kumoriza.example";

std::string PageAddress(const char* hostKey, const char* defaultHost, const char* path)
{
    return "http://" + AfxGetApp()->GetProfileString(kHostSection, hostKey, defaultHost) + path;
}

}  // namespace

std::string PanelPageAddress(const char* path)
{
    return PageAddress("PanelHost", kDefaultPanelHost, path);
}

std::string LinkPageAddress(const char* path)
{
    return PageAddress("LinkHost", kDefaultLinkHost, path);
}
