#include "devices/Device.h"

namespace KvDeviceManager
{

void DeleteDevice(IDevice* device)
{
    // IDevice has no destructor of its own: the root class does the deleting.
    delete dynamic_cast<CDevice*>(device);
}

} // namespace KvDeviceManager
