#pragma once
// The base of a printer's data adaptor: opens and closes its document sessions and, in Initialize,
// reads the printer's discovery tree and registers every announced resource, with the URI and
// revision the printer gives, in the printer's document cache. The URIs stay with that cache;
// the process-wide descriptors are only consulted for a type's volatility.
#include "documents/XmlDocumentCache.h"  // Winsock 2 before windows.h

#include "foundation/utils/Disposable.h"
#include "io/httpclient/HttpClient.h"

namespace KvUtils {
class CProgressAggregator;
}

namespace KvDeviceModel {

class IDataAdaptor : public virtual IDisposable {
public:
    virtual ~IDataAdaptor() {}
    virtual HRESULT Initialize(KvUtils::CProgressAggregator* progress) = 0;
    virtual HRESULT OpenSession(KvUtils::CProgressAggregator* progress, DWORD timeoutMs) = 0;
    virtual HRESULT CloseSession() = 0;
};

class CDataAdaptorImpl : public IDisposableImpl, public IDataAdaptor {
public:
    // Keeps both (either may be null) with a reference each.
    CDataAdaptorImpl(IXmlDocumentCache* cache, KvIOStack::IHTTPClient* client);
    ~CDataAdaptorImpl() override;

    // The discovery-tree walk. A negative result: the printer's resources could not be read.
    HRESULT Initialize(KvUtils::CProgressAggregator* progress) override;
    HRESULT OpenSession(KvUtils::CProgressAggregator* progress, DWORD timeoutMs) override;
    HRESULT CloseSession() override;
    const char* GetTypeName() override { return "KvDeviceModel::CDataAdaptorImpl"; }

protected:
    IXmlDocumentCache* m_pDocumentCache;
    KvIOStack::IHTTPClient* m_pHTTPClient;  // kept for derived adaptors
};

} // namespace KvDeviceModel
