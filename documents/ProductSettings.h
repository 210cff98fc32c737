#pragma once
// A printer's general settings from the settings branch of its product configuration resource
// (fax switch, clock, control-panel access, embedded web server) and its clock as text.
// IProductSettings is what the configuration service hands out; CProductSettings implements it
// over the printer's document cache, shaped like CProductInfo. QuietModeInfo and RegionResetInfo
// are the records of the quiet printing mode and of the region reset.
#include "documents/XmlDocumentCache.h"  // Winsock 2 before windows.h

#include <cstdint>
#include <string>
#include <vector>

#include "documents/DataAdaptorImpl.h"
#include "documents/ProductConfigFacade.h"
#include "foundation/utils/Disposable.h"
#include "foundation/utils/SystemTimeWrapper.h"
#include "io/httpclient/HttpClient.h"

namespace KvDeviceModel {

struct ProductSettings {
    bool Fax = false;
    SYSTEMTIME TimeStamp = {};
    bool HasTimeZone = false;
    int16_t TimeZoneMinutes = 0;
    bool EWSPresent = false;
    bool EWSEnabled = false;
    std::vector<std::wstring> EWSResourceURIs;
    bool ControlPanelMostlyRestricted = false;
    std::wstring ControlPanelAccess;
};

struct QuietModeInfo {
    uint8_t ScheduleSupported = 0;  // set by the caller: the schedule is written only when 1
    bool QuietModeEnabled = false;
    bool ScheduleEnabled = false;
    KvUtils::SystemTimeWrapper StartTime;
    KvUtils::SystemTimeWrapper StopTime;
};

struct RegionResetInfo {
    std::wstring SerialNumber;
    int32_t RegionSetupCode = -1;
    int32_t SuccessfulAttemptsRemaining = 0;
    int32_t FailedAttemptsRemaining = 0;
    // Filled by the configuration data adaptor.
    std::vector<std::wstring> ConsumableIds;
    bool IncludesFamilySupply = false;
    std::vector<int32_t> ConsumableColors;
    int32_t PageCount = 0;
};

class IProductSettings : public virtual IDisposable {
public:
    virtual ~IProductSettings() {}
    virtual HRESULT GetProductSettings(ProductSettings& settings, KvUtils::CProgressAggregator* progress) = 0;
    virtual HRESULT GetProductTime(std::wstring& time, KvUtils::CProgressAggregator* progress) = 0;
    virtual HRESULT SetProductTime(const std::wstring& time, KvUtils::CProgressAggregator* progress) = 0;
    virtual HRESULT ProductSupportsTimezone(bool& supported) = 0;
};

class CProductSettings : public IDisposableImpl, public IProductSettings, protected CProductConfigFacade {
public:
    CProductSettings() = default;
    ~CProductSettings() override;

    // All three must be given; the cache is not referenced and must outlive the object.
    HRESULT Initialize(KvIOStack::IHTTPClient* client, IDataAdaptor* adaptor, IXmlDocumentCache* cache);

    HRESULT GetProductSettings(ProductSettings& settings, KvUtils::CProgressAggregator* progress) override;
    HRESULT GetProductTime(std::wstring& time, KvUtils::CProgressAggregator* progress) override;
    // "YYYY-MM-DDThh:mm:ss", optionally with "+hh:mm" or "-hh:mm"; written to this printer's
    // ProductConfigDyn.
    HRESULT SetProductTime(const std::wstring& time, KvUtils::CProgressAggregator* progress) override;
    HRESULT ProductSupportsTimezone(bool& supported) override;
    const char* GetTypeName() override { return "KvDeviceModel::CProductSettings"; }
};

} // namespace KvDeviceModel
