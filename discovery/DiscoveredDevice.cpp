// The plain discovered device that the event queues copy and the clients receive.
#include "discovery/DiscoveredDevice.h"

namespace KvDiscovery {

CDiscoveredDevice::CDiscoveredDevice(const IDiscoveredDevice& other)
    : m_uuid(other.GetUUID()),
      m_hardwareAddress(other.GetHardwareAddress()),
      m_hostName(other.GetHostName()),
      m_ipAddress(other.GetIPAddress()),
      m_manufacturer(other.GetManufacturer()),
      m_modelName(other.GetModelName()),
      m_serialNumber(other.GetSerialNumber()),
      m_services(other.GetServices()),
      m_adapterType(other.GetAdapterType())
{
}

} // namespace KvDiscovery
