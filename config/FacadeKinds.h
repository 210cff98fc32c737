#pragma once
// The three ways the configuration service hands its stack to a small facade: the data adaptor
// alone, the HTTP client with the adaptor, or the device with the adaptor. Each keeps what it gets
// with its own reference (the device without one) until it dies.
#include "config/AdaptorFacade.h"  // Winsock 2 before windows.h

#include "devices/DeviceModel.h"

namespace KvDeviceModel {

// Made with the data adaptor; a null adaptor is refused.
template <class I>
class TDataAdaptorFacade : public TAdaptorFacade<I> {
public:
    HRESULT Initialize(CConfigDataAdaptor* adaptor, KvUtils::IProgress* /*progress*/)
    {
        if (adaptor == nullptr)
            return E_INVALIDARG;
        this->KeepAdaptor(adaptor);
        return S_OK;
    }
};

// Made with the HTTP client and the data adaptor; either null is refused and nothing is kept. The
// client is held only so that the stack outlives the facade: no operation sends through it.
template <class I>
class THttpAdaptorFacade : public TAdaptorFacade<I> {
public:
    ~THttpAdaptorFacade() override
    {
        if (m_pHTTPClient)
            m_pHTTPClient->Dispose();
    }
    HRESULT Initialize(KvIOStack::IHTTPClient* client, CConfigDataAdaptor* adaptor)
    {
        if (client == nullptr || adaptor == nullptr)
            return E_INVALIDARG;
        client->AddRef();
        if (m_pHTTPClient)
            m_pHTTPClient->Dispose();
        m_pHTTPClient = client;
        this->KeepAdaptor(adaptor);
        return S_OK;
    }

protected:
    KvIOStack::IHTTPClient* m_pHTTPClient = nullptr;
};

// Made with the device and the data adaptor; always succeeds. Without an adaptor every operation
// answers ServiceError_NotInitialized.
template <class I>
class TDeviceAdaptorFacade : public TAdaptorFacade<I> {
public:
    HRESULT Initialize(KvDeviceManager::IDevice* device, CConfigDataAdaptor* adaptor)
    {
        m_pDevice = device;
        if (adaptor)
            this->KeepAdaptor(adaptor);
        return S_OK;
    }

protected:
    KvDeviceManager::IDevice* m_pDevice = nullptr;
};

} // namespace KvDeviceModel
