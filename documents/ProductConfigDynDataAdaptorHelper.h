#pragma once
// The reader and writer of a printer's product configuration resource (ProductConfigDyn), built on
// the caller's stack over the printer's document cache for one operation: product information,
// the general settings and the clock, and the settings that the configuration service changes
// (auto-off delay, country or region, language, out-of-box state, quiet printing mode, region
// reset). Every writer builds a ProductConfigDyn document holding only its setting and PUTs it to
// this printer's URI of the resource.
#include "documents/ProductInfo.h"  // Winsock 2 before windows.h

#include <cstdint>
#include <string>
#include <vector>

#include "documents/ProductSettings.h"
#include "documents/SchemaEnumeration.h"

namespace KvDeviceModel {

class CProductConfigDynDataAdaptorHelper {
public:
    explicit CProductConfigDynDataAdaptorHelper(IXmlDocumentCache* cache);
    virtual ~CProductConfigDynDataAdaptorHelper();
    // The payload of ResetRegion: a document holding dd:RegionSetup (one reference).
    virtual HRESULT ConstructRegionPayload(const std::wstring& regionSetup, IXmlDocument** document);
    CProductConfigDynDataAdaptorHelper(const CProductConfigDynDataAdaptorHelper&) = delete;
    CProductConfigDynDataAdaptorHelper& operator=(const CProductConfigDynDataAdaptorHelper&) = delete;

    // Product information.
    HRESULT GetProductInfo(ProductInfo& info, KvUtils::CProgressAggregator* progress);
    // Does not clear serviceId first.
    HRESULT GetServiceID(std::wstring& serviceId, KvUtils::CProgressAggregator* progress);
    HRESULT GetFirmwareDownloadId(std::vector<uint8_t>& id, KvUtils::CProgressAggregator* progress);
    // A new ProductConfigDyn document holding ProductSettings/TimeStamp (one reference).
    HRESULT GetTimeStampCmd(const SYSTEMTIME& time, bool hasZone, uint16_t zoneMinutes, IXmlDocument** document);

    // General settings and the clock as text ("2021-03-04T05:06:07", "+01:30" or "-05:30" when the
    // printer gives an offset).
    HRESULT GetProductSettings(ProductSettings& settings, KvUtils::CProgressAggregator* progress);
    HRESULT GetProductTime(std::wstring& time, KvUtils::CProgressAggregator* progress);
    HRESULT GetProductTimePayload(const std::wstring& time, IXmlDocument** document);
    // Always true, with ServiceError_NotInitialized: the printer is not asked.
    HRESULT ProductSupportsTimezone(bool& supported);

    // The settings of the configuration service.
    HRESULT GetRegionResetInfo(RegionResetInfo& info, KvUtils::CProgressAggregator* progress);
    HRESULT ResetRegion(KvIOStack::IHTTPClient* client, const std::wstring& regionSetup,
                        KvUtils::CProgressAggregator* progress);
    HRESULT GetAutoOff(int32_t& index, KvUtils::CProgressAggregator* progress);
    // index: 1 "never", 2 "1_minute", ... 31 "24hours"; anything else sends nothing.
    HRESULT SetAutoOff(KvIOStack::IHTTPClient* client, uint32_t index, KvUtils::CProgressAggregator* progress);
    HRESULT GetCountryAndRegionName(int32_t& peid, std::wstring& name, KvUtils::CProgressAggregator* progress);
    HRESULT SetCountryAndRegionName(KvIOStack::IHTTPClient* client, const std::wstring& name,
                                    KvUtils::CProgressAggregator* progress);
    HRESULT SetCountryAndRegionNameNoReboot(KvIOStack::IHTTPClient* client, const std::wstring& name,
                                            KvUtils::CProgressAggregator* progress);
    HRESULT GetDeviceLanguage(std::wstring& language, KvUtils::CProgressAggregator* progress);
    HRESULT SetDeviceLanguage(KvIOStack::IHTTPClient* client, const std::wstring& language,
                              KvUtils::CProgressAggregator* progress);
    HRESULT GetOobePhase(int32_t& index, KvUtils::CProgressAggregator* progress);
    HRESULT SetWOOBEState(KvIOStack::IHTTPClient* client, KvUtils::CProgressAggregator* progress);
    HRESULT GetQuietModeInfo(QuietModeInfo& info, KvUtils::CProgressAggregator* progress);
    HRESULT SetQuietModeInfo(KvIOStack::IHTTPClient* client, const QuietModeInfo& info,
                             KvUtils::CProgressAggregator* progress);

    // Payload builders: a new ProductConfigDyn document with the setting below ProductSettings
    // (one reference). A cache that gives no document or one without its root gets E_POINTER or
    // E_ACCESSDENIED: an empty document is never sent.
    HRESULT ConstructAutoOffPayload(uint32_t index, IXmlDocument** document);
    HRESULT ConstructCountryAndRegionPayload(const std::wstring& name, IXmlDocument** document, bool noReboot);
    HRESULT ConstructDeviceLanguagePayload(const std::wstring& language, IXmlDocument** document);
    HRESULT ConstructWOOBEStatePayload(const std::wstring& value, IXmlDocument** document);
    HRESULT ConstructQuietModeInfoPayload(const QuietModeInfo& info, IXmlDocument** document);

    // PUTs a ProductConfigDyn document to this printer's URI of the resource (the default URI when
    // the printer announced none).
    HRESULT SendProductConfig(KvIOStack::IHTTPClient* client, IXmlDocument* document,
                              KvUtils::CProgressAggregator* progress);

    // The ProductInformation element; CXmlNotAccessibleException when the document has none.
    static KvVedraXml::prdcfgdyn::CProductInformation AccessProductInformation(IXmlDocument* document);
    // The ProductSettings element; CXmlNotAccessibleException "KvVedraXml::prdcfgdyn2::CProductSettings"
    // when the document has none.
    static KvVedraXml::prdcfgdyn2::CProductSettings AccessProductSettings(IXmlDocument* document);

protected:
    // Fetches ProductConfigDyn and runs walk over it; the result is what walk returns, or the code
    // of the fetch, or ServiceError_ResourceNotAccessible for a missing element or a bad value. A
    // fetch without a document gives noDocument.
    template <class TWalk>
    HRESULT ReadProductConfig(KvUtils::CProgressAggregator* progress, TWalk walk, HRESULT noDocument = E_ACCESSDENIED);
    // A new document whose ProductSettings build fills; a cache that gives no document gives
    // noDocument.
    template <class TBuild>
    HRESULT ConstructSettingsPayload(IXmlDocument** document, TBuild build, HRESULT noDocument = E_POINTER);
    // Builds the payload with construct and PUTs it.
    template <class TConstruct>
    HRESULT SetSetting(KvIOStack::IHTTPClient* client, KvUtils::CProgressAggregator* progress, TConstruct construct);

    IXmlDocumentCache* m_pDocumentCache;
    CSchemaEnumeration m_EnableDisable;
    CSchemaEnumeration m_AutoOffTime;
    CSchemaEnumeration m_OobePhase;
};

} // namespace KvDeviceModel
