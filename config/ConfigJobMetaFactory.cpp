// The job meta factory.
#include "config/ConfigJobMetaFactory.h"

#include "config/ConfigLog.h"

KV_LOG_SOURCE_FILE();

namespace KvDeviceModel {

// Forwards to the exported entry point: one caller reference, not yet initialised, or null, passed
// on unchanged.
IConfigJobFactory* CConfigJobMetaFactory::Initialize(KvDeviceManager::IDevice* device)
{
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::CConfigJobMetaFactory::Initialize");
    return Create_Config_JobFactory(device);
}

} // namespace KvDeviceModel
