// Pen cleaning over the device-rendered page machinery.
#include "config/CleanPens.h"

#include "config/ConfigLog.h"
#include "documents/KvResultCodes.h"

KV_LOG_SOURCE_FILE();

namespace KvDeviceModel {

using namespace KvErrorCode;

// Page numbers for cleaning levels 1, 2 and 3, indexed by level - 1.
const int32_t CCleanPens::kCleaningPages[3] = {2, 3, 4};

CCleanPens::CCleanPens(const std::set<int32_t>& supportedPages) : CInternalPrintBase(supportedPages)
{
    // The strongest level offered wins, even when a weaker one is missing.
    for (int32_t level = 1; level <= 3; ++level) {
        // Supported pages {2, 4} give level 3, {3} gives 2, and none of them gives 0, which makes
        // the cleaning calls and Initialize answer Error_NotSupported.
        if (supportedPages.count(kCleaningPages[level - 1]))
            m_lHighestLevel = level;
    }
    m_bVerificationSupported = supportedPages.count(kVerificationPage) ? TRUE : FALSE;
    // Cleaning pages get their own busy wait, set once for every print this object starts.
    CInternalPrintBase::SetTransientBusyWaitTime(kCleaningBusyWaitMs);
}

HRESULT CCleanPens::GetMaxCleanPensLevel(int32_t* level, KvUtils::IProgress*)
{
    if (level == nullptr)
        return E_INVALIDARG;
    *level = m_lHighestLevel;
    return S_OK;
}

HRESULT CCleanPens::StartCleanPens(int32_t level, KvUtils::IProgress* progress)
{
    KV_LOG_FUNCTION_PARAMS(g_pLogConfigService, L"KvDeviceModel::CCleanPens::StartCleanPens", L"level=%d", level);
    // Checked before the range, so with highest level 3 a request for 5 is Error_NotSupported,
    // while 0 or a negative level is E_INVALIDARG.
    if (level > m_lHighestLevel)
        return KV_LOG_RETURN(Error_NotSupported);
    if (level < 1 || level > 3)
        return KV_LOG_RETURN(E_INVALIDARG);
    // The level maps to its page through kCleaningPages, so level 1 prints page 2.
    return KV_LOG_RETURN(StartInternalPrint(kCleaningPages[level - 1], progress));
}

HRESULT CCleanPens::CancelCleanPens(KvUtils::IProgress* progress)
{
    return m_lHighestLevel == 0 ? Error_NotSupported : CancelInternalPrint(progress);
}

HRESULT CCleanPens::GetJobState(int32_t* state)
{
    return m_lHighestLevel == 0 ? Error_NotSupported : CInternalPrintBase::GetJobState(state);
}

HRESULT CCleanPens::WaitOnCleanPens(bool untilCompleted, DWORD maxTimeMs, KvUtils::IProgress* progress)
{
    return m_lHighestLevel == 0 ? Error_NotSupported : WaitOnInternalPrint(untilCompleted, maxTimeMs, progress);
}

// The verification calls go straight to the internal-print base, with no level check.
HRESULT CCleanPens::PrintCleanPensVerificationPage(KvUtils::IProgress* progress)
{
    return StartInternalPrint(kVerificationPage, progress);
}

HRESULT CCleanPens::WaitOnVerificationPage(bool untilCompleted, DWORD maxTimeMs, KvUtils::IProgress* progress)
{
    return WaitOnInternalPrint(untilCompleted, maxTimeMs, progress);
}

HRESULT CCleanPens::CancelVerificationPage(KvUtils::IProgress* progress)
{
    return CancelInternalPrint(progress);
}

HRESULT CCleanPens::Initialize(KvDeviceManager::IDevice* device, IXmlDocumentFactory* factory, IXmlDocumentCache* cache,
                               KvIOStack::IHTTPClient* client)
{
    // With no cleaning level the base is never initialized.
    return m_lHighestLevel == 0 ? Error_NotSupported : CInternalPrintBase::Initialize(device, factory, cache, client);
}

} // namespace KvDeviceModel
