#pragma once
// Whether a printer has an automatic document feeder and an automatic duplexer among its
// media-handling accessories (MediaHandlingCap, kept in the disk cache).
#include "documents/XmlDocumentCache.h"  // Winsock 2 before windows.h

namespace KvUtils {
class CProgressAggregator;
}

namespace KvDeviceModel {

class CMediaHandlingCapDataAdaptorHelper {
public:
    explicit CMediaHandlingCapDataAdaptorHelper(IXmlDocumentCache* cache);
    virtual ~CMediaHandlingCapDataAdaptorHelper();
    CMediaHandlingCapDataAdaptorHelper(const CMediaHandlingCapDataAdaptorHelper&) = delete;
    CMediaHandlingCapDataAdaptorHelper& operator=(const CMediaHandlingCapDataAdaptorHelper&) = delete;

    // A printer without accessories has neither (S_OK); one whose accessories include neither
    // answers ServiceError_ResourceNotAccessible.
    HRESULT IsAdfandDuplexorSupported(bool& adf, bool& duplexer, KvUtils::CProgressAggregator* progress);

private:
    IXmlDocumentCache* m_pDocumentCache;
};

} // namespace KvDeviceModel
