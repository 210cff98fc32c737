// The raw TCP connection against native loopback peers (started by iostack_peers.py): a firmware-
// sized stream arrives byte-exact, and refused connect, connect time-out, read time-out and
// cancellation each give their code.
#include <gtest/gtest.h>

#include <winsock2.h>
#include <windows.h>
#include <wincrypt.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/utils/Progress.h"
#include "foundation/winapi/KernelApi.h"
#include "io/iostack/NetworkConnection.h"

using namespace KvIOStack;
using namespace KvErrorCode;

namespace {

// Reads the environment variable the peer script sets and widens it one char per wchar_t, which
// keeps an ASCII address intact; an unset variable gives an empty string.
std::wstring PeerAddress(const char* name)
{
    const char* value = getenv(name);
    if (!value)
        return std::wstring();
    return std::wstring(value, value + strlen(value));
}

// A progress sink that answers false once its deadline has passed.
class CCancelAfter : public KvUtils::CProgress {
public:
    explicit CCancelAfter(DWORD milliseconds) : m_deadline(GetTickCount() + milliseconds) {}
    // The deadline is plain DWORD arithmetic, so it may wrap; casting the difference to signed
    // keeps the order right: deadline 100, now 90 gives -10, true (go on); now 110 gives 10,
    // false. With 0 ms the difference is already 0 or more, so the first call answers false.
    bool OnProgress(double, int, va_list) override { return static_cast<LONG>(GetTickCount() - m_deadline) < 0; }

private:
    DWORD m_deadline;
};

// SHA-256 of everything passed to Add, through a CryptoAPI verify-only context; the results of the
// calls are not checked.
class CSha256 {
public:
    CSha256()
    {
        CryptAcquireContextW(&m_provider, nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT);
        CryptCreateHash(m_provider, CALG_SHA_256, 0, 0, &m_hash);
    }
    ~CSha256()
    {
        CryptDestroyHash(m_hash);
        CryptReleaseContext(m_provider, 0);
    }
    void Add(const uint8_t* bytes, DWORD count) { CryptHashData(m_hash, bytes, count, 0); }
    // Fetching HP_HASHVAL finishes the hash, so call this once, after the last Add. Each of the 32
    // digest bytes becomes two lowercase hex digits, high nibble first (0x5A gives 5a), 64
    // characters in all.
    std::string Hex()
    {
        BYTE digest[32];
        DWORD size = sizeof(digest);
        CryptGetHashParam(m_hash, HP_HASHVAL, digest, &size, 0);
        static const char kHex[] = "0123456789abcdef";
        std::string hex;
        for (BYTE b : digest) {
            hex += kHex[b >> 4];
            hex += kHex[b & 0xF];
        }
        return hex;
    }

private:
    HCRYPTPROV m_provider = 0;
    HCRYPTHASH m_hash = 0;
};

class RawTcpPeer : public ::testing::Test {
protected:
    // Only the TEST_F tests get this check; the parameterized suites derive from TestWithParam
    // directly.
    void SetUp() override
    {
        if (PeerAddress("KV_IO_SINK").empty())
            FAIL() << "run through iostack_peers.py, which starts the loopback peers";
    }
};

// The kernel wrapper of the process, counting the writes that had to wait for the peer. With a
// jump, the tick count leaps 30 s whenever a write waits, as it does when the system resumes from
// standby (or when another thread of a test program with a compressed clock sleeps).
class CWaitingWriteWatch : public KvWinApi::CKernelApi {
public:
    // Replaces the process-wide kernel wrapper and puts the previous one back on destruction, so
    // nested instances must end in reverse order.
    explicit CWaitingWriteWatch(DWORD jump) : m_previous(g_pKernelApi), m_jump(jump) { g_pKernelApi = this; }
    ~CWaitingWriteWatch() override { g_pKernelApi = m_previous; }
    // The last error is saved right after the base call and set again before returning, so the
    // caller still sees the write's own error. Each ERROR_IO_PENDING, a write that must wait,
    // moves the clock on by the jump.
    BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD size, LPDWORD written, LPOVERLAPPED overlapped) override
    {
        const BOOL ok = KvWinApi::CKernelApi::WriteFile(file, buffer, size, written, overlapped);
        const DWORD error = GetLastError();
        ++m_writes;
        if (!ok && error == ERROR_IO_PENDING) {
            ++m_pending;
            m_offset += m_jump;
        }
        SetLastError(error);
        return ok;
    }
    // With a jump of 30000 and two waiting writes, the count reads 60 s ahead of the real one.
    DWORD GetTickCount() override { return KvWinApi::CKernelApi::GetTickCount() + m_offset; }
    int Writes() const { return m_writes; }
    int Pending() const { return m_pending; }

private:
    KvWinApi::IKernelApi* m_previous;
    DWORD m_jump;
    std::atomic<DWORD> m_offset{0};
    int m_writes = 0;
    int m_pending = 0;
};

