/*
 * Waits on one handle while letting the messages other threads send to this thread's windows run,
 * calling MsgWaitForMultipleObjectsEx again with the time left until the object signals, the wait
 * fails or the timeout passes.
 */
#include "ui/mfcui/UiWait.h"

namespace KvMfcUi {

DWORD WaitPumpingSentMessages(HANDLE object, DWORD timeoutMs)
{
    const DWORD start = ::GetTickCount();
    for (;;) {
        DWORD remaining = INFINITE;
        if (timeoutMs != INFINITE) {
            // Unsigned subtraction keeps the elapsed time right even when GetTickCount wraps
            // around.
            const DWORD elapsed = ::GetTickCount() - start;
            if (elapsed >= timeoutMs) {
                return WAIT_TIMEOUT;
            }
            remaining = timeoutMs - elapsed;
        }
        const DWORD result = ::MsgWaitForMultipleObjectsEx(1, &object, remaining, QS_SENDMESSAGE, 0);
        // WAIT_OBJECT_0 + 1 means a sent message arrived, not that the object was signalled.
        if (result == WAIT_OBJECT_0 + 1) {
            MSG msg;
            // Only sent messages: handled inside PeekMessage; posted input stays queued.
            ::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
            continue;
        }
        return result;
    }
}

} // namespace KvMfcUi
