#pragma once
// The configuration service (service identifier 2): one object per device and query. It builds the
// device's stack (connection, HTTP client, disk cache, document factories, document cache, data
// adaptor), opens sessions on the printer and hands out the typed feature interfaces, one new
// object with one reference per GetInterface call.
//
// How the update application reads a printer:
//
//     KvDeviceModel::CServiceModelFactory factory;
//     KvDeviceModel::IServiceModelBase* base = nullptr;
//     HRESULT hr = factory.CreateServiceAccess(2, device, nullptr, &base, kinds);  // kinds 1,2,3,4
//     KvDeviceModel::IConfigService* service = nullptr;
//     KvDeviceModel::QueryInterface(base, &service);                            // adds a reference
//     base->Dispose();
//     hr = service->OpenSession(nullptr, 1500);           // busy channel retried every 200 ms
//     KvDeviceModel::IProductInfo* info = nullptr;
//     hr = service->GetInterface(&info, nullptr);
//     ...
//     service->CloseSession();
//     service->Dispose();
#include "config/ServiceModelBase.h"  // Winsock 2 before windows.h

namespace KvDeviceModel {

class CConfigService : public TServiceModelBase<IConfigService, CConfigXmlDocumentFactoryAggregator, CConfigDataAdaptor,
                                                0x13278> {
public:
    CConfigService();
    ~CConfigService() override;

    HRESULT GetXmlDocumentCache(IXmlDocumentCache** cache) override;

#define KV_CONFIG_INTERFACE(Interface) HRESULT GetInterface(Interface** out, KvUtils::IProgress* progress) override;
    KV_CONFIG_SERVICE_INTERFACES(KV_CONFIG_INTERFACE)
#undef KV_CONFIG_INTERFACE

    const char* GetTypeName() override { return "KvDeviceModel::CConfigService"; }

private:
    // The creation kinds of the interface table: make the object, Initialize it with the parts of
    // the stack its kind names, hand out the requested interface (the object dies on failure).
    template <class TObject, class I>
    HRESULT GetInterfaceHelper(I** out, KvUtils::IProgress* progress);
    template <class TObject, class I>
    HRESULT GetInterfaceHelperDevice(I** out);
    template <class TObject, class I>
    HRESULT GetInterfaceHelperHttp(I** out);
    template <class TObject, class I>
    HRESULT GetInterfaceHelperHttpDocCache(I** out);
    template <class TObject, class I, class... TParts>
    HRESULT CreateInitialized(I** out, TParts... parts);
    // A job: a job factory of this service's own makes it with the caller's progress.
    template <class I>
    HRESULT GetInterfaceHelperJobFactory(I** out, KvUtils::IProgress* progress);
};

} // namespace KvDeviceModel
