/*
 * Runs a progress dialog modally on a thread that Begin starts, while the calling thread sends it
 * updates and later closes it with End. The two threads share m_window, m_cancelled and m_closed.
 * OnInitDialog publishes the handle, and Progress packs the percent and an optional text into a
 * WM_COPYDATA that it sends. End waits for the window, posts WM_CLOSE and waits for the thread. A
 * second Begin while a thread is open returns the existing handle, and the destructor calls End if
 * a thread is still held.
 */
#include "ui/mfcui/ProgressDlg.h"

#include <process.h>

#include <cstdio>
#include <string>

#include "ui/mfcui/TessaroUILog.h"
#include "ui/mfcui/UiWait.h"
#include "ui/resources/ResourceIds.h"

KV_LOG_SOURCE_FILE();

namespace KvMfcUi {

namespace {
// Ids of the string resources used for the button and message texts.
const UINT kCancelText = 514;
const UINT kStopText = 516;
const UINT kCancellingText = 517;
const UINT kProcessingText = 518;
// A rough width for FitButton: a 10-character text needs 60 pixels.
const int kPixelsPerButtonCharacter = 6;
}

BEGIN_MESSAGE_MAP(CProgressDlg, CKvDialog)
    ON_COMMAND(IDC_KV_PROGRESS_BUTTON, OnButtonCommand)
    ON_WM_COPYDATA()
    ON_WM_CLOSE()
    ON_WM_SYSCOMMAND()
END_MESSAGE_MAP()

CProgressDlg::CProgressDlg(CWnd* parent)
    : CKvDialog(IDD_KV_PROGRESS, parent, 0), m_animation(IDB_KV_MARQUEE, 22, RGB(255, 255, 255))
{
}

CProgressDlg::~CProgressDlg()
{
    // A held thread may still show the window; End closes it and joins the thread before the
    // members go away.
    if (m_thread != nullptr) {
        End();
    }
}

void CProgressDlg::DoDataExchange(CDataExchange* dx)
{
    CKvDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_KV_PROGRESS_MESSAGE, m_message);
    DDX_Control(dx, IDC_KV_PROGRESS_PERCENT, m_percent);
    DDX_Control(dx, IDC_KV_PROGRESS_BAR, m_bar);
    DDX_Control(dx, IDC_KV_PROGRESS_BUTTON, m_button);
    DDX_Control(dx, IDC_KV_PROGRESS_ANIMATION, m_animation);
}

HANDLE CProgressDlg::Begin(CWnd* parent, int mode)
{
    KV_LOG_FUNCTION(g_pLogTessaroUI, L"KvMfcUi::CProgressDlg::Begin");
    if (m_thread != nullptr) {
        return m_thread;   // one window per object at a time
    }
    m_pParent = parent;
    m_pParentWnd = parent;
    m_mode = mode;
    m_closed = false;
    m_cancelled = false;
    // _beginthreadex returns 0 on failure, so m_thread stays null, IsRunning is false and End does
    // nothing.
    m_thread = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, &CProgressDlg::ThreadProc, this, 0, nullptr));
    if (m_thread == nullptr) {
        KV_LOG_ERROR(L"_beginthreadex failed: %d", errno);
    }
    return m_thread;
}

unsigned __stdcall CProgressDlg::ThreadProc(void* self)
{
    CProgressDlg* dialog = static_cast<CProgressDlg*>(self);
    {
        KV_MODULE_CONTEXT_SCOPE();
        // Blocks on this thread until EndDialog.
        dialog->DoModal();
    }
    // Clearing the handle stops Progress from sending to a window that has been destroyed.
    dialog->m_window = nullptr;
    return 0;
}

bool CProgressDlg::ThreadEnded() const
{
    // A zero timeout only tests the handle; it is signalled once ThreadProc has returned.
    return m_thread == nullptr || ::WaitForSingleObject(m_thread, 0) == WAIT_OBJECT_0;
}

void CProgressDlg::End()
{
    KV_LOG_FUNCTION(g_pLogTessaroUI, L"KvMfcUi::CProgressDlg::End");
    if (m_thread == nullptr) {
        return;
    }
    // When the window was closed already, only the wait for the thread remains.
    if (!m_closed) {
        // The dialog thread may still be creating the window, or may have failed to: a thread that
        // has ended stops the waits as well.
        while (m_window.load() == nullptr && !ThreadEnded()) {
            ::Sleep(kWindowWaitPollMs);
        }
        // OnInitDialog publishes m_window before the dialog is shown, so End also waits for the
        // window to become visible.
        while (m_window.load() != nullptr && !::IsWindowVisible(m_window.load()) && !ThreadEnded()) {
            ::Sleep(kWindowWaitPollMs);
        }
        // A final 100% update with no text, so the shown message is unchanged.
        Progress(100.0, 0, nullptr);
        ::Sleep(100);
        HWND window = m_window.load();
        if (window != nullptr && ::IsWindow(window)) {
            ::PostMessageW(window, WM_CLOSE, 0, 0);
        }
    }
    WaitPumpingSentMessages(m_thread);
    ::CloseHandle(m_thread);
    // Reset so that a later Begin starts a new thread.
    m_thread = nullptr;
}

