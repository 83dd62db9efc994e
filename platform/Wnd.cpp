/*
 * Carries out the window calls that need a buffer, a filled structure or more than one message.
 * Texts go to the controls as pointers into the caller's strings, which is sound because
 * SendMessage returns only after the window has handled the message.
 */
#include "Wnd.h"
#include "Seams.h"
#include <vector>

std::string CWnd::GetWindowText() const
{
    // The reported length may exceed the real one, so the result is cut to the count that was
    // actually copied.
    int len = ::GetWindowTextLengthA(m_hWnd);
    if (len <= 0) return std::string();
    std::vector<char> buf(len + 1);
    int got = ::GetWindowTextA(m_hWnd, buf.data(), len + 1);
    return std::string(buf.data(), got > 0 ? got : 0);
}

int CWnd::MessageBox(const std::string& text, const std::string& caption, UINT type) const
{
    // A test's handler takes the place of the box, and its return value stands for the button
    // pressed.
    if (TestSeams().messageBox) return TestSeams().messageBox(text, type, caption);
    return ::MessageBoxA(m_hWnd, text.c_str(), caption.c_str(), type);
}

bool CListBox::GetText(int index, std::string& text) const
{
    int len = GetTextLen(index);
    if (len == LB_ERR) return false;
    // The length leaves out the terminator that LB_GETTEXT also writes. On failure the caller's
    // text is not touched.
    std::vector<char> buf(len + 1);
    int got = static_cast<int>(SendMessage(LB_GETTEXT, index, reinterpret_cast<LPARAM>(buf.data())));
    if (got == LB_ERR) return false;
    text.assign(buf.data(), got);
    return true;
}

void CListCtrl::InsertColumn(int index, const std::string& heading, int width) const
{
    LVCOLUMNA column = {};
    column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
    // The structure wants a non-const pointer, but the control only reads the text when inserting.
    column.pszText = const_cast<char*>(heading.c_str());
    column.cx = width;
    column.iSubItem = index;
    SendMessage(LVM_INSERTCOLUMNA, index, reinterpret_cast<LPARAM>(&column));
}

// Returns the row's actual index, which can differ from the one asked for, or -1 on failure. Use
// it for the calls that follow.
int CListCtrl::InsertItem(int index, const std::string& text, LPARAM data) const
{
    LVITEMA item = {};
    item.mask = LVIF_TEXT | LVIF_PARAM;
    item.iItem = index;
    item.pszText = const_cast<char*>(text.c_str());
    item.lParam = data;
    return static_cast<int>(SendMessage(LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)));
}

void CListCtrl::SetItemText(int index, int column, const std::string& text) const
{
    LVITEMA item = {};
    item.iSubItem = column;
    item.pszText = const_cast<char*>(text.c_str());
    // This message takes the row from wParam and needs no mask.
    SendMessage(LVM_SETITEMTEXTA, index, reinterpret_cast<LPARAM>(&item));
}

std::string CListCtrl::GetItemText(int index, int column) const
{
    // Longer texts are cut to 1023 bytes plus the terminator.
    std::vector<char> buf(1024);
    LVITEMA item = {};
    item.iSubItem = column;
    item.pszText = buf.data();
    item.cchTextMax = static_cast<int>(buf.size());
    int got = static_cast<int>(SendMessage(LVM_GETITEMTEXTA, index, reinterpret_cast<LPARAM>(&item)));
    return std::string(buf.data(), got > 0 ? got : 0);
}

LPARAM CListCtrl::GetItemData(int index) const
{
    LVITEMA item = {};
    item.mask = LVIF_PARAM;
    item.iItem = index;
    SendMessage(LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item));
    // Still 0 from the initialisation if the row does not exist.
    return item.lParam;
}

void CListCtrl::SetItemState(int index, UINT state, UINT mask) const
{
    LVITEMA item = {};
    item.state = state;
    item.stateMask = mask;
    SendMessage(LVM_SETITEMSTATE, index, reinterpret_cast<LPARAM>(&item));
}

void CListCtrl::SelectOnly(int index) const
{
    // Index -1 addresses every row, so the old selection is cleared before the new row is marked.
    SetItemState(-1, 0, LVIS_SELECTED);
    SetItemState(index, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    // FALSE scrolls until the row is visible in full, not just in part.
    SendMessage(LVM_ENSUREVISIBLE, index, FALSE);
}
