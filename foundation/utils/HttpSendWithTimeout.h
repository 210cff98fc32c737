#pragma once
// A WinINet send bounded by an overall time-out, which WinINet does not offer for the send itself.

#include <windows.h>
#include <wininet.h>

namespace KvUtils {

// Like HttpSendRequestW without extra headers (add them to the handle beforehand). After
// timeoutMs a watchdog thread closes the request handle: the result is then FALSE with WinINet's
// error for the closed or timed-out request, or ERROR_TIMEOUT (1460) when the send completed just
// as the watchdog fired. After a time-out the handle is closed: the caller only drops it.
BOOL HttpSendRequestWithTimeout(HINTERNET request, LPVOID optional, DWORD optionalLength, DWORD timeoutMs);

} // namespace KvUtils
