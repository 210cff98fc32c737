// Following, waiting for and cancelling a printer's jobs.
#include "documents/FWJobs.h"

#include <new>

#include "documents/DeviceUri.h"
#include "documents/KvResultCodes.h"
#include "documents/VedraResourceTable.h"
#include "documents/XmlDocumentSender.h"
#include "foundation/logging/LogFunction.h"
#include "foundation/logging/LogModules.h"
#include "foundation/utils/Progress.h"
#include "foundation/utils/TickCountHelper.h"
#include "foundation/winapi/KernelApi.h"

// CFWJobsHelper follows the jobs of one category: RefreshData reads the job list into m_Jobs,
// revalidating with the list's eTag, and LockActiveJobs copies that category's active jobs into a
// URL-keyed map that later refreshes update but never extend. Single jobs are fetched at their own
// URL once it passes CheckDeviceURI; WaitUntilJobState polls one job into m_CurrentJob, and
// CancelJob PUTs a document setting the job to Canceled. CFWJobCanceler builds a fresh helper per
// call, cancels each locked job and re-reads it to confirm.
KV_LOG_SOURCE_FILE();

namespace KvDeviceModel {

using namespace KvErrorCode;

CFWJobsHelper::CFWJobsHelper(IXmlDocumentCache* cache, KvIOStack::IHTTPClient* client, int32_t category,
                             bool refreshBeforeCancel)
    : m_pDocumentCache(cache), m_pHTTPClient(client), m_lCategory(category), m_bRefreshBeforeCancel(refreshBeforeCancel)
{
    if (m_pDocumentCache)
        m_pDocumentCache->AddRef();
    if (m_pHTTPClient)
        m_pHTTPClient->AddRef();
}

CFWJobsHelper::~CFWJobsHelper()
{
    if (m_pHTTPClient)
        m_pHTTPClient->Dispose();
    if (m_pDocumentCache)
        m_pDocumentCache->Dispose();
}

HRESULT CFWJobsHelper::RefreshData(KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(g_pLogVedraCommon, L"KvDeviceModel::CFWJobsHelper::RefreshData");
    CFWJobsDataAdaptorHelper data(m_pDocumentCache);
    const HRESULT hr = data.RefreshData(m_Jobs, m_wstrListETag, progress);
    if (SUCCEEDED(hr)) {
        // Only jobs already locked are updated; a job new to the list is not added, and a locked
        // job that vanished from the list keeps its last record.
        for (const FWJobInfo& job : m_Jobs) {
            auto locked = m_ActiveJobs.find(job.JobUrl);
            if (locked != m_ActiveJobs.end())
                locked->second = job;
        }
    }
    return KV_LOG_RETURN(hr);
}

// The map is rebuilt from the current m_Jobs on each call and keyed by URL, so two list entries
// with the same URL leave only the later one.
void CFWJobsHelper::LockActiveJobs()
{
    m_ActiveJobs.clear();
    for (const FWJobInfo& job : m_Jobs) {
        if (job.JobCategory == m_lCategory && IsActiveJobState(job.JobState))
            m_ActiveJobs[job.JobUrl] = job;
    }
}

// Entries come in std::map order, which compares URL strings, so "/Jobs/JobList/10" comes before
// "/Jobs/JobList/9". With two locked jobs, n = 3 returns false and leaves job untouched.
bool CFWJobsHelper::GetActiveJob(uint32_t n, FWJobInfo& job) const
{
    if (n == 0)
        return true;
    if (m_ActiveJobs.size() < n)
        return false;
    auto entry = m_ActiveJobs.begin();
    std::advance(entry, n - 1);
    job = entry->second;
    return true;
}

// Reads the full list snapshot, not the locked map, so a job of the category that appeared after
// LockActiveJobs also counts as busy.
bool CFWJobsHelper::IsJobCategoryIdle() const
{
    for (const FWJobInfo& job : m_Jobs) {
        if (job.JobCategory == m_lCategory && IsActiveJobState(job.JobState))
            return false;
    }
    return true;
}

HRESULT CFWJobsHelper::RefreshAndIsJobCategoryIdle(bool& idle)
{
    const HRESULT hr = RefreshData(nullptr);
    if (SUCCEEDED(hr))
        idle = IsJobCategoryIdle();
    return hr;
}

HRESULT CFWJobsHelper::GetJob(IXmlDocument* document, FWJobInfo& job)
{
    if (document == nullptr)
        return E_INVALIDARG;
    CFWJobsDataAdaptorHelper data(m_pDocumentCache);
    return data.GetJob(document, job);
}

HRESULT CFWJobsHelper::GetJobDocument(const std::wstring& url, std::wstring& eTag, IXmlDocument** document)
{
    KV_LOG_FUNCTION(g_pLogVedraCommon, L"KvDeviceModel::CFWJobsHelper::GetJobDocument");
    if (document == nullptr)
        return KV_LOG_RETURN(E_POINTER);
    *document = nullptr;
    if (m_pDocumentCache == nullptr)
        return KV_LOG_RETURN(ServiceError_NotInitialized);
    // The URL comes from the printer and becomes a request line.
    if (FAILED(CheckDeviceURI(url))) {
        KV_LOG_ERROR(L"A job URL with a control character or a blank is not requested");
        return KV_LOG_RETURN(E_INVALIDARG);
    }
    return KV_LOG_RETURN(m_pDocumentCache->GetDocument(VedraResources::Job.ResourceType, url, eTag, document, nullptr,
                                                       true));
}

HRESULT CFWJobsHelper::GetJob(const std::wstring& url, FWJobInfo& job)
{
    KV_LOG_FUNCTION(g_pLogVedraCommon, L"KvDeviceModel::CFWJobsHelper::GetJob");
    // Because the record is reset first, the empty record from a 204 or 304 has state 0 (None),
    // which IsActiveJobState counts as active and WaitUntilJobState keeps polling past.
    job = FWJobInfo();
    std::wstring eTag;
    KvUtils::TDisposablePtr<IXmlDocument> document;
    HRESULT hr = GetJobDocument(url, eTag, document.Receive());
    if (hr == VedraError_HttpNoContent || hr == VedraError_HttpNotModified)
        return KV_LOG_RETURN(S_OK);
    if (SUCCEEDED(hr) && document)
        hr = GetJob(document.Get(), job);
    return KV_LOG_RETURN(hr);
}

HRESULT CFWJobsHelper::WaitUntilJobState(const std::wstring& url, bool bIdle, DWORD maxTimeMs,
                                         KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(g_pLogVedraCommon, L"KvDeviceModel::CFWJobsHelper::WaitUntilJobState");
    // Each poll takes two steps, one before the fetch and one after the sleep: maxTimeMs 5000
    // gives 5000 / 500 * 2 + 2 = 22 steps.
    KvUtils::CProgressAggregator steps(progress, (maxTimeMs / kPollIntervalMs) * 2 + 2);
    const KvUtils::CTickCountHelper timer(maxTimeMs);
    // Starting reached at the opposite of bIdle makes the loop read the job at least once.
    bool reached = !bIdle;
    while (reached != bIdle) {
        if (!steps.Step(0))
            return KV_LOG_RETURN(Error_Aborted);
        HRESULT hr = GetJob(url, m_CurrentJob);
        if (FAILED(hr))
            return KV_LOG_RETURN(hr);
        // Canceled and ProcessingError end the wait with an error whichever state was awaited;
        // with bIdle false any other state except Completed ends it at once.
        if (m_CurrentJob.JobState == FWJobState_Canceled)
            return KV_LOG_RETURN(Error_JobCanceledAtDevice);
        if (m_CurrentJob.JobState == FWJobState_ProcessingError)
            return KV_LOG_RETURN(VedraError_JobProcessingError);
        reached = m_CurrentJob.JobState == FWJobState_Completed;
        if (reached == bIdle)
            break;
        // The timer is checked only after a read that missed the target, so even maxTimeMs 0 reads
        // the job once; the timeout code tells which wait ran out.
        if (timer.IsExpired()) {
            hr = bIdle ? VedraError_JobCompleteTimeout : VedraError_JobWaitTimeout;
            KV_LOG_ERROR(L"CFWJobsHelper::WaitUntilJobState tickCountTimer.IsPeriodElapsed HR %% 0x%08X , bIdle %d "
                         L"dwMaxTime %d",
                         static_cast<unsigned>(hr), bIdle ? 1 : 0, static_cast<int>(maxTimeMs));
            return KV_LOG_RETURN(hr);
        }
        g_pKernelApi->Sleep(kPollIntervalMs);
        if (!steps.Step(0))
            return KV_LOG_RETURN(Error_Aborted);
    }
    return KV_LOG_RETURN(S_OK);
}

HRESULT CFWJobsHelper::CancelJob(const std::wstring& url, bool drainChannel, KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(g_pLogVedraCommon, L"KvDeviceModel::CFWJobsHelper::CancelJob");
    // No request is made when the job last read by WaitUntilJobState has this URL and is already
    // Canceled or Completed.
    if (m_CurrentJob.JobUrl == url && !IsActiveJobState(m_CurrentJob.JobState))
        return KV_LOG_RETURN(S_OK);
    if (FAILED(CheckDeviceURI(url))) {
        KV_LOG_ERROR(L"A job URL with a control character or a blank is not written to");
        return KV_LOG_RETURN(E_INVALIDARG);
    }
    try {
        FWJobInfo job;
        // Without the refresh the record keeps state 0 (None), which counts as active, so the PUT
        // is always sent; with it, an empty or unchanged answer also leaves None and the PUT still
        // goes out.
        if (m_bRefreshBeforeCancel) {
            const HRESULT hr = GetJob(url, job);
            if (FAILED(hr))
                return KV_LOG_RETURN(hr);
        }
        if (!IsActiveJobState(job.JobState))
            return KV_LOG_RETURN(S_OK);
        job.JobUrl = url;
        job.JobState = FWJobState_Canceled;
        CFWJobsDataAdaptorHelper data(m_pDocumentCache);
        KvUtils::TDisposablePtr<IXmlDocument> document;
        HRESULT hr = data.GetFWJobCmd(job, document.Receive());
        if (FAILED(hr))
            return KV_LOG_RETURN(hr);
        if (m_pHTTPClient == nullptr)
            return KV_LOG_RETURN(ServiceError_NotInitialized);
        CXmlDocumentSender sender;
        sender.SetKeep(true);
        hr = sender.Initialize(m_pHTTPClient);
        if (SUCCEEDED(hr)) {
            std::wstring eTag, location;
            KvIOStack::HTTPHeaderMap headers;
            hr = sender.PutDocument(document.Get(), url, drainChannel, eTag, location, headers, progress);
        }
        KV_LOG_INFO(4, L"Cancel PUT to %s: 0x%08X", url.c_str(), static_cast<unsigned>(hr));
        return KV_LOG_RETURN(hr);
    } catch (const std::bad_alloc&) {
        return KV_LOG_RETURN(E_OUTOFMEMORY);
    }
}

HRESULT CFWJobsHelper::MakeJobPath(std::wstring& url)
{
    if (url.empty() || url.compare(0, 5, L"/Jobs") == 0)
        return E_FAIL;
    size_t slash = std::wstring::npos;
    for (int i = 0; i < 3; ++i) {
        slash = url.find(L'/', slash == std::wstring::npos ? 0 : slash + 1);
        if (slash == std::wstring::npos)
            return E_FAIL;
    }
    url.erase(0, slash);
    return S_OK;
}

CFWJobCanceler::~CFWJobCanceler()
{
    if (m_pHTTPClient)
        m_pHTTPClient->Dispose();
    if (m_pDocumentCache)
        m_pDocumentCache->Dispose();
}

// The new pointers get their AddRef before the old ones are disposed, so calling Initialize again
// with the same cache or client never drops its last reference in between.
HRESULT CFWJobCanceler::Initialize(IXmlDocumentCache* cache, KvIOStack::IHTTPClient* client, int32_t category)
{
    KV_LOG_FUNCTION(g_pLogVedraCommon, L"KvDeviceModel::CFWJobCanceler::Initialize");
    if (cache)
        cache->AddRef();
    if (client)
        client->AddRef();
    if (m_pDocumentCache)
        m_pDocumentCache->Dispose();
    if (m_pHTTPClient)
        m_pHTTPClient->Dispose();
    m_pDocumentCache = cache;
    m_pHTTPClient = client;
    m_lCategory = category;
    return KV_LOG_RETURN(S_OK);
}

HRESULT CFWJobCanceler::CancelActiveJob(KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(g_pLogVedraCommon, L"KvDeviceModel::CFWJobCanceler::CancelActiveJob");
    try {
        // A new helper per call starts with no eTag and no current job, and refreshBeforeCancel
        // true makes each CancelJob read the job before writing.
        CFWJobsHelper jobs(m_pDocumentCache, m_pHTTPClient, m_lCategory, true);
        KvUtils::CProgressAggregator steps(progress, 2);
        HRESULT hr = jobs.RefreshData(&steps);
        if (FAILED(hr))
            return KV_LOG_RETURN(hr);
        if (!steps.Step(0))
            return KV_LOG_RETURN(Error_Aborted);
        jobs.LockActiveJobs();
        // Every job is tried; a failure is not hidden by a later success.
        HRESULT outcome = S_OK;
        FWJobInfo job;
        for (uint32_t n = 1; jobs.GetActiveJob(n, job); ++n) {
            // Only positions 1 to 4 (Processing, ProcessingError, Blocked, Suspended) are
            // cancelled; state 0 (None) is skipped as well.
            if (job.JobState < FWJobState_Processing || job.JobState > FWJobState_Suspended)
                continue;  // Failed and Stored jobs are left alone
            hr = jobs.CancelJob(job.JobUrl, true, &steps);
            if (SUCCEEDED(hr)) {
                FWJobInfo check;
                // A failed re-read leaves the PUT's success standing; only a readable state other
                // than Canceled turns it into E_FAIL, and an empty or unchanged answer reads as
                // state 0, which does.
                const HRESULT read = jobs.GetJob(job.JobUrl, check);
                if (SUCCEEDED(read) && check.JobState != FWJobState_Canceled)
                    hr = E_FAIL;
            }
            if (FAILED(hr)) {
                KV_LOG_ERROR(L"Cancelling %s gave 0x%08X", job.JobUrl.c_str(), static_cast<unsigned>(hr));
                if (SUCCEEDED(outcome))
                    outcome = hr;
            }
        }
        if (!steps.Step(0))
            return KV_LOG_RETURN(Error_Aborted);
        return KV_LOG_RETURN(outcome);
    } catch (const std::bad_alloc&) {
        return KV_LOG_RETURN(E_OUTOFMEMORY);
    }
}

} // namespace KvDeviceModel
