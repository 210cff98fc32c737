// Waits of the user interface's threads that must keep answering messages sent to their windows.
#pragma once

#include <windows.h>

namespace KvMfcUi {

// Waits for the object while handling the messages other threads send to this thread's windows,
// so that a thread the wait depends on can finish a SendMessage to us.
// Returns the wait result (WAIT_OBJECT_0, WAIT_TIMEOUT or WAIT_FAILED).
DWORD WaitPumpingSentMessages(HANDLE object, DWORD timeoutMs = INFINITE);

} // namespace KvMfcUi
