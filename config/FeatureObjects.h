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
