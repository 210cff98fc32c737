// The device-rendered pages that a printer manages itself.
#include "documents/CapabilityHelpers.h"

#include <new>

#include "documents/FWJobs.h"
#include "documents/KvResultCodes.h"
#include "documents/VedraResourceTable.h"
#include "foundation/logging/LogFunction.h"
#include "foundation/logging/LogModules.h"

// Reads the InternalPrintCap resource from the printer's document cache and turns each job type
// listed under DeviceManagedJobTypes into its index in the job type enumeration, collected into a
// set of integers. The helper holds a reference on the cache from construction to destruction, and
// each call asks the cache for the document again.
KV_LOG_SOURCE_FILE();

namespace KvDeviceModel {

using namespace KvErrorCode;
namespace vx = KvVedraXml;

CInternalPrintCapDataAdaptorHelper::CInternalPrintCapDataAdaptorHelper(IXmlDocumentCache* cache) : m_pDocumentCache(cache)
{
    // A null cache is kept as it is; every query then returns ServiceError_NotInitialized instead
    // of using it.
    if (m_pDocumentCache)
        m_pDocumentCache->AddRef();
}

CInternalPrintCapDataAdaptorHelper::~CInternalPrintCapDataAdaptorHelper()
{
    // Pairs with the AddRef of the constructor, and only when a cache was given.
    if (m_pDocumentCache)
        m_pDocumentCache->Dispose();
}

HRESULT CInternalPrintCapDataAdaptorHelper::GetSupportedFrontPanelPages(std::set<int32_t>& pages,
                                                                        KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(g_pLogVedraCommon, L"KvDeviceModel::CInternalPrintCapDataAdaptorHelper::GetSupportedFrontPanelPages");
    if (m_pDocumentCache == nullptr)
        return KV_LOG_RETURN(ServiceError_NotInitialized);
    try {
        KvUtils::TDisposablePtr<IXmlDocument> document;
        HRESULT hr = m_pDocumentCache->GetDocument(VedraResources::InternalPrintCap.ResourceType, document.Receive(),
                                                   progress, true);
        // A failure from the cache is passed on to the caller unchanged.
        if (FAILED(hr))
            return KV_LOG_RETURN(hr);
        // A fetch that succeeded but produced no document is reported as E_ACCESSDENIED.
        if (!document)
            return KV_LOG_RETURN(E_ACCESSDENIED);
        const vx::CKvVedraXml root = IXmlDocument::GetDocument(document.Get());
        // A missing branch returns the fetch's own success code and leaves pages untouched, so an
        // absent list means no device-managed pages rather than an error.
        if (!root.InternalPrintCap.exists())
            return KV_LOG_RETURN(hr);
        const vx::ipcap::CInternalPrintCap capabilities = root.InternalPrintCap.first();
        if (!capabilities.DeviceManagedJobTypes.exists())
            return KV_LOG_RETURN(hr);
        const vx::ipcap::CDeviceManagedJobTypes managed = capabilities.DeviceManagedJobTypes.first();
        if (!managed.JobType.exists())
            return KV_LOG_RETURN(hr);
        const CSchemaEnumeration jobTypes = JobTypeEnumeration();
        // pages is not cleared first, so indices add to whatever the caller passed in. A job type
        // listed twice lands in the set once, and a value the enumeration does not know is
        // skipped.
        for (auto type = managed.JobType.all(); !type.IsEnd(); type.MoveNext()) {
            int32_t position = 0;
            if (SUCCEEDED(jobTypes.IndexOf(type.Value.get(), position)))
                pages.insert(position);
        }
        return KV_LOG_RETURN(S_OK);
    } catch (const std::bad_alloc&) {
        return KV_LOG_RETURN(E_OUTOFMEMORY);
    } catch (...) {
        KV_LOG_EXCEPTION(L"InternalPrintCap could not be walked");
        return KV_LOG_RETURN(ServiceError_ResourceNotAccessible);
    }
}

} // namespace KvDeviceModel
