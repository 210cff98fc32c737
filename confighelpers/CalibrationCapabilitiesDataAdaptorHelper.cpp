// The calibration capabilities of a printer.
#include "confighelpers/CalibrationCapabilitiesDataAdaptorHelper.h"

#include "confighelpers/ConfigDataAdaptorHelper.h"
#include "confighelpers/ConfigHelpersLog.h"
#include "confighelpers/ConfigValues.h"
#include "documents/KvResultCodes.h"
#include "documents/VedraResourceTable.h"

KV_LOG_SOURCE_FILE();

namespace KvDeviceModel {

namespace cx = KvConfigXml;

CCalibrationCapabilitiesDataAdaptorHelper::CCalibrationCapabilitiesDataAdaptorHelper(IXmlDocumentCache* cache,
                                                                                     const CManifestInformation& manifest)
    : m_pDocumentCache(cache), m_Manifest(manifest)
{
    // A non-null cache is shared, so it gets a reference here that the destructor gives back; the
    // manifest is kept as its own copy.
    if (m_pDocumentCache)
        m_pDocumentCache->AddRef();
}

CCalibrationCapabilitiesDataAdaptorHelper::~CCalibrationCapabilitiesDataAdaptorHelper()
{
    // Gives back the reference taken in the constructor; a null cache took none.
    if (m_pDocumentCache)
        m_pDocumentCache->Dispose();
}

// Static and keeps no state: returns the first cal:Capabilities element of the configuration
// document, or throws CXmlNotAccessibleException when there is none, which
// IsScanCalibrationSupported turns into E_FAIL.
cx::CCapabilitiesType CCalibrationCapabilitiesDataAdaptorHelper::AccessCapabilities(IXmlDocument* document)
{
    const cx::CKvConfigXml root = GetConfigDocument(document);
    if (!root.Capabilities.exists())
        throw CXmlNotAccessibleException("KvConfigXml::cal::CCapabilities");
    return root.Capabilities.first();
}

HRESULT CCalibrationCapabilitiesDataAdaptorHelper::IsScanCalibrationSupported(bool& supported,
                                                                              KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(g_pLogVEDRA_Config,
                    L"KvDeviceModel::CCalibrationCapabilitiesDataAdaptorHelper::IsScanCalibrationSupported");
    // The output is set to false before any early return, so every failure leaves it false.
    supported = false;
    if (m_pDocumentCache == nullptr)
        return KV_LOG_RETURN(KvErrorCode::ServiceError_NotInitialized);
    KvUtils::TDisposablePtr<IXmlDocument> document;
    const HRESULT hr = m_pDocumentCache->GetDocument(VedraResources::CalibrationType_Capabilities.ResourceType,
                                                     document.Receive(), progress, true);
    if (FAILED(hr))
        return KV_LOG_RETURN(hr);
    // A fetch that succeeds but yields no document is reported as E_ACCESSDENIED.
    if (!document)
        return KV_LOG_RETURN(E_ACCESSDENIED);
    try {
        const cx::CCapabilitiesType capabilities = AccessCapabilities(document.Get());
        // A Capabilities element without its mandatory answer does not claim the feature.
        if (capabilities.ScanCalibration.exists())
            supported = ConfigValues::IsTrue(ConfigValues::Text(capabilities.ScanCalibration.first()));
        return KV_LOG_RETURN(S_OK);
    } catch (const CXmlNotAccessibleException& error) {
        KV_LOG_EXCEPTION(L"Caught an CXmlNotAccessibleException on %S", error.what());
        return KV_LOG_RETURN(E_FAIL);
    }
}

} // namespace KvDeviceModel
