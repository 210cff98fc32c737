// What a printer's product configuration accepts: auto-off intervals, countries, languages and
// quiet mode.
#include "documents/CapabilityHelpers.h"

#include <new>

#include "documents/KvResultCodes.h"
#include "documents/VedraResourceTable.h"
#include "foundation/logging/LogFunction.h"
#include "foundation/logging/LogModules.h"

// Answers questions about a printer's ProductConfigCap resource: whether auto-off is supported,
// which auto-off intervals, countries or regions and languages it accepts, and whether quiet mode
// and its schedule are offered. Every query runs through ReadCapabilities, which fetches the
// document from the cache and passes its root to a lambda. Each lambda reaches the
// ProductSettingsCap branch through SettingsOf. Auto-off values become positions in the
// m_AutoOffTime enumeration built in the constructor.
KV_LOG_SOURCE_FILE();

namespace KvDeviceModel {

using namespace KvErrorCode;
namespace vx = KvVedraXml;

CProductConfigCapDataAdaptorHelper::CProductConfigCapDataAdaptorHelper(IXmlDocumentCache* cache)
    : m_pDocumentCache(cache), m_AutoOffTime(vx::binder.types[vx::TypeIndex::dd_AutoOffTime], 31)
{
    if (m_pDocumentCache)
        m_pDocumentCache->AddRef();
}

CProductConfigCapDataAdaptorHelper::~CProductConfigCapDataAdaptorHelper()
{
    if (m_pDocumentCache)
        m_pDocumentCache->Dispose();
}

// Fetches ProductConfigCap and hands its document to read; the result is what read returns.
template <class TRead>
HRESULT CProductConfigCapDataAdaptorHelper::ReadCapabilities(KvUtils::CProgressAggregator* progress, TRead read)
{
    KV_LOG_FUNCTION(g_pLogVedraCommon, L"KvDeviceModel::CProductConfigCapDataAdaptorHelper::ReadCapabilities");
    if (m_pDocumentCache == nullptr)
        return KV_LOG_RETURN(ServiceError_NotInitialized);
    try {
        KvUtils::TDisposablePtr<IXmlDocument> document;
        const HRESULT hr = m_pDocumentCache->GetDocument(VedraResources::ProductConfigCap.ResourceType,
                                                         document.Receive(), progress, true);
        if (FAILED(hr))
            return KV_LOG_RETURN(hr);
        // A fetch that succeeded but produced no document is reported as E_POINTER, before read
        // ever runs.
        if (!document)
            return KV_LOG_RETURN(E_POINTER);
        // Exceptions thrown inside read are caught below as well. Otherwise the lambda's HRESULT
        // is returned unchanged.
        return KV_LOG_RETURN(read(IXmlDocument::GetDocument(document.Get())));
    } catch (const std::bad_alloc&) {
        return KV_LOG_RETURN(E_OUTOFMEMORY);
    } catch (...) {
        KV_LOG_EXCEPTION(L"ProductConfigCap could not be walked");
        return KV_LOG_RETURN(ServiceError_ResourceNotAccessible);
    }
}

namespace {

// The settings branch, or an empty wrapper.
vx::prdcfgcap2::CProductSettingsCap SettingsOf(const vx::CKvVedraXml& root)
{
    if (root.ProductConfigCap.exists()) {
        const vx::prdcfgcap2::CProductConfigCap capabilities = root.ProductConfigCap.first();
        if (capabilities.ProductSettingsCap.exists())
            return capabilities.ProductSettingsCap.first();
    }
    // A default-constructed wrapper has no node, so callers test GetNode() to tell an absent
    // branch from a present one.
    return vx::prdcfgcap2::CProductSettingsCap();
}

} // namespace

HRESULT CProductConfigCapDataAdaptorHelper::IsAutoOffSupported(bool& supported, KvUtils::CProgressAggregator* progress)
{
    // Set before the fetch so that every failure path leaves it false.
    supported = false;
    return ReadCapabilities(progress, [&](const vx::CKvVedraXml& root) {
        // Only a missing root element is an error here. A missing settings branch,
        // AutoOffTimeSupport or AutoOffTime list answers false with S_OK.
        if (!root.ProductConfigCap.exists())
            return ServiceError_ResourceNotAccessible;
        const vx::prdcfgcap2::CProductSettingsCap settings = SettingsOf(root);
        supported = settings.GetNode() && settings.AutoOffTimeSupport.exists() &&
                    settings.AutoOffTimeSupport.first().AutoOffTime.exists();
        return S_OK;
    });
}

HRESULT CProductConfigCapDataAdaptorHelper::GetSupportedIntervals(std::set<int32_t>& intervals,
                                                                  KvUtils::CProgressAggregator* progress)
{
    // Cleared up front, so a failing call returns an empty set.
    intervals.clear();
    return ReadCapabilities(progress, [&](const vx::CKvVedraXml& root) {
        const vx::prdcfgcap2::CProductSettingsCap settings = SettingsOf(root);
        if (!settings.GetNode() || !settings.AutoOffTimeSupport.exists())
            return ServiceError_ResourceNotAccessible;
        const vx::prdcfgcap::CAutoOffTimeSupport support = settings.AutoOffTimeSupport.first();
        if (!support.AutoOffTime.exists())
            return ServiceError_ResourceNotAccessible;
        // Values unknown to the enumeration are skipped. The set keeps one entry per position
        // however often a value repeats.
        for (auto value = support.AutoOffTime.all(); !value.IsEnd(); value.MoveNext()) {
            int32_t position = 0;
            if (SUCCEEDED(m_AutoOffTime.IndexOf(value.Value.get(), position)))
                intervals.insert(position);
        }
        return S_OK;
    });
}

HRESULT CProductConfigCapDataAdaptorHelper::GetSupportedCountryAndRegionNames(std::vector<std::wstring>& names,
                                                                              KvUtils::CProgressAggregator* progress)
{
    // names is not cleared: results add to what the caller passed in, and on failure it stays as
    // it was.
    return ReadCapabilities(progress, [&](const vx::CKvVedraXml& root) {
        const vx::prdcfgcap2::CProductSettingsCap settings = SettingsOf(root);
        if (!settings.GetNode() || !settings.CountryAndRegionNameSupport.exists())
            return ServiceError_ResourceNotAccessible;
        const vx::prdcfgcap::CCountryAndRegionNameSupport support = settings.CountryAndRegionNameSupport.first();
        if (!support.CountryAndRegionName.exists())
            return ServiceError_ResourceNotAccessible;
        for (auto name = support.CountryAndRegionName.all(); !name.IsEnd(); name.MoveNext()) {
            const std::wstring text = name.Value.get();
            // Empty entries are dropped rather than passed on as names.
            if (!text.empty())
                names.push_back(text);
        }
        return S_OK;
    });
}

HRESULT CProductConfigCapDataAdaptorHelper::GetSupportedLanguages(std::vector<std::wstring>& languages,
                                                                  KvUtils::CProgressAggregator* progress)
{
    return ReadCapabilities(progress, [&](const vx::CKvVedraXml& root) {
        const vx::prdcfgcap2::CProductSettingsCap settings = SettingsOf(root);
        if (!settings.GetNode() || !settings.LanguageSupport.exists())
            return ServiceError_ResourceNotAccessible;
        const vx::prdcfgcap::CLanguageSupport support = settings.LanguageSupport.first();
        if (!support.Language.exists())
            return ServiceError_ResourceNotAccessible;
        // Cleared only once the list is known to exist, so a failing call leaves the caller's
        // languages untouched.
        languages.clear();
        for (auto language = support.Language.all(); !language.IsEnd(); language.MoveNext()) {
            const std::wstring text = language.Value.get();
            if (!text.empty())
                languages.push_back(text);
        }
        return S_OK;
    });
}

HRESULT CProductConfigCapDataAdaptorHelper::GetQuietModeCapabilities(QuietModeCapabilities& capabilities,
                                                                     KvUtils::CProgressAggregator* progress)
{
    return ReadCapabilities(progress, [&](const vx::CKvVedraXml& root) {
        const vx::prdcfgcap2::CProductSettingsCap settings = SettingsOf(root);
        // Without a settings branch the call fails; with one, an absent QuietPrintModeSupport
        // still returns S_OK.
        if (!settings.GetNode())
            return ServiceError_ResourceNotAccessible;
        // Flags are only ever set to true here, never reset, so the caller's starting values stand
        // for whatever is absent. A schedule counts only when QuietPrintModeSupport is also
        // present.
        if (settings.QuietPrintModeSupport.exists()) {
            capabilities.QuietModeSupported = true;
            if (settings.QuietPrintModeSchedule.exists())
                capabilities.QuietScheduleSupported = true;
        }
        return S_OK;
    });
}

} // namespace KvDeviceModel
