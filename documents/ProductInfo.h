#pragma once
// A printer's identity from its product configuration resource (firmware version, serial number,
// model, download identifier, ...), and the printer's clock. IProductInfo is what the update
// workflow asks the configuration service for; CProductInfo implements it over a printer's
// document cache, and CProductConfigDynDataAdaptorHelper (its own header, included at the end) is
// the short-lived reader and writer of the resource that every operation builds on its stack.
#include "documents/XmlDocumentCache.h"  // Winsock 2 before windows.h

#include <cstdint>
#include <string>
#include <vector>

#include "documents/DataAdaptorImpl.h"
#include "documents/ProductConfigFacade.h"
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

class CProductInfo : public IDisposableImpl, public IProductInfo, protected CProductConfigFacade {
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
};

} // namespace KvDeviceModel

#include "documents/ProductConfigDynDataAdaptorHelper.h"
