// The service registry, the registration of service 2 and the service-model factory on devices
// the caller holds.
#include "config/tests/TestDevice.h"  // Winsock 2 before windows.h

#include <gtest/gtest.h>

#include "config/ConfigService.h"
#include "config/ServiceModelFactory.h"
#include "config/ServiceRegistry.h"
#include "documents/KvResultCodes.h"

using namespace KvDeviceModel;
using KvConfigTest::CTestDevice;
using KvUtils::TDisposablePtr;

namespace {

// A factory that counts its own life, for the registry's ownership rules.
class CCountingFactory : public IDisposableImpl, public IServiceFactory {
public:
    // The constructor and destructor move the shared counter, so the test can see at any moment
    // how many instances are alive and catch the registry releasing one.
    explicit CCountingFactory(int* alive) : m_alive(alive) { ++*m_alive; }
    ~CCountingFactory() override { --*m_alive; }
    // Nulls the out pointer and answers E_NOTIMPL; the tests here only watch this factory's
    // lifetime and never call it.
    HRESULT CreateInstance(IServiceModelBase** service) override
    {
        *service = nullptr;
        return E_NOTIMPL;
    }

private:
    // Not owned: points at a counter on the test's stack, which must outlive every instance.
    int* m_alive;
};

// The registry is reached through Instance(), so registrations last for the whole process; a
// separate identifier keeps the ownership test from replacing the factory under
// ServiceId_ConfigService.
const int kUnusedServiceId = 77;

} // namespace

TEST(ServiceRegistry, ConfigServiceIsRegisteredAtStartUnderIdentifierTwo)
{
    // No test registers the config-service factory itself, so it must already be present before
    // the lookup below.
    EXPECT_TRUE(CServiceFactoryRegistrar::IsConfigServiceRegistered());
    TDisposablePtr<IServiceFactory> factory;
    ASSERT_EQ(S_OK, CServiceRegistry::Instance().GetServiceFactory(ServiceId_ConfigService, factory.Receive()));
    TDisposablePtr<IServiceModelBase> service;
    // The created service has not been initialised, so its operations answer E_UNEXPECTED or the
    // not-initialised code rather than touching a device.
    ASSERT_EQ(S_OK, factory->CreateInstance(service.Receive()));
    // Uninitialised: the caller's step; the stack's operations answer accordingly.
    EXPECT_EQ(E_UNEXPECTED, service->OpenSession(nullptr, 0));
    std::wstring name;
    EXPECT_EQ(KvErrorCode::ServiceError_NotInitialized, service->GetFriendlyName(name));
}

TEST(ServiceRegistry, UnknownIdentifierGivesNoServiceFactoryAndNullOut)
{
    // A non-null sentinel in the out pointer shows that a failed lookup overwrites it with null.
    IServiceFactory* factory = reinterpret_cast<IServiceFactory*>(0x1);
    EXPECT_EQ(KvErrorCode::ServiceError_NoServiceFactory, CServiceRegistry::Instance().GetServiceFactory(3, &factory));
    EXPECT_EQ(nullptr, factory);
}

TEST(ServiceRegistry, SecondRegistrationReleasesTheFirstAndNullIsRefused)
{
    int alive = 0;
    auto* first = new CCountingFactory(&alive);
    auto* second = new CCountingFactory(&alive);
    ASSERT_EQ(2, alive);
    // A null factory is refused with E_INVALIDARG before anything is stored under the identifier.
    EXPECT_EQ(E_INVALIDARG, CServiceRegistry::Instance().RegisterServiceFactory(kUnusedServiceId, nullptr));
    // The test hands its creation reference to the registry and never releases first or second
    // itself.
    EXPECT_EQ(S_OK, CServiceRegistry::Instance().RegisterServiceFactory(kUnusedServiceId, first));
    EXPECT_EQ(2, alive);  // the registry holds the only reference on the first
    EXPECT_EQ(S_OK, CServiceRegistry::Instance().RegisterServiceFactory(kUnusedServiceId, second));
    EXPECT_EQ(1, alive);  // replacing it released the first
    TDisposablePtr<IServiceFactory> found;
    ASSERT_EQ(S_OK, CServiceRegistry::Instance().GetServiceFactory(kUnusedServiceId, found.Receive()));
    // The cast is needed because CCountingFactory has two bases, so the IServiceFactory subobject
    // address can differ from the object pointer.
    EXPECT_EQ(static_cast<IServiceFactory*>(second), found.Get());
}

