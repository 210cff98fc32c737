// The faults the dialog classes guard against: a ping that names any window and message, a
// threaded progress dialog whose window never comes up, a current dialog deleted while a worker
// notifies it.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "ui/mfcui/CurrentDialogSlot.h"
#include "ui/mfcui/KvDialog.h"
#include "ui/mfcui/KvGenericError.h"
#include "ui/mfcui/KvTrayDialog.h"
#include "ui/mfcui/MarqueeCtrl.h"
#include "ui/mfcui/ProgressDlg.h"
#include "ui/resources/ResourceIds.h"

namespace {

// The smallest concrete CKvDialog: template 508, no parent and language 0x0409. The ping cases
// call OnPing directly, without creating a window.
class CPingDialog : public KvMfcUi::CKvDialog {
public:
    CPingDialog() : CKvDialog(508, nullptr, 0x0409) {}
};

// A hidden top-level window of this thread that collects what is posted to it.
class CReplyWindow {
public:
    // A 1 x 1 popup without WS_VISIBLE stays hidden. Because it is created on the test thread,
    // messages posted to it queue on this thread.
    CReplyWindow()
        : m_hWnd(::CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr))
    {
    }
    ~CReplyWindow() { ::DestroyWindow(m_hWnd); }
    HWND Get() const { return m_hWnd; }
    // Removes one queued message of the given id for this window only. PeekMessage does not wait,
    // so the message must already be queued when Take runs.
    bool Take(UINT message, MSG& msg) { return ::PeekMessageW(&msg, m_hWnd, message, message, PM_REMOVE) != FALSE; }

private:
    HWND m_hWnd;
};

// OnPing gets the reply window in wParam and the reply message in lParam. It answers only a real
// window and only a registered message id (0xC000 to 0xFFFF), and the answer carries the dialog's
// language in the low word of lParam.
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
        // OnPing returns 0 in every case; whether it answered shows only in the posted message.
        EXPECT_EQ(0, dialog.OnPing(reinterpret_cast<WPARAM>(c.window), c.message)) << c.name;
        MSG msg{};
        // Take is tried only on the reply window, so the null and non-window cases count as
        // unanswered without peeking.
        const bool posted = c.window == reply.Get() && reply.Take(c.message, msg);
        EXPECT_EQ(c.answered, posted) << c.name;
        if (posted) {
            EXPECT_EQ(0x0409u, LOWORD(msg.lParam)) << "the dialog's language";
        }
    }
}

// With a template id the resources do not define, creating the progress window fails.
class CBrokenProgressDlg : public KvMfcUi::CProgressDlg {
public:
    CBrokenProgressDlg() { m_lpszTemplateName = MAKEINTRESOURCEW(4242); }   // no such template
};

TEST(DialogSafety, EndReturnsWhenTheProgressWindowNeverCameUp)
{
    CBrokenProgressDlg dialog;
    // Begin still returns non-null even though the window will never come up, which is the
    // situation End must cope with.
    ASSERT_NE(nullptr, dialog.Begin(nullptr, KvMfcUi::CProgressDlg::ModeCancel));
    const DWORD start = ::GetTickCount();
    dialog.End();
    // End has to come back within 3 seconds, so it cannot wait without limit for a window that
    // never appears.
    EXPECT_LT(::GetTickCount() - start, 3000u);
    EXPECT_FALSE(dialog.IsRunning());
    EXPECT_TRUE(dialog.Progress(10.0, 0, nullptr)) << "no window: the report is dropped";
}

// Workers get the current dialog through Borrow, and the owner swaps it out with Exchange.
// Exchange must not hand back the old dialog while a Borrow callback still holds it.
TEST(DialogSafety, CurrentDialogIsTakenAwayOnlyWhenNoWorkerHoldsIt)
{
    KvMfcUi::CCurrentDialogSlot slot;
    CPingDialog dialog;
    CReplyWindow target;   // belongs to this thread, like a dialog of the main thread
    ASSERT_EQ(nullptr, slot.Exchange(&dialog));

    std::atomic<bool> borrowed{ false };
    std::atomic<bool> returned{ false };
    // The worker holds the dialog for 200 ms and then sends a message to a window of the test
    // thread. That send returns only if Exchange keeps handling sent messages while it waits;
    // otherwise the two threads would block each other.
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
    // Spin until the callback runs, so that the Exchange below meets a held dialog and not an idle
    // slot.
    while (!borrowed) {
        ::Sleep(5);
    }
    EXPECT_EQ(&dialog, slot.Exchange(nullptr));
    EXPECT_TRUE(returned) << "the exchange waited for the worker";
    worker.join();
    // With nothing current, Borrow skips the callback and returns its first argument, 7, not the
    // callback's 1.
    EXPECT_EQ(7, slot.Borrow(7, [](KvMfcUi::CKvDialog*) { return 1; })) << "nothing current: the fallback";
}

