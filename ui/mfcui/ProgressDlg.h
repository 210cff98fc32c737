// CProgressDlg: a small progress window that runs modally on a thread of its own, so that the thread
// doing the work reports progress without pumping messages.
#pragma once

#include <windows.h>

#include <atomic>

#include "ui/mfcui/KvDialog.h"
#include "ui/mfcui/MarqueeCtrl.h"

namespace KvMfcUi {

class CProgressDlg : public CKvDialog {
public:
    enum Mode { ModeCancel = 1, ModeStop = 2, ModeNoButton = 0 };
    // How long End waits for the window to come up (the dialog thread may fail to create it).
    static const DWORD kWindowWaitPollMs = 100;

    explicit CProgressDlg(CWnd* parent = nullptr);
    ~CProgressDlg() override;

    bool Progress(double percent, int kind, const wchar_t* text) override;
    virtual HANDLE Begin(CWnd* parent, int mode);
    virtual void End();
    virtual bool IsCancelled();
    virtual void FitButton();
    virtual void Cancel();

    BOOL OnInitDialog() override;
    bool IsRunning() const { return m_thread != nullptr; }

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnCopyData(HWND from, COPYDATASTRUCT* data);
    void OnClose();
    void OnSysCommand(UINT id, LPARAM lParam);
    void OnButtonCommand() { Cancel(); }

    std::atomic<bool> m_cancelled{ false };
    CStatic m_message;
    CStatic m_percent;
    CProgressCtrl m_bar;
    CButton m_button;
    CMarqueeCtrl m_animation;
    CWnd* m_pParent = nullptr;
    int m_mode = ModeCancel;
    HANDLE m_thread = nullptr;
    std::atomic<bool> m_closed{ false };
    // The window handle as other threads may read it (m_hWnd belongs to the dialog's thread).
    std::atomic<HWND> m_window{ nullptr };

    DECLARE_MESSAGE_MAP()

private:
    static unsigned __stdcall ThreadProc(void* self);
    bool ThreadEnded() const;
};

} // namespace KvMfcUi