// total must be a multiple of the 2048-byte block, since the loop writes whole blocks; clockJump
// is added once per waiting write.
struct StreamCase {
    const char* proves;
    const char* peer;
    uint32_t total;
    bool blocksWait;
    DWORD clockJump;
};

// 64 MiB is 32768 blocks, 4 MiB is 2048. The third case's 30000 ms jump is three times the 10000
// ms write time-out set below, so each wait looks longer than the whole time-out.
const StreamCase kStreamCases[] = {
    {"a firmware-sized stream to a fast sink arrives byte-exact", "KV_IO_SINK", 64u * 1024u * 1024u, false, 0},
    {"a stream to a sink that reads slowly and stops now and then, so that blocks wait, arrives whole", "KV_IO_SLOW_SINK",
     4u * 1024u * 1024u, true, 0},
    {"a tick count that leaps past the write time-out while blocks wait cuts no block the sink still takes",
     "KV_IO_SLOW_SINK", 4u * 1024u * 1024u, true, 30000},
};

class StreamToSink : public ::testing::TestWithParam<StreamCase> {};

// Blocks of 2048 bytes with the firmware transfer's time-outs, then a half-close: the sink answers
// the SHA-256 and length of what it received.
TEST_P(StreamToSink, ArrivesByteExact)
{
    const StreamCase& c = GetParam();
    const uint32_t kBlock = 2048;
    CIONetwork connection;
    ASSERT_EQ(S_OK, connection.Initialize(PeerAddress(c.peer).c_str())) << c.proves;
    connection.SetOpenTimeout(500);
    connection.SetWriteWaitInterval(1000);
    connection.SetWriteTimeout(10000);
    ASSERT_EQ(S_OK, connection.Open(nullptr)) << c.proves;

    // Installed after Open, so the connect is neither counted nor shifted by the jump.
    CWaitingWriteWatch counter(c.clockJump);
    CSha256 sent;
    std::vector<uint8_t> block(kBlock);
    // A fixed-seed linear congruential step fills each block, keeping the top byte of each state,
    // so blocks differ and a lost, repeated or reordered block changes the hash the sink reports.
    uint32_t state = 0x12345678;
    for (uint32_t offset = 0; offset < c.total; offset += kBlock) {
        for (uint8_t& b : block) {
            state = state * 1664525u + 1013904223u;
            b = static_cast<uint8_t>(state >> 24);
        }
        uint32_t written = 0;
        ASSERT_EQ(S_OK, connection.Write(block.data(), kBlock, &written, nullptr)) << c.proves << " at " << offset;
        ASSERT_EQ(kBlock, written) << c.proves << " at " << offset;
        sent.Add(block.data(), kBlock);
    }
    // Without a waiting write the slow-sink cases would exercise neither the wait nor the clock
    // jump.
    if (c.blocksWait) {
        EXPECT_GT(counter.Pending(), 0) << c.proves << ": the sink took every block at once";
    }
    ASSERT_EQ(S_OK, connection.ShutDown()) << c.proves;  // half-close: the sink answers once it sees the end

    std::string answer;
    char buffer[256];
    while (answer.find('\n') == std::string::npos) {
        uint32_t got = 0;
        ASSERT_EQ(S_OK, connection.Read(buffer, sizeof(buffer), &got, nullptr)) << c.proves;
        answer.append(buffer, got);
    }
    // Digest, a space, the decimal length and a newline; for the 4 MiB cases the length reads
    // 4194304.
    EXPECT_EQ(sent.Hex() + " " + std::to_string(c.total) + "\n", answer) << c.proves;
    EXPECT_EQ(S_OK, connection.JustClose()) << c.proves;
}

