// A request that is cancelled after its wait (a read time-out, a write that saw no completion) is
// over before Read or Write returns: the system may write into the OVERLAPPED record and the buffer
// until it completes, and both belong to the caller. The channel here is a stand-in driver that
// completes every first request late, well after its cancel; later requests complete at once.
#include <gtest/gtest.h>

#include <winsock2.h>
#include <windows.h>

#include <atomic>
#include <thread>
#include <vector>

#include "foundation/winapi/KernelApi.h"
#include "io/iostack/NetworkConnection.h"

using namespace KvIOStack;
using namespace KvErrorCode;

namespace {

const DWORD kLateCompletionMs = 600;
const ULONG_PTR kStatusPending = 0x103;
const ULONG_PTR kStatusCancelled = 0xC0000120;

// Waits of the cancel path pass in a moment, so that a call that gives up waiting returns long
// before the stand-in driver completes its request.
class CShortCancelWaits : public KvWinApi::CKernelApi {
public:
    CShortCancelWaits() : m_previous(g_pKernelApi) { g_pKernelApi = this; }
    ~CShortCancelWaits() override { g_pKernelApi = m_previous; }
    DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) override
    {
        return KvWinApi::CKernelApi::WaitForSingleObject(handle, milliseconds >= 5000 ? 20 : milliseconds);
    }

private:
    KvWinApi::IKernelApi* m_previous;
};

class CLateChannel : public CIONetwork {
public:
    explicit CLateChannel(uint32_t lateBytes) : m_lateBytes(lateBytes)
    {
        m_hIO = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    }
    ~CLateChannel() override
    {
        if (m_driver.joinable())
            m_driver.join();
        CloseHandle(m_hIO);
        m_hIO = INVALID_HANDLE_VALUE;
    }
    BOOL ReadFileImpl(void* buffer, uint32_t size, uint32_t* moved, OVERLAPPED* overlapped) override
    {
        return Issue(buffer, size, moved, overlapped);
    }
    BOOL WriteFileImpl(const void* buffer, uint32_t size, uint32_t* moved, OVERLAPPED* overlapped) override
    {
        return Issue(const_cast<void*>(buffer), size, moved, overlapped);
    }
    bool Completed() const { return m_completed; }
    uint32_t Requests() const { return m_requests; }

private:
    BOOL Issue(void* buffer, uint32_t size, uint32_t* moved, OVERLAPPED* overlapped)
    {
        *moved = 0;
        if (m_requests++ > 0) {
            *moved = size;  // the channel takes later requests at once
            return TRUE;
        }
        overlapped->Internal = kStatusPending;
        overlapped->InternalHigh = 0;
        ResetEvent(overlapped->hEvent);
        m_driver = std::thread([this, buffer, size, overlapped] {
            Sleep(kLateCompletionMs);
            if (m_lateBytes == 0)
                memset(buffer, 'X', size);  // a read's late bytes land in the caller's buffer
            overlapped->InternalHigh = m_lateBytes;
            overlapped->Internal = kStatusCancelled;
            m_completed = true;
            SetEvent(overlapped->hEvent);
        });
        SetLastError(ERROR_IO_PENDING);
        return FALSE;
    }

    uint32_t m_lateBytes;
    std::thread m_driver;
    std::atomic<bool> m_completed{false};
    uint32_t m_requests = 0;
};

struct CancelCase {
    const char* proves;
    bool write;
    uint32_t lateBytes;     // what the cancelled request had moved when it completed
    HRESULT result;
    uint32_t moved;
};

const CancelCase kCancelCases[] = {
    {"a read that timed out returns only after its cancelled request completed", false, 0, IOError_Timeout, 0},
    {"a write whose piece was cancelled late counts what went out and sends the rest", true, 1024, S_OK, 2048},
};

class CancelledRequest : public ::testing::TestWithParam<CancelCase> {};

TEST_P(CancelledRequest, IsOverBeforeTheCallReturns)
{
    const CancelCase& c = GetParam();
    CShortCancelWaits shortWaits;
    CLateChannel channel(c.lateBytes);
    channel.SetReadTimeout(100);
    channel.SetReadWaitInterval(100);
    channel.SetWriteTimeout(100);
    channel.SetWriteWaitInterval(100);
    std::vector<char> buffer(2048, 'a');
    uint32_t moved = 0;
    const HRESULT hr = c.write ? channel.Write(buffer.data(), 2048, &moved, nullptr)
                               : channel.Read(buffer.data(), 2048, &moved, nullptr);
    EXPECT_TRUE(channel.Completed()) << c.proves << ": the call returned while its request was in flight";
    EXPECT_EQ(c.result, hr) << c.proves;
    EXPECT_EQ(c.moved, moved) << c.proves;
}

INSTANTIATE_TEST_SUITE_P(IoCommon, CancelledRequest, ::testing::ValuesIn(kCancelCases));

} // namespace
