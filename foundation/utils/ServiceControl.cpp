/*
 * Reads and changes the start type of a Windows service through the Service Control Manager. Each
 * call opens the manager, then the named service, and wraps both handles in CServiceHandle so they
 * close on every return path. DoQuerySvcDisabled fetches the service configuration in two
 * QueryServiceConfigW calls and checks dwStartType. DoEnableSvc rewrites only the start type.
 * Every failure is logged with its GetLastError code and ends the call early.
 */
#include "foundation/utils/ServiceControl.h"

#include <windows.h>

#include <vector>

#include "foundation/logging/LogFunction.h"
#include "foundation/logging/LogModules.h"

KV_LOG_SOURCE_FILE();

namespace KvUtils {

namespace {
// Owns one SC_HANDLE and closes it on destruction. A null handle is never closed. Copying is
// deleted so that two owners never close the same handle.
class CServiceHandle {
public:
    explicit CServiceHandle(SC_HANDLE handle) : m_handle(handle) {}
    ~CServiceHandle()
    {
        if (m_handle != nullptr) CloseServiceHandle(m_handle);
    }
    CServiceHandle(const CServiceHandle&) = delete;
    CServiceHandle& operator=(const CServiceHandle&) = delete;
    SC_HANDLE Get() const { return m_handle; }

private:
    SC_HANDLE m_handle;
};
} // namespace

bool CServiceControl::DoQuerySvcDisabled(const std::wstring& serviceName)
{
    KV_LOG_FUNCTION(g_pLogUtils, L"KvUtils::CServiceControl::DoQuerySvcDisabled");
    const CServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
    if (manager.Get() == nullptr) {
        KV_LOG_ERROR(L"OpenSCManager failed (%d)\n", static_cast<int>(GetLastError()));
        return false;
    }
    // Declared after manager, so the service handle is closed first and the manager last.
    const CServiceHandle service(OpenServiceW(manager.Get(), serviceName.c_str(), SERVICE_QUERY_CONFIG));
    if (service.Get() == nullptr) {
        KV_LOG_ERROR(L"OpenService failed (%d)\n", static_cast<int>(GetLastError()));
        return false;
    }
    DWORD needed = 0;
    // The first call passes no buffer only to learn the size. Failing with
    // ERROR_INSUFFICIENT_BUFFER is the expected outcome here; any other error ends the query.
    if (!QueryServiceConfigW(service.Get(), nullptr, 0, &needed) && GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
        KV_LOG_ERROR(L"QueryServiceConfig failed (%d)", static_cast<int>(GetLastError()));
        return false;
    }
    // QUERY_SERVICE_CONFIGW holds pointers: keep the buffer aligned for them.
    std::vector<ULONGLONG> buffer((needed + sizeof(ULONGLONG) - 1) / sizeof(ULONGLONG) + 1);
    QUERY_SERVICE_CONFIGW* config = reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buffer.data());
    // The size passed is the whole vector in bytes. For needed = 100, the vector has (100 + 7) / 8
    // + 1 = 14 elements, so 112 bytes are passed.
    if (!QueryServiceConfigW(service.Get(), config, static_cast<DWORD>(buffer.size() * sizeof(ULONGLONG)), &needed)) {
        KV_LOG_ERROR(L"QueryServiceConfig failed (%d)", static_cast<int>(GetLastError()));
        return false;
    }
    return config->dwStartType == SERVICE_DISABLED;
}

void CServiceControl::DoEnableSvc(const std::wstring& serviceName)
{
    KV_LOG_FUNCTION(g_pLogUtils, L"KvUtils::CServiceControl::DoEnableSvc");
    const CServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
    if (manager.Get() == nullptr) {
        KV_LOG_ERROR(L"OpenSCManager failed (%d)\n", static_cast<int>(GetLastError()));
        return;
    }
    // Asks for full access, although ChangeServiceConfigW here needs only the right to change the
    // configuration.
    const CServiceHandle service(OpenServiceW(manager.Get(), serviceName.c_str(), SERVICE_ALL_ACCESS));
    if (service.Get() == nullptr) {
        KV_LOG_ERROR(L"OpenService failed (%d)\n", static_cast<int>(GetLastError()));
        return;
    }
    // SERVICE_NO_CHANGE and the null arguments keep every other setting of the service as it is.
    // The outcome is only logged, since the method returns nothing.
    if (ChangeServiceConfigW(service.Get(), SERVICE_NO_CHANGE, SERVICE_DEMAND_START, SERVICE_NO_CHANGE, nullptr,
                             nullptr, nullptr, nullptr, nullptr, nullptr, nullptr)) {
        KV_LOG_INFO(0, L"Service enabled successfully.\n");
    } else {
        KV_LOG_ERROR(L"ChangeServiceConfig failed (%d)\n", static_cast<int>(GetLastError()));
    }
}

} // namespace KvUtils
