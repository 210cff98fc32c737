// Addresses of the raw TCP connection, as the firmware transfer and the HTTP client give them, and
// the ports the secure connection opens on.
#include <gtest/gtest.h>

#include "io/iostack/NetworkConnection.h"
#include "io/iostack/SecureConnection.h"

using namespace KvIOStack;

namespace {

// Host and port are checked only when result is S_OK; the refused cases leave them null.
struct AddressCase {
    const char* proves;
    const wchar_t* address;
    HRESULT result;
    const wchar_t* host;
    const wchar_t* port;
};

const AddressCase kAddressCases[] = {
    {"an address without a port gets port 80", L"192.168.1.20", S_OK, L"192.168.1.20", L"80"},
    {"the firmware port is kept", L"192.168.1.20:9100", S_OK, L"192.168.1.20", L"9100"},
    {"an IPv6 address in brackets splits into host and port", L"[fe80::1]:8080", S_OK, L"fe80::1", L"8080"},
    {"a bare host name without dot or colon is refused", L"printer", KvErrorCode::IOError_Fail, nullptr, nullptr},
    {"an empty address is refused", L"", KvErrorCode::IOError_Fail, nullptr, nullptr},
};

class NetworkAddress : public ::testing::TestWithParam<AddressCase> {};

TEST_P(NetworkAddress, SplitsHostAndPort)
{
    const AddressCase& c = GetParam();
    CIONetwork connection;
    EXPECT_EQ(c.result, connection.Initialize(c.address)) << c.proves;
    if (c.result != S_OK)
        return;
    EXPECT_STREQ(c.host, connection.GetAddress()) << c.proves;
    EXPECT_STREQ(c.port, connection.GetPort()) << c.proves;
    // GetServiceAddress returns the address exactly as given, port included, not the split host.
    EXPECT_STREQ(c.address, connection.GetServiceAddress()) << c.proves;
}

INSTANTIATE_TEST_SUITE_P(RawTcp, NetworkAddress, ::testing::ValuesIn(kAddressCases));

struct SecureOpenPortCase {
    const char* proves;
    const wchar_t* address;
    // The result Open must return; Initialize is expected to accept every one of these addresses.
    HRESULT open;
};

// Opening makes the WinINet session only; nothing is sent before the first exchange.
const SecureOpenPortCase kSecureOpenPortCases[] = {
    {"the highest port opens", L"127.0.7.1:65535", S_OK},
    {"a port with a leading zero opens", L"127.0.7.1:08443", S_OK},
    {"an address without a port opens on 443", L"127.0.7.1", S_OK},
    {"a port beyond 16 bits is refused, not taken modulo 65536", L"127.0.7.1:70000", KvErrorCode::IOError_Fail},
    {"full-width digits are no port", L"127.0.7.1:\uFF18\uFF10", KvErrorCode::IOError_Fail},
    {"a port that is no number is refused, not read as the default port", L"127.0.7.1:abc", KvErrorCode::IOError_Fail},
    {"port 0 is refused, not read as the default port", L"127.0.7.1:0", KvErrorCode::IOError_Fail},
    {"digits followed by other text are no port", L"127.0.7.1:443x", KvErrorCode::IOError_Fail},
    {"a sign is no part of a port", L"127.0.7.1:+443", KvErrorCode::IOError_Fail},
};

class SecurePort : public ::testing::TestWithParam<SecureOpenPortCase> {};

TEST_P(SecurePort, OpensOnlyOnATcpPort)
{
    const SecureOpenPortCase& c = GetParam();
    CIOSecureT<CIONetwork> connection;
    // Initialize accepts even 70000 and abc, so the port is judged only when Open makes the
    // session.
    ASSERT_EQ(S_OK, connection.Initialize(c.address)) << c.proves;
    EXPECT_EQ(c.open, connection.Open(nullptr)) << c.proves;
    // IsOpen must agree with Open's result, so a refused port leaves the connection closed.
    EXPECT_EQ(c.open == S_OK, connection.IsOpen()) << c.proves;
    // Close returns S_OK whether or not Open succeeded.
    EXPECT_EQ(S_OK, connection.Close()) << c.proves;
}

INSTANTIATE_TEST_SUITE_P(Https, SecurePort, ::testing::ValuesIn(kSecureOpenPortCases));

TEST(RawTcp, ReadAndWriteOnAClosedConnectionFailAtOnce)
{
    CIONetwork connection;
    // Initialize alone opens nothing, so the connection stays closed for everything below.
    ASSERT_EQ(S_OK, connection.Initialize(L"127.0.7.1:9"));
    char byte = 0;
    // Starts at 5 so the test sees the failed Read set it to 0.
    uint32_t moved = 5;
    EXPECT_EQ(KvErrorCode::IOError_Fail, connection.Read(&byte, 1, &moved, nullptr));
    EXPECT_EQ(0u, moved);
    EXPECT_EQ(KvErrorCode::IOError_Fail, connection.Write(&byte, 1, &moved, nullptr));
    // A null buffer on this closed connection also fails with IOError_Fail.
    EXPECT_EQ(KvErrorCode::IOError_Fail, connection.Read(nullptr, 1, &moved, nullptr));
    EXPECT_FALSE(connection.IsOpen());
    EXPECT_EQ(S_OK, connection.Close());
}

struct DeviceErrorCase {
    HRESULT deviceManager;
    HRESULT connection;
};

TEST(RawTcp, DeviceManagerErrorsMapToConnectionErrors)
{
    // S_OK passes through; the four listed device-manager codes become IOError_DeviceError,
    // Error_Cancelled becomes IOError_Aborted, and the remaining device-manager code and E_FAIL
    // become IOError_Fail.
    const DeviceErrorCase cases[] = {
        {S_OK, S_OK},
        {static_cast<HRESULT>(0x83E8FAEFu), KvErrorCode::IOError_DeviceError},
        {static_cast<HRESULT>(0x83E8FAFAu), KvErrorCode::IOError_DeviceError},
        {static_cast<HRESULT>(0x83E8FAFBu), KvErrorCode::IOError_DeviceError},
        {static_cast<HRESULT>(0x83E8FAFDu), KvErrorCode::IOError_DeviceError},
        {KvErrorCode::Error_Cancelled, KvErrorCode::IOError_Aborted},
        {static_cast<HRESULT>(0x83E8FAF2u), KvErrorCode::IOError_Fail},
        {E_FAIL, KvErrorCode::IOError_Fail},
    };
    CIONetwork connection;
    for (const DeviceErrorCase& c : cases)
        EXPECT_EQ(c.connection, connection.MapDeviceManagerError(c.deviceManager)) << std::hex << c.deviceManager;
}

} // namespace
