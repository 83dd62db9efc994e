#pragma once
// A dialog built on a template of the program's resources. Its window is
// subclassed from the moment it is created, so WindowProc sees every message
// (creation included) and returns real message results; the modal loop is ours,
// so PreTranslateMessage sees every queued message first.
#include "Wnd.h"

class CDialog : public CWnd {
public:
    CDialog(UINT templateId, CWnd* parent = nullptr);
    ~CDialog() override;

    INT_PTR DoModal();
    // Creates the dialog without a loop of its own (its owner pumps the messages).
    BOOL Create(HWND parent = nullptr);
    void EndDialog(int result);
    bool IsEnded() const { return m_bEnded; }
    int GetModalResult() const { return m_nModalResult; }

    // Handles one queued message the way the modal loop does.
    void PumpMessage(MSG& msg);
    // Handles every message already queued for this thread.
    void PumpWaitingMessages();

    virtual BOOL OnInitDialog();
    virtual void DoDataExchange() {}
    virtual void OnOK() { EndDialog(IDOK); }
    virtual void OnCancel() { EndDialog(IDCANCEL); }
    virtual BOOL PreTranslateMessage(MSG* msg);
    virtual LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam);

    // Control helpers by identifier.
    void BindControl(int id, CWnd& control) const { control.m_hWnd = GetDlgItem(id); }
    void EnableItem(int id, bool enable) const { ::EnableWindow(GetDlgItem(id), enable); }
    std::string GetItemText(int id) const { return CWnd(GetDlgItem(id)).GetWindowText(); }
    BOOL SetItemText(int id, const std::string& text) const { return CWnd(GetDlgItem(id)).SetWindowText(text); }
    int GetItemCheck(int id) const { return static_cast<int>(::SendDlgItemMessageA(m_hWnd, id, BM_GETCHECK, 0, 0)); }
    void SetItemCheck(int id, int state) const { ::SendDlgItemMessageA(m_hWnd, id, BM_SETCHECK, state, 0); }

protected:
    // The message map: true when the message was handled and result set.
    virtual bool OnWndMsg(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result);
    // The command map: true when a handler took the command.
    virtual bool OnCommand(UINT id, UINT code);
    // The brush and colours of a control (kind: CTLCOLOR_*); baseBrush is the system's choice.
    virtual HBRUSH OnCtlColor(HDC /*dc*/, HWND /*control*/, UINT /*kind*/, HBRUSH baseBrush) { return baseBrush; }
    // Processing of the dialog class underneath ours.
    LRESULT Default(UINT msg, WPARAM wParam, LPARAM lParam);

    // One entry of a dialog's command map.
    template <typename Dlg>
    struct CommandEntry {
        UINT id;
        void (Dlg::*handler)();
    };
    template <typename Dlg, size_t N>
    static bool DispatchCommand(Dlg* dlg, const CommandEntry<Dlg> (&map)[N], UINT id)
    {
        for (const auto& entry : map) {
            if (entry.id == id) {
                (dlg->*entry.handler)();
                return true;
            }
        }
        return false;
    }

    UINT m_nTemplateId;
    CWnd* m_pParent;

private:
    static LRESULT CALLBACK SubclassProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
    static INT_PTR CALLBACK DialogProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }
    static LRESULT CALLBACK CreationHook(int code, WPARAM wParam, LPARAM lParam);
    void Subclass(HWND hWnd);

    WNDPROC m_pfnSuper = nullptr;
    bool m_bEnded = false;
    bool m_bModal = false;
    int m_nModalResult = -1;
};

// A button drawn from two bitmaps: the normal face and the face while pressed.
// The parent dialog passes it WM_DRAWITEM through DrawItem.
class CBitmapButton : public CButton {
public:
    ~CBitmapButton() override;
    BOOL LoadBitmaps(UINT normalId, UINT selectedId);
    // Sizes the button to its normal bitmap, keeping its top-left corner.
    void SizeToContent() const;
    void DrawItem(const DRAWITEMSTRUCT& dis) const;

private:
    HBITMAP m_hNormal = nullptr;
    HBITMAP m_hSelected = nullptr;
};
