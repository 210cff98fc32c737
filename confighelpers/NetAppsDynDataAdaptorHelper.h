#pragma once
// The printer's web proxy and direct printing, in its network-applications resource. The proxy
// password is the printer's own secret: passed through both ways, never logged.
#include "documents/XmlDocumentCache.h"  // Winsock 2 before windows.h

#include <string>

#include "confighelpers/NetworkCloudRecords.h"
#include "io/httpclient/HttpClient.h"

namespace KvDeviceModel {

class CNetAppsDynDataAdaptorHelper {
public:
    CNetAppsDynDataAdaptorHelper(IXmlDocumentCache* cache, KvIOStack::IHTTPClient* client);
    virtual ~CNetAppsDynDataAdaptorHelper();
    CNetAppsDynDataAdaptorHelper(const CNetAppsDynDataAdaptorHelper&) = delete;
    CNetAppsDynDataAdaptorHelper& operator=(const CNetAppsDynDataAdaptorHelper&) = delete;

    HRESULT GetProxyInfo(ProxyInfo& info, KvUtils::CProgressAggregator* progress);
    HRESULT SetProxyInfo(const ProxyInfo& info, KvUtils::CProgressAggregator* progress);
    // "enabled" switches direct printing on; any other text sends an empty resource.
    HRESULT SetDirectPrint(const std::wstring& state, KvUtils::CProgressAggregator* progress);

private:
    template <class TBuild>
    HRESULT Send(TBuild build, KvUtils::CProgressAggregator* progress);

    IXmlDocumentCache* m_pDocumentCache;
    KvIOStack::IHTTPClient* m_pHTTPClient;
};

} // namespace KvDeviceModel
