#pragma once
// What the configuration service's tests share: the update application's service request, and the
// simulated printer's record of the requests it answered.
#include "config/tests/TestDevice.h"  // Winsock 2 before windows.h

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "config/ConfigService.h"
#include "config/ServiceModelFactory.h"

namespace KvConfigTest {

const KvDeviceManager::DeviceFunctionKinds kUpdateKinds = {
    KvDeviceManager::DeviceFunction_Management, KvDeviceManager::DeviceFunction_Fax,
    KvDeviceManager::DeviceFunction_Scan, KvDeviceManager::DeviceFunction_Print};

// The update application's service request.
inline HRESULT OpenConfigService(KvDeviceManager::IDevice* device,
                                 KvUtils::TDisposablePtr<KvDeviceModel::IConfigService>& service)
{
    KvDeviceModel::CServiceModelFactory factory;
    KvUtils::TDisposablePtr<KvDeviceModel::IServiceModelBase> base;
    HRESULT hr = factory.CreateServiceAccess(KvDeviceModel::ServiceId_ConfigService, device, nullptr, base.Receive(),
                                             kUpdateKinds);
    if (FAILED(hr))
        return hr;
    return KvDeviceModel::QueryInterface(base.Get(), service.Receive());
}

// One printer's configuration service, opened as the update application opens it, and its data
// adaptor (null when the service did not open). A test asserts what it needs (the adaptor, or the
// objects Get hands out), so a printer that could not be opened ends the test, not the program.
struct CServicePrinter {
    CTestDevice device;
    KvUtils::TDisposablePtr<KvDeviceModel::IConfigService> service;
    KvDeviceModel::CConfigDataAdaptor* adaptor = nullptr;
    HRESULT opened = E_FAIL;

    CServicePrinter(const wchar_t* address, const wchar_t* serial) : device(address, serial)
    {
        opened = OpenConfigService(&device, service);
        auto* concrete = SUCCEEDED(opened) ? dynamic_cast<KvDeviceModel::CConfigService*>(service.Get()) : nullptr;
        adaptor = concrete ? concrete->GetDataAdaptor() : nullptr;
    }
    // Null (and a failure recorded) when the service did not open or refused the interface.
    template <class I>
    KvUtils::TDisposablePtr<I> Get()
    {
        KvUtils::TDisposablePtr<I> object;
        if (!service) {
            ADD_FAILURE() << "the configuration service did not open: 0x" << std::hex << static_cast<unsigned>(opened);
            return object;
        }
        EXPECT_EQ(S_OK, service->GetInterface(object.Receive(), nullptr));
        return object;
    }
};

// An object of a facade class made by hand, with the caller's reference.
template <class TObject>
KvUtils::TDisposablePtr<TObject> Made()
{
    TObject* object = new TObject();
    object->AddRef();
    return KvUtils::TDisposablePtr<TObject>(object);
}

// How many requests for the target the simulated printer at host:port has answered so far (its
// control channel's record); -1 when the printer cannot be asked.
int CountPrinterRequests(const std::string& host, int port, const std::string& method, const std::string& target);

// The raw answer (status line, headers, body) of the printer's control channel to method and path
// (with the body, JSON, for the changes it asks for); empty when the printer cannot be reached.
std::string AskPrinterControl(const std::string& host, int port, const std::string& method, const std::string& path,
                              const std::string& body = std::string());

// Puts the simulated printer back to its scenario's start (answer sequences, jobs, scripted states),
// so that a test relying on a first answer holds on every run against the same fleet; false when
// the printer refused or cannot be reached.
bool ResetPrinter(const std::string& host, int port);

// Holds the simulated printer's answers for one path: each request for it waits at the printer
// until Release (or the end of this object, or the printer's own safety time-out of 120 s). A test
// looks at its client while such a request is under way without counting on any delay being long
// enough: it waits until the request is held, looks, and releases.
class CHeldAnswers {
public:
    CHeldAnswers(const std::string& host, int port, const std::string& path);
    ~CHeldAnswers() { Release(); }
    CHeldAnswers(const CHeldAnswers&) = delete;
    CHeldAnswers& operator=(const CHeldAnswers&) = delete;

    // Whether the printer took the hold.
    bool Armed() const { return m_armed; }
    // Waits until a request of the method for the path waits at the printer: true once it does;
    // false at the deadline, or once stop is set (the client is done without having asked).
    bool WaitUntilHeld(const std::string& method, DWORD deadlineMs, const std::atomic<bool>& stop) const;
    // Lets the held requests go on and ends the hold; true when the printer did.
    bool Release();

private:
    std::string m_host;
    int m_port;
    std::string m_path;
    bool m_armed = false;
};

// The bodies of the method's requests to the target that the printer recorded, oldest first.
std::vector<std::string> PrinterBodies(const std::string& host, int port, const std::string& method,
                                       const std::string& target);

} // namespace KvConfigTest
