// Printers Windows installed over WSD, read from a fake device tree. Function Discovery is not
// reachable here (as under Wine): its walk is skipped and the device is taken to be a printer.
#include <gtest/gtest.h>

#include "devices/WSDNetworkDevice.h"
#include "devices/tests/FakeDeviceTree.h"
#include "foundation/winapi/tests/MockComApi.h"
#include "foundation/winapi/tests/ScopedApiOverride.h"

using namespace KvDeviceManager;
using namespace KvErrorCode;

namespace
{

// Builds a tree with one printer-class devnode under the software PRINTENUM enumerator, carrying
// the given container id. The tests pass either a full braced GUID or "{}".
KvFakeTree::FakeTree WsdPrinterTree(const wchar_t* containerId)
{
    KvFakeTree::FakeTree tree;
    KvFakeTree::FakeDevNode printer;
    printer.id = L"SWD\\PRINTENUM\\{0A1B2C3D-0000-4000-8000-000000000042}";
    printer.setupClass = KvFakeTree::kClassPrinter;
    printer.containerId = containerId;
    tree.devnodes.push_back(printer);
    return tree;
}

TEST(WSDNetworkDeviceTest, IdentityComesFromTheContainerAndFunctionsDefaultToAPrinter)
{
    // The container id {6F1E0042-…} comes back as GUID "urn:uuid:6F1E0042-…": the braces are
    // dropped and the prefix is added.
    KvFakeTree::CFakeWindows windows(WsdPrinterTree(L"{6F1E0042-0000-4000-8000-000000000042}"));
    CWSDNetworkDevice device;
    // The names set before Init are the ones the print function reports afterwards.
    device.SetFriendlyName(L"SimPrinter on WSD");
    device.SetDriverName(L"SimPrinter Class Driver");
    EXPECT_FALSE(device.IsInstalled());
    ASSERT_EQ(S_OK, device.Init(CDevNode(L"SWD\\PRINTENUM\\{0A1B2C3D-0000-4000-8000-000000000042}"), nullptr));
    EXPECT_TRUE(device.IsInstalled());
    EXPECT_EQ(L"urn:uuid:6F1E0042-0000-4000-8000-000000000042", device.GetGUID());
    // Function Discovery is not reachable, so the device is taken to be a printer: Print and
    // Management are present, Scan is not.
    EXPECT_TRUE(device.HasFunction(DeviceFunction_Print));
    EXPECT_TRUE(device.HasFunction(DeviceFunction_Management));
    EXPECT_FALSE(device.HasFunction(DeviceFunction_Scan));
    IDeviceFunction* print = nullptr;
    ASSERT_EQ(S_OK, device.GetFunction(DeviceFunction_Print, &print));
    EXPECT_EQ(L"SimPrinter on WSD", print->GetFriendlyName());
    EXPECT_EQ(L"SimPrinter Class Driver", print->GetDriverName());
    // Install on a device that is already installed is refused.
    EXPECT_EQ(DevMgrError_AlreadyInstalled, device.Install(nullptr));
    // Clear drops the installed state, and Uninstall then fails with DevMgrError_DeviceError.
    device.Clear();
    EXPECT_FALSE(device.IsInstalled());
    EXPECT_EQ(DevMgrError_DeviceError, device.Uninstall(nullptr, false));
}

TEST(WSDNetworkDeviceTest, KeysAndDevnodesThatCannotBeUsedAreRefused)
{
    KvFakeTree::CFakeWindows windows(WsdPrinterTree(L"{}"));
    CWSDNetworkDevice device;
    // An empty key and a zero devnode are both refused as invalid arguments before any lookup.
    EXPECT_EQ(DevMgrError_InvalidArg, device.Init(L"", nullptr, false));
    EXPECT_EQ(DevMgrError_InvalidArg, device.Init(CDevNode(static_cast<DEVINST>(0)), nullptr));
    EXPECT_TRUE(device.IsInstalled()) << "set at the start of every initialisation";
    // A key is looked up among the WSD print queues, and the fake tree has none with this name.
    EXPECT_EQ(DevMgrError_DeviceNotFound, device.Init(L"NO-SUCH-PRINTER", nullptr, false)) << "no WSD queues";
    EXPECT_EQ(S_OK, device.Init(CDevNode(L"SWD\\PRINTENUM\\{0A1B2C3D-0000-4000-8000-000000000042}"), nullptr));
    EXPECT_TRUE(device.GetGUID().empty()) << "a short container id leaves the friendly-name lookup, which finds nothing";
}

// Function Discovery is asked on an apartment of the caller's thread, which is left only when it
// was entered: a thread already in another apartment kind keeps its own.
TEST(WSDNetworkDeviceTest, ApartmentLeftOnlyWhenEntered)
{
    // Each case gives the result CoInitializeEx returns and whether CoUninitialize is expected
    // once for each entry.
    struct Case
    {
        const char* proves;
        HRESULT entered;
        bool leaves;
    } cases[] = {
        {"entered", S_OK, true},
        {"entered again", S_FALSE, true},
        {"another apartment kind", RPC_E_CHANGED_MODE, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.proves);
        KvFakeTree::CFakeWindows windows(WsdPrinterTree(L"{6F1E0042-0000-4000-8000-000000000042}"));
        testing::NiceMock<KvWinApi::CMockComApi> com;
        // The mock replaces g_pComApi only for this scope, so each case starts from fresh counters
        // and defaults.
        KvWinApi::CScopedApiOverride<KvWinApi::IComApi> scoped(g_pComApi, &com);
        int entries = 0;
        int exits = 0;
        ON_CALL(com, CoInitializeEx(testing::_, testing::_)).WillByDefault(testing::Invoke([&](LPVOID, DWORD) {
            ++entries;
            return c.entered;
        }));
        ON_CALL(com, CoUninitialize()).WillByDefault(testing::Invoke([&]() { ++exits; }));
        // CoCreateInstance fails with REGDB_E_CLASSNOTREG, as where Function Discovery is missing,
        // so the walk ends right after entering the apartment.
        ON_CALL(com, CoCreateInstance(testing::_, testing::_, testing::_, testing::_, testing::_))
            .WillByDefault(testing::Return(REGDB_E_CLASSNOTREG));
        CWSDNetworkDevice device;
        device.Init(CDevNode(L"SWD\\PRINTENUM\\{0A1B2C3D-0000-4000-8000-000000000042}"), nullptr);
        EXPECT_GT(entries, 0);
        // S_OK and S_FALSE are balanced by the same number of exits. RPC_E_CHANGED_MODE gets none.
        EXPECT_EQ(c.leaves ? entries : 0, exits);
    }
}

} // namespace
