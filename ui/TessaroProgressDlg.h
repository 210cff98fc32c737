// CTessaroProgressDlg: the small modal window shown while the program prepares the printer list
// (start-up mode: a progress bar and Cancel) and while an update runs (updating mode: a marquee bar
// and no way to close).
#pragma once

#include "platform/mfc/Mfc.h"
#include "ui/mfcui/KvDialog.h"

namespace KvTessaroUI {

class CTessaroProgressDlg : public KvMfcUi::CKvDialog {
public:
    static const UINT kEndMessage = WM_APP + 0x22;   // wParam: the dialog's result
    static const int kMarqueeIntervalMs = 75;

    CTessaroProgressDlg(CWnd* parent, LANGID langId, bool startupMode);

    BOOL OnInitDialog() override;
    void LoadDialogTexts() override;
    bool Progress(double percent, int kind, const wchar_t* text) override;
    void OnOK() override;
    void OnCancel() override;

    bool IsStartupMode() const { return m_startupMode; }

protected:
    void DoDataExchange(CDataExchange* dx) override;
    LRESULT OnEndWithResult(WPARAM result, LPARAM);
    void OnClose();
    void OnSysCommand(UINT id, LPARAM lParam);

    UINT m_captionId = 1006;
    UINT m_messageId;
    UINT m_cancelId = 2003;
    CProgressCtrl m_bar;
    CStatic m_message;
    CMFCButton m_cancel;
    bool m_startupMode;

    DECLARE_MESSAGE_MAP()
};

} // namespace KvTessaroUI
