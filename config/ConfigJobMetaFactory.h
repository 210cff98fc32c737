#pragma once
// The step through which a configuration service obtains a job factory: the program's exported
// entry point, called directly. The service initialises the factory itself.
#include "config/ConfigJobFactory.h"  // Winsock 2 before windows.h

namespace KvDeviceModel {

class CConfigJobMetaFactory {
public:
    CConfigJobMetaFactory() = default;
    virtual ~CConfigJobMetaFactory() = default;
    CConfigJobMetaFactory(const CConfigJobMetaFactory&) = delete;
    CConfigJobMetaFactory& operator=(const CConfigJobMetaFactory&) = delete;

    // A new job factory for the device with one reference, or null when none could be made.
    IConfigJobFactory* Initialize(KvDeviceManager::IDevice* device);
};

} // namespace KvDeviceModel