TEST(ServiceModelFactory, RefusalsOfTheFirstOperation)
{
    // The defaults give this device Management and Print functions over the network.
    CTestDevice device(L"127.0.0.1:1", L"SERIAL");
    CServiceModelFactory factory;
    IServiceModelBase* service = reinterpret_cast<IServiceModelBase*>(0x1);
    struct Case {
        const char* name;
        int serviceId;
        KvDeviceManager::IDevice* device;
        IServiceModelBase** out;
        HRESULT expected;
        bool outNulled;
    } cases[] = {
        {"null device", ServiceId_ConfigService, nullptr, &service, E_INVALIDARG, false},
        {"null out", ServiceId_ConfigService, &device, nullptr, E_INVALIDARG, false},
        {"unknown service", 3, &device, &service, KvErrorCode::ServiceError_NoServiceFactory, true},
    };
    for (const Case& c : cases) {
        // The sentinel is reset for each case, so a write from one case cannot pass for the next
        // one's result.
        service = reinterpret_cast<IServiceModelBase*>(0x1);
        // The empty braces request no kinds. The null-device and null-out cases must leave the
        // sentinel untouched, while unknown service 3 must null it.
        EXPECT_EQ(c.expected, factory.CreateServiceAccess(c.serviceId, c.device, nullptr, c.out, {})) << c.name;
        if (c.outNulled)
            EXPECT_EQ(nullptr, service) << c.name;
        else
            EXPECT_EQ(reinterpret_cast<IServiceModelBase*>(0x1), service) << c.name;
    }
    // Destroying a null service access is refused with E_FAIL.
    EXPECT_EQ(E_FAIL, factory.DestroyServiceAccess(nullptr));
    // Only the by-name operations start the device-manager library.
    EXPECT_FALSE(factory.IsDeviceManagerLibraryOpen());
}

TEST(ServiceModelFactory, ServiceWhoseInitializationFailsIsDestroyedBeforeTheCallReturns)
{
    struct Case {
        const char* name;
        std::initializer_list<KvDeviceManager::DeviceFunctionKind> deviceKinds;
        KvDeviceManager::DeviceFunctionKinds requested;
        HRESULT expected;
    } cases[] = {
        // 4 is not among the defaults 8, 7, 2, 3, 1: the update application names its kinds.
        {"print only, default kinds", {KvDeviceManager::DeviceFunction_Print}, {},
         KvErrorCode::ServiceError_FunctionTypeNotSupported},
        {"scan only, management requested", {KvDeviceManager::DeviceFunction_Scan},
         {KvDeviceManager::DeviceFunction_Management}, KvErrorCode::ServiceError_FunctionTypeNotSupported},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh device carrying only the kinds listed, and a fresh factory.
        CTestDevice device(L"127.0.0.1:1", L"SERIAL", L"", c.deviceKinds);
        CServiceModelFactory factory;
        // This counts live disposables before the call. Matching the count afterwards shows the
        // service that failed initialisation was disposed inside CreateServiceAccess.
        const size_t before = KvUtils::CDisposableSet::Count();
        IServiceModelBase* service = nullptr;
        EXPECT_EQ(c.expected, factory.CreateServiceAccess(ServiceId_ConfigService, &device, nullptr, &service, c.requested))
            << c.name;
        EXPECT_EQ(nullptr, service) << c.name;
        EXPECT_EQ(before, KvUtils::CDisposableSet::Count()) << c.name << ": the failed service was left alive";
    }
}

