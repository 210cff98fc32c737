/*
 * Shows a progress window in one of two modes: at start-up a position bar with a cancel button,
 * otherwise a marquee bar with neither a cancel button nor a system menu. The program's threads
 * call Progress, which returns false once OnCancel has disabled the cancel button; this is how a
 * cancel reaches the program. The window closes only through kEndMessage, whose result
 * OnEndWithResult passes to EndDialog.
 */
#include "ui/TessaroProgressDlg.h"

#include "ui/mfcui/TessaroUILog.h"
#include "ui/resources/ResourceIds.h"

KV_LOG_SOURCE_FILE();

namespace KvTessaroUI {

namespace {
const UINT kSearchingText = 1007;
const UINT kUpdatingText = 1013;
const int kResultCompleted = 1;
const int kResultCancelled = 2;
}

BEGIN_MESSAGE_MAP(CTessaroProgressDlg, KvMfcUi::CKvDialog)
    ON_MESSAGE(CTessaroProgressDlg::kEndMessage, OnEndWithResult)
    ON_WM_CLOSE()
    ON_WM_SYSCOMMAND()
END_MESSAGE_MAP()

CTessaroProgressDlg::CTessaroProgressDlg(CWnd* parent, LANGID langId, bool startupMode)
    : CKvDialog(IDD_TESSARO_PROGRESS, parent, langId),
      m_messageId(startupMode ? kSearchingText : kUpdatingText),
      m_startupMode(startupMode)
{
}

void CTessaroProgressDlg::DoDataExchange(CDataExchange* dx)
{
    CKvDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_TESSARO_PROGRESS_BAR, m_bar);
    DDX_Control(dx, IDC_TESSARO_PROGRESS_TEXT, m_message);
    DDX_Control(dx, IDCANCEL, m_cancel);
}

void CTessaroProgressDlg::LoadDialogTexts()
{
    SetWindowText(LoadDialogString(m_captionId));
    SetDlgItemTextFromId(m_messageId, IDC_TESSARO_PROGRESS_TEXT);
    SetDlgItemTextFromId(m_cancelId, IDCANCEL);
}

BOOL CTessaroProgressDlg::OnInitDialog()
{
    KV_LOG_FUNCTION(g_pLogTessaroUI, L"KvTessaroUI::CTessaroProgressDlg::OnInitDialog");
    CKvDialog::OnInitDialog();
    // The start-up mode keeps a position bar.
    m_bar.SetMarquee(FALSE, 0);
    m_bar.ModifyStyle(PBS_MARQUEE, 0);
    if (!m_startupMode) {
        m_cancel.ShowWindow(SW_HIDE);
        ModifyStyle(WS_SYSMENU, 0, SWP_FRAMECHANGED);
        m_message.ModifyStyle(0, SS_CENTER);
        RECT text{};
        RECT bar{};
        m_message.GetWindowRect(&text);
        m_bar.GetWindowRect(&bar);
        ScreenToClient(&text);
        ScreenToClient(&bar);
        // The bar is widened to the message's right edge, keeping its left, top and height.
        m_bar.SetWindowPos(nullptr, bar.left, bar.top, text.right - bar.left, bar.bottom - bar.top,
                           SWP_NOZORDER | SWP_SHOWWINDOW | SWP_NOOWNERZORDER);
        m_bar.ModifyStyle(0, PBS_MARQUEE);
        m_bar.SetMarquee(TRUE, kMarqueeIntervalMs);
    }
    return TRUE;
}

bool CTessaroProgressDlg::Progress(double percent, int kind, const wchar_t* text)
{
    // Called on the program's threads: every window call below is a message to the dialog's thread.
    HWND bar = m_bar.m_hWnd;
    HWND message = m_message.m_hWnd;
    HWND cancel = m_cancel.m_hWnd;
    if (bar == nullptr || message == nullptr) {
        return true;
    }
    ::SendMessageW(bar, PBM_SETPOS, static_cast<WPARAM>(static_cast<int>(percent)), 0);
    // Kind 1 carries new message text; other kinds only move the bar.
    if (kind == 1) {
        ::SetWindowTextW(message, text != nullptr ? text : L"");
    }
    ::RedrawWindow(message, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
    if (cancel != nullptr && ::IsWindowVisible(cancel)) {
        // Returns false after a cancel, because OnCancel disables the button.
        return ::IsWindowEnabled(cancel) != FALSE;
    }
    return true;
}

void CTessaroProgressDlg::OnOK()
{
    // Enter: the window stays until the program ends its work (or, at start-up, the user cancels).
}

void CTessaroProgressDlg::OnCancel()
{
    if (m_startupMode) {
        // The window stays; the program sees the cancel at its next progress report.
        m_cancel.EnableWindow(FALSE);
    }
}

void CTessaroProgressDlg::OnClose()
{
    int result = kResultCompleted;
    // Result 2 only when a visible cancel button is disabled, that is, after a start-up cancel.
    if (m_cancel.m_hWnd != nullptr && m_cancel.IsWindowVisible()) {
        result = m_cancel.IsWindowEnabled() ? kResultCompleted : kResultCancelled;
    }
    PostMessage(kEndMessage, static_cast<WPARAM>(result));
}

LRESULT CTessaroProgressDlg::OnEndWithResult(WPARAM result, LPARAM)
{
    EndDialog(static_cast<int>(result));
    return 0;
}

void CTessaroProgressDlg::OnSysCommand(UINT id, LPARAM lParam)
{
    // The system close acts as Cancel: ignored while updating, and counted as a cancel at
    // start-up.
    if ((id & 0xFFF0) == SC_CLOSE) {
        OnCancel();
        return;
    }
    CKvDialog::OnSysCommand(id, lParam);
}

} // namespace KvTessaroUI
