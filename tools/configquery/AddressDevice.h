#pragma once
// A network printer known only by its address (and, when the caller knows them, its model and
// serial number): the device a support tool builds for a printer it is pointed at. It offers the
// management and print functions at that address. Connection type 4 makes the connection factory
// use its file-backed test double instead of the network.
#include "foundation/winapi/WinApiPlatform.h"

#include <string>

#include "devices/Device.h"

namespace KvConfigQuery {

class CAddressDevice : public KvDeviceManager::CDeviceT<KvDeviceManager::INetworkDevice> {
public:
    CAddressDevice(const std::wstring& address, const std::wstring& model, const std::wstring& serial,
                   KvDeviceManager::DeviceConnectionType connectionType);

    HRESULT Init(const wchar_t* name, KvUtils::CProgressAggregator* progress, bool onlineOnly) override;
    // Not installed: the connection factory then dials the address itself.
    bool IsInstalled() override { return false; }
    bool IsOnline() override { return true; }
    KvDeviceManager::DeviceConnectionType GetConnectionType() override { return m_connectionType; }
    HRESULT GetNetworkDevice(KvDeviceManager::INetworkDevice** device) override;
    HRESULT GetUSBDevice(KvDeviceManager::IUSBDevice** device) override;
    HRESULT Refresh(KvUtils::CProgressAggregator*) override { return S_OK; }
    HRESULT Install(KvUtils::CProgressAggregator*) override { return E_NOTIMPL; }
    HRESULT Uninstall(KvUtils::CProgressAggregator*, bool) override { return E_NOTIMPL; }

    const std::wstring& GetIPAddress() override { return m_address; }
    const std::wstring& GetHostName() override { return m_address; }
    const std::wstring& GetGUID() override { return m_empty; }
    const std::wstring& GetMAC() override { return m_empty; }
    KvDeviceManager::NetworkType GetNetworkType() override { return KvDeviceManager::NetworkType_Unknown; }
    HRESULT SetIPAddress(const wchar_t* address) override;
    HRESULT SetHostName(const wchar_t*) override { return E_NOTIMPL; }
    void SetMulticastEnabled(bool) override {}
    HRESULT UpdateDeviceInfo(std::wstring) override { return E_NOTIMPL; }
    bool GetMulticastEnabled() override { return false; }
    void SetDefaultToSearchByIP(bool) override {}
    bool GetDefaultToSearchByIP() override { return true; }
    void SetRediscoveryRequired(bool) override {}
    bool IsRediscoveryRequired() override { return false; }
    bool IsWsdInstall() override { return false; }
    bool IsWSDPrinterOnline() override { return false; }
    int GetWSDOnlineState() override { return 0; }

private:
    std::wstring m_address;
    std::wstring m_empty;
    KvDeviceManager::DeviceConnectionType m_connectionType;
};

} // namespace KvConfigQuery