TEST(MarqueeControl, FramesComeFromTheStripAndWrapAround)
{
    // Two hidden 22 x 22 icon statics to subclass: one for the real strip and one for a bitmap id
    // that does not exist.
    HWND holder = ::CreateWindowExW(0, L"STATIC", L"", WS_POPUP | SS_ICON, 0, 0, 22, 22, nullptr, nullptr, nullptr, nullptr);
    HWND second = ::CreateWindowExW(0, L"STATIC", L"", WS_POPUP | SS_ICON, 0, 0, 22, 22, nullptr, nullptr, nullptr, nullptr);
    {
        // With a frame width of 22, the IDB_KV_MARQUEE strip gives 132 / 22 = 6 frames.
        KvMfcUi::CMarqueeCtrl marquee(IDB_KV_MARQUEE, 22, RGB(255, 255, 255));
        ASSERT_TRUE(marquee.SubclassWindow(holder));
        ASSERT_EQ(6u, marquee.GetFrameCount()) << "a 132 x 22 strip of 22 x 22 frames";
        // Starting from frame 0, each NextFrame advances by one, and after frame 5 it wraps back
        // to 0.
        const size_t expected[] = { 1, 2, 3, 4, 5, 0, 1 };
        for (size_t frame : expected) {
            marquee.NextFrame();
            EXPECT_EQ(frame, marquee.GetCurrentFrame());
            EXPECT_NE(nullptr, marquee.GetIcon());
        }
        // Id 4242 names no bitmap, so the control has zero frames, and NextFrame must leave the
        // icon null.
        KvMfcUi::CMarqueeCtrl missing(4242, 22, RGB(255, 255, 255));
        ASSERT_TRUE(missing.SubclassWindow(second));
        EXPECT_EQ(0u, missing.GetFrameCount());
        missing.NextFrame();
        EXPECT_EQ(nullptr, missing.GetIcon()) << "no frames: nothing shown";
        ::DestroyWindow(holder);
        // Destroying the window releases the frames, so the count drops to 0 while the C++ object
        // still exists.
        EXPECT_EQ(0u, marquee.GetFrameCount()) << "frames freed with the window";
        ::DestroyWindow(second);
    }
}

// Runs checks inside the dialog's own modal loop, then ends it.
template <class TDialog>
class CProbe : public TDialog {
public:
    using TDialog::TDialog;
    // Set by the test before DoModal and called once from inside the dialog's modal loop.
    std::function<void(CProbe&)> probe;
    BOOL OnInitDialog() override
    {
        const BOOL result = TDialog::OnInitDialog();
        // Posting rather than calling makes the probe run from the modal loop, after OnInitDialog
        // has returned and the dialog is fully set up.
        this->PostMessage(WM_APP + 40);
        return result;
    }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_APP + 40) {
            probe(*this);
            // 55 is the code each test expects from DoModal, showing that the dialog ended through
            // the probe.
            this->EndDialog(55);
            return 0;
        }
        return TDialog::WindowProc(message, wParam, lParam);
    }
    using TDialog::m_trayMenu;
};

