// Reading job documents into records and building the document that sets a job's state.
#include "documents/FWJobs.h"

#include <comdef.h>

#include <new>

#include "documents/KvResultCodes.h"
#include "documents/VedraResourceTable.h"
#include "foundation/logging/LogFunction.h"
#include "foundation/logging/LogModules.h"
#include "platform/databinding/Exceptions.h"

// CFWJobsDataAdaptorHelper turns job documents fetched through the document cache into FWJobInfo
// records and builds the Job document that writes a state back. AccessFWJobs and AccessFWJob
// locate the root element or throw CXmlNotAccessibleException; TransferData maps one Job element
// into a record, translating state and category strings into positions through the two schema
// enumerations made in the constructor. RefreshData and GetJob sit on top of these and turn every
// exception into an HRESULT.
KV_LOG_SOURCE_FILE();

namespace KvDeviceModel {

using namespace KvErrorCode;
namespace vx = KvVedraXml;

// Each call builds a new enumeration and fills it from the ipdyn:JobType facets.
CSchemaEnumeration JobTypeEnumeration()
{
    CSchemaEnumeration list;
    vx::ipdyn::CJobType::InitEnumerationFacets(list);
    return list;
}

// One AddRef on a non-null cache, released by the destructor's Dispose.
CFWJobsDataAdaptorHelper::CFWJobsDataAdaptorHelper(IXmlDocumentCache* cache)
    : m_pDocumentCache(cache),
      m_JobState(vx::binder.types[vx::TypeIndex::anon_JobState], 8),
      m_JobCategory(vx::binder.types[vx::TypeIndex::anon_JobCategory], 18)
{
    if (m_pDocumentCache)
        m_pDocumentCache->AddRef();
}

CFWJobsDataAdaptorHelper::~CFWJobsDataAdaptorHelper()
{
    if (m_pDocumentCache)
        m_pDocumentCache->Dispose();
}

// Both accessors throw rather than return an empty element, so every caller wraps them in try and
// maps the exception to its own error code.
vx::jobs::CJobList CFWJobsDataAdaptorHelper::AccessFWJobs(IXmlDocument* document)
{
    if (document != nullptr) {
        const vx::CKvVedraXml root = IXmlDocument::GetDocument(document);
        if (root.JobList.exists())
            return root.JobList.first();
    }
    throw CXmlNotAccessibleException("AccessFWJobs");
}

vx::jobs::CJob CFWJobsDataAdaptorHelper::AccessFWJob(IXmlDocument* document)
{
    if (document != nullptr) {
        const vx::CKvVedraXml root = IXmlDocument::GetDocument(document);
        if (root.Job.exists())
            return root.Job.first();
    }
    throw CXmlNotAccessibleException("AccessFWJob");
}

// Only elements present in the job overwrite the record, so a field absent from the document keeps
// what the caller put there. The category is looked up only after the state lookup succeeded, and
// its outcome does not change the returned HRESULT.
HRESULT CFWJobsDataAdaptorHelper::TransferData(const vx::jobs::CJob& element, FWJobInfo& job)
{
    KV_LOG_FUNCTION(g_pLogVedraCommon, L"KvDeviceModel::CFWJobsDataAdaptorHelper::TransferData");
    try {
        HRESULT hr = S_OK;
        if (element.JobUrl.exists())
            job.JobUrl = element.JobUrl.first().Value.get();
        if (element.JobStateUpdate.exists())
            job.JobStateUpdate = element.JobStateUpdate.first().Value.get();
        if (element.JobState.exists())
            hr = m_JobState.IndexOf(element.JobState.first().Value.get(), job.JobState);
        if (SUCCEEDED(hr) && element.JobCategory.exists())
            m_JobCategory.IndexOf(element.JobCategory.first().Value.get(), job.JobCategory);
        return KV_LOG_RETURN(hr);
    } catch (const CXmlNotAccessibleException& error) {
        // Read exceptions are logged and fall through to VedraError_JobNotAccessible; only an
        // allocation failure gives E_OUTOFMEMORY.
        KV_LOG_EXCEPTION(L"Caught an CXmlNotAccessibleException on %S", error.what());
    } catch (const std::bad_alloc&) {
        return KV_LOG_RETURN(E_OUTOFMEMORY);
    } catch (...) {
        KV_LOG_EXCEPTION(L"A job element could not be read");
    }
    return KV_LOG_RETURN(VedraError_JobNotAccessible);
}

HRESULT CFWJobsDataAdaptorHelper::RefreshData(std::vector<FWJobInfo>& jobs, std::wstring& eTag,
                                              KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(g_pLogVedraCommon, L"KvDeviceModel::CFWJobsDataAdaptorHelper::RefreshData");
    if (m_pDocumentCache == nullptr)
        return KV_LOG_RETURN(ServiceError_NotInitialized);
    try {
        KvUtils::TDisposablePtr<IXmlDocument> document;
        HRESULT hr = m_pDocumentCache->GetDocument(VedraResources::Jobs.ResourceType, eTag, document.Receive(),
                                                   progress, true);
        if (hr == VedraError_HttpNoContent || hr == VedraError_HttpNotModified)
            return KV_LOG_RETURN(S_OK);  // nothing new: the list read last stays
        if (FAILED(hr) || !document)
            return KV_LOG_RETURN(hr);
        // The caller's list is emptied only once a new document has arrived, so a failed fetch
        // leaves it as it was. If the second of three jobs fails to convert, the call returns that
        // failure with one record in jobs.
        jobs.clear();
        const vx::jobs::CJobList list = AccessFWJobs(document.Get());
        for (auto element = list.Job.all(); !element.IsEnd(); element.MoveNext()) {
            FWJobInfo job;
            hr = TransferData(element, job);
            if (FAILED(hr))
                return KV_LOG_RETURN(hr);
            jobs.push_back(job);
        }
        return KV_LOG_RETURN(S_OK);
    } catch (const CXmlNotAccessibleException& error) {
        KV_LOG_EXCEPTION(L"Caught an CXmlNotAccessibleException on %S", error.what());
    } catch (const std::bad_alloc&) {
        return KV_LOG_RETURN(E_OUTOFMEMORY);
    } catch (...) {
        KV_LOG_EXCEPTION(L"The job list could not be read");
    }
    return KV_LOG_RETURN(VedraError_JobNotAccessible);
}

HRESULT CFWJobsDataAdaptorHelper::GetJob(IXmlDocument* document, FWJobInfo& job)
{
    KV_LOG_FUNCTION(g_pLogVedraCommon, L"KvDeviceModel::CFWJobsDataAdaptorHelper::GetJob");
    if (document == nullptr)
        return KV_LOG_RETURN(E_INVALIDARG);
    try {
        // A document without a Job root makes AccessFWJob throw, which this method reports as
        // E_ACCESSDENIED rather than VedraError_JobNotAccessible.
        return KV_LOG_RETURN(TransferData(AccessFWJob(document), job));
    } catch (const CXmlNotAccessibleException& error) {
        KV_LOG_EXCEPTION(L"Caught an CXmlNotAccessibleException on %S", error.what());
    } catch (const std::bad_alloc&) {
        return KV_LOG_RETURN(E_OUTOFMEMORY);
    } catch (...) {
        KV_LOG_EXCEPTION(L"The job document could not be read");
    }
    return KV_LOG_RETURN(E_ACCESSDENIED);
}

HRESULT CFWJobsDataAdaptorHelper::GetFWJobCmd(const FWJobInfo& job, IXmlDocument** document)
{
    KV_LOG_FUNCTION(g_pLogVedraCommon, L"KvDeviceModel::CFWJobsDataAdaptorHelper::GetFWJobCmd");
    // The out pointer is cleared before any other check, so every later failure leaves the caller
    // holding null.
    if (document == nullptr)
        return KV_LOG_RETURN(E_POINTER);
    *document = nullptr;
    if (m_pDocumentCache == nullptr)
        return KV_LOG_RETURN(ServiceError_NotInitialized);
    KvUtils::TDisposablePtr<IXmlDocument> created;
    HRESULT hr = m_pDocumentCache->CreateEmptyDocument(VedraResources::Job.ResourceType, created.Receive());
    if (FAILED(hr))
        return KV_LOG_RETURN(hr);
    if (!created)
        return KV_LOG_RETURN(E_ACCESSDENIED);
    try {
        const vx::CKvVedraXml root = IXmlDocument::GetDocument(created.Get());
        // The empty document is used as it is when it already holds a Job element; otherwise one
        // is appended.
        const vx::jobs::CJob element = root.Job.exists() ? root.Job.first() : root.Job.append();
        element.JobUrl.append().Value.set(job.JobUrl);
        std::wstring state;
        // A record with state 0 (None), or a position the enumeration refuses, gets no JobState
        // element; FWJobState_Canceled, position 5, writes the fifth jobs:JobState value. The
        // finished document is handed out with its own AddRef, since created gives up its
        // reference when it leaves scope.
        if (job.JobState >= 1 && SUCCEEDED(m_JobState.ValueAt(static_cast<uint32_t>(job.JobState), state)))
            element.JobState.append().Value.set(state);
        *document = created.Get();
        (*document)->AddRef();
        return KV_LOG_RETURN(S_OK);
    } catch (const std::bad_alloc&) {
        return KV_LOG_RETURN(E_OUTOFMEMORY);
    } catch (...) {
        // Any other exception while building ends in ServiceError_ResourceNotAccessible with
        // *document still null.
        KV_LOG_EXCEPTION(L"The job document could not be built");
    }
    return KV_LOG_RETURN(ServiceError_ResourceNotAccessible);
}

} // namespace KvDeviceModel
