#pragma once
// The configuration service's facade over the proxy and WPAD switches of the printer's secure
// network applications.
#include "config/FacadeKinds.h"  // Winsock 2 before windows.h

#include <set>
#include <string>
#include <vector>

namespace KvDeviceModel {

class INetAppsSecureConfig : public virtual IDisposable {
public:
    virtual ~INetAppsSecureConfig() {}
    virtual HRESULT IsWPADConfigEnabled(bool& enabled, KvUtils::IProgress* progress) = 0;
    virtual HRESULT IsProxyConfigEnabled(bool& enabled, KvUtils::IProgress* progress) = 0;
};

class CNetAppsSecureConfig : public TDataAdaptorFacade<INetAppsSecureConfig> {
public:
    HRESULT IsWPADConfigEnabled(bool& enabled, KvUtils::IProgress* progress) override;
    HRESULT IsProxyConfigEnabled(bool& enabled, KvUtils::IProgress* progress) override;
    const char* GetTypeName() override { return "KvDeviceModel::CNetAppsSecureConfig"; }
};

} // namespace KvDeviceModel
