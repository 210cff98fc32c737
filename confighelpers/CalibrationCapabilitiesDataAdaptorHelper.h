#pragma once
// Whether a printer supports scan calibration, from its calibration capabilities resource.
#include "documents/XmlDocumentCache.h"  // Winsock 2 before windows.h

#include "documents/ManifestInformation.h"
#include "schemas/config/KvConfigXml.h"

namespace KvUtils {
class CProgressAggregator;
}

namespace KvDeviceModel {

class CCalibrationCapabilitiesDataAdaptorHelper {
public:
    // Keeps the cache with a reference and a copy of the calibration manifest's information.
    CCalibrationCapabilitiesDataAdaptorHelper(IXmlDocumentCache* cache, const CManifestInformation& manifest);
    virtual ~CCalibrationCapabilitiesDataAdaptorHelper();
    CCalibrationCapabilitiesDataAdaptorHelper(const CCalibrationCapabilitiesDataAdaptorHelper&) = delete;
    CCalibrationCapabilitiesDataAdaptorHelper& operator=(const CCalibrationCapabilitiesDataAdaptorHelper&) = delete;

    // False with E_FAIL for a document without cal:Capabilities; false with S_OK for a
    // Capabilities element that does not say.
    HRESULT IsScanCalibrationSupported(bool& supported, KvUtils::CProgressAggregator* progress);

    static KvConfigXml::CCapabilitiesType AccessCapabilities(IXmlDocument* document);

private:
    IXmlDocumentCache* m_pDocumentCache;
    CManifestInformation m_Manifest;
};

} // namespace KvDeviceModel
