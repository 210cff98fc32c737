#pragma once
// The pace a printer's answer must keep, however it sends: a read time-out bounds each silence, and
// this bounds the answer when its bytes keep coming too slowly to make one. Its header, every interim
// answer (1xx) included, must be complete within one read time-out of the request; its body must
// bring at least kMinBodyBytesPerSecond over every read time-out (curl's low-speed limit, far below
// any printer's pace); and the whole answer must be in within kResponseReadTimeouts read time-outs.

#include <windows.h>

#include <cstdint>

namespace KvIOStack {

class CAnswerPace {
public:
    static constexpr DWORD kResponseReadTimeouts = 10;
    static constexpr uint32_t kMinBodyBytesPerSecond = 1024;

    enum class EBehind { No, Header, Body, Whole };

    CAnswerPace();

    // The request went out: the answer's clock starts on the read time-out of its connection. A
    // time-out of 0 or INFINITE keeps no pace (reads that never wait end the answer at the first
    // pause by themselves).
    void Start(DWORD readTimeoutMs);
    // No answer is being read: nothing is ever behind.
    void Stop();
    // The final header is complete; `heldBodyBytes` of the body came with it.
    void BeginBody(uint64_t heldBodyBytes);
    // Bytes of the answer that arrived (counted for the body from BeginBody on).
    void Count(uint64_t bytes);
    // Whether the answer has fallen behind its pace while its bytes kept coming; once behind, it
    // stays so until the next Start. An answer that has been silent for a whole read time-out is
    // not behind: the read's own time-out ends it, as it ends any silence.
    bool IsBehind();
    EBehind Behind() const { return m_behind; }
    // The limit the answer fell behind, for the trace.
    const wchar_t* Describe() const;

private:
    // Closes every body window that has ended; one that brought less than the floor puts the
    // answer behind.
    void CloseEndedWindows();

    bool m_active;
    bool m_inBody;
    EBehind m_behind;
    DWORD m_readTimeout;
    DWORD m_start;
    DWORD m_lastBytes;
    DWORD m_windowStart;
    uint64_t m_windowBytes;
    uint64_t m_floorBytes;
};

} // namespace KvIOStack
