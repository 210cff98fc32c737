// The behaviour every device class shares: function slots, typed access, flags kept by Clear, and
// deletion through the root class.
#include <windows.h>

#include <gtest/gtest.h>

#include "devices/Device.h"
#include "devices/DeviceManagerInternal.h"

using namespace KvDeviceManager;

namespace
{

// The smallest device class: a USB-shaped device whose functions the test fills.
class CFakeDevice : public CDeviceT<IUSBDevice>
{
public:
    // The counter is optional: with a null pointer the destructor counts nothing, which is how
    // every test except the deletion one builds the device.
    explicit CFakeDevice(int* deletions = nullptr) : m_deletions(deletions) {}
    ~CFakeDevice() override
    {
        // Counting here, in the most derived destructor, lets a test tell whether a deletion made
        // through a base pointer reached the whole object.
        if (m_deletions != nullptr)
            ++*m_deletions;
    }

    // Fills the identity fields the base class keeps and raises the bad-devnode flag, so a later
    // Clear has something to empty. The progress aggregator and the flag argument are ignored.
    HRESULT Init(const wchar_t* name, KvUtils::CProgressAggregator*, bool) override
    {
        m_serialNumber = name;
        m_modelName = L"Model";
        m_containerId = L"{C}";
        m_badDevNodes = true;
        return S_OK;
    }
    void Add(DeviceFunctionKind kind, const wchar_t* friendlyName)
    {
        // The function is allocated here and passed to SetFunction; the test keeps no pointer to
        // it and never frees it itself.
        CDeviceFunction* function = new CDeviceFunction(kind);
        function->Init(friendlyName, L"driver", L"address");
        SetFunction(function);
    }
    void MarkDriverMissing() { m_driverMissing = true; }

    bool IsInstalled() override { return true; }
    bool IsOnline() override { return true; }
    DeviceConnectionType GetConnectionType() override { return DeviceConnection_USB; }
    HRESULT GetNetworkDevice(INetworkDevice** device) override
    {
        // A USB-shaped device has no network view. A null out pointer is refused as an invalid
        // argument; any other pointer gets the wrong-kind code and is left unwritten.
        return device == nullptr ? KvErrorCode::DevMgrError_InvalidArg : KvErrorCode::DevMgrError_WrongDeviceKind;
    }
    HRESULT GetUSBDevice(IUSBDevice** device) override
    {
        // The USB view is the object itself, so only the null check can fail.
        if (device == nullptr)
            return KvErrorCode::DevMgrError_InvalidArg;
        *device = this;
        return S_OK;
    }
    HRESULT Refresh(KvUtils::CProgressAggregator*) override { return S_OK; }
    HRESULT Install(KvUtils::CProgressAggregator*) override { return S_OK; }
    HRESULT Uninstall(KvUtils::CProgressAggregator*, bool) override { return S_OK; }
    // The serial number doubles as the devnode instance ID, and the bad-devnode list is always
    // empty.
    const std::wstring& GetDevNodeInstanceID() override { return m_serialNumber; }
    const StringList& GetBadDevNodeInstanceIDList() override { return m_bad; }

private:
    int* m_deletions;
    StringList m_bad;
};

// Only Print, kind 4, is filled. Kinds 1 and 11 are valid but empty, while 0, -1 and 12 lie
// outside the valid kinds, and all of these must answer false.
TEST(DeviceModel, HasFunctionOnlyForFilledSlotsOfValidKinds)
{
    CFakeDevice device;
    device.Add(DeviceFunction_Print, L"Queue");
    struct Case
    {
        int kind;
        bool expected;
    } cases[] = {{0, false}, {-1, false}, {12, false}, {4, true}, {1, false}, {11, false}};
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, device.HasFunction(static_cast<DeviceFunctionKind>(c.kind))) << c.kind;
    EXPECT_TRUE(device.HasAnyFunctionOf({DeviceFunction_Management, DeviceFunction_Print}));
    EXPECT_FALSE(device.HasAnyFunctionOf({DeviceFunction_Management, DeviceFunction_Scan}));
    // An empty list of kinds matches nothing.
    EXPECT_FALSE(device.HasAnyFunctionOf({}));
}

// Two failures are kept apart. A kind that is not filled on a device that has functions is
// NotSupported, while a device with no functions at all answers DeviceError whatever kind is asked
// for.
TEST(DeviceModel, GetFunctionDistinguishesMissingKindFromDeviceWithoutFunctions)
{
    struct Case
    {
        const char* name;
        bool withPrint;
        int kind;
        HRESULT expected;
    } cases[] = {
        {"present kind", true, 4, S_OK},
        {"kind 0 on a device with functions", true, 0, KvErrorCode::DevMgrError_NotSupported},
        {"kind 6 never exists", true, 6, KvErrorCode::DevMgrError_NotSupported},
        {"any kind on a device without functions", false, 4, KvErrorCode::DevMgrError_DeviceError},
    };
    for (const Case& c : cases)
    {
        CFakeDevice device;
        if (c.withPrint)
            device.Add(DeviceFunction_Print, L"Queue");
        IDeviceFunction* function = nullptr;
        EXPECT_EQ(c.expected, device.GetFunction(static_cast<DeviceFunctionKind>(c.kind), &function)) << c.name;
        // The out pointer may be written only on success and must stay null on each failure.
        EXPECT_EQ(c.expected == S_OK, function != nullptr) << c.name;
        if (function != nullptr)
            EXPECT_EQ(L"Queue", function->GetFriendlyName());
    }
    CFakeDevice device;
    // A null out pointer is refused as InvalidArg even on a device without functions, so the
    // argument check comes before the DeviceError answer.
    EXPECT_EQ(KvErrorCode::DevMgrError_InvalidArg, device.GetFunction(DeviceFunction_Print, nullptr));
}

