// The capabilities facade.
#include "config/ConfigCapabilities.h"

#include "config/ConfigLog.h"

KV_LOG_SOURCE_FILE();

namespace KvDeviceModel {

HRESULT CConfigCapabilities::Initialize(KvDeviceManager::IDevice* device, CConfigDataAdaptor* adaptor)
{
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::CConfigCapabilities::Initialize");
    // Both pointers are checked before either is stored, so a rejected call leaves the object
    // unchanged.
    if (device == nullptr || adaptor == nullptr)
        return KV_LOG_RETURN(E_INVALIDARG);
    m_pDevice = device;
    KeepAdaptor(adaptor);
    return KV_LOG_RETURN(S_OK);
}

// Returns the constant 3 without contacting the device, so it answers even before Initialize.
HRESULT CConfigCapabilities::GetCapabilitiesType(int32_t* type)
{
    if (type == nullptr)
        return E_INVALIDARG;
    *type = kCapabilitiesType;
    return S_OK;
}

HRESULT CConfigCapabilities::GetPenAlignmentMode(int32_t* mode, KvUtils::IProgress* progress)
{
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::CConfigCapabilities::GetPenAlignmentMode");
    if (mode == nullptr)
        return KV_LOG_RETURN(E_INVALIDARG);
    HRESULT hr = S_OK;
    // 0 means not known yet, so when the printer itself answers 0 it is asked again on every call;
    // any other mode is served from the field.
    if (m_nPenAlignmentMode == 0) {
        hr = Forward(progress, [this](CConfigDataAdaptor& adaptor, KvUtils::CProgressAggregator* steps) {
            // The adaptor writes straight into the member, so the value it leaves there is kept
            // even if the read fails.
            return adaptor.GetPenAlignmentMode(m_nPenAlignmentMode, steps);
        });
    }
    *mode = m_nPenAlignmentMode;
    // On failure the caller still gets the held mode, 0 if nothing was read, together with the
    // failure code.
    return KV_LOG_RETURN(hr);
}

// A set is read until the printer names at least one page; what is held goes out whatever the read
// answered.
HRESULT CConfigCapabilities::ReadPagesOnce(std::set<int32_t>& held, std::set<int32_t>& pages,
                                           KvUtils::IProgress* progress, PageRead read)
{
    HRESULT hr = S_OK;
    // Example: the first call reads {2, 3, 4} into held; a second call skips Forward, copies the
    // set and returns S_OK.
    if (held.empty()) {
        hr = Forward(progress, [&](CConfigDataAdaptor& adaptor, KvUtils::CProgressAggregator* steps) {
            // Calls the member-function pointer on the adaptor that Forward supplies, so the read
            // fills held directly.
            return (adaptor.*read)(held, steps);
        });
    }
    // Copies even after a failure, so pages gets whatever the read left in held, possibly an empty
    // set.
    pages = held;
    return hr;
}

HRESULT CConfigCapabilities::GetInternalPrintPages(std::set<int32_t>& pages, KvUtils::IProgress* progress)
{
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::CConfigCapabilities::GetInternalPrintPages");
    return KV_LOG_RETURN(
        ReadPagesOnce(m_InternalPrintPages, pages, progress, &CConfigDataAdaptor::GetSupportedInternalPrintPages));
}

// Follows the same read-once rule as the internal pages, but with its own set, so the two answers
// never mix.
HRESULT CConfigCapabilities::GetFrontPanelOnlyPages(std::set<int32_t>& pages, KvUtils::IProgress* progress)
{
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::CConfigCapabilities::GetFrontPanelOnlyPages");
    return KV_LOG_RETURN(
        ReadPagesOnce(m_FrontPanelOnlyPages, pages, progress, &CConfigDataAdaptor::GetSupportedFrontPanelPages));
}

} // namespace KvDeviceModel
