/*
 * Keeps the current dialog behind a mutex and counts the workers that borrow it. Acquire and
 * Release adjust the count and a manual-reset event that is set only while the count is zero.
 * Exchange swaps the pointer. When an old dialog leaves the slot, Exchange waits for the count to
 * reach zero while still answering messages sent to its thread.
 */
#include "ui/mfcui/CurrentDialogSlot.h"

#include "ui/mfcui/UiWait.h"

namespace KvMfcUi {

// The event starts set because no worker is borrowing yet.
CCurrentDialogSlot::CCurrentDialogSlot()
    : m_allReturned(::CreateEventW(nullptr, TRUE, TRUE, nullptr))
{
}

CCurrentDialogSlot::~CCurrentDialogSlot()
{
    if (m_allReturned != nullptr) {
        ::CloseHandle(m_allReturned);
    }
}

CKvDialog* CCurrentDialogSlot::Exchange(CKvDialog* dialog)
{
    CKvDialog* previous = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        previous = m_dialog;
        m_dialog = dialog;
        // No old dialog leaves the slot, so there is nothing to wait for.
        if (previous == nullptr || previous == dialog) {
            return previous;
        }
    }
    // A worker may be inside a SendMessage to this very thread: keep answering until it returns.
    if (m_allReturned != nullptr) {
        for (;;) {
            {
                std::lock_guard<std::mutex> lock(m_lock);
                if (m_borrowers == 0) {
                    break;
                }
            }
            // The 100 ms limit makes the loop check the count again, even if the event is set
            // between the check and the wait.
            WaitPumpingSentMessages(m_allReturned, 100);
        }
    }
    return previous;
}

CKvDialog* CCurrentDialogSlot::Peek() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_dialog;
}

CKvDialog* CCurrentDialogSlot::Acquire()
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_dialog == nullptr) {
        return nullptr;
    }
    // Only the first borrower resets the event; later ones just raise the count.
    if (m_borrowers++ == 0 && m_allReturned != nullptr) {
        ::ResetEvent(m_allReturned);
    }
    return m_dialog;
}

void CCurrentDialogSlot::Release()
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (--m_borrowers == 0 && m_allReturned != nullptr) {
        ::SetEvent(m_allReturned);
    }
}

} // namespace KvMfcUi