TEST(DeviceModel, BluetoothViewIsNeverAvailable)
{
    CFakeDevice device;
    IBluetoothDevice* bluetooth = nullptr;
    // The fake does not override GetBluetoothDevice, so this is the base class's answer, and the
    // out pointer stays null.
    EXPECT_EQ(KvErrorCode::DevMgrError_WrongDeviceKind, device.GetBluetoothDevice(&bluetooth));
    EXPECT_EQ(nullptr, bluetooth);
    EXPECT_EQ(KvErrorCode::DevMgrError_InvalidArg, device.GetBluetoothDevice(nullptr));
}

TEST(DeviceModel, ClearEmptiesTheIdentityButKeepsSecureAndDriverMissing)
{
    // Clear must empty the serial number, model, container ID, bad-devnode flag and functions, yet
    // leave the secure and driver-missing flags as they were set before it.
    CFakeDevice device;
    device.Init(L"SN", nullptr, false);
    device.Add(DeviceFunction_Scan, L"Scanner");
    device.SetSecure(true);
    device.MarkDriverMissing();
    device.Clear();
    EXPECT_TRUE(device.GetSerialNumber().empty() && device.GetModelName().empty() && device.GetContainerID().empty());
    EXPECT_FALSE(device.HasBadDevNodes());
    EXPECT_FALSE(device.HasAnyFunction());
    EXPECT_TRUE(device.IsSecure());
    EXPECT_TRUE(device.IsDriverMissing());
    EXPECT_FALSE(device.ReservedQuery());
}

TEST(DeviceModel, FunctionInitTreatsNullAsEmptyAndClearKeepsTheKind)
{
    // Init with null texts stores empty strings rather than keeping the earlier values. Clear
    // empties the texts but keeps the kind given to the constructor.
    CDeviceFunction function(DeviceFunction_Fax);
    function.Init(L"a", L"b", L"c");
    function.Init(nullptr, nullptr, nullptr);
    EXPECT_TRUE(function.GetFriendlyName().empty() && function.GetDriverName().empty() && function.GetAddress().empty());
    function.Init(L"a", L"b", L"c");
    function.Clear();
    EXPECT_TRUE(function.GetFriendlyName().empty() && function.GetAddress().empty());
    EXPECT_EQ(DeviceFunction_Fax, function.GetFunctionType());
}

TEST(DeviceModel, DeleteDeviceGoesThroughTheRootClass)
{
    int deletions = 0;
    CFakeDevice* device = new CFakeDevice(&deletions);
    device->Add(DeviceFunction_Print, L"Queue");
    // The cast goes through IUSBDevice, so the IDevice pointer is the one the interface view
    // exposes, as a caller holding that interface would pass it.
    IDevice* asInterface = static_cast<IUSBDevice*>(device);
    DeleteDevice(asInterface);
    // Exactly one destructor run proves that DeleteDevice destroyed the whole fake and not just a
    // base part. The null call must simply do nothing.
    EXPECT_EQ(1, deletions);
    DeleteDevice(nullptr);
}

TEST(DeviceModel, ResultCodesCarryTheSystemFacility)
{
    const HRESULT codes[] = {KvErrorCode::DevMgrError_DeviceFiltered, KvErrorCode::DevMgrError_Fail,
                             KvErrorCode::DevMgrError_InvalidArg, KvErrorCode::DevMgrError_SystemCallFailed};
    // Each code must be a failure and carry facility 0x3E8; the last check pins the whole value of
    // DeviceNotFound.
    for (HRESULT code : codes)
    {
        EXPECT_TRUE(FAILED(code));
        EXPECT_EQ(0x3E8, HRESULT_FACILITY(code));
    }
    EXPECT_EQ(static_cast<HRESULT>(0x83E8FAFDu), KvErrorCode::DevMgrError_DeviceNotFound);
}

// The library's one pair of text comparisons for identifiers, identities and names: letters of
// either case are alike, and a text shorter than what is looked for never holds it.
TEST(DeviceManagerTexts, BeginsWithAndContainsRegardlessOfCase)
{
    struct Case
    {
        const char* proves;
        std::wstring text;
        std::wstring part;
        size_t from;  // where ContainsNoCase starts looking
        bool begins;
        bool contains;
    } cases[] = {
        {"the same letters in the other case", L"URN:UUID:5CA1AB1E", L"urn:uuid:", 0, true, true},
        {"a part longer than the text", L"urn:", L"urn:uuid:", 0, false, false},
        {"an empty part begins every text", L"USB\\VID_7001", L"", 0, true, true},
        {"inside the text, not at its start", L"USB\\VID_7001&PID_1234&MI_00", L"&mi_", 0, false, true},
        {"at or after the index only", L"USB\\VID_7001&MI_00&PID_1234", L"&MI_", 14, false, false},
        {"found from the index on", L"USB\\VID_7001&MI_00&PID_1234", L"&pid_", 14, false, true},
    };
    // In the test texts the backslash is one character, so "&MI_" sits at index 12 and is missed
    // when looking from 14, while "&PID_" at index 18 is found.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.proves);
        EXPECT_EQ(c.begins, BeginsWithNoCase(c.text, c.part));
        EXPECT_EQ(c.contains, ContainsNoCase(c.text, c.part, c.from));
    }
}

} // namespace
