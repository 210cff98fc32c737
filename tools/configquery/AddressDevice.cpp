/*
 * Presents a printer known only by its network address, with a caller-given model and serial, as a
 * device. Setting the address stores it, uses it as the container id and attaches a management and
 * a print function that both point at it. Only the network connection type hands the device out as
 * a network device, and no USB interface is ever offered.
 */
#include "tools/configquery/AddressDevice.h"

#include "devices/DeviceFunction.h"

namespace KvConfigQuery {

CAddressDevice::CAddressDevice(const std::wstring& address, const std::wstring& model, const std::wstring& serial,
                               KvDeviceManager::DeviceConnectionType connectionType)
    : m_connectionType(connectionType)
{
    m_modelName = model;
    m_serialNumber = serial;
    // Init takes its name as the address; the progress aggregator and the flag are ignored, so
    // Init behaves just like SetIPAddress.
    SetIPAddress(address.c_str());
}

HRESULT CAddressDevice::Init(const wchar_t* name, KvUtils::CProgressAggregator*, bool)
{
    return SetIPAddress(name);
}

HRESULT CAddressDevice::SetIPAddress(const wchar_t* address)
{
    // Null or empty input is refused before any state changes, so an earlier address and its
    // functions stay in place.
    if (address == nullptr || *address == L'\0')
        return E_INVALIDARG;
    m_address = address;
    // Without serial number or MAC address the disk cache keys the printer by its address.
    m_containerId = m_address;
    const KvDeviceManager::DeviceFunctionKind kinds[] = {KvDeviceManager::DeviceFunction_Management,
                                                         KvDeviceManager::DeviceFunction_Print};
    for (KvDeviceManager::DeviceFunctionKind kind : kinds) {
        // Each function is initialised with the address as both its first and third argument and
        // an empty second one.
        auto* function = new KvDeviceManager::CDeviceFunction(kind);
        function->Init(m_address.c_str(), L"", m_address.c_str());
        SetFunction(function);
    }
    return S_OK;
}

HRESULT CAddressDevice::GetNetworkDevice(KvDeviceManager::INetworkDevice** device)
{
    if (device == nullptr)
        return E_INVALIDARG;
    *device = m_connectionType == KvDeviceManager::DeviceConnection_Network ? this : nullptr;
    // A non-network connection sets the out-pointer to null and returns E_NOINTERFACE.
    return *device ? S_OK : E_NOINTERFACE;
}

HRESULT CAddressDevice::GetUSBDevice(KvDeviceManager::IUSBDevice** device)
{
    if (device == nullptr)
        return E_INVALIDARG;
    *device = nullptr;
    return E_NOINTERFACE;
}

} // namespace KvConfigQuery
