#pragma once
// Jobs of a printer: the job list ("job:Jobs") and single jobs ("job:Job", at the job's own URL)
// read into FWJobInfo records, the wait until a job reaches or leaves Completed, and cancelling
// by writing the state Canceled back. The maintenance jobs follow the job they started with a
// CFWJobsHelper; IFWJobCanceler cancels every active job of one category.
#include "documents/XmlDocumentCache.h"  // Winsock 2 before windows.h

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "documents/SchemaEnumeration.h"
#include "foundation/utils/Disposable.h"
#include "io/httpclient/HttpClient.h"

namespace KvUtils {
class CProgressAggregator;
}

namespace KvDeviceModel {

// Positions in jobs:JobState.
enum FWJobState : int32_t {
    FWJobState_None = 0,
    FWJobState_Processing = 1,
    FWJobState_ProcessingError = 2,
    FWJobState_Blocked = 3,
    FWJobState_Suspended = 4,
    FWJobState_Canceled = 5,
    FWJobState_Completed = 6,
    FWJobState_Failed = 7,
    FWJobState_Stored = 8,
};

// Positions in jobs:JobCategory (the ones the system names).
enum FWJobCategory : int32_t {
    FWJobCategory_None = 0,
    FWJobCategory_Print = 1,
    FWJobCategory_Scan = 2,
};

struct FWJobInfo {
    std::wstring JobUrl;
    int32_t JobState = FWJobState_None;
    int32_t JobCategory = FWJobCategory_None;
    std::wstring JobStateUpdate;
};

// A job counts as active until it is Canceled or Completed.
inline bool IsActiveJobState(int32_t state)
{
    return state != FWJobState_Canceled && state != FWJobState_Completed;
}

// The pages of ipdyn:JobType by 1-based position (1 "calibrationPage" ... 57 "wifiDirectGuide").
CSchemaEnumeration JobTypeEnumeration();

class CFWJobsDataAdaptorHelper {
public:
    explicit CFWJobsDataAdaptorHelper(IXmlDocumentCache* cache);
    virtual ~CFWJobsDataAdaptorHelper();
    CFWJobsDataAdaptorHelper(const CFWJobsDataAdaptorHelper&) = delete;
    CFWJobsDataAdaptorHelper& operator=(const CFWJobsDataAdaptorHelper&) = delete;

    // The job list, revalidated with eTag: an unchanged (304) or empty (204) answer keeps jobs.
    HRESULT RefreshData(std::vector<FWJobInfo>& jobs, std::wstring& eTag, KvUtils::CProgressAggregator* progress);
    HRESULT GetJob(IXmlDocument* document, FWJobInfo& job);
    HRESULT TransferData(const KvVedraXml::jobs::CJob& element, FWJobInfo& job);
    // A new job document setting the record's state at its URL (one reference).
    HRESULT GetFWJobCmd(const FWJobInfo& job, IXmlDocument** document);

    static KvVedraXml::jobs::CJobList AccessFWJobs(IXmlDocument* document);
    static KvVedraXml::jobs::CJob AccessFWJob(IXmlDocument* document);

private:
    IXmlDocumentCache* m_pDocumentCache;
    CSchemaEnumeration m_JobState;
    CSchemaEnumeration m_JobCategory;
};

class CFWJobsHelper {
public:
    static const DWORD kPollIntervalMs = 500;

    CFWJobsHelper(IXmlDocumentCache* cache, KvIOStack::IHTTPClient* client, int32_t category, bool refreshBeforeCancel);
    virtual ~CFWJobsHelper();
    CFWJobsHelper(const CFWJobsHelper&) = delete;
    CFWJobsHelper& operator=(const CFWJobsHelper&) = delete;

    HRESULT RefreshData(KvUtils::CProgressAggregator* progress);
    void LockActiveJobs();
    // The n-th (from 1) job of the snapshot in URL order; n = 0 is true and copies nothing.
    bool GetActiveJob(uint32_t n, FWJobInfo& job) const;
    bool IsJobCategoryIdle() const;
    HRESULT RefreshAndIsJobCategoryIdle(bool& idle);

    HRESULT GetJob(IXmlDocument* document, FWJobInfo& job);
    // An empty (204) or unchanged (304) job document gives S_OK and an empty record.
    HRESULT GetJob(const std::wstring& url, FWJobInfo& job);
    HRESULT GetJobDocument(const std::wstring& url, std::wstring& eTag, IXmlDocument** document);

    // bIdle true waits until the job is Completed, false until it is in any other state; polls
    // every 500 ms on the kernel's clock until maxTimeMs (INFINITE: no limit).
    HRESULT WaitUntilJobState(const std::wstring& url, bool bIdle, DWORD maxTimeMs,
                              KvUtils::CProgressAggregator* progress);
    HRESULT CancelJob(const std::wstring& url, bool drainChannel, KvUtils::CProgressAggregator* progress);

    // An absolute job URL ("http://host:port/Jobs/JobList/7") becomes its path; E_FAIL (url
    // unchanged) for an empty URL, one that starts with "/Jobs" or one without a host part.
    static HRESULT MakeJobPath(std::wstring& url);

    const FWJobInfo& CurrentJob() const { return m_CurrentJob; }
    const std::vector<FWJobInfo>& Jobs() const { return m_Jobs; }
    const std::map<std::wstring, FWJobInfo>& ActiveJobs() const { return m_ActiveJobs; }

private:
    FWJobInfo m_CurrentJob;
    std::vector<FWJobInfo> m_Jobs;
    std::map<std::wstring, FWJobInfo> m_ActiveJobs;
    IXmlDocumentCache* m_pDocumentCache;
    KvIOStack::IHTTPClient* m_pHTTPClient;
    int32_t m_lCategory;
    std::wstring m_wstrListETag;
    bool m_bRefreshBeforeCancel;
};

class IFWJobCanceler : public virtual IDisposable {
public:
    virtual ~IFWJobCanceler() {}
    virtual HRESULT Initialize(IXmlDocumentCache* cache, KvIOStack::IHTTPClient* client, int32_t category) = 0;
    // Cancels every active job of the category; every job is tried, the first failure is returned.
    virtual HRESULT CancelActiveJob(KvUtils::CProgressAggregator* progress) = 0;
};

class CFWJobCanceler : public IDisposableImpl, public IFWJobCanceler {
public:
    CFWJobCanceler() = default;
    ~CFWJobCanceler() override;

    HRESULT Initialize(IXmlDocumentCache* cache, KvIOStack::IHTTPClient* client, int32_t category) override;
    HRESULT CancelActiveJob(KvUtils::CProgressAggregator* progress) override;
    const char* GetTypeName() override { return "KvDeviceModel::CFWJobCanceler"; }

private:
    IXmlDocumentCache* m_pDocumentCache = nullptr;
    KvIOStack::IHTTPClient* m_pHTTPClient = nullptr;
    int32_t m_lCategory = 0;
};

} // namespace KvDeviceModel
