#pragma once
// A printer's identity from its product configuration resource (firmware version, serial number,
// model, download identifier, ...), and the printer's clock. IProductInfo is what the update
// workflow asks the configuration service for; CProductInfo implements it over a printer's
// document cache, and CProductConfigDynDataAdaptorHelper is the short-lived reader and writer of
// the resource that every operation builds on its stack.
#include "documents/XmlDocumentCache.h"  // Winsock 2 before windows.h

#include <cstdint>
#include <string>
#include <vector>

#include "documents/DataAdaptorImpl.h"
#include "documents/SchemaEnumeration.h"
#include "foundation/utils/Disposable.h"
#include "foundation/utils/SystemTimeWrapper.h"
#include "io/httpclient/HttpClient.h"

namespace KvDeviceModel {

struct ProductInfo {
    std::wstring Manufacturer;
    std::wstring MakeAndModelBase;
    std::wstring MakeAndModelFamily;
    std::wstring MakeAndModel;
    std::wstring ProductNumber;
    std::wstring SerialNumber;
    std::wstring ServiceID;
    std::wstring VersionRevision;  // the firmware version
    std::wstring SKUIdentifier;
    KvUtils::SystemTimeWrapper VersionDate;  // year, month and day only
    std::wstring UUID;
    bool PasswordSet = false;
    int32_t SuccessfulAttemptsRemaining = 0;
    int32_t FailedAttemptsRemaining = 0;
    std::wstring PasswordStatus;
    int32_t RegionSetupCode = -1;
    std::wstring MakeAndModelAppend;
};

class IProductInfo : public virtual IDisposable {
public:
    virtual ~IProductInfo() {}
    virtual HRESULT GetProductInfo(ProductInfo& info, KvUtils::CProgressAggregator* progress) = 0;
    virtual HRESULT SetTimeStamp(const SYSTEMTIME& time, bool hasZone, uint16_t zoneMinutes,
                                 KvUtils::CProgressAggregator* progress) = 0;
    virtual HRESULT GetFirmwareDownloadId(std::vector<uint8_t>& id, KvUtils::CProgressAggregator* progress) = 0;
};

class CProductInfo : public IDisposableImpl, public IProductInfo {
public:
    CProductInfo() = default;
    ~CProductInfo() override;

    // All three must be given; the cache is not referenced and must outlive the object.
    HRESULT Initialize(KvIOStack::IHTTPClient* client, IDataAdaptor* adaptor, IXmlDocumentCache* cache);

    HRESULT GetProductInfo(ProductInfo& info, KvUtils::CProgressAggregator* progress) override;
    HRESULT SetTimeStamp(const SYSTEMTIME& time, bool hasZone, uint16_t zoneMinutes,
                         KvUtils::CProgressAggregator* progress) override;
    HRESULT GetFirmwareDownloadId(std::vector<uint8_t>& id, KvUtils::CProgressAggregator* progress) override;
    const char* GetTypeName() override { return "KvDeviceModel::CProductInfo"; }

private:
    KvIOStack::IHTTPClient* m_pHTTPClient = nullptr;
    IDataAdaptor* m_pDataAdaptor = nullptr;
    IXmlDocumentCache* m_pDocumentCache = nullptr;
};

class CProductConfigDynDataAdaptorHelper {
public:
    explicit CProductConfigDynDataAdaptorHelper(IXmlDocumentCache* cache);
    virtual ~CProductConfigDynDataAdaptorHelper();
    CProductConfigDynDataAdaptorHelper(const CProductConfigDynDataAdaptorHelper&) = delete;
    CProductConfigDynDataAdaptorHelper& operator=(const CProductConfigDynDataAdaptorHelper&) = delete;

    HRESULT GetProductInfo(ProductInfo& info, KvUtils::CProgressAggregator* progress);
    // Does not clear serviceId first.
    HRESULT GetServiceID(std::wstring& serviceId, KvUtils::CProgressAggregator* progress);
    HRESULT GetFirmwareDownloadId(std::vector<uint8_t>& id, KvUtils::CProgressAggregator* progress);
    // A new ProductConfigDyn document holding ProductSettings/TimeStamp (one reference).
    HRESULT GetTimeStampCmd(const SYSTEMTIME& time, bool hasZone, uint16_t zoneMinutes, IXmlDocument** document);

    // The ProductInformation element; CXmlNotAccessibleException when the document has none.
    static KvVedraXml::prdcfgdyn::CProductInformation AccessProductInformation(IXmlDocument* document);

protected:
    // Fetches ProductConfigDyn and runs walk over it; the result is what walk returns, or the code
    // of the fetch, or ServiceError_ResourceNotAccessible for a missing element or a bad value.
    template <class TWalk>
    HRESULT ReadProductConfig(KvUtils::CProgressAggregator* progress, TWalk walk);

    IXmlDocumentCache* m_pDocumentCache;
    CSchemaEnumeration m_EnableDisable;
};

} // namespace KvDeviceModel
