#pragma once
// The weekday dialog: one box per day on which scheduled backups may run. It
// stores the seven choices itself when the user presses OK.
#include "platform/Dialog.h"

class CWeekSetting : public CDialog {
public:
    explicit CWeekSetting(CWnd* parent = nullptr);
    ~CWeekSetting() override;

    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

    CBitmapButton m_bbOK;
    CBitmapButton m_bbCancel;
    HBRUSH m_brBackground = nullptr;

protected:
    void DoDataExchange() override;
    bool OnWndMsg(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
    HBRUSH OnCtlColor(HDC dc, HWND control, UINT kind, HBRUSH baseBrush) override;
};
