/*
 * TFakeDevice answers every IDevice query from a fixed table of functions indexed by kind and a
 * few flags, so a test builds a device with AddFunction and the setters before handing it to the
 * code under test. Typed answers GetNetworkDevice and GetUSBDevice by casting the device itself,
 * so the network, USB and other fakes each answer only for the interface they were built on. The
 * device owns each function it hands out through GetFunction.
 */
#pragma once
// The smallest devices the connection factory and the network connection need: a connection type,
// a secure and an installed flag, an IP address, and functions by kind with their addresses.

#include <array>
#include <memory>
#include <string>

#include "devices/DeviceErrors.h"
#include "devices/DeviceFunction.h"
#include "devices/DeviceModel.h"

namespace KvIOStackTest {

template <class I>
class TFakeDevice : public I {
public:
    explicit TFakeDevice(KvDeviceManager::DeviceConnectionType type) : m_type(type) {}
    virtual ~TFakeDevice() {}

    // A second call for the same kind replaces and frees the earlier function; Init gets two empty
    // strings and then the address.
    void AddFunction(KvDeviceManager::DeviceFunctionKind kind, const wchar_t* address)
    {
        m_functions[kind].reset(new KvDeviceManager::CDeviceFunction(kind));
        m_functions[kind]->Init(L"", L"", address);
    }
    void SetInstalled(bool installed) { m_installed = installed; }
    // Lets a test check how often the code under test asked the device to refresh.
    int RefreshCount() const { return m_refreshes; }

    bool IsInstalled() override { return m_installed; }
    bool IsOnline() override { return true; }
    bool HasFunction(KvDeviceManager::DeviceFunctionKind kind) override
    {
        // Kind 0 and kinds from 12 up are never present, so slot 0 of the table stays unused and
        // only slots 1 to 11 can be filled, and only through AddFunction.
        return kind > 0 && kind < 12 && m_functions[kind] != nullptr;
    }
    bool HasAnyFunctionOf(const KvDeviceManager::DeviceFunctionKinds& kinds) override
    {
        // Returns true at the first listed kind that is present; an empty list gives false.
        for (auto kind : kinds)
            if (HasFunction(kind))
                return true;
        return false;
    }
    bool HasBadDevNodes() override { return false; }
    bool IsDriverMissing() override { return false; }
    // All three return the same member, which nothing assigns.
    const std::wstring& GetModelName() override { return m_text; }
    const std::wstring& GetSerialNumber() override { return m_text; }
    const std::wstring& GetContainerID() override { return m_text; }
    KvDeviceManager::DeviceConnectionType GetConnectionType() override { return m_type; }
    HRESULT GetBluetoothDevice(KvDeviceManager::IBluetoothDevice**) override
    {
        return KvErrorCode::DevMgrError_WrongDeviceKind;
    }
    HRESULT GetNetworkDevice(KvDeviceManager::INetworkDevice** device) override { return Typed(device); }
    HRESULT GetUSBDevice(KvDeviceManager::IUSBDevice** device) override { return Typed(device); }
    HRESULT GetFunction(KvDeviceManager::DeviceFunctionKind kind, KvDeviceManager::IDeviceFunction** function) override
    {
        // The out pointer is checked before the kind, so a null out gives InvalidArg even for a
        // missing kind; the device keeps ownership of the function returned.
        if (!function)
            return KvErrorCode::DevMgrError_InvalidArg;
        if (!HasFunction(kind))
            return KvErrorCode::DevMgrError_NotSupported;
        *function = m_functions[kind].get();
        return S_OK;
    }
    HRESULT Refresh(KvUtils::CProgressAggregator*) override
    {
        ++m_refreshes;
        // Returns m_refreshResult, which a test may set to make refreshing fail; the count rises
        // either way.
        return m_refreshResult;
    }
    HRESULT Install(KvUtils::CProgressAggregator*) override { return S_OK; }
    HRESULT Uninstall(KvUtils::CProgressAggregator*, bool) override { return S_OK; }
    bool IsSecure() override { return m_secure; }
    void SetSecure(bool secure) override { m_secure = secure; }
    bool ReservedQuery() override { return false; }

    HRESULT m_refreshResult = S_OK;

protected:
    template <class T>
    HRESULT Typed(T** out)
    {
        if (!out)
            return KvErrorCode::DevMgrError_InvalidArg;
        // The static_cast picks the IDevice base so the dynamic_cast can search the whole object
        // for T: CFakeNetworkDevice gives itself for INetworkDevice but WrongDeviceKind for
        // IUSBDevice.
        T* self = dynamic_cast<T*>(static_cast<KvDeviceManager::IDevice*>(this));
        if (!self)
            return KvErrorCode::DevMgrError_WrongDeviceKind;
        *out = self;
        return S_OK;
    }

    KvDeviceManager::DeviceConnectionType m_type;
    // Indexed by kind; a null slot is a kind the device lacks.
    std::array<std::unique_ptr<KvDeviceManager::CDeviceFunction>, 12> m_functions;
    bool m_installed = true;
    bool m_secure = false;
    int m_refreshes = 0;
    std::wstring m_text;
};

class CFakeNetworkDevice : public TFakeDevice<KvDeviceManager::INetworkDevice> {
public:
    explicit CFakeNetworkDevice(const wchar_t* ipAddress)
        : TFakeDevice(KvDeviceManager::DeviceConnection_Network), m_ip(ipAddress)
    {
    }
    const std::wstring& GetIPAddress() override { return m_ip; }
    const std::wstring& GetHostName() override { return m_text; }
    const std::wstring& GetGUID() override { return m_text; }
    const std::wstring& GetMAC() override { return m_text; }
    KvDeviceManager::NetworkType GetNetworkType() override { return KvDeviceManager::NetworkType_Ethernet; }
    HRESULT SetIPAddress(const wchar_t* address) override
    {
        // A null address clears the stored IP instead of being stored.
        m_ip = address ? address : L"";
        return S_OK;
    }
    HRESULT SetHostName(const wchar_t*) override { return S_OK; }
    void SetMulticastEnabled(bool) override {}
    HRESULT UpdateDeviceInfo(std::wstring) override { return S_OK; }
    bool GetMulticastEnabled() override { return false; }
    void SetDefaultToSearchByIP(bool) override {}
    bool GetDefaultToSearchByIP() override { return true; }
    void SetRediscoveryRequired(bool required) override { m_rediscovery = required; }
    bool IsRediscoveryRequired() override { return m_rediscovery; }
    bool IsWsdInstall() override { return false; }
    bool IsWSDPrinterOnline() override { return false; }
    int GetWSDOnlineState() override { return -1; }

private:
    std::wstring m_ip;
    bool m_rediscovery = false;
};

class CFakeUsbDevice : public TFakeDevice<KvDeviceManager::IUSBDevice> {
public:
    CFakeUsbDevice() : TFakeDevice(KvDeviceManager::DeviceConnection_USB) {}
    const std::wstring& GetDevNodeInstanceID() override { return m_text; }
    const KvDeviceManager::StringList& GetBadDevNodeInstanceIDList() override { return m_bad; }

private:
    KvDeviceManager::StringList m_bad;
};

// A device of any other connection type (the factory refuses it).
class CFakeOtherDevice : public TFakeDevice<KvDeviceManager::IDevice> {
public:
    // The int is cast to the connection type unchecked, so a test can pass any raw value.
    explicit CFakeOtherDevice(int type) : TFakeDevice(static_cast<KvDeviceManager::DeviceConnectionType>(type)) {}
};

} // namespace KvIOStackTest
