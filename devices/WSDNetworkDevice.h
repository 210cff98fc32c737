#pragma once
// A network printer that Windows itself installed over WSD (PnP-X), as opposed to one this program
// installed and recorded. Its identity is read from Windows: the print queue and its spooler data
// give the devnode, driver and port; the devnode's container identifier gives the WS-Discovery
// identity; Function Discovery's PnP provider gives serial number, address and service types.
#include <string>

#include "devices/DevNode.h"
#include "devices/NetworkDevice.h"

namespace KvDeviceManager
{

class CWSDNetworkDevice : public CNetworkDevice
{
public:
    CWSDNetworkDevice() = default;
    ~CWSDNetworkDevice() override = default;

    // The installed WSD printer whose serial number or port name is the key.
    HRESULT Init(const wchar_t* key, KvUtils::CProgressAggregator* progress, bool unused) override;
    void Clear() override;
    using CNetworkDevice::Init;
    virtual HRESULT Init(CDevNode devnode, KvUtils::CProgressAggregator* progress);
    virtual HRESULT Init(const wchar_t* key, KvUtils::CProgressAggregator* progress);
    virtual void SetFriendlyName(const std::wstring& name) { m_friendlyName = name; }
    virtual void SetDriverName(const std::wstring& name) { m_driverName = name; }
    virtual void SetModelName(const std::wstring& name) { m_modelName = name; }
    virtual void SetPortName(const std::wstring& name) { m_portName = name; }
    virtual std::wstring GetPortName() { return m_portName; }
    virtual std::wstring GetFriendlyName() { return m_friendlyName; }
    virtual std::wstring GetDriverName() { return m_driverName; }

    bool IsInstalled() override;
    HRESULT Install(KvUtils::CProgressAggregator* progress) override;
    HRESULT Uninstall(KvUtils::CProgressAggregator* progress, bool ignoreErrors) override;

    // The published WS-Print and WS-Scan device types, as PnP-X reports them.
    static const wchar_t kPrintDeviceType[];
    static const wchar_t kScanDeviceType[];

private:
    HRESULT GetWSDSerialNumber(const CDevNode& devnode);
    std::wstring GetDeviceGUID();
    StringList FindDeviceSupportedService();
    bool LoadFunctions();
    HRESULT GetWSDDevice(const wchar_t* key, KvUtils::CProgressAggregator* progress);

    std::wstring m_friendlyName;
    std::wstring m_driverName;
    std::wstring m_portName;
    StringList m_supportedServiceTypes;
    bool m_installed = false;
};

} // namespace KvDeviceManager