bool CProgressDlg::Progress(double percent, int kind, const wchar_t* text)
{
    std::wstring message;
    // Only kind 1 carries text; other kinds send the percent alone.
    if (kind == 1 && text != nullptr) {
        message = text;
    }
    COPYDATASTRUCT data{};
    // The percent is truncated: 42.9 is sent as 42.
    data.dwData = static_cast<ULONG_PTR>(static_cast<int>(percent));
    if (!message.empty()) {
        data.lpData = const_cast<wchar_t*>(message.c_str());
        // The size includes the terminator: "abc" gives 8 bytes.
        data.cbData = static_cast<DWORD>((message.size() + 1) * sizeof(wchar_t));
    }
    HWND window = m_window.load();
    if (window != nullptr) {
        ::SendMessageW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
    }
    // Returns false once Cancel has run, telling the worker to stop.
    return !m_cancelled;
}

bool CProgressDlg::IsCancelled()
{
    HWND button = m_button.m_hWnd;
    // A disabled button, as Cancel leaves it, or no button window counts as cancelled. The hidden
    // button of ModeNoButton is still enabled, so it does not.
    return !(button != nullptr && ::IsWindow(button) && ::IsWindowEnabled(button));
}

void CProgressDlg::Cancel()
{
    if (m_button.m_hWnd != nullptr) {
        m_button.SetWindowText(LoadDialogString(kCancellingText));
        FitButton();
        m_button.EnableWindow(FALSE);
    }
    m_cancelled = true;
}

void CProgressDlg::FitButton()
{
    if (m_button.m_hWnd == nullptr) {
        return;
    }
    // A 13-character text needs 78 pixels.
    const int needed = m_button.GetWindowTextLength() * kPixelsPerButtonCharacter;
    RECT rect{};
    m_button.GetWindowRect(&rect);
    // MoveWindow on a child takes client coordinates of the parent.
    ScreenToClient(&rect);
    if (needed > rect.right - rect.left) {
        // The button grows leftward and its right edge stays fixed.
        rect.left = rect.right - needed;
        m_button.MoveWindow(rect);
    }
}

BOOL CProgressDlg::OnInitDialog()
{
    KV_LOG_FUNCTION(g_pLogTessaroUI, L"KvMfcUi::CProgressDlg::OnInitDialog");
    CDialog::OnInitDialog();
    if (m_pParent != nullptr && m_pParent->m_hWnd != nullptr) {
        CenterWindow(m_pParent);
    }
    SetWindowPos(HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_ASYNCWINDOWPOS);
    if (m_mode == ModeCancel) {
        SetDlgItemTextFromId(kCancelText, IDC_KV_PROGRESS_BUTTON);
    } else if (m_mode == ModeStop) {
        SetDlgItemTextFromId(kStopText, IDC_KV_PROGRESS_BUTTON);
    } else {
        m_button.ShowWindow(SW_HIDE);
    }
    SetDlgItemTextFromId(kProcessingText, IDC_KV_PROGRESS_MESSAGE);
    // Set last, so other threads see the handle only after the controls are bound and their texts
    // set.
    m_window = m_hWnd;
    return TRUE;
}

BOOL CProgressDlg::OnCopyData(HWND, COPYDATASTRUCT* data)
{
    if (data == nullptr) {
        return FALSE;
    }
    m_animation.NextFrame();
    m_bar.SetPos(static_cast<int>(data->dwData));
    if (data->lpData != nullptr && data->cbData >= sizeof(wchar_t)) {
        // The text is the sender's, terminated within cbData; copy no further than that.
        const wchar_t* text = static_cast<const wchar_t*>(data->lpData);
        std::wstring message(text, data->cbData / sizeof(wchar_t));
        // The text is cut at its first null, so the terminator counted in cbData is not shown.
        message.resize(wcsnlen(message.c_str(), message.size()));
        m_message.SetWindowText(message);
    }
    wchar_t percent[16] = {};
    // At most 15 characters are written, so the zeroed last element stays the terminator; 42 gives
    // "42%".
    _snwprintf(percent, 15, L"%d%%", static_cast<int>(data->dwData));
    m_percent.SetWindowText(percent);
    SetWindowPos(HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    return TRUE;
}

void CProgressDlg::OnClose()
{
    // Tells End that the window is already closing and needs no WM_CLOSE.
    m_closed = true;
    EndDialog(IDCANCEL);
    m_cancelled = false;
}

void CProgressDlg::OnSysCommand(UINT id, LPARAM lParam)
{
    // The title-bar close only cancels; the window stays until End closes it.
    if ((id & 0xFFF0) == SC_CLOSE) {
        Cancel();
        return;
    }
    CKvDialog::OnSysCommand(id, lParam);
}

} // namespace KvMfcUi
