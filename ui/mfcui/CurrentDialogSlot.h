// The dialog that is on screen, as the program's worker threads see it. Workers borrow the pointer
// for one call; the dialog's own thread takes it away before the dialog is deleted and waits (while
// still answering sent messages) until no worker holds it any more.
#pragma once

#include <windows.h>

#include <mutex>

namespace KvMfcUi {

class CKvDialog;

class CCurrentDialogSlot {
public:
    CCurrentDialogSlot();
    ~CCurrentDialogSlot();
    CCurrentDialogSlot(const CCurrentDialogSlot&) = delete;
    CCurrentDialogSlot& operator=(const CCurrentDialogSlot&) = delete;

    // Replaces the current dialog and returns the previous one. The old dialog is no longer lent
    // out when this returns, so its owner may delete it.
    CKvDialog* Exchange(CKvDialog* dialog);
    CKvDialog* Peek() const;

    // Calls use(dialog) with the current dialog, or returns fallback when there is none.
    template <typename Result, typename Use>
    Result Borrow(Result fallback, Use use)
    {
        CKvDialog* dialog = Acquire();
        if (dialog == nullptr) {
            return fallback;
        }
        struct Releaser {
            CCurrentDialogSlot* slot;
            ~Releaser() { slot->Release(); }
        } releaser{ this };
        return use(dialog);
    }

private:
    CKvDialog* Acquire();
    void Release();

    mutable std::mutex m_lock;
    CKvDialog* m_dialog = nullptr;
    int m_borrowers = 0;
    HANDLE m_allReturned;   // manual-reset event, set while no worker borrows
};

} // namespace KvMfcUi
