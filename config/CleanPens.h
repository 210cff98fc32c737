/*
 * Declares the pen-cleaning contract and its implementation, which runs device-rendered
 * maintenance pages through CInternalPrintBase. A CCleanPens is built from the set of page ids the
 * printer supports, then bound to a device, XML factory, document cache and HTTP client by
 * Initialize. Its methods start a cleaning level or the verification page, report the job state,
 * wait on the page or cancel it, and finish. Finish and the transient busy wait pass straight to
 * the base. The class itself keeps only a highest level and a verification flag.
 */
#pragma once
// Pen cleaning: each cleaning level and the cleaning verification page is a device-rendered page
// (levels 1..3: pages 2, 3, 4; verification: page 6). Cleaning and verification share one job
// URL, so the page started last is the one waited on or cancelled.
#include "config/InternalPrintBase.h"  // Winsock 2 before windows.h

#include "foundation/utils/Disposable.h"

namespace KvDeviceModel {

// The contract callers hold; every operation reports through an HRESULT, and the long-running ones
// take an IProgress.
class ICleanPens : public virtual IDisposable {
public:
    virtual ~ICleanPens() {}
    virtual HRESULT GetMaxCleanPensLevel(int32_t* level, KvUtils::IProgress* progress) = 0;
    virtual HRESULT StartCleanPens(int32_t level, KvUtils::IProgress* progress) = 0;
    virtual HRESULT CancelCleanPens(KvUtils::IProgress* progress) = 0;
    virtual HRESULT GetJobState(int32_t* state) = 0;
    virtual HRESULT WaitOnCleanPens(bool untilCompleted, DWORD maxTimeMs, KvUtils::IProgress* progress) = 0;
    virtual HRESULT PrintCleanPensVerificationPage(KvUtils::IProgress* progress) = 0;
    virtual HRESULT WaitOnVerificationPage(bool untilCompleted, DWORD maxTimeMs, KvUtils::IProgress* progress) = 0;
    virtual BOOL IsVerificationPageSupported() = 0;
    virtual HRESULT CancelVerificationPage(KvUtils::IProgress* progress) = 0;
    virtual void Finish() = 0;
    virtual void SetTransientBusyWaitTime(DWORD milliseconds) = 0;
};

class CCleanPens : public ICleanPens, public CInternalPrintBase, public IDisposableImpl {
public:
    // Defined outside this header; its size fixes three cleaning pages, one for each cleaning
    // level.
    static const int32_t kCleaningPages[3];
    static constexpr int32_t kVerificationPage = 6;
    // 5000 ms, that is five seconds; this is the class's own constant, apart from any value given
    // to SetTransientBusyWaitTime.
    static constexpr DWORD kCleaningBusyWaitMs = 5000;

    // Explicit, so a std::set of page ids is never converted to a CCleanPens without the caller
    // asking for it.
    explicit CCleanPens(const std::set<int32_t>& supportedPages);
    ~CCleanPens() override = default;

    HRESULT GetMaxCleanPensLevel(int32_t* level, KvUtils::IProgress* progress) override;
    HRESULT StartCleanPens(int32_t level, KvUtils::IProgress* progress) override;
    HRESULT CancelCleanPens(KvUtils::IProgress* progress) override;
    HRESULT GetJobState(int32_t* state) override;
    HRESULT WaitOnCleanPens(bool untilCompleted, DWORD maxTimeMs, KvUtils::IProgress* progress) override;
    HRESULT PrintCleanPensVerificationPage(KvUtils::IProgress* progress) override;
    HRESULT WaitOnVerificationPage(bool untilCompleted, DWORD maxTimeMs, KvUtils::IProgress* progress) override;
    // Reads only the stored flag and asks the printer nothing, so the answer is whatever was set
    // before the call.
    BOOL IsVerificationPageSupported() override { return m_bVerificationSupported; }
    HRESULT CancelVerificationPage(KvUtils::IProgress* progress) override;
    // The base does all the finishing; this class adds no cleanup of its own.
    void Finish() override { CInternalPrintBase::Finish(); }
    // The value goes to the base unchanged; this class stores no copy of it.
    void SetTransientBusyWaitTime(DWORD milliseconds) override { CInternalPrintBase::SetTransientBusyWaitTime(milliseconds); }
    virtual HRESULT Initialize(KvDeviceManager::IDevice* device, IXmlDocumentFactory* factory, IXmlDocumentCache* cache,
                               KvIOStack::IHTTPClient* client);
    const char* GetTypeName() override { return "KvDeviceModel::CCleanPens"; }

private:
    // Holds 0 until another method sets it, so a fresh object has no cleaning level.
    int32_t m_lHighestLevel = 0;
    // Starts FALSE, so IsVerificationPageSupported answers no until the flag is set.
    BOOL m_bVerificationSupported = FALSE;
};

} // namespace KvDeviceModel
