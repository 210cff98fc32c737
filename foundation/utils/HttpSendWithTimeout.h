#pragma once
// A WinINet send bounded by an overall time-out, which WinINet does not offer for the send itself.

#include <windows.h>
#include <wininet.h>

namespace KvUtils {

// Like HttpSendRequestW without extra headers (add them to the handle beforehand). After
// timeoutMs a watchdog thread closes the request handle: the result is then FALSE with WinINet's
// error for the closed or timed-out request, or ERROR_TIMEOUT (1460) when the send completed just
// as the watchdog fired. *handleClosed tells whether the watchdog closed the request handle; when
// it did, the caller only drops the handle, otherwise the caller still owns it and closes it.
BOOL HttpSendRequestWithTimeout(HINTERNET request, LPVOID optional, DWORD optionalLength, DWORD timeoutMs,
                                bool* handleClosed);

} // namespace KvUtils
