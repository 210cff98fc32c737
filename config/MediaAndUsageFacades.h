#pragma once
// The configuration service's facades over the printer's media handling (automatic document
// feeder and duplexer) and its product usage (trial impressions).
#include "config/AdaptorFacade.h"  // Winsock 2 before windows.h

#include "devices/DeviceModel.h"

namespace KvDeviceModel {

class IMediaHandlingConfig : public virtual IDisposable {
public:
    virtual ~IMediaHandlingConfig() {}
    virtual HRESULT IsAdfandDuplexorSupported(bool& adf, bool& duplexer, KvUtils::IProgress* progress) = 0;
    // The same question as IsAdfandDuplexorSupported: the printer tells what it has, not what is fitted.
    virtual HRESULT IsAdfandDuplexorIn(bool& adf, bool& duplexer, KvUtils::IProgress* progress) = 0;
};

class IProductUsageInfo : public virtual IDisposable {
public:
    virtual ~IProductUsageInfo() {}
    virtual HRESULT GetTrialImpressionsInfo(TrialImpressionsInfo& trial, KvUtils::IProgress* progress) = 0;
};

class CMediaHandlingConfig : public TAdaptorFacade<IMediaHandlingConfig> {
public:
    HRESULT IsAdfandDuplexorSupported(bool& adf, bool& duplexer, KvUtils::IProgress* progress) override;
    HRESULT IsAdfandDuplexorIn(bool& adf, bool& duplexer, KvUtils::IProgress* progress) override;
    // Null: E_INVALIDARG.
    HRESULT Initialize(CConfigDataAdaptor* adaptor, KvUtils::IProgress* progress);
    const char* GetTypeName() override { return "KvDeviceModel::CMediaHandlingConfig"; }
};

// Accepts a null adaptor (its operations then answer ServiceError_NotInitialized).
class CProductUsageInfo : public TAdaptorFacade<IProductUsageInfo> {
public:
    HRESULT GetTrialImpressionsInfo(TrialImpressionsInfo& trial, KvUtils::IProgress* progress) override;
    HRESULT Initialize(KvDeviceManager::IDevice* device, CConfigDataAdaptor* adaptor);
    const char* GetTypeName() override { return "KvDeviceModel::CProductUsageInfo"; }

private:
    KvDeviceManager::IDevice* m_pDevice = nullptr;
};

} // namespace KvDeviceModel
