#include "foundation/winapi/KernelApi.h"

#include "foundation/utils/HttpSendWithTimeout.h"

namespace KvUtils {

namespace {

struct WatchdogParameters {
    HINTERNET request;
    DWORD timeoutMs;
    HANDLE sendDone;
};

// Exit code: the wait's result, so the sender can tell that the handle was closed.
unsigned __stdcall Watchdog(void* argument)
{
    const WatchdogParameters* parameters = static_cast<const WatchdogParameters*>(argument);
    if (parameters == nullptr) return ERROR_INVALID_PARAMETER;
    const DWORD wait = g_pKernelApi->WaitForSingleObject(parameters->sendDone, parameters->timeoutMs);
    if (wait == WAIT_TIMEOUT) InternetCloseHandle(parameters->request);
    return wait;
}

class CKernelHandle {
public:
    explicit CKernelHandle(HANDLE handle) : m_handle(handle) {}
    ~CKernelHandle()
    {
        if (m_handle != nullptr) g_pKernelApi->CloseHandle(m_handle);
    }
    CKernelHandle(const CKernelHandle&) = delete;
    CKernelHandle& operator=(const CKernelHandle&) = delete;
    HANDLE Get() const { return m_handle; }

private:
    HANDLE m_handle;
};

// Wine does not abort a send that is blocked in the socket when the handle is closed: bound the
// socket waits too, so that the send ends by the same time.
void BoundSocketWaits(HINTERNET request, DWORD timeoutMs)
{
    InternetSetOptionW(request, INTERNET_OPTION_SEND_TIMEOUT, &timeoutMs, sizeof(timeoutMs));
    InternetSetOptionW(request, INTERNET_OPTION_RECEIVE_TIMEOUT, &timeoutMs, sizeof(timeoutMs));
}

} // namespace

BOOL HttpSendRequestWithTimeout(HINTERNET request, LPVOID optional, DWORD optionalLength, DWORD timeoutMs)
{
    const CKernelHandle sendDone(g_pKernelApi->CreateEvent(nullptr, TRUE, FALSE, nullptr));
    if (sendDone.Get() == nullptr) return FALSE;

    WatchdogParameters parameters = {request, timeoutMs, sendDone.Get()};
    const CKernelHandle watchdog(reinterpret_cast<HANDLE>(
        g_pKernelApi->_beginthreadex(nullptr, 0, &Watchdog, &parameters, 0, nullptr)));
    if (watchdog.Get() == nullptr) {
        SetLastError(ERROR_FUNCTION_NOT_CALLED);
        return FALSE;
    }

    BoundSocketWaits(request, timeoutMs);
    BOOL result = HttpSendRequestW(request, nullptr, 0, optional, optionalLength);
    DWORD error = GetLastError();
    g_pKernelApi->SetEvent(sendDone.Get());
    g_pKernelApi->WaitForSingleObject(watchdog.Get(), INFINITE);
    if (result) {
        DWORD exitCode = 0;
        if (!g_pKernelApi->GetExitCodeThread(watchdog.Get(), &exitCode)) {
            error = GetLastError();
            result = FALSE;
        } else if (exitCode == WAIT_TIMEOUT) {
            error = ERROR_TIMEOUT;
            result = FALSE;
        }
    }
    if (!result) SetLastError(error);
    return result;
}

} // namespace KvUtils
