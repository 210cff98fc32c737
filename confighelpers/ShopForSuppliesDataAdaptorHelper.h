#pragma once
// A printer's supplies-ordering request as XML text (ShopForSupplies), as it is or with a referrer
// added, for a caller to pass on to a supplies shop.
#include "documents/XmlDocumentCache.h"  // Winsock 2 before windows.h

#include <string>

namespace KvUtils {
class CProgressAggregator;
}

namespace KvDeviceModel {

class CShopForSuppliesDataAdaptorHelper {
public:
    explicit CShopForSuppliesDataAdaptorHelper(IXmlDocumentCache* cache);
    ~CShopForSuppliesDataAdaptorHelper();
    CShopForSuppliesDataAdaptorHelper(const CShopForSuppliesDataAdaptorHelper&) = delete;
    CShopForSuppliesDataAdaptorHelper& operator=(const CShopForSuppliesDataAdaptorHelper&) = delete;

    // The request as the printer gives it (UTF-8).
    HRESULT GetShopForSuppliesXml(std::string& xml, KvUtils::CProgressAggregator* progress);
    // The request with an ss:Referrer appended when both inputs are given.
    HRESULT GetShopForSuppliesXml(const std::wstring& referrerType, const std::wstring& referrer, std::string& xml,
                                  KvUtils::CProgressAggregator* progress);

private:
    HRESULT Fetch(KvUtils::TDisposablePtr<IXmlDocument>& document, KvUtils::CProgressAggregator* progress);

    IXmlDocumentCache* m_pDocumentCache;
};

} // namespace KvDeviceModel
