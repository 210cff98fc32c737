/*
 * Declares the INetworkConfig interface and CNetworkConfig, which takes its adaptor handling from
 * TDataAdaptorFacade and implements each operation as a forward.
 */
#pragma once
// The configuration service's facade over the printer's IP settings and its configuration method.
#include "config/FacadeKinds.h"  // Winsock 2 before windows.h

#include <set>
#include <string>
#include <vector>

namespace KvDeviceModel {

class INetworkConfig : public virtual IDisposable {
public:
    virtual ~INetworkConfig() {}
    // Port types come as a std::set, so each is asked for at most once and they arrive in
    // ascending order; the results go into the vector.
    virtual HRESULT GetIPSettings(const std::set<int32_t>& portTypes, std::vector<IPSettings>& settings, KvUtils::IProgress* progress) = 0;
    // The single-port form fills one IPSettings instead of a vector.
    virtual HRESULT GetIPSettings(int32_t portType, IPSettings& settings, KvUtils::IProgress* progress) = 0;
    virtual HRESULT SetConfigMethod(const IPSettings& settings, KvUtils::IProgress* progress) = 0;
};

class CNetworkConfig : public TDataAdaptorFacade<INetworkConfig> {
public:
    HRESULT GetIPSettings(const std::set<int32_t>& portTypes, std::vector<IPSettings>& settings, KvUtils::IProgress* progress) override;
    HRESULT GetIPSettings(int32_t portType, IPSettings& settings, KvUtils::IProgress* progress) override;
    HRESULT SetConfigMethod(const IPSettings& settings, KvUtils::IProgress* progress) override;
    const char* GetTypeName() override { return "KvDeviceModel::CNetworkConfig"; }
};

} // namespace KvDeviceModel
