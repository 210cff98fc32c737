/*
 * Declares a disk drive interface of two reads, each filling a caller-given struct, and a class
 * that implements it on the device-and-adaptor facade kind.
 */
#pragma once
// The configuration service's facade over the printer's disk drive.
#include "config/FacadeKinds.h"  // Winsock 2 before windows.h

#include <set>
#include <string>
#include <vector>

namespace KvDeviceModel {

class IDiskDriveInfo : public virtual IDisposable {
public:
    virtual ~IDiskDriveInfo() {}
    virtual HRESULT GetDiskDriveData(DiskDriveData& data, KvUtils::IProgress* progress) = 0;
    virtual HRESULT GetDiskDriveConfig(DiskDriveConfig& config, KvUtils::IProgress* progress) = 0;
};

// Its Initialize takes the device and an optional adaptor and always succeeds, so this object
// exists even where the reads cannot be answered.
class CDiskDriveInfo : public TDeviceAdaptorFacade<IDiskDriveInfo> {
public:
    HRESULT GetDiskDriveData(DiskDriveData& data, KvUtils::IProgress* progress) override;
    HRESULT GetDiskDriveConfig(DiskDriveConfig& config, KvUtils::IProgress* progress) override;
    const char* GetTypeName() override { return "KvDeviceModel::CDiskDriveInfo"; }
};

} // namespace KvDeviceModel
