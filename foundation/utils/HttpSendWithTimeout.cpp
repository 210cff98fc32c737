#include "foundation/winapi/InternetApi.h"
#include "foundation/winapi/KernelApi.h"

#include "foundation/utils/HttpSendWithTimeout.h"

namespace KvUtils {

namespace {

struct WatchdogParameters {
    HINTERNET request;
    DWORD timeoutMs;
    HANDLE sendDone;
};

// Exit code: the wait's result. WAIT_TIMEOUT means the handle was closed here, and only then.
unsigned __stdcall Watchdog(void* argument)
{
    const WatchdogParameters* parameters = static_cast<const WatchdogParameters*>(argument);
    if (parameters == nullptr) return ERROR_INVALID_PARAMETER;
    const DWORD wait = g_pKernelApi->WaitForSingleObject(parameters->sendDone, parameters->timeoutMs);
    if (wait == WAIT_TIMEOUT) g_pInternetApi->InternetCloseHandle(parameters->request);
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
    g_pInternetApi->InternetSetOption(request, INTERNET_OPTION_SEND_TIMEOUT, &timeoutMs, sizeof(timeoutMs));
    g_pInternetApi->InternetSetOption(request, INTERNET_OPTION_RECEIVE_TIMEOUT, &timeoutMs, sizeof(timeoutMs));
}

} // namespace

BOOL HttpSendRequestWithTimeout(HINTERNET request, LPVOID optional, DWORD optionalLength, DWORD timeoutMs,
                                bool* handleClosed)
{
    bool closedHere = false;
    if (handleClosed != nullptr) *handleClosed = false;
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
    BOOL result = g_pInternetApi->HttpSendRequest(request, nullptr, 0, optional, optionalLength);
    DWORD error = GetLastError();
    g_pKernelApi->SetEvent(sendDone.Get());
    g_pKernelApi->WaitForSingleObject(watchdog.Get(), INFINITE);
    // Whether the watchdog closed the handle decides who owns it now, whatever the send's result.
    // When its exit code cannot be read, the handle counts as closed: a leaked handle is harmless,
    // one closed twice may close another request's.
    DWORD exitCode = 0;
    const bool exitKnown = g_pKernelApi->GetExitCodeThread(watchdog.Get(), &exitCode) != FALSE;
    const DWORD exitError = exitKnown ? ERROR_SUCCESS : GetLastError();
    closedHere = !exitKnown || exitCode == WAIT_TIMEOUT;
    if (result) {
        if (!exitKnown) {
            error = exitError;
            result = FALSE;
        } else if (closedHere) {
            error = ERROR_TIMEOUT;
            result = FALSE;
        }
    }
    if (handleClosed != nullptr) *handleClosed = closedHere;
    if (!result) SetLastError(error);
    return result;
}

} // namespace KvUtils
