// The configuration data adaptor's internal pages and capabilities: which device-rendered pages,
// calibrations and media-handling features the printer offers.
#include "config/ConfigDataAdaptorInternal.h"  // Winsock 2 before windows.h

#include "config/ConfigLog.h"
#include "confighelpers/CalibrationCapabilitiesDataAdaptorHelper.h"
#include "confighelpers/ConsumableConfigDynDataAdaptorHelper.h"
#include "confighelpers/MediaHandlingCapDataAdaptorHelper.h"
#include "documents/VedraResourceTable.h"

// Answers four capability questions about the printer: which front-panel and internal print pages
// it offers, whether scan calibration is possible, and whether it has an automatic document feeder
// and a duplexer. Each method opens a log scope and runs a lambda through RunHelper with the
// document cache. The lambda builds a short-lived helper over that cache and returns the helper's
// HRESULT. Only the internal print pages path fetches its document itself: it resolves the
// InternalPrintCap resource URI, loads the document and passes it to a helper for extraction.
KV_LOG_SOURCE_FILE();

namespace KvDeviceModel {

HRESULT CConfigDataAdaptor::GetSupportedFrontPanelPages(std::set<int32_t>& pages, KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::CConfigDataAdaptor::GetSupportedFrontPanelPages");
    // The lambda captures by reference, so the helper writes straight into the caller's pages set.
    return RunHelper(kvLogFunction, m_pDocumentCache, [&] {
        CInternalPrintCapDataAdaptorHelper helper(m_pDocumentCache);
        return helper.GetSupportedFrontPanelPages(pages, progress);
    });
}

HRESULT CConfigDataAdaptor::GetSupportedInternalPrintPages(std::set<int32_t>& pages,
                                                           KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::CConfigDataAdaptor::GetSupportedInternalPrintPages");
    return RunHelper(kvLogFunction, m_pDocumentCache, [&] {
        std::wstring uri;
        // The URI comes from the resource table; if that lookup fails, the method returns before
        // any document is requested.
        HRESULT hr = GetResourceURI(VedraResources::InternalPrintCap, uri);
        if (FAILED(hr))
            return hr;
        KvUtils::TDisposablePtr<IXmlDocument> document;
        // The progress aggregator goes only to this cache fetch; the extraction below gets no
        // progress.
        hr = m_pDocumentCache->GetDocument(VedraResources::InternalPrintCap.ResourceType, uri, document.Receive(),
                                           progress);
        if (FAILED(hr))
            return hr;
        // A successful fetch can still leave the pointer empty, and that case returns
        // E_ACCESSDENIED, the same code as an inaccessible XML document below.
        if (!document)
            return static_cast<HRESULT>(E_ACCESSDENIED);
        CConsumableConfigDynDataAdaptorHelper helper(m_pDocumentCache);
        try {
            // The helper reads page numbers from the InternalPrintCap document into the set, where
            // a repeated page number is kept as one entry.
            return helper.ExtractDataFromDoc(document.Get(), pages);
        } catch (const CXmlNotAccessibleException& error) {
            kvLogFunction.Log(KvLogging::LogFlagException, __LINE__,
                              L"CConfigDataAdaptor::GetSupportedInternalPrintPages caught an CXmlNotAccessibleException on %S",
                              error.what());
            return static_cast<HRESULT>(E_ACCESSDENIED);
        }
    });
}

HRESULT CConfigDataAdaptor::IsScanCalibrationSupported(bool& supported, KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::CConfigDataAdaptor::IsScanCalibrationSupported");
    return RunHelper(kvLogFunction, m_pDocumentCache, [&] {
        // Unlike the other helpers here, this one is also given m_CalibrationManifest, the
        // adaptor's stored calibration manifest.
        CCalibrationCapabilitiesDataAdaptorHelper helper(m_pDocumentCache, m_CalibrationManifest);
        return helper.IsScanCalibrationSupported(supported, progress);
    });
}

HRESULT CConfigDataAdaptor::IsAdfandDuplexorSupported(bool& adf, bool& duplexer, KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::CConfigDataAdaptor::IsAdfandDuplexorSupported");
    return RunHelper(kvLogFunction, m_pDocumentCache, [&] {
        // One helper call fills both flags, which the lambda passes by reference.
        CMediaHandlingCapDataAdaptorHelper helper(m_pDocumentCache);
        return helper.IsAdfandDuplexorSupported(adf, duplexer, progress);
    });
}

} // namespace KvDeviceModel