INSTANTIATE_TEST_SUITE_P(RawTcpPeer, StreamToSink, ::testing::ValuesIn(kStreamCases));

// FILETIME counts 100 ns units, so dividing by 10000 gives milliseconds: 25,000,000 units are 2500
// ms. Kernel and user time are truncated separately before they are added.
ULONGLONG ThreadCpuMs()
{
    FILETIME created, ended, kernel, user;
    GetThreadTimes(GetCurrentThread(), &created, &ended, &kernel, &user);
    const auto ms = [](const FILETIME& t) { return ((ULONGLONG(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 10000; };
    return ms(kernel) + ms(user);
}

struct ClosedPeerCase {
    const char* proves;
    const char* peer;
    DWORD readTimeout;
    DWORD cancelAfterMs;  // 0: no progress object
};

// Every read time-out is at least ten times the 1000 ms bound checked below, so a pass shows the
// closure ended the read. In the third case the 300 ms cancellation is pending too, yet
// IOError_Fail is still expected.
const ClosedPeerCase kClosedPeerCases[] = {
    {"a peer that closed in order ends the read at once as a closed connection", "KV_IO_CLOSING", 10000, 0},
    {"a peer that reset the connection ends the read at once", "KV_IO_RESETTING", 10000, 0},
    {"a read on a closing peer with a progress object that cancels ends within a second", "KV_IO_CLOSING", 20000, 300},
};

class ClosedPeer : public ::testing::TestWithParam<ClosedPeerCase> {};

// The peer sends a greeting and then closes or resets. The read after the greeting must end at once
// without spinning a core: a socket completes reads with no byte once the peer has closed.
TEST_P(ClosedPeer, EndsTheReadAtOnceWithoutSpinning)
{
    const ClosedPeerCase& c = GetParam();
    CIONetwork connection;
    ASSERT_EQ(S_OK, connection.Initialize(PeerAddress(c.peer).c_str())) << c.proves;
    ASSERT_EQ(S_OK, connection.Open(nullptr)) << c.proves;
    connection.SetReadTimeout(5000);
    std::string greeting;
    char buffer[256];
    uint32_t got = 0;
    while (greeting.find('\n') == std::string::npos) {
        ASSERT_EQ(S_OK, connection.Read(buffer, sizeof(buffer), &got, nullptr)) << c.proves;
        greeting.append(buffer, got);
    }
    connection.SetReadTimeout(c.readTimeout);
    CCancelAfter cancel(c.cancelAfterMs);
    KvUtils::CProgressAggregator progress(&cancel, 1);
    // Read runs on this thread, so its CPU time shows here: more than 200 ms within a second would
    // point to spinning on zero-byte completions.
    const ULONGLONG cpuBefore = ThreadCpuMs();
    const DWORD start = GetTickCount();
    const HRESULT hr = connection.Read(buffer, sizeof(buffer), &got, c.cancelAfterMs ? &progress : nullptr);
    const DWORD elapsed = GetTickCount() - start;
    const ULONGLONG cpu = ThreadCpuMs() - cpuBefore;
    printf("%s: %lu ms elapsed, %llu ms CPU\n", c.peer, static_cast<unsigned long>(elapsed), cpu);
    // Closure, whether in order or by reset, fails the read with no bytes and leaves the
    // connection closed.
    EXPECT_EQ(IOError_Fail, hr) << c.proves;
    EXPECT_EQ(0u, got) << c.proves;
    EXPECT_LE(elapsed, 1000u) << c.proves;
    EXPECT_LE(cpu, 200u) << c.proves;
    EXPECT_FALSE(connection.IsOpen()) << c.proves;
    // Close still answers S_OK on a connection that already reports itself closed.
    EXPECT_EQ(S_OK, connection.Close()) << c.proves;
}

INSTANTIATE_TEST_SUITE_P(RawTcpPeer, ClosedPeer, ::testing::ValuesIn(kClosedPeerCases));

struct FailureCase {
    const char* proves;
    const char* peer;
    DWORD openTimeout;
    HRESULT openResult;
    DWORD minimumMs;
    DWORD maximumMs;
};

// A floor of 900 ms for a 1000 ms open time-out leaves room for the coarse tick count.
const FailureCase kConnectCases[] = {
    {"a refused connect fails at once", "KV_IO_REFUSED", 5000, IOError_Fail, 0, 2000},
    {"a peer that never answers the connect times out after the open time-out", "KV_IO_BLACKHOLE", 1000,
     IOError_Timeout, 900, 4000},
};

class ConnectFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(ConnectFailure, GivesItsCode)
{
    const FailureCase& c = GetParam();
    CIONetwork connection;
    ASSERT_EQ(S_OK, connection.Initialize(PeerAddress(c.peer).c_str())) << c.proves;
    connection.SetOpenTimeout(c.openTimeout);
    const DWORD start = GetTickCount();
    EXPECT_EQ(c.openResult, connection.Open(nullptr)) << c.proves;
    const DWORD elapsed = GetTickCount() - start;
    EXPECT_GE(elapsed, c.minimumMs) << c.proves;
    EXPECT_LE(elapsed, c.maximumMs) << c.proves;
    // A failed Open leaves neither an open connection nor a counted session.
    EXPECT_FALSE(connection.IsOpen()) << c.proves;
    EXPECT_EQ(0, connection.GetSessionCount()) << c.proves;
}

INSTANTIATE_TEST_SUITE_P(RawTcpPeer, ConnectFailure, ::testing::ValuesIn(kConnectCases));

TEST_F(RawTcpPeer, SilentPeerGivesReadTimeout)
{
    CIONetwork connection;
    ASSERT_EQ(S_OK, connection.Initialize(PeerAddress("KV_IO_SILENT").c_str()));
    ASSERT_EQ(S_OK, connection.Open(nullptr));
    // The silent peer never sends, so the read lasts about its 500 ms; unlike a closed peer, this
    // time-out leaves the connection open.
    connection.SetReadTimeout(500);
    char buffer[64];
    uint32_t got = 0;
    const DWORD start = GetTickCount();
    EXPECT_EQ(IOError_Timeout, connection.Read(buffer, sizeof(buffer), &got, nullptr));
    const DWORD elapsed = GetTickCount() - start;
    EXPECT_GE(elapsed, 450u);
    EXPECT_LE(elapsed, 3000u);
    EXPECT_TRUE(connection.IsOpen());
    EXPECT_EQ(S_OK, connection.Close());
}

// Reads and writes keep an event per direction between calls; a read that ran out its time-out
// (its request cancelled) must leave the connection fit for the writes and reads that follow.
TEST_F(RawTcpPeer, ConnectionStillReadsAndWritesAfterATimedOutRead)
{
    CIONetwork connection;
    ASSERT_EQ(S_OK, connection.Initialize(PeerAddress("KV_IO_SINK").c_str()));
    ASSERT_EQ(S_OK, connection.Open(nullptr));
    connection.SetReadTimeout(300);
    char buffer[256];
    uint32_t got = 0;
    // The sink answers only after the half-close, so both reads time out; the second shows a read
    // still works after the first one's request was cancelled.
    for (int attempt = 0; attempt < 2; ++attempt)
        ASSERT_EQ(IOError_Timeout, connection.Read(buffer, sizeof(buffer), &got, nullptr)) << attempt;

    const std::vector<uint8_t> block(2048, 0x5A);
    CSha256 sent;
    for (int i = 0; i < 16; ++i) {
        uint32_t written = 0;
        ASSERT_EQ(S_OK, connection.Write(block.data(), 2048, &written, nullptr)) << i;
        ASSERT_EQ(2048u, written) << i;
        sent.Add(block.data(), 2048);
    }
    ASSERT_EQ(S_OK, connection.ShutDown());
    connection.SetReadTimeout(5000);
    std::string answer;
    while (answer.find('\n') == std::string::npos) {
        ASSERT_EQ(S_OK, connection.Read(buffer, sizeof(buffer), &got, nullptr));
        answer.append(buffer, got);
    }
    // 16 blocks of 2048 bytes: the sink must report 32768.
    EXPECT_EQ(sent.Hex() + " " + std::to_string(16 * 2048) + "\n", answer);
    EXPECT_EQ(S_OK, connection.JustClose());
}

TEST_F(RawTcpPeer, CancelledReadGivesAbortedWithinAWaitInterval)
{
    CIONetwork connection;
    ASSERT_EQ(S_OK, connection.Initialize(PeerAddress("KV_IO_SILENT").c_str()));
    ASSERT_EQ(S_OK, connection.Open(nullptr));
    // With an infinite time-out only the progress object can end the read; the 100 ms wait
    // interval is how often the read may look at it, so the abort should follow the 300 ms
    // deadline closely.
    connection.SetReadTimeout(INFINITE);
    connection.SetReadWaitInterval(100);
    CCancelAfter cancel(300);
    KvUtils::CProgressAggregator progress(&cancel, 1);
    char buffer[64];
    uint32_t got = 0;
    const DWORD start = GetTickCount();
    EXPECT_EQ(IOError_Aborted, connection.Read(buffer, sizeof(buffer), &got, &progress));
    EXPECT_LE(GetTickCount() - start, 3000u);
    EXPECT_EQ(0u, got);
    EXPECT_EQ(S_OK, connection.Close());
}

TEST_F(RawTcpPeer, WriteWithCancelledProgressSendsNothing)
{
    CIONetwork connection;
    ASSERT_EQ(S_OK, connection.Initialize(PeerAddress("KV_IO_SINK").c_str()));
    ASSERT_EQ(S_OK, connection.Open(nullptr));
    CCancelAfter cancelled(0);
    // The deadline is the current tick; the sleep puts it clearly in the past.
    Sleep(5);
    KvUtils::CProgressAggregator progress(&cancelled, 1);
    const char data[] = "never sent";
    // Preset to 5 so the check below proves the write sets the count to 0.
    uint32_t written = 5;
    EXPECT_EQ(IOError_Aborted, connection.Write(data, sizeof(data), &written, &progress));
    EXPECT_EQ(0u, written);
    // A write of zero bytes reports a time-out, as a device that takes nothing would.
    EXPECT_EQ(IOError_Timeout, connection.Write(data, 0, &written, nullptr));
    ASSERT_EQ(S_OK, connection.ShutDown());
    char buffer[256];
    uint32_t got = 0;
    std::string answer;
    while (answer.find('\n') == std::string::npos && connection.Read(buffer, sizeof(buffer), &got, nullptr) == S_OK)
        answer.append(buffer, got);
    // A count of 0 at the sink proves that neither the cancelled write nor the zero-byte write
    // sent a byte.
    EXPECT_NE(std::string::npos, answer.find(" 0\n")) << answer;
}

TEST_F(RawTcpPeer, WriteTimeOutMidBufferReportsTheBytesSent)
{
    CIONetwork connection;
    ASSERT_EQ(S_OK, connection.Initialize(PeerAddress("KV_IO_SILENT").c_str()));
    ASSERT_EQ(S_OK, connection.Open(nullptr));
    connection.SetWriteTimeout(1000);
    connection.SetWriteWaitInterval(200);
    // The silent peer reads nothing: once the socket buffers are full the write cannot go on.
    const std::vector<uint8_t> data(64u * 1024u * 1024u, 0x5A);
    uint32_t written = 0;
    // A time-out part-way through still returns S_OK; only the count, strictly between 0 and 64
    // MiB, tells of the shortfall.
    EXPECT_EQ(S_OK, connection.Write(data.data(), static_cast<uint32_t>(data.size()), &written, nullptr));
    EXPECT_GT(written, 0u);
    EXPECT_LT(written, data.size());
    EXPECT_EQ(S_OK, connection.Close());
}

TEST_F(RawTcpPeer, SessionsAreCountedAndTheLastCloseClosesTheSocket)
{
    CIONetwork connection;
    ASSERT_EQ(S_OK, connection.Initialize(PeerAddress("KV_IO_SILENT").c_str()));
    ASSERT_EQ(S_OK, connection.Open(nullptr));
    // Each Open counts a session and each Close removes one; only the Close that brings the count
    // to 0 closes the socket.
    ASSERT_EQ(S_OK, connection.Open(nullptr));
    EXPECT_EQ(2, connection.GetSessionCount());
    EXPECT_EQ(S_OK, connection.Close());
    EXPECT_TRUE(connection.IsOpen());
    EXPECT_EQ(S_OK, connection.Close());
    EXPECT_FALSE(connection.IsOpen());
    EXPECT_EQ(0, connection.GetSessionCount());
}

} // namespace
