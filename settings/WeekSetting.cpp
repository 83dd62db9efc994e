#include "settings/WeekSetting.h"
#include "app/Kuraban.h"

CWeekSetting::CWeekSetting(CWnd* parent) : CDialog(IDD_WEEK_SETTING, parent) {}
CWeekSetting::~CWeekSetting() {}
void CWeekSetting::DoDataExchange() {}
BOOL CWeekSetting::OnInitDialog() { return CDialog::OnInitDialog(); }
void CWeekSetting::OnOK() { CDialog::OnOK(); }
void CWeekSetting::OnCancel() { CDialog::OnCancel(); }
bool CWeekSetting::OnWndMsg(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) { return CDialog::OnWndMsg(msg, wParam, lParam, result); }

void CKurabanDlg::OnWeekSetting() {}
