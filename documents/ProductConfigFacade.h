#pragma once
// What the facades over a printer's product configuration (CProductInfo, CProductSettings) hold:
// the printer's HTTP client and data adaptor (referenced) and its document cache (not referenced:
// it outlives the facade, which the configuration service releases first).
#include "documents/XmlDocumentCache.h"  // Winsock 2 before windows.h

#include "documents/DataAdaptorImpl.h"
#include "io/httpclient/HttpClient.h"

namespace KvDeviceModel {

class CProductConfigFacade {
protected:
    CProductConfigFacade() = default;
    ~CProductConfigFacade()
    {
        if (m_pHTTPClient)
            m_pHTTPClient->Dispose();
        if (m_pDataAdaptor)
            m_pDataAdaptor->Dispose();
    }
    CProductConfigFacade(const CProductConfigFacade&) = delete;
    CProductConfigFacade& operator=(const CProductConfigFacade&) = delete;

    // All three must be given (E_INVALIDARG otherwise, nothing changed).
    HRESULT Bind(KvIOStack::IHTTPClient* client, IDataAdaptor* adaptor, IXmlDocumentCache* cache)
    {
        if (client == nullptr || adaptor == nullptr || cache == nullptr)
            return E_INVALIDARG;
        client->AddRef();
        adaptor->AddRef();
        if (m_pHTTPClient)
            m_pHTTPClient->Dispose();
        if (m_pDataAdaptor)
            m_pDataAdaptor->Dispose();
        m_pHTTPClient = client;
        m_pDataAdaptor = adaptor;
        m_pDocumentCache = cache;
        return S_OK;
    }
    bool IsBound() const { return m_pHTTPClient != nullptr && m_pDataAdaptor != nullptr && m_pDocumentCache != nullptr; }

    KvIOStack::IHTTPClient* m_pHTTPClient = nullptr;
    IDataAdaptor* m_pDataAdaptor = nullptr;
    IXmlDocumentCache* m_pDocumentCache = nullptr;
};

} // namespace KvDeviceModel
