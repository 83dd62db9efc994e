#include "Wnd.h"
#include "Seams.h"
#include <vector>

std::string CWnd::GetWindowText() const
{
    int len = ::GetWindowTextLengthA(m_hWnd);
    if (len <= 0) return std::string();
    std::vector<char> buf(len + 1);
    int got = ::GetWindowTextA(m_hWnd, buf.data(), len + 1);
    return std::string(buf.data(), got > 0 ? got : 0);
}

int CWnd::MessageBox(const std::string& text, const std::string& caption, UINT type) const
{
    if (TestSeams().messageBox) return TestSeams().messageBox(text, type, caption);
    return ::MessageBoxA(m_hWnd, text.c_str(), caption.c_str(), type);
}

bool CListBox::GetText(int index, std::string& text) const
{
    int len = GetTextLen(index);
    if (len == LB_ERR) return false;
    std::vector<char> buf(len + 1);
    int got = static_cast<int>(SendMessage(LB_GETTEXT, index, reinterpret_cast<LPARAM>(buf.data())));
    if (got == LB_ERR) return false;
    text.assign(buf.data(), got);
    return true;
}
