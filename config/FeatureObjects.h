#pragma once
// Feature objects of the configuration service: single printer features that not every printer
// has. Each forwards to one data adaptor operation; those whose Initialize asks the printer first
// refuse to exist (Error_NotSupported) on a printer without the feature, so that GetInterface
// fails and the caller learns at once that the feature is absent.
#include "config/AdaptorFacade.h"  // Winsock 2 before windows.h

#include <cstdint>
#include <set>
#include <string>

#include "documents/ProductSettings.h"

namespace KvDeviceModel {

class IResetRegion : public virtual IDisposable {
public:
    virtual ~IResetRegion() {}
    virtual HRESULT GetRegionResetInfo(RegionResetInfo& info, KvUtils::IProgress* progress) = 0;
    // regionSetup: the dd:RegionSetup text the printer accepts.
    virtual HRESULT ResetRegion(const std::wstring& regionSetup, KvUtils::IProgress* progress) = 0;
};

class IAutoOffSettings : public virtual IDisposable {
public:
    virtual ~IAutoOffSettings() {}
    // dd:AutoOffTime positions; the set is emptied first.
    virtual HRESULT GetSupportedIntervals(std::set<int32_t>& intervals, KvUtils::IProgress* progress) = 0;
    virtual HRESULT GetAutoOff(uint32_t& index, KvUtils::IProgress* progress) = 0;
    virtual HRESULT SetAutoOff(int32_t index, KvUtils::IProgress* progress) = 0;
};

class IInkSubscriptionInfo : public virtual IDisposable {
public:
    virtual ~IInkSubscriptionInfo() {}
    virtual HRESULT GetSubsCriptionInfo(InkSubscriptionInfo& info, KvUtils::IProgress* progress) = 0;
};

class IRefillaOfferInfo : public virtual IDisposable {
public:
    virtual ~IRefillaOfferInfo() {}
    virtual HRESULT GetRefillaOfferInfo(std::wstring& status, KvUtils::IProgress* progress) = 0;
    // Sent as given (the printer judges the text).
    virtual HRESULT SetRefillaOfferStatus(const std::wstring& status, KvUtils::IProgress* progress) = 0;
    virtual HRESULT GetInkSubscriptionStatus(std::wstring& status, KvUtils::IProgress* progress) = 0;
};

class IRefillaAdvertisement : public virtual IDisposable {
public:
    virtual ~IRefillaAdvertisement() {}
    virtual HRESULT IsAdvertismentEnabled(bool& enabled, KvUtils::IProgress* progress) = 0;
};

class IAntiTheft : public virtual IDisposable {
public:
    virtual ~IAntiTheft() {}
    // mode: non-zero enables.
    virtual HRESULT SetAntiTheftMode(int32_t mode, KvUtils::IProgress* progress) = 0;
    virtual HRESULT GetAntiTheftMode(bool& enabled, KvUtils::IProgress* progress) = 0;
};

// Refused (Error_NotSupported) unless the printer's subscription is active; a printer without the
// subscription manifest keeps the manifest step's code.
class CConsumableSubscription : public TAdaptorFacade<IInkSubscriptionInfo> {
public:
    HRESULT GetSubsCriptionInfo(InkSubscriptionInfo& info, KvUtils::IProgress* progress) override;
    virtual HRESULT Initialize(CConfigDataAdaptor* adaptor, KvUtils::IProgress* progress);
    const char* GetTypeName() override { return "KvDeviceModel::CConsumableSubscription"; }
};

// Needs only the subscription manifest: without it, E_INVALIDARG.
class CRefillaOfferStatusSupport : public TAdaptorFacade<IRefillaOfferInfo> {
public:
    HRESULT GetRefillaOfferInfo(std::wstring& status, KvUtils::IProgress* progress) override;
    HRESULT SetRefillaOfferStatus(const std::wstring& status, KvUtils::IProgress* progress) override;
    HRESULT GetInkSubscriptionStatus(std::wstring& status, KvUtils::IProgress* progress) override;
    virtual HRESULT Initialize(CConfigDataAdaptor* adaptor, KvUtils::IProgress* progress);
    const char* GetTypeName() override { return "KvDeviceModel::CRefillaOfferStatusSupport"; }
};

// Refused (Error_NotSupported) unless the printer's subscription advertisement is enabled.
class CRefillaAdvertisement : public TAdaptorFacade<IRefillaAdvertisement> {
public:
    HRESULT IsAdvertismentEnabled(bool& enabled, KvUtils::IProgress* progress) override;
    virtual HRESULT Initialize(CConfigDataAdaptor* adaptor, KvUtils::IProgress* progress);
    const char* GetTypeName() override { return "KvDeviceModel::CRefillaAdvertisement"; }
};

// Refused (Error_NotSupported) on a printer without cartridge anti-theft; a failed question keeps
// its code.
class CAntiTheft : public TAdaptorFacade<IAntiTheft> {
public:
    HRESULT SetAntiTheftMode(int32_t mode, KvUtils::IProgress* progress) override;
    HRESULT GetAntiTheftMode(bool& enabled, KvUtils::IProgress* progress) override;
    HRESULT Initialize(CConfigDataAdaptor* adaptor, KvUtils::IProgress* progress);
    const char* GetTypeName() override { return "KvDeviceModel::CAntiTheft"; }
};

// Exists on every printer: whether the printer can reset its region shows only in its operations.
class CResetRegion : public TAdaptorFacade<IResetRegion> {
public:
    HRESULT GetRegionResetInfo(RegionResetInfo& info, KvUtils::IProgress* progress) override;
    HRESULT ResetRegion(const std::wstring& regionSetup, KvUtils::IProgress* progress) override;
    virtual HRESULT Initialize(CConfigDataAdaptor* adaptor, KvUtils::IProgress* progress);
    const char* GetTypeName() override { return "KvDeviceModel::CResetRegion"; }
};

// Refused (Error_NotSupported) on a printer that offers no auto-off; a failed question keeps its code.
class CAutoOffSettings : public TAdaptorFacade<IAutoOffSettings> {
public:
    HRESULT GetSupportedIntervals(std::set<int32_t>& intervals, KvUtils::IProgress* progress) override;
    HRESULT GetAutoOff(uint32_t& index, KvUtils::IProgress* progress) override;
    HRESULT SetAutoOff(int32_t index, KvUtils::IProgress* progress) override;
    virtual HRESULT Initialize(CConfigDataAdaptor* adaptor, KvUtils::IProgress* progress);
    const char* GetTypeName() override { return "KvDeviceModel::CAutoOffSettings"; }
};

} // namespace KvDeviceModel
