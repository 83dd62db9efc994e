// The restore's question about a file already there (template 171).
#include "app/ExistingQuestion.h"
#include "app/RestorePaths.h"
#include "app/RestoreTexts.h"
#include "files/FileTimes.h"
#include "platform/WideText.h"

std::string ExistingText(const std::wstring& existing, const std::wstring& copy, Replacing replacing)
{
    // A file whose attributes cannot be read still gets a line, so the question can be asked all
    // the same.
    auto describe = [](const std::wstring& path) {
        WIN32_FILE_ATTRIBUTE_DATA data;
        if (!Attributes(path, data)) return std::string("（読めません）");
        return SizeText(StampOf(data).size) + "、" + WrittenText(StampOf(data).written);
    };
    // Only the last name is shown, without its folder; size and time are there to tell the two
    // versions apart.
    std::string text = "「" + Narrow(LastName(existing)) + "」は、復元先に既にあります。\r\n" +
                       "今あるファイル: " + describe(existing) + "\r\n" + "バックアップのファイル: " + describe(copy) +
                       "\r\n";
    switch (replacing) {
    case Replacing::ToBin:
        return text + "置き換えると、今あるファイルはごみ箱へ移ります。";
    case Replacing::NoBin:
        return text + "このドライブにはごみ箱が無い為、置き換えると今あるファイルは無くなります。";
    default:
        return text + "このファイルの名前ではごみ箱へ送れない為、置き換えると今あるファイルは無くなります。";
    }
}

// The dialog keeps a reference, not a copy: the question must outlive it, since OnCommand writes
// the answer there.
CExistingDlg::CExistingDlg(CWnd* owner, ExistingQuestion& question)
    : CDialog(IDD_RESTORE_EXISTING, owner), m_question(question)
{
}

BOOL CExistingDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    SetItemText(IDC_STC_EXISTING, ExistingText(m_question.existing, m_question.copy, m_question.replacing));
    return TRUE;
}

bool CExistingDlg::OnCommand(UINT id, UINT code)
{
    // Closing the question skips the file, and only that one.
    static const struct {
        UINT id;
        Answer answer;
    } answers[] = {{IDC_BTN_REPLACE, Answer::Replace}, {IDC_BTN_KEEP_BOTH, Answer::KeepBoth},
                   {IDC_BTN_SKIP, Answer::Skip}, {IDCANCEL, Answer::Skip}};
    for (const auto& a : answers) {
        if (a.id != id) continue;
        m_question.answer = a.answer;
        // With the box ticked, IDC_BTN_SKIP gives Skip with forAll true, but IDCANCEL gives Skip
        // with forAll false, so closing decides nothing for later files.
        m_question.forAll = id != IDCANCEL && GetItemCheck(IDC_CHK_APPLY_TO_ALL) == BST_CHECKED;
        EndDialog(static_cast<int>(id));
        return true;
    }
    // IDOK, which Enter can send, counts as handled and goes no further, so it cannot end the
    // dialog through CDialog with no answer chosen.
    return id == IDOK || CDialog::OnCommand(id, code);
}
