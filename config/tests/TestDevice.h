/*
 * Fakes a device for the config tests without any I/O. The constructor fills the base's model name
 * and serial number and adds one CDeviceFunction per requested kind, each named "Printer " plus
 * the kind's value and pointing at the given address. Init and Refresh succeed, Install, Uninstall
 * and several setters answer E_NOTIMPL, and the network getters return stored strings.
 * GetNetworkDevice returns the object itself only for the network connection type, so a
 * test-double device looks non-network to callers. The container id stays empty until SetContainer
 * is called.
 */
#pragma once
// A device of the tests' own making: any serial number, MAC address, model, function kinds and
// connection type (2 over the network to an address, 4 for the connection factory's test double).
#include "foundation/winapi/WinApiPlatform.h"

#include <initializer_list>
#include <string>

#include "devices/Device.h"
#include "devices/DeviceFunction.h"

namespace KvConfigTest {

class CTestDevice : public KvDeviceManager::CDeviceT<KvDeviceManager::INetworkDevice> {
public:
    // By default there is no MAC, the kinds are Management and Print, the connection is the
    // network, and the model name is fixed.
    CTestDevice(const std::wstring& address, const std::wstring& serial, const std::wstring& mac = L"",
                std::initializer_list<KvDeviceManager::DeviceFunctionKind> kinds = {KvDeviceManager::DeviceFunction_Management,
                                                                                    KvDeviceManager::DeviceFunction_Print},
                KvDeviceManager::DeviceConnectionType type = KvDeviceManager::DeviceConnection_Network,
                const std::wstring& model = L"SimPrinter-Alpha")
        : m_address(address), m_mac(mac), m_type(type)
    {
        m_modelName = model;
        m_serialNumber = serial;
        for (KvDeviceManager::DeviceFunctionKind kind : kinds) {
            // Each function is created with new and handed to SetFunction; nothing in this class
            // deletes them.
            auto* function = new KvDeviceManager::CDeviceFunction(kind);
            // The name comes from the kind's numeric value, so a kind whose value is 4 gives
            // "Printer 4".
            function->Init((L"Printer " + std::to_wstring(kind)).c_str(), L"", address.c_str());
            SetFunction(function);
        }
    }

    // Writes the base's container field, which device-folder naming falls back to when both serial
    // and MAC are empty.
    void SetContainer(const std::wstring& id) { m_containerId = id; }
    HRESULT Init(const wchar_t*, KvUtils::CProgressAggregator*, bool) override { return S_OK; }
    bool IsInstalled() override { return false; }
    bool IsOnline() override { return true; }
    KvDeviceManager::DeviceConnectionType GetConnectionType() override { return m_type; }
    HRESULT GetNetworkDevice(KvDeviceManager::INetworkDevice** device) override
    {
        *device = m_type == KvDeviceManager::DeviceConnection_Network ? this : nullptr;
        return *device ? S_OK : E_NOINTERFACE;
    }
    HRESULT GetUSBDevice(KvDeviceManager::IUSBDevice** device) override
    {
        *device = nullptr;
        return E_NOINTERFACE;
    }
    HRESULT Refresh(KvUtils::CProgressAggregator*) override { return S_OK; }
    HRESULT Install(KvUtils::CProgressAggregator*) override { return E_NOTIMPL; }
    HRESULT Uninstall(KvUtils::CProgressAggregator*, bool) override { return E_NOTIMPL; }
    const std::wstring& GetIPAddress() override { return m_address; }
    // The host name is the same stored address that GetIPAddress returns.
    const std::wstring& GetHostName() override { return m_address; }
    const std::wstring& GetGUID() override { return m_empty; }
    const std::wstring& GetMAC() override { return m_mac; }
    KvDeviceManager::NetworkType GetNetworkType() override { return KvDeviceManager::NetworkType_Ethernet; }
    HRESULT SetIPAddress(const wchar_t* address) override
    {
        // Replaces the address that both getters return; the functions built in the constructor
        // keep the old one.
        m_address = address;
        return S_OK;
    }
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
    std::wstring m_mac;
    // Never written; it gives GetGUID an empty string with storage that outlives the returned
    // reference.
    std::wstring m_empty;
    KvDeviceManager::DeviceConnectionType m_type;
};

} // namespace KvConfigTest
