// Service start types against Wine's real service control manager.

#include "foundation/utils/ServiceControl.h"

#include <windows.h>

#include <string>

#include <gtest/gtest.h>

namespace {

// Reads the start type straight from the service control manager rather than through
// CServiceControl, so the test does not check that class with its own code. A failed open or query
// yields 0xFFFFFFFF, which no test expects.
DWORD StartTypeOf(const std::wstring& name)
{
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
    SC_HANDLE service = OpenServiceW(manager, name.c_str(), SERVICE_QUERY_CONFIG);
    DWORD startType = 0xFFFFFFFF;
    // The union gives the config struct its own alignment plus 8192 bytes of room for the strings
    // the query writes after it.
    union {
        QUERY_SERVICE_CONFIGW config;
        BYTE bytes[8192];
    } buffer;
    DWORD needed = 0;
    if (service && QueryServiceConfigW(service, &buffer.config, sizeof(buffer), &needed)) {
        startType = buffer.config.dwStartType;
    }
    if (service) CloseServiceHandle(service);
    if (manager) CloseServiceHandle(manager);
    return startType;
}

TEST(ServiceControlTest, DisabledServiceIsSetToStartOnDemand)
{
    // The process id in the name keeps concurrent runs from creating the same service.
    const std::wstring name = L"KvUtilsTestService" + std::to_wstring(GetCurrentProcessId());
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    ASSERT_NE(manager, nullptr);
    // The service is created disabled so DoQuerySvcDisabled has a disabled service to report; the
    // test never starts it.
    SC_HANDLE service = CreateServiceW(manager, name.c_str(), name.c_str(), SERVICE_ALL_ACCESS,
                                       SERVICE_WIN32_OWN_PROCESS, SERVICE_DISABLED, SERVICE_ERROR_IGNORE,
                                       L"C:\\windows\\system32\\notepad.exe", nullptr, nullptr, nullptr, nullptr,
                                       nullptr);
    ASSERT_NE(service, nullptr) << GetLastError();

    EXPECT_TRUE(KvUtils::CServiceControl::DoQuerySvcDisabled(name));
    KvUtils::CServiceControl::DoEnableSvc(name);
    EXPECT_EQ(StartTypeOf(name), static_cast<DWORD>(SERVICE_DEMAND_START));
    EXPECT_FALSE(KvUtils::CServiceControl::DoQuerySvcDisabled(name));

    DeleteService(service);
    CloseServiceHandle(service);
    CloseServiceHandle(manager);
}

TEST(ServiceControlTest, MissingServiceIsNotDisabled)
{
    EXPECT_FALSE(KvUtils::CServiceControl::DoQuerySvcDisabled(L"KvNoSuchService"));
    KvUtils::CServiceControl::DoEnableSvc(L"KvNoSuchService");  // logs and returns
}

} // namespace
