// The connection factory's choice of class and initialisation, with fake devices for each road.
#include <gtest/gtest.h>

#include "io/iostack/IoFactory.h"
#include "io/iostack/StubConnection.h"
#include "io/iostack/tests/FakeDevices.h"

using namespace KvIOStack;
using namespace KvIOStackTest;
using KvDeviceManager::DeviceFunction_Management;
using KvDeviceManager::DeviceFunction_Print;
using KvDeviceManager::DeviceFunction_Scan;

namespace {

// Follows whether the library was built with the USB connection class, so the USB test can expect
// either outcome.
constexpr bool kUsbConnectionBuilt =
#ifdef KV_IOSTACK_HAS_USB_CONNECTION
    true;
#else
    false;
#endif

// Deleter for ConnectionPtr: connections are given back with Dispose instead of delete, and a null
// pointer is skipped.
struct Released {
    void operator()(IDeviceConnection* c) const { if (c) c->Dispose(); }
};
using ConnectionPtr = std::unique_ptr<IDeviceConnection, Released>;

struct NetworkCase {
    const char* proves;
    bool secure;
    bool installed;
    const wchar_t* functionAddress;  // of the management function (kind 1)
    // The kinds handed to the factory; the device itself always has Management and Print.
    DeviceFunctionKinds kinds;
    bool expectConnection;
    bool expectSecure;
    const wchar_t* expectHost;
    const wchar_t* expectPort;
};

const NetworkCase kNetworkCases[] = {
    {"an installed device is initialised from its functions, port 80 by default", false, true, L"10.1.2.3",
     {DeviceFunction_Management}, true, false, L"10.1.2.3", L"80"},
    {"an installed secure device without a port gets the HTTPS connection on 443", true, true, L"10.1.2.3",
     {DeviceFunction_Management}, true, true, L"10.1.2.3", L"443"},
    {"a device that is not installed is initialised from its IP address, kinds ignored", false, false,
     L"10.9.9.9:8080", {DeviceFunction_Scan}, true, false, L"192.0.2.7", L"80"},
    {"a kinds list with no kind the device has gives no connection", false, true, L"10.1.2.3", {DeviceFunction_Scan},
     false, false, nullptr, nullptr},
    {"the address comes from the last kind of the list that the device has", false, true, L"10.1.2.3:8000",
     {DeviceFunction_Scan, DeviceFunction_Management, DeviceFunction_Print}, true, false, L"10.4.4.4", L"9100"},
};

class NetworkRoad : public ::testing::TestWithParam<NetworkCase> {};

TEST_P(NetworkRoad, ChoosesClassAndAddress)
{
    const NetworkCase& c = GetParam();
    // The IP that a device that is not installed falls back to.
    CFakeNetworkDevice device(L"192.0.2.7");
    device.SetSecure(c.secure);
    device.SetInstalled(c.installed);
    device.AddFunction(DeviceFunction_Management, c.functionAddress);
    // Every case also gets a print function, so only the kinds list decides whether it is used.
    device.AddFunction(DeviceFunction_Print, L"10.4.4.4:9100");
    ConnectionPtr connection(CIOFactory::CreateDeviceConnection(&device, c.kinds));
    ASSERT_EQ(c.expectConnection, connection != nullptr) << c.proves;
    // A case that expects no connection ends here, once the null check has passed.
    if (!connection)
        return;
    EXPECT_EQ(KvDeviceManager::DeviceConnection_Network, connection->GetConnectionType()) << c.proves;
    EXPECT_EQ(c.expectSecure, connection->IsSecure()) << c.proves;
    EXPECT_STREQ(c.expectHost, connection->GetAddress()) << c.proves;
    EXPECT_STREQ(c.expectPort, connection->GetPort()) << c.proves;
}

INSTANTIATE_TEST_SUITE_P(Factory, NetworkRoad, ::testing::ValuesIn(kNetworkCases));

TEST(Factory, OtherConnectionTypesAndNullDeviceGiveNoConnection)
{
    // Each raw type is one the factory refuses; both factory overloads, by kinds and by address,
    // are checked for it.
    for (int type : {0, 3, 5}) {
        CFakeOtherDevice device(type);
        device.AddFunction(DeviceFunction_Management, L"10.1.2.3");
        EXPECT_EQ(nullptr, CIOFactory::CreateDeviceConnection(&device, DeviceFunctionKinds{DeviceFunction_Management}))
            << "type " << type;
        EXPECT_EQ(nullptr, CIOFactory::CreateDeviceConnection(&device, std::wstring(L"10.1.2.3"))) << "type " << type;
    }
    EXPECT_EQ(nullptr, CIOFactory::CreateDeviceConnection(nullptr, DeviceFunctionKinds{DeviceFunction_Management}));
    EXPECT_EQ(nullptr, CIOFactory::CreateDeviceConnection(nullptr, std::wstring(L"10.1.2.3")));
}

TEST(Factory, SecureDeviceWithFirmwareAddressKeepsPort9100AndHasNoRawChannel)
{
    CFakeNetworkDevice device(L"192.0.2.7");
    device.SetSecure(true);
    // Created by address rather than by kinds; on a secure device the :9100 suffix is kept instead
    // of becoming 443.
    ConnectionPtr connection(CIOFactory::CreateDeviceConnection(&device, std::wstring(L"192.0.2.7:9100")));
    ASSERT_TRUE(connection);
    EXPECT_TRUE(connection->IsSecure());
    EXPECT_STREQ(L"9100", connection->GetPort());
    char byte = 0;
    // Starts at 7 so the test sees a failed Write set it back to 0.
    uint32_t moved = 7;
    // The secure connection answers raw Write and Read with IOError_Fail rather than moving bytes
    // on port 9100.
    EXPECT_EQ(KvErrorCode::IOError_Fail, connection->Write(&byte, 1, &moved, nullptr));
    EXPECT_EQ(0u, moved);
    EXPECT_EQ(KvErrorCode::IOError_Fail, connection->Read(&byte, 1, &moved, nullptr));
}

struct SecurePortCase {
    const wchar_t* address;
    const wchar_t* port;
};

TEST(Factory, SecureConnectionPortsFollowTheHttpsRules)
{
    // Ports 80 and 8088 and no port at all become 443; 8443 and 9100 are kept.
    const SecurePortCase cases[] = {
        {L"10.0.0.1:80", L"443"}, {L"10.0.0.1:8088", L"443"}, {L"10.0.0.1", L"443"},
        {L"10.0.0.1:8443", L"8443"}, {L"10.0.0.1:9100", L"9100"},
    };
    for (const SecurePortCase& c : cases) {
        IDeviceConnection* raw = CIOFactory::CreateNetworkConnection(true);
        ASSERT_NE(nullptr, raw);
        // The connection gets an AddRef before ConnectionPtr takes it; the deleter calls Dispose
        // at the end of each pass.
        raw->AddRef();
        ConnectionPtr connection(raw);
        ASSERT_EQ(S_OK, connection->Initialize(c.address));
        EXPECT_STREQ(c.port, connection->GetPort()) << c.address;
    }
}

TEST(Factory, TestDoubleTypeGivesTheStub)
{
    // The test-double connection type makes the factory return the stub, recognised here by its
    // IStubOptions interface.
    CFakeOtherDevice device(KvDeviceManager::DeviceConnection_TestDouble);
    ConnectionPtr connection(CIOFactory::CreateDeviceConnection(&device, DeviceFunctionKinds{DeviceFunction_Management}));
    ASSERT_TRUE(connection);
    EXPECT_NE(nullptr, dynamic_cast<KvTest::IStubOptions*>(connection.get()));
}

TEST(Factory, UsbRoadMakesTheUsbConnectionWhenItIsBuilt)
{
    CFakeUsbDevice device;
    // The print function's address is a device-interface path, which the USB connection is opened
    // by.
    device.AddFunction(DeviceFunction_Print, L"\\\\?\\usb#vid_0000&pid_0000#1#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}");
    ConnectionPtr connection(CIOFactory::CreateDeviceConnection(&device, DeviceFunctionKinds{DeviceFunction_Print}));
    if (!kUsbConnectionBuilt) {
        // Without the USB connection class in the library the USB road ends in no connection.
        EXPECT_EQ(nullptr, connection.get());
        return;
    }
    ASSERT_TRUE(connection);
    EXPECT_EQ(KvDeviceManager::DeviceConnection_USB, connection->GetConnectionType());
    EXPECT_STREQ(L"localhost", connection->GetAddress());
    // The USB connection has no network host or port: it reports localhost and a null port.
    EXPECT_EQ(nullptr, connection->GetPort());
    // A kinds list the device does not have makes initialisation fail.
    EXPECT_EQ(nullptr, CIOFactory::CreateDeviceConnection(&device, DeviceFunctionKinds{DeviceFunction_Scan}));
}

TEST(Factory, CloneKeepsTheAddressAndChoosesTheFamily)
{
    IDeviceConnection* raw = CIOFactory::CreateNetworkConnection(false);
    raw->AddRef();
    ConnectionPtr plain(raw);
    // The brackets are dropped from the host, and 8080 stays the port.
    ASSERT_EQ(S_OK, plain->Initialize(L"[fe80::1]:8080"));
    EXPECT_STREQ(L"fe80::1", plain->GetAddress());
    ConnectionPtr secure(plain->Clone(true));
    ASSERT_TRUE(secure);
    EXPECT_TRUE(secure->IsSecure());
    EXPECT_STREQ(L"fe80::1", secure->GetAddress());
    // Clone(true) carries the host and port 8080 over unchanged to a connection that reports
    // itself secure.
    EXPECT_STREQ(L"8080", secure->GetPort());
}

} // namespace
