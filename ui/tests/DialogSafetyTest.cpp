// The faults the dialog classes guard against: a ping that names any window and message, a
// threaded progress dialog whose window never comes up, a current dialog deleted while a worker
// notifies it.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "ui/mfcui/CurrentDialogSlot.h"
#include "ui/mfcui/KvDialog.h"
#include "ui/mfcui/ProgressDlg.h"

namespace {

class CPingDialog : public KvMfcUi::CKvDialog {
public:
    CPingDialog() : CKvDialog(508, nullptr, 0x0409) {}
};

// A hidden top-level window of this thread that collects what is posted to it.
class CReplyWindow {
public:
    CReplyWindow()
        : m_hWnd(::CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr))
    {
    }
    ~CReplyWindow() { ::DestroyWindow(m_hWnd); }
    HWND Get() const { return m_hWnd; }
    bool Take(UINT message, MSG& msg) { return ::PeekMessageW(&msg, m_hWnd, message, message, PM_REMOVE) != FALSE; }

private:
    HWND m_hWnd;
};

TEST(DialogSafety, PingAnswersOnlyRealWindowsWithRegisteredMessages)
{
    CReplyWindow reply;
    const UINT registered = ::RegisterWindowMessageW(L"KvTest_PingReply");
    struct Case {
        const char* name;
        HWND window;
        UINT message;
        bool answered;
    } cases[] = {
        { "registered message to a window", reply.Get(), registered, true },
        { "WM_CLOSE is not a reply", reply.Get(), WM_CLOSE, false },
        { "WM_APP range is not a reply", reply.Get(), WM_APP + 1, false },
        { "no window", nullptr, registered, false },
        { "a handle that is no window", reinterpret_cast<HWND>(static_cast<INT_PTR>(0x7FFF0)), registered, false },
    };
    for (const Case& c : cases) {
        CPingDialog dialog;
        EXPECT_EQ(0, dialog.OnPing(reinterpret_cast<WPARAM>(c.window), c.message)) << c.name;
        MSG msg{};
        const bool posted = c.window == reply.Get() && reply.Take(c.message, msg);
        EXPECT_EQ(c.answered, posted) << c.name;
        if (posted) {
            EXPECT_EQ(0x0409u, LOWORD(msg.lParam)) << "the dialog's language";
        }
    }
}

class CBrokenProgressDlg : public KvMfcUi::CProgressDlg {
public:
    CBrokenProgressDlg() { m_lpszTemplateName = MAKEINTRESOURCEW(4242); }   // no such template
};

TEST(DialogSafety, EndReturnsWhenTheProgressWindowNeverCameUp)
{
    CBrokenProgressDlg dialog;
    ASSERT_NE(nullptr, dialog.Begin(nullptr, KvMfcUi::CProgressDlg::ModeCancel));
    const DWORD start = ::GetTickCount();
    dialog.End();
    EXPECT_LT(::GetTickCount() - start, 3000u);
    EXPECT_FALSE(dialog.IsRunning());
    EXPECT_TRUE(dialog.Progress(10.0, 0, nullptr)) << "no window: the report is dropped";
}

TEST(DialogSafety, CurrentDialogIsTakenAwayOnlyWhenNoWorkerHoldsIt)
{
    KvMfcUi::CCurrentDialogSlot slot;
    CPingDialog dialog;
    CReplyWindow target;   // belongs to this thread, like a dialog of the main thread
    ASSERT_EQ(nullptr, slot.Exchange(&dialog));

    std::atomic<bool> borrowed{ false };
    std::atomic<bool> returned{ false };
    std::thread worker([&] {
        slot.Borrow(0, [&](KvMfcUi::CKvDialog* current) {
            EXPECT_EQ(&dialog, current);
            borrowed = true;
            ::Sleep(200);
            // Answered only while this thread's owner keeps handling sent messages.
            ::SendMessageW(target.Get(), WM_NULL, 0, 0);
            returned = true;
            return 0;
        });
    });
    while (!borrowed) {
        ::Sleep(5);
    }
    EXPECT_EQ(&dialog, slot.Exchange(nullptr));
    EXPECT_TRUE(returned) << "the exchange waited for the worker";
    worker.join();
    EXPECT_EQ(7, slot.Borrow(7, [](KvMfcUi::CKvDialog*) { return 1; })) << "nothing current: the fallback";
}

} // namespace
