#pragma once
// The restore's question about a file already there, which its worker sends to the
// window and the window asks on the user-interface thread.
#include "platform/Dialog.h"
#include "res/resource.h"
#include "restore/Restore.h"
#include <string>

// What the question about a file already there says: its name, both versions' size
// and time, and what 置き換える does with the file there now.
std::string ExistingText(const std::wstring& existing, const std::wstring& copy, Replacing replacing);

struct ExistingQuestion {
    std::wstring existing, copy;
    Replacing replacing;
    Answer answer;
    bool forAll;
};

// The question itself (template 171), asked on the user-interface thread.
class CExistingDlg : public CDialog {
public:
    CExistingDlg(CWnd* owner, ExistingQuestion& question);
    BOOL OnInitDialog() override;

protected:
    bool OnCommand(UINT id, UINT code) override;

private:
    ExistingQuestion& m_question;
};
