#pragma once
// The length a printer's disk drive allows for the identifier of the device that claims it.
#include "documents/XmlDocumentCache.h"  // Winsock 2 before windows.h

#include "confighelpers/NetworkCloudRecords.h"

namespace KvDeviceModel {

class CDiskDriveCapDataAdaptorHelper {
public:
    explicit CDiskDriveCapDataAdaptorHelper(IXmlDocumentCache* cache);
    virtual ~CDiskDriveCapDataAdaptorHelper();
    CDiskDriveCapDataAdaptorHelper(const CDiskDriveCapDataAdaptorHelper&) = delete;
    CDiskDriveCapDataAdaptorHelper& operator=(const CDiskDriveCapDataAdaptorHelper&) = delete;

    // Leaves DiskDrivePresent alone; a capabilities document without a claim state leaves the
    // record untouched.
    HRESULT GetDiskDriveConfig(DiskDriveConfig& config, KvUtils::CProgressAggregator* progress);

private:
    IXmlDocumentCache* m_pDocumentCache;
};

} // namespace KvDeviceModel
