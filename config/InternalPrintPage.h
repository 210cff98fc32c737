/*
 * Gives each device-rendered internal page its own interface type and one shared implementation:
 * CInternalPrintPageT forwards every operation to CInternalPrintBase, and only StartPage hands the
 * base the page id N. Whether a page is offered is settled once, in the constructor, from the
 * printer's set of page ids. Each later call checks that flag. For a page that is not offered,
 * SetTransientBusyWaitTime is the only call after construction that reaches the base.
 */
#pragma once
// The device-rendered page jobs the factory hands out: one interface per page, one class template
// over the interface and the page id. A page the printer does not offer answers every operation
// with Error_NotSupported (Finish and SetTransientBusyWaitTime aside).
#include "config/InternalPrintBase.h"  // Winsock 2 before windows.h

#include "documents/KvResultCodes.h"
#include "foundation/utils/Disposable.h"

namespace KvDeviceModel {

// Derived page interfaces inherit it virtually, so a class combining several of them still holds
// one IInternalPrintPage base.
class IInternalPrintPage : public virtual IDisposable {
public:
    virtual ~IInternalPrintPage() {}
    virtual HRESULT StartPage(KvUtils::IProgress* progress) = 0;
    virtual HRESULT CancelPage(KvUtils::IProgress* progress) = 0;
    virtual HRESULT GetJobState(int32_t* state) = 0;
    virtual HRESULT WaitOnPage(bool untilCompleted, DWORD maxTimeMs, KvUtils::IProgress* progress) = 0;
    virtual void Finish() = 0;
    virtual void SetTransientBusyWaitTime(DWORD milliseconds) = 0;
};

// These six interfaces add no members; each only gives a page a type of its own for the template
// below.
class IPrinterStatusReport : public virtual IInternalPrintPage {};
class IRibCleanPrinter : public virtual IInternalPrintPage {};
class IWirelessNetworkPage : public virtual IInternalPrintPage {};
class IPrintQualityDiagnosticPage : public virtual IInternalPrintPage {};
class ILinefeedCalibrationPage : public virtual IInternalPrintPage {};
class IDiagnosticPage : public virtual IInternalPrintPage {};

template <class I, int32_t N>
class CInternalPrintPageT : public I, public CInternalPrintBase, public IDisposableImpl {
public:
    // The whole set goes to the base, and m_bSupported caches whether N is in it: with the set
    // {10, 35}, CPrinterStatusReport is supported and CDiagnosticPage is not.
    explicit CInternalPrintPageT(const std::set<int32_t>& supportedPages)
        : CInternalPrintBase(supportedPages), m_bSupported(supportedPages.count(N) != 0)
    {
    }

    HRESULT StartPage(KvUtils::IProgress* progress) override
    {
        return m_bSupported ? StartInternalPrint(N, progress) : KvErrorCode::Error_NotSupported;
    }
    HRESULT CancelPage(KvUtils::IProgress* progress) override
    {
        return m_bSupported ? CancelInternalPrint(progress) : KvErrorCode::Error_NotSupported;
    }
    HRESULT GetJobState(int32_t* state) override
    {
        // Qualified so the base version runs; an unqualified GetJobState here would call this
        // override again without end.
        return m_bSupported ? CInternalPrintBase::GetJobState(state) : KvErrorCode::Error_NotSupported;
    }
    HRESULT WaitOnPage(bool untilCompleted, DWORD maxTimeMs, KvUtils::IProgress* progress) override
    {
        return m_bSupported ? WaitOnInternalPrint(untilCompleted, maxTimeMs, progress) : KvErrorCode::Error_NotSupported;
    }
    void Finish() override
    {
        if (m_bSupported)
            CInternalPrintBase::Finish();
    }
    // Runs whether or not the page is supported, so the wait time is stored even on a page whose
    // other calls are refused.
    void SetTransientBusyWaitTime(DWORD milliseconds) override { CInternalPrintBase::SetTransientBusyWaitTime(milliseconds); }
    virtual HRESULT Initialize(KvDeviceManager::IDevice* device, IXmlDocumentFactory* factory, IXmlDocumentCache* cache,
                               KvIOStack::IHTTPClient* client)
    {
        return m_bSupported ? CInternalPrintBase::Initialize(device, factory, cache, client)
                            : KvErrorCode::Error_NotSupported;
    }
    const char* GetTypeName() override { return "KvDeviceModel::CInternalPrintPageT"; }
    bool IsSupported() const { return m_bSupported; }

private:
    bool m_bSupported;
};

typedef CInternalPrintPageT<IPrinterStatusReport, 10> CPrinterStatusReport;
typedef CInternalPrintPageT<IDiagnosticPage, 12> CDiagnosticPage;
typedef CInternalPrintPageT<ILinefeedCalibrationPage, 27> CLinefeedCalibrationPage;
typedef CInternalPrintPageT<IPrintQualityDiagnosticPage, 35> CPrintQualityDiagnosticPage;
typedef CInternalPrintPageT<IRibCleanPrinter, 37> CRibCleanPrinter;
typedef CInternalPrintPageT<IWirelessNetworkPage, 44> CWirelessNetworkPage;

} // namespace KvDeviceModel
