/*
 * Implements the disk drive facade: each read hands the caller's struct through KV_FACADE_FORWARD
 * to the data adaptor operation of the same name.
 */
#include "config/DiskDriveInfo.h"  // Winsock 2 before windows.h

KV_LOG_SOURCE_FILE();

namespace KvDeviceModel {

HRESULT CDiskDriveInfo::GetDiskDriveData(DiskDriveData& data, KvUtils::IProgress* progress)
{
    KV_FACADE_FORWARD(CDiskDriveInfo, GetDiskDriveData, GetDiskDriveData, data);
}

HRESULT CDiskDriveInfo::GetDiskDriveConfig(DiskDriveConfig& config, KvUtils::IProgress* progress)
{
    KV_FACADE_FORWARD(CDiskDriveInfo, GetDiskDriveConfig, GetDiskDriveConfig, config);
}

} // namespace KvDeviceModel
