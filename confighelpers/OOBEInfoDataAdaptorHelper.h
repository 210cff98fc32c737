#pragma once
// The printer's first-use status document as text, uninterpreted: the caller parses it.
#include "documents/XmlDocumentCache.h"  // Winsock 2 before windows.h

#include <string>

namespace KvDeviceModel {

class COOBEInfoDataAdaptorHelper {
public:
    explicit COOBEInfoDataAdaptorHelper(IXmlDocumentCache* cache);
    virtual ~COOBEInfoDataAdaptorHelper();
    COOBEInfoDataAdaptorHelper(const COOBEInfoDataAdaptorHelper&) = delete;
    COOBEInfoDataAdaptorHelper& operator=(const COOBEInfoDataAdaptorHelper&) = delete;

    // The body last received for the status in this service (fetched when none was), decoded as
    // UTF-8; the text is left alone on failure.
    HRESULT GetOOBEStatusXMLData(std::wstring& text, KvUtils::CProgressAggregator* progress);

private:
    IXmlDocumentCache* m_pDocumentCache;
};

} // namespace KvDeviceModel
