// The exclusion dialog, and the 除外... button that opens it with the list as it is.
#include "app/ExcludeDialog.h"
#include "app/Kuraban.h"
#include "folderlist/ExcludeList.h"
#include "platform/StdioFile.h"

namespace {

const char kRefusedBefore[] = "この行は除外の指定に使えません。\n\n";
const char kRefusedAfter[] = "\n\nドライブ名やネットワークの場所で始まる行、「..」を含む行、制御文字を含む行、"
                             "260文字を超える行は使えません。";
const char kNotRead[] = "除外リストを読み込めませんでした。しばらくしてから、もう一度操作して下さい。";
const char kNotSavedHeld[] = "除外リストを保存できませんでした。しばらくしてから、もう一度操作して下さい。";
const char kNotSaved[] =
    "除外リストを保存できませんでした。データフォルダの除外リストのファイルに書き込めるか確かめて下さい。";

}  // namespace

CExcludeDlg::CExcludeDlg(const std::string& listPath, const std::vector<std::string>& patterns, CWnd* parent)
    : CDialog(IDD_EXCLUDES, parent), m_strListPath(listPath), m_patterns(patterns)
{
}

void CExcludeDlg::DoDataExchange()
{
    BindControl(IDC_EDT_EXCLUDES, m_edtPatterns);
}

BOOL CExcludeDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    Show(m_patterns);
    return TRUE;
}

bool CExcludeDlg::OnCommand(UINT id, UINT code)
{
    static const CommandEntry<CExcludeDlg> commandMap[] = {
        {IDC_BTN_DEFAULT_EXCLUDES, &CExcludeDlg::OnDefaults},
    };
    return DispatchCommand(this, commandMap, id) || CDialog::OnCommand(id, code);
}

void CExcludeDlg::Show(const std::vector<std::string>& patterns)
{
    std::string text;
    for (const std::string& pattern : patterns) text += pattern + "\r\n";
    m_edtPatterns.SetWindowText(text);
}

std::vector<std::string> CExcludeDlg::Lines() const
{
    std::string text = m_edtPatterns.GetWindowText();
    std::vector<std::string> lines;
    std::string::size_type start = 0;
    for (;;) {
        std::string::size_type end = text.find_first_of("\r\n", start);
        lines.push_back(text.substr(start, end == std::string::npos ? end : end - start));
        if (end == std::string::npos) break;
        start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
    return lines;
}

// Nothing is saved until OK.
void CExcludeDlg::OnDefaults()
{
    Show(DefaultExcludes());
}

int CExcludeDlg::Tell(const std::string& text) const
{
    CWinApp* app = AfxGetApp();
    return MessageBox(text, app ? app->m_strAppName : std::string(), MB_OK | MB_ICONEXCLAMATION);
}

// The first bad line is quoted and the dialog stays open with nothing saved.
void CExcludeDlg::OnOK()
{
    std::vector<std::string> patterns;
    for (const std::string& line : Lines()) {
        if (IsBlankExcludeLine(line)) continue;
        if (ExcludeLineRefused(line)) {
            Tell(kRefusedBefore + line + kRefusedAfter);
            return;
        }
        patterns.push_back(line);
    }
    DWORD error = 0;
    if (!WriteExcludeList(m_strListPath, patterns, &error)) {
        Tell(IsHeldError(error) ? kNotSavedHeld : kNotSaved);
        return;
    }
    CDialog::OnOK();
}

// A list that cannot be read is not shown: saving over it would lose it. A missing
// one is the defaults, as a start would make it.
void CKurabanDlg::OnEditExcludes()
{
    std::string path = ExcludeListPath(m_strDataFolder);
    std::vector<std::string> patterns;
    DWORD error = 0;
    if (!ReadExcludeList(path, patterns, &error)) {
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
            AfxMessageBox(kNotRead, MB_OK);
            return;
        }
        patterns = DefaultExcludes();
    }
    CExcludeDlg dialog(path, patterns, this);
    dialog.DoModal();
}
