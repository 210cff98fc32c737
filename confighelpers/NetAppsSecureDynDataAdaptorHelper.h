#pragma once
// Whether a printer's secure network-application settings have proxy and WPAD configuration
// switched on.
#include "documents/XmlDocumentCache.h"  // Winsock 2 before windows.h

#include "io/httpclient/HttpClient.h"

namespace KvDeviceModel {

class CNetAppsSecureDynDataAdaptorHelper {
public:
    CNetAppsSecureDynDataAdaptorHelper(IXmlDocumentCache* cache, KvIOStack::IHTTPClient* client);
    virtual ~CNetAppsSecureDynDataAdaptorHelper();
    CNetAppsSecureDynDataAdaptorHelper(const CNetAppsSecureDynDataAdaptorHelper&) = delete;
    CNetAppsSecureDynDataAdaptorHelper& operator=(const CNetAppsSecureDynDataAdaptorHelper&) = delete;

    // The answer is written only when the printer gives a state; callers preset false.
    HRESULT IsProxyConfigEnabled(bool& enabled, KvUtils::CProgressAggregator* progress);
    HRESULT IsWPADConfigEnabled(bool& enabled, KvUtils::CProgressAggregator* progress);

private:
    HRESULT IsEnabled(bool proxy, bool& enabled, KvUtils::CProgressAggregator* progress);

    IXmlDocumentCache* m_pDocumentCache;
    KvIOStack::IHTTPClient* m_pHTTPClient;
};

} // namespace KvDeviceModel
