#pragma once
// 古いバックアップの整理 (template 173): whether old dated backups are thinned, how
// many of each kind are kept, and whether room is made by deleting the oldest. Its
// list shows what the rule would delete now and why each other backup stays, again
// at every change; OK saves the values, and nothing is deleted here.
#include "platform/Dialog.h"
#include "platform/Wnd.h"
#include "restore/Keeping.h"
#include <memory>
#include <string>
#include <vector>

class CThinningDlg : public CDialog {
public:
    // backups: the restore window's list; dated: its dated backups as the rules see
    // them; destination: whose catalog tells what deleting frees.
    CThinningDlg(CWnd* parent, const std::vector<Backup>& backups, const DatedList& dated,
                 const std::vector<std::wstring>& listedCopies, const std::string& destination);

    BOOL OnInitDialog() override;
    void OnOK() override;

protected:
    // A number typed (EN_CHANGE) shows the outcome again.
    bool OnWndMsg(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
    bool OnCommand(UINT id, UINT code) override;

private:
    // The rule as the controls say; false when an edit holds no number (read as 0).
    bool ReadRule(ThinningRule& rule) const;
    void ShowOutcome();

    std::vector<Backup> m_backups;
    DatedList m_dated;
    std::vector<std::wstring> m_listedCopies;
    std::unique_ptr<Catalog> m_catalog;
    CListCtrl m_lstOutcome;
};