TEST(ConfigService, DefaultFunctionKindsComeFromTheTemplateArgument)
{
    // The explicit AddRef is paired with the Dispose at the end.
    CConfigService* service = new CConfigService();
    service->AddRef();
    KvDeviceManager::DeviceFunctionKinds kinds;
    EXPECT_EQ(S_OK, service->GetFunctionTypes(kinds));
    const KvDeviceManager::DeviceFunctionKinds expected = {
        KvDeviceManager::DeviceFunction_ManagementWinUSB, KvDeviceManager::DeviceFunction_VendorWinUSB,
        KvDeviceManager::DeviceFunction_Fax, KvDeviceManager::DeviceFunction_Scan,
        KvDeviceManager::DeviceFunction_Management};
    EXPECT_EQ(expected, kinds);
    // Print is absent from the default kinds list and is reported separately as the primary kind.
    EXPECT_EQ(KvDeviceManager::DeviceFunction_Print, service->GetPrimaryFunctionKind());
    service->Dispose();
}

TEST(ConfigService, DeviceFolderIsSerialElseMacWithoutColonsElseAStableName)
{
    struct Case {
        const char* name;
        std::wstring serial;
        std::wstring mac;
        KvDeviceManager::DeviceConnectionType type;
        std::wstring expected;
    } cases[] = {
        {"serial wins", L"SIM2345", L"02:11:22:33:44:55", KvDeviceManager::DeviceConnection_Network, L"SIM2345"},
        {"mac without colons", L"", L"02:1a:22:3B:44:55", KvDeviceManager::DeviceConnection_Network, L"021a223B4455"},
        {"no serial, no mac: the container", L"", L"", KvDeviceManager::DeviceConnection_TestDouble, L"container-7"},
    };
    for (const Case& c : cases) {
        // Only the third case gets a container id, chosen by its expected value, so the first two
        // fall through to serial or MAC.
        CTestDevice device(L"127.0.0.1:1", c.serial, c.mac, {KvDeviceManager::DeviceFunction_Management}, c.type);
        if (c.expected == L"container-7")
            device.SetContainer(L"container-7");
        // Traced: serial empty and MAC "02:1a:22:3B:44:55" drop the colons but keep the letter
        // case, giving "021a223B4455".
        EXPECT_EQ(c.expected, CConfigService::DeviceFolderOf(&device)) << c.name;
    }
}

TEST(ServiceModelFactory, ByAddressRequestWithoutADeviceFailsAsOpenFailedAndClosesTheLibraryLater)
{
    // The factory is heap-allocated and AddRef'd because the Dispose at the end must be able to
    // release it.
    auto* factory = new CServiceModelFactory();
    factory->AddRef();
    IServiceModelBase* service = reinterpret_cast<IServiceModelBase*>(0x1);
    // The device manager has no device class for the test double: nothing is opened.
    EXPECT_EQ(KvErrorCode::ServiceError_OpenFailed,
              factory->CreateServiceAccess(ServiceId_ConfigService, std::wstring(L"NoSuchPrinter"),
                                           KvDeviceManager::DeviceConnection_TestDouble, nullptr, &service, false, 0));
    // Unlike the unknown-service refusal, ServiceError_OpenFailed leaves the sentinel in place.
    EXPECT_EQ(reinterpret_cast<IServiceModelBase*>(0x1), service);
    // The by-address request opened the device-manager library even though no device was found, in
    // contrast with the refusals above.
    EXPECT_TRUE(factory->IsDeviceManagerLibraryOpen());
    KvDeviceManager::IDeviceManager* manager = nullptr;
    // This hands out the manager that the failed request opened; the manager is still alive until
    // Dispose.
    EXPECT_EQ(S_OK, factory->AccessDeviceManager(&manager));
    EXPECT_NE(nullptr, manager);
    factory->Dispose();  // closes the manager and the library it opened
}
