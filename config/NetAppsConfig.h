#pragma once
// The configuration service's facade over the printer's web proxy (its password is a secret:
// passed through, never logged) and direct print.
#include "config/FacadeKinds.h"  // Winsock 2 before windows.h

#include <set>
#include <string>
#include <vector>

namespace KvDeviceModel {

class INetAppsConfig : public virtual IDisposable {
public:
    virtual ~INetAppsConfig() {}
    virtual HRESULT GetProxyInfo(ProxyInfo& info, KvUtils::IProgress* progress) = 0;
    virtual HRESULT SetProxyInfo(const ProxyInfo& info, KvUtils::IProgress* progress) = 0;
    virtual HRESULT IsProxySupported(bool& supported, KvUtils::IProgress* progress) = 0;
    virtual HRESULT SetDirectPrint(const std::wstring& state, KvUtils::IProgress* progress) = 0;
};

class CNetAppsConfig : public TDataAdaptorFacade<INetAppsConfig> {
public:
    HRESULT GetProxyInfo(ProxyInfo& info, KvUtils::IProgress* progress) override;
    HRESULT SetProxyInfo(const ProxyInfo& info, KvUtils::IProgress* progress) override;
    HRESULT IsProxySupported(bool& supported, KvUtils::IProgress* progress) override;
    HRESULT SetDirectPrint(const std::wstring& state, KvUtils::IProgress* progress) override;
    const char* GetTypeName() override { return "KvDeviceModel::CNetAppsConfig"; }
};

} // namespace KvDeviceModel
