#pragma once
// The list of what no backup copies, as the user edits it: one pattern a line in a
// multi-line edit, 既定に戻す, and OK, which saves only a list whose every line is good.
#include "platform/Dialog.h"
#include <string>
#include <vector>

class CExcludeDlg : public CDialog {
public:
    // patterns: what the edit starts with; listPath: where OK saves.
    CExcludeDlg(const std::string& listPath, const std::vector<std::string>& patterns, CWnd* parent = nullptr);

    BOOL OnInitDialog() override;
    void OnOK() override;

    // The edit's lines as typed, line breaks of any kind.
    std::vector<std::string> Lines() const;

protected:
    void DoDataExchange() override;
    bool OnCommand(UINT id, UINT code) override;

private:
    void OnDefaults();
    void Show(const std::vector<std::string>& patterns);
    int Tell(const std::string& text) const;

    std::string m_strListPath;
    std::vector<std::string> m_patterns;
    CEdit m_edtPatterns;
};
