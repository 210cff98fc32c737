#pragma once
// Who has claimed a printer's disk drive and for what.
#include "documents/XmlDocumentCache.h"  // Winsock 2 before windows.h

#include "confighelpers/NetworkCloudRecords.h"

namespace KvDeviceModel {

class CDiskDriveDataAdaptorHelper {
public:
    explicit CDiskDriveDataAdaptorHelper(IXmlDocumentCache* cache);
    virtual ~CDiskDriveDataAdaptorHelper();
    CDiskDriveDataAdaptorHelper(const CDiskDriveDataAdaptorHelper&) = delete;
    CDiskDriveDataAdaptorHelper& operator=(const CDiskDriveDataAdaptorHelper&) = delete;

    // Fills the fields whose elements the printer gives.
    HRESULT GetDiskDriveData(DiskDriveData& data, KvUtils::CProgressAggregator* progress);

private:
    IXmlDocumentCache* m_pDocumentCache;
};

} // namespace KvDeviceModel
