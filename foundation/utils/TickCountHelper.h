#pragma once
// A time-out on the millisecond tick counter that survives the counter's wrap at 2^32 and
// knows INFINITE.

#include <windows.h>

namespace KvUtils {

class CTickCountHelper {
public:
    explicit CTickCountHelper(DWORD timeoutMs);
    virtual ~CTickCountHelper();

    void Reset(DWORD timeoutMs);
    bool IsExpired() const;
    // 0 when expired, INFINITE for an infinite time-out.
    DWORD GetRemaining() const;

private:
    DWORD m_start;
    DWORD m_deadline;
    bool m_wrapped;
    bool m_infinite;
};

} // namespace KvUtils
