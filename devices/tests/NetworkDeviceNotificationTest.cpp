// What Function Discovery's reports do to a network device: a new instance joins the device's
// collection, a known one does not, and every added instance wakes this device's own installation
// and no other device's, even when two run at once.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "devices/EmulatedFunctionInstance.h"
#include "devices/NetworkDevice.h"

using namespace KvDeviceManager;
using namespace KvPlatform;

namespace
{

// A collection of instances found by their identity (what Windows' collection object does).
class CCollection : public IFunctionInstanceCollection
{
public:
    HRESULT failAdd = S_OK;
    std::vector<IFunctionInstance*> items;
    LONG references = 1;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
    ULONG STDMETHODCALLTYPE Release() override { return --references; }
    HRESULT STDMETHODCALLTYPE GetCount(DWORD* count) override
    {
        *count = static_cast<DWORD>(items.size());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Get(PCWSTR identity, DWORD* index, IFunctionInstance** instance) override
    {
        *instance = nullptr;
        for (size_t i = 0; i < items.size(); ++i)
        {
            PWSTR id = nullptr;
            items[i]->GetID(&id);
            const bool same = id != nullptr && std::wstring(id) == identity;
            CoTaskMemFree(id);
            if (same)
            {
                *index = static_cast<DWORD>(i);
                *instance = items[i];
                items[i]->AddRef();
                return S_OK;
            }
        }
        return S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Item(DWORD index, IFunctionInstance** instance) override
    {
        *instance = index < items.size() ? items[index] : nullptr;
        return *instance != nullptr ? S_OK : E_INVALIDARG;
    }
    HRESULT STDMETHODCALLTYPE Add(IFunctionInstance* instance) override
    {
        if (FAILED(failAdd))
            return failAdd;
        items.push_back(instance);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Remove(DWORD, IFunctionInstance**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Delete(DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DeleteAll() override { return E_NOTIMPL; }
};

// The device with its collection and its event in reach of the test.
class CDevice : public CNetworkDevice
{
public:
    explicit CDevice(CCollection* collection)
    {
        m_pFunctionInstanceCollection = collection;
        if (collection != nullptr)
            collection->AddRef();
    }
    bool Woken() const { return WaitForSingleObject(m_operationSucceeded, 0) == WAIT_OBJECT_0; }
    void Reset() { ResetEvent(m_operationSucceeded); }
};

TEST(NetworkDeviceNotificationTest, ReportsFillTheCollectionAndWakeTheDevice)
{
    CEmulatedFunctionInstance first(L"urn:uuid:0001");
    CEmulatedFunctionInstance again(L"urn:uuid:0001");
    CEmulatedFunctionInstance second(L"urn:uuid:0002");
    struct Case
    {
        const char* proves;
        std::vector<std::pair<QueryUpdateAction, IFunctionInstance*>> reports;
        bool withCollection;
        HRESULT failAdd;
        size_t collected;
        bool woken;
    } cases[] = {
        {"a new instance", {{QUA_ADD, &first}}, true, S_OK, 1, true},
        {"the same instance twice still wakes", {{QUA_ADD, &first}, {QUA_ADD, &again}}, true, S_OK, 1, true},
        {"a second instance is kept too", {{QUA_ADD, &first}, {QUA_ADD, &second}}, true, S_OK, 2, true},
        {"removals and changes do not wake", {{QUA_REMOVE, &first}, {QUA_CHANGE, &second}}, true, S_OK, 0, false},
        {"no collection yet: woken, nothing kept", {{QUA_ADD, &first}}, false, S_OK, 0, true},
        {"no instance", {{QUA_ADD, nullptr}}, true, S_OK, 0, true},
        {"the collection refuses it", {{QUA_ADD, &first}}, true, E_OUTOFMEMORY, 0, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.proves);
        CCollection collection;
        collection.failAdd = c.failAdd;
        {
            CDevice device(c.withCollection ? &collection : nullptr);
            ASSERT_FALSE(device.Woken());
            for (const auto& report : c.reports)
                EXPECT_EQ(S_OK, device.OnUpdate(report.first, 0, report.second));
            EXPECT_EQ(c.collected, collection.items.size());
            EXPECT_EQ(c.woken, device.Woken());
        }
        EXPECT_EQ(1, collection.references) << "the device gives its collection back";
    }
    EXPECT_EQ(1, first.GetReferenceCount());
}

TEST(NetworkDeviceNotificationTest, TwoInstallationsAtOnceWakeOnlyThemselves)
{
    CCollection collectionA;
    CCollection collectionB;
    CDevice a(&collectionA);
    CDevice b(&collectionB);
    CEmulatedFunctionInstance instance(L"urn:uuid:00aa");
    // Function Discovery reports on a thread of its own.
    std::thread reporter([&a, &instance] { a.OnUpdate(QUA_ADD, 0, &instance); });
    reporter.join();
    EXPECT_TRUE(a.Woken());
    EXPECT_FALSE(b.Woken());
    b.OnUpdate(QUA_ADD, 0, &instance);
    EXPECT_TRUE(b.Woken());
    a.Reset();
    EXPECT_FALSE(a.Woken());
    EXPECT_TRUE(b.Woken());
}

TEST(NetworkDeviceNotificationTest, NotificationInterfaceIsCountedNotOwned)
{
    CNetworkDevice device;
    struct Case
    {
        const char* interfaceName;
        IID iid;
        HRESULT expected;
    } cases[] = {
        {"IUnknown", IID_IUnknown, S_OK},
        {"IFunctionDiscoveryNotification", IID_IFunctionDiscoveryNotification, S_OK},
        {"IFunctionInstance", IID_IFunctionInstance, E_NOINTERFACE},
    };
    for (const Case& c : cases)
    {
        void* answered = &device;
        EXPECT_EQ(c.expected, device.QueryInterface(c.iid, &answered)) << c.interfaceName;
        EXPECT_EQ(c.expected == S_OK ? static_cast<IFunctionDiscoveryNotification*>(&device) : nullptr, answered)
            << c.interfaceName;
    }
    EXPECT_EQ(E_INVALIDARG, device.QueryInterface(IID_IUnknown, nullptr));
    EXPECT_EQ(4u, device.AddRef()) << "one of its own, two from the queries";
    EXPECT_EQ(3u, device.Release());
    EXPECT_EQ(2u, device.Release());
    EXPECT_EQ(1u, device.Release());
    EXPECT_EQ(0u, device.Release()) << "a count only: the device is not deleted";
    device.Clear();
    EXPECT_EQ(2u, device.AddRef()) << "Clear starts the count again";
    EXPECT_EQ(S_OK, device.OnError(E_FAIL, 0, nullptr));
    EXPECT_EQ(S_OK, device.OnEvent(FD_EVENTID_SEARCHCOMPLETE, 0, nullptr));
}

} // namespace
