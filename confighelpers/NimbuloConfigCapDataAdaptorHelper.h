#pragma once
// Whether a printer's cloud printing service lets an administrator opt in to the cloud services
// and whether the printer can be registered with it, from the service's capabilities resource.
#include "documents/XmlDocumentCache.h"  // Winsock 2 before windows.h

namespace KvDeviceModel {

class CNimbuloConfigCapDataAdaptorHelper {
public:
    explicit CNimbuloConfigCapDataAdaptorHelper(IXmlDocumentCache* cache);
    virtual ~CNimbuloConfigCapDataAdaptorHelper();
    CNimbuloConfigCapDataAdaptorHelper(const CNimbuloConfigCapDataAdaptorHelper&) = delete;
    CNimbuloConfigCapDataAdaptorHelper& operator=(const CNimbuloConfigCapDataAdaptorHelper&) = delete;

    HRESULT IsAdminOptInSupported(bool& supported, KvUtils::CProgressAggregator* progress);
    // optInSupported is only ever set to true (when both capabilities are there).
    HRESULT IsCloudRegistrationSupported(bool& supported, bool& optInSupported, KvUtils::CProgressAggregator* progress);

private:
    template <class TWalk>
    HRESULT ReadCapabilities(KvUtils::CProgressAggregator* progress, TWalk walk);

    IXmlDocumentCache* m_pDocumentCache;
};

} // namespace KvDeviceModel
