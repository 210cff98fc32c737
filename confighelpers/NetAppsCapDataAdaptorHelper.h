#pragma once
// Whether a printer can be given a web proxy, from its network-applications capabilities.
#include "documents/XmlDocumentCache.h"  // Winsock 2 before windows.h

namespace KvDeviceModel {

class CNetAppsCapDataAdaptorHelper {
public:
    explicit CNetAppsCapDataAdaptorHelper(IXmlDocumentCache* cache);
    virtual ~CNetAppsCapDataAdaptorHelper();
    CNetAppsCapDataAdaptorHelper(const CNetAppsCapDataAdaptorHelper&) = delete;
    CNetAppsCapDataAdaptorHelper& operator=(const CNetAppsCapDataAdaptorHelper&) = delete;

    HRESULT IsProxySupported(bool& supported, KvUtils::CProgressAggregator* progress);

private:
    IXmlDocumentCache* m_pDocumentCache;
};

} // namespace KvDeviceModel
