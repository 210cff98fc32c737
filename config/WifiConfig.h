/*
 * IWifiConfig declares seven HRESULT operations, each taking the progress pointer last.
 * CWifiConfig overrides all of them on top of TDataAdaptorFacade, and their bodies in
 * WifiConfig.cpp forward to that facade.
 */
#pragma once
// The configuration service's facade over the printer's Wi-Fi: support, the scan, the active
// profiles (their keys are secrets: passed through, never logged) and the VSA codes.
#include "config/FacadeKinds.h"  // Winsock 2 before windows.h

#include <set>
#include <string>
#include <vector>

namespace KvDeviceModel {

// IDisposable is a virtual base, so a class that combines this interface with others deriving from
// it virtually holds one shared IDisposable subobject.
class IWifiConfig : public virtual IDisposable {
public:
    virtual ~IWifiConfig() {}
    virtual HRESULT IsWifiSupported(bool& supported, KvUtils::IProgress* progress) = 0;
    virtual HRESULT IsWifiAdminDisabled(bool& disabled, KvUtils::IProgress* progress) = 0;
    // This is the one call with both an input (the ssid) and an output (the networks vector).
    virtual HRESULT SearchForWifiNetworks(std::vector<WifiNetworkInfo>& networks, const std::wstring& ssid, KvUtils::IProgress* progress) = 0;
    virtual HRESULT GetActiveWifiProfile(WifiProfileInfo& profile, KvUtils::IProgress* progress) = 0;
    virtual HRESULT GetActiveWifiDirectProfile(WifiProfileInfo& profile, KvUtils::IProgress* progress) = 0;
    // Unlike the other six, it has no non-const reference parameter, so its only result is the
    // HRESULT.
    virtual HRESULT SetActiveWifiProfile(const WifiProfileInfo& profile, KvUtils::IProgress* progress) = 0;
    virtual HRESULT GetVsaCodes(std::vector<VsaCodeInfo>& codes, KvUtils::IProgress* progress) = 0;
};

class CWifiConfig : public TDataAdaptorFacade<IWifiConfig> {
public:
    HRESULT IsWifiSupported(bool& supported, KvUtils::IProgress* progress) override;
    HRESULT IsWifiAdminDisabled(bool& disabled, KvUtils::IProgress* progress) override;
    HRESULT SearchForWifiNetworks(std::vector<WifiNetworkInfo>& networks, const std::wstring& ssid, KvUtils::IProgress* progress) override;
    HRESULT GetActiveWifiProfile(WifiProfileInfo& profile, KvUtils::IProgress* progress) override;
    HRESULT GetActiveWifiDirectProfile(WifiProfileInfo& profile, KvUtils::IProgress* progress) override;
    HRESULT SetActiveWifiProfile(const WifiProfileInfo& profile, KvUtils::IProgress* progress) override;
    HRESULT GetVsaCodes(std::vector<VsaCodeInfo>& codes, KvUtils::IProgress* progress) override;
    const char* GetTypeName() override { return "KvDeviceModel::CWifiConfig"; }
};

} // namespace KvDeviceModel