// Returns a control's rectangle in the dialog's client coordinates. MapWindowPoints converts both
// corners of the screen rectangle, treated as two POINTs.
RECT ControlRect(HWND dialog, int id)
{
    RECT rect{};
    ::GetWindowRect(::GetDlgItem(dialog, id), &rect);
    ::MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

// Unlike CProbe, this runs the probe inside OnInitDialog itself, before the dialog is shown.
// EndDialog there makes DoModal return 55 at once.
class CProbedMessage : public KvMfcUi::CKvGenericError {
public:
    CProbedMessage() : CKvGenericError(nullptr, 0x0409) {}
    std::function<void(CProbedMessage&)> probe;
    BOOL OnInitDialog() override
    {
        const BOOL result = CKvGenericError::OnInitDialog();
        probe(*this);
        EndDialog(55);
        return result;
    }
};

TEST(GenericMessage, LongButtonTextsGrowLeftAndPushEarlierButtons)
{
    KV_MODULE_CONTEXT_SCOPE();   // the buttons' ideal size comes with the common controls 6
    RECT shortButtons[3] = {};
    RECT longButtons[3] = {};
    for (int pass = 0; pass < 2; ++pass) {
        CProbedMessage dialog;
        dialog.SetMessageText(L"Text");
        dialog.SetButton(1, 513, 1);                    // "OK"
        dialog.SetButton(2, 514, 2);                    // "Cancel"
        dialog.SetButton(3, pass == 0 ? 516 : 505, 3);  // "Stop", or a very long text
        RECT* rects = pass == 0 ? shortButtons : longButtons;
        dialog.probe = [&](CProbedMessage& d) {
            for (int i = 0; i < 3; ++i) {
                // Button ids are consecutive: BUTTON1 + i for i = 0 to 2 gives 15011 to 15013.
                rects[i] = ControlRect(d.m_hWnd, IDC_KV_MESSAGE_BUTTON1 + i);
            }
        };
        EXPECT_EQ(55, dialog.DoModal());
    }
    EXPECT_EQ(shortButtons[2].right, longButtons[2].right) << "the long button keeps its right edge";
    // growth is how far the long button's left edge moved. For example, if it went from 200 to
    // 160, growth is 40, and buttons 1 and 2 must then sit 40 further left.
    const int growth = shortButtons[2].left - longButtons[2].left;
    EXPECT_GT(growth, 0) << "and grows to the left";
    EXPECT_EQ(shortButtons[1].left - growth, longButtons[1].left) << "earlier buttons move left as much";
    EXPECT_EQ(shortButtons[0].left - growth, longButtons[0].left);
}

// Without an icon, the text takes the icon's left edge. Only the buttons given a string by
// SetButton are made visible: button 1 here, not button 2.
TEST(GenericMessage, WithoutIconTheTextStartsAtTheIconsPlace)
{
    CProbedMessage dialog;
    dialog.SetIconKind(KvMfcUi::CKvGenericError::IconNone);
    dialog.SetButton(1, 513, 1);
    dialog.probe = [&](CProbedMessage& d) {
        EXPECT_EQ(ControlRect(d.m_hWnd, IDC_KV_MESSAGE_ICON).left, ControlRect(d.m_hWnd, IDC_KV_MESSAGE_TEXT).left);
        // The dialog itself is not shown yet: the buttons' own visibility bits tell.
        EXPECT_TRUE(::GetWindowLongW(::GetDlgItem(d.m_hWnd, IDC_KV_MESSAGE_BUTTON1), GWL_STYLE) & WS_VISIBLE);
        EXPECT_FALSE(::GetWindowLongW(::GetDlgItem(d.m_hWnd, IDC_KV_MESSAGE_BUTTON2), GWL_STYLE) & WS_VISIBLE);
    };
    EXPECT_EQ(55, dialog.DoModal());
}

// Drives the tray dialog with sent messages inside its own modal loop. kTrayCallbackMessage takes
// the icon id in wParam and the mouse message in lParam, and the cases expect id 1 for the
// dialog's own icon.
TEST(TrayDialog, MinimiseHidesOnceAndDoubleClickBringsBack)
{
    CProbe<KvMfcUi::CKvTrayDialog> dialog(nullptr);
    dialog.SetTrayIcon(dialog.LoadIcon(IDI_TESSARO));
    bool removedWithWindow = false;
    dialog.probe = [&](CProbe<KvMfcUi::CKvTrayDialog>& d) {
        d.SendMessage(WM_SYSCOMMAND, SC_MINIMIZE);
        ASSERT_TRUE(d.IsInTray()) << "the notification area took the icon";
        EXPECT_FALSE(d.IsWindowVisible());
        EXPECT_FALSE(d.AddTrayIcon()) << "minimising twice adds the icon once";
        d.SendMessage(KvMfcUi::CKvTrayDialog::kTrayCallbackMessage, 2, WM_LBUTTONDBLCLK);
        EXPECT_FALSE(d.IsWindowVisible()) << "another icon's message is ignored";
        d.SendMessage(KvMfcUi::CKvTrayDialog::kTrayCallbackMessage, 1, WM_LBUTTONDBLCLK);
        EXPECT_TRUE(d.IsWindowVisible());
        EXPECT_FALSE(d.IsInTray());
        d.ShowWindow(SW_HIDE);
        d.SendMessage(KvMfcUi::CKvTrayDialog::kTrayCallbackMessage, 1, WM_LBUTTONDBLCLK);
        EXPECT_FALSE(d.IsWindowVisible()) << "a double click without an icon does nothing";
        // Minimised again so that the window is destroyed while its icon is in the tray, which the
        // check after DoModal relies on.
        d.SendMessage(WM_SYSCOMMAND, SC_MINIMIZE);
        EXPECT_TRUE(d.IsInTray());
        removedWithWindow = true;
    };
    EXPECT_EQ(55, dialog.DoModal());
    EXPECT_TRUE(removedWithWindow);
    EXPECT_FALSE(dialog.IsInTray()) << "destroying the window while hidden removes the icon";
}

} // namespace
