// The raw TCP connection against native loopback peers (started by iostack_peers.py): a firmware-
// sized stream arrives byte-exact, and refused connect, connect time-out, read time-out and
// cancellation each give their code.
#include <gtest/gtest.h>

#include <winsock2.h>
#include <windows.h>
#include <wincrypt.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/utils/Progress.h"
#include "io/iostack/NetworkConnection.h"

using namespace KvIOStack;
using namespace KvErrorCode;

namespace {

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
    bool OnProgress(double, int, va_list) override { return static_cast<LONG>(GetTickCount() - m_deadline) < 0; }

private:
    DWORD m_deadline;
};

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
    void SetUp() override
    {
        if (PeerAddress("KV_IO_SINK").empty())
            FAIL() << "run through iostack_peers.py, which starts the loopback peers";
    }
};

TEST_F(RawTcpPeer, FirmwareSizedStreamArrivesByteExact)
{
    const uint32_t kTotal = 64u * 1024u * 1024u;
    const uint32_t kBlock = 2048;
    CIONetwork connection;
    ASSERT_EQ(S_OK, connection.Initialize(PeerAddress("KV_IO_SINK").c_str()));
    // The firmware transfer's time-outs.
    connection.SetOpenTimeout(500);
    connection.SetWriteWaitInterval(1000);
    connection.SetWriteTimeout(10000);
    ASSERT_EQ(S_OK, connection.Open(nullptr));

    CSha256 sent;
    std::vector<uint8_t> block(kBlock);
    uint32_t state = 0x12345678;
    for (uint32_t offset = 0; offset < kTotal; offset += kBlock) {
        for (uint8_t& b : block) {
            state = state * 1664525u + 1013904223u;
            b = static_cast<uint8_t>(state >> 24);
        }
        uint32_t written = 0;
        ASSERT_EQ(S_OK, connection.Write(block.data(), kBlock, &written, nullptr)) << "at " << offset;
        ASSERT_EQ(kBlock, written) << "at " << offset;
        sent.Add(block.data(), kBlock);
    }
    ASSERT_EQ(S_OK, connection.ShutDown());  // half-close: the sink answers once it sees the end

    std::string answer;
    char buffer[256];
    while (answer.find('\n') == std::string::npos) {
        uint32_t got = 0;
        ASSERT_EQ(S_OK, connection.Read(buffer, sizeof(buffer), &got, nullptr));
        answer.append(buffer, got);
    }
    EXPECT_EQ(sent.Hex() + " " + std::to_string(kTotal) + "\n", answer);
    EXPECT_EQ(S_OK, connection.JustClose());
}

TEST_F(RawTcpPeer, PeerThatClosedGivesTimeoutAndIsNoLongerOpen)
{
    CIONetwork connection;
    ASSERT_EQ(S_OK, connection.Initialize(PeerAddress("KV_IO_SINK").c_str()));
    ASSERT_EQ(S_OK, connection.Open(nullptr));
    ASSERT_EQ(S_OK, connection.ShutDown());
    std::string answer;
    char buffer[256];
    uint32_t got = 0;
    connection.SetReadTimeout(3000);
    while (answer.find('\n') == std::string::npos && connection.Read(buffer, sizeof(buffer), &got, nullptr) == S_OK)
        answer.append(buffer, got);
    ASSERT_NE(std::string::npos, answer.find(" 0\n"));
    // The sink closed its side: reads complete with zero bytes until the read time-out.
    connection.SetReadTimeout(300);
    EXPECT_EQ(IOError_Timeout, connection.Read(buffer, sizeof(buffer), &got, nullptr));
    EXPECT_EQ(0u, got);
    EXPECT_FALSE(connection.IsOpen());
}

struct FailureCase {
    const char* proves;
    const char* peer;
    DWORD openTimeout;
    HRESULT openResult;
    DWORD minimumMs;
    DWORD maximumMs;
};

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
    EXPECT_FALSE(connection.IsOpen()) << c.proves;
    EXPECT_EQ(0, connection.GetSessionCount()) << c.proves;
}

INSTANTIATE_TEST_SUITE_P(RawTcpPeer, ConnectFailure, ::testing::ValuesIn(kConnectCases));

TEST_F(RawTcpPeer, SilentPeerGivesReadTimeout)
{
    CIONetwork connection;
    ASSERT_EQ(S_OK, connection.Initialize(PeerAddress("KV_IO_SILENT").c_str()));
    ASSERT_EQ(S_OK, connection.Open(nullptr));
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
    EXPECT_EQ(sent.Hex() + " " + std::to_string(16 * 2048) + "\n", answer);
    EXPECT_EQ(S_OK, connection.JustClose());
}

TEST_F(RawTcpPeer, CancelledReadGivesAbortedWithinAWaitInterval)
{
    CIONetwork connection;
    ASSERT_EQ(S_OK, connection.Initialize(PeerAddress("KV_IO_SILENT").c_str()));
    ASSERT_EQ(S_OK, connection.Open(nullptr));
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
    Sleep(5);
    KvUtils::CProgressAggregator progress(&cancelled, 1);
    const char data[] = "never sent";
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
    ASSERT_EQ(S_OK, connection.Open(nullptr));
    EXPECT_EQ(2, connection.GetSessionCount());
    EXPECT_EQ(S_OK, connection.Close());
    EXPECT_TRUE(connection.IsOpen());
    EXPECT_EQ(S_OK, connection.Close());
    EXPECT_FALSE(connection.IsOpen());
    EXPECT_EQ(0, connection.GetSessionCount());
}

} // namespace
