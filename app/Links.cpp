// The hidden link buttons, each opening a page of the maker's site in the user's
// browser, and ログフォルダを開く.
#include "app/Kuraban.h"
#include "log/LogViewer.h"
#include "platform/Seams.h"
#include "web/WebPages.h"

namespace {

// No verb: the address's default action, which is the user's default browser.
void OpenLinkPage(HWND owner, const char* path)
{
    ShellExecuteFile(owner, nullptr, LinkPageAddress(path).c_str(), nullptr, nullptr, SW_HIDE);
}

}  // namespace

void CKurabanDlg::OnHelpLink()
{
    OpenLinkPage(m_hWnd, "/mail/support.php");
}

void CKurabanDlg::OnRecommendLink()
{
    OpenLinkPage(m_hWnd, "/TopKuraban.php");
}

void CKurabanDlg::OnNewsLink()
{
    OpenLinkPage(m_hWnd, "/mail/UserRegister.php");
}

void CKurabanDlg::OnOpenLogFolder()
{
    OpenLogCopy(m_log, m_hWnd);
}
