// The configuration data adaptor's product configuration operations: each reads or writes the
// printer's ProductConfigDyn or ProductConfigCap through one helper of the document layer.
#include "config/ConfigDataAdaptorInternal.h"  // Winsock 2 before windows.h

#include "config/ConfigLog.h"
#include "documents/ProductConfigDynDataAdaptorHelper.h"

// Reads and writes the printer's product settings: region, auto-off, country and region name,
// device language, quiet mode and the out-of-box phase. Two macros stamp out every method: they
// open a log scope and run a lambda through RunHelper that builds a fresh helper over the document
// cache and returns the result of one call on it. The Dyn helper serves current state and all
// writes, and the Cap helper serves the capability queries. Every method that changes the printer
// passes m_pHTTPClient to its helper call; the getters pass only their outputs and progress.
KV_LOG_SOURCE_FILE();

namespace KvDeviceModel {

// One ProductConfigDyn helper call through the catch ladder.
#define KV_PRODUCT_CONFIG_DYN(Name, call)                                                     \
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::CConfigDataAdaptor::" Name);        \
    return RunHelper(kvLogFunction, m_pDocumentCache, [&] {                                   \
        CProductConfigDynDataAdaptorHelper helper(m_pDocumentCache);                          \
        return helper.call;                                                                   \
    })
// Matches the Dyn macro except for the helper class. Name must be a wide string literal so that it
// joins the log scope name. Each expansion ends in a return, so it must be the whole body of a
// method.
#define KV_PRODUCT_CONFIG_CAP(Name, call)                                                     \
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::CConfigDataAdaptor::" Name);        \
    return RunHelper(kvLogFunction, m_pDocumentCache, [&] {                                   \
        CProductConfigCapDataAdaptorHelper helper(m_pDocumentCache);                          \
        return helper.call;                                                                   \
    })

// The reset is sent through the HTTP client with the region setup string as given.
HRESULT CConfigDataAdaptor::ResetRegion(const std::wstring& regionSetup, KvUtils::CProgressAggregator* progress)
{
    KV_PRODUCT_CONFIG_DYN(L"ResetRegion", ResetRegion(m_pHTTPClient, regionSetup, progress));
}

// The getter fills a signed index and the setter takes an unsigned one; both go through the Dyn
// helper, and only the setter gets the HTTP client.
HRESULT CConfigDataAdaptor::GetAutoOff(int32_t& index, KvUtils::CProgressAggregator* progress)
{
    KV_PRODUCT_CONFIG_DYN(L"GetAutoOff", GetAutoOff(index, progress));
}

HRESULT CConfigDataAdaptor::SetAutoOff(uint32_t index, KvUtils::CProgressAggregator* progress)
{
    KV_PRODUCT_CONFIG_DYN(L"SetAutoOff", SetAutoOff(m_pHTTPClient, index, progress));
}

// Auto-off support and the interval set come from the capability document, not the dynamic one.
HRESULT CConfigDataAdaptor::IsAutoOffSupported(bool& supported, KvUtils::CProgressAggregator* progress)
{
    KV_PRODUCT_CONFIG_CAP(L"IsAutoOffSupported", IsAutoOffSupported(supported, progress));
}

// The intervals are collected in a std::set, so they come back ordered and without repeats.
HRESULT CConfigDataAdaptor::GetSupportedIntervals(std::set<int32_t>& intervals, KvUtils::CProgressAggregator* progress)
{
    KV_PRODUCT_CONFIG_CAP(L"GetSupportedIntervals", GetSupportedIntervals(intervals, progress));
}

// One call fills both the numeric peid and the name.
HRESULT CConfigDataAdaptor::GetCountryAndRegionName(int32_t& peid, std::wstring& name,
                                                    KvUtils::CProgressAggregator* progress)
{
    KV_PRODUCT_CONFIG_DYN(L"GetCountryAndRegionName", GetCountryAndRegionName(peid, name, progress));
}

HRESULT CConfigDataAdaptor::SetCountryAndRegionName(const std::wstring& name, KvUtils::CProgressAggregator* progress)
{
    KV_PRODUCT_CONFIG_DYN(L"SetCountryAndRegionName", SetCountryAndRegionName(m_pHTTPClient, name, progress));
}

// This has the same arguments as SetCountryAndRegionName but calls the helper's separate NoReboot
// method.
HRESULT CConfigDataAdaptor::SetCountryAndRegionNameNoReboot(const std::wstring& name,
                                                            KvUtils::CProgressAggregator* progress)
{
    KV_PRODUCT_CONFIG_DYN(L"SetCountryAndRegionNameNoReboot",
                          SetCountryAndRegionNameNoReboot(m_pHTTPClient, name, progress));
}

// The supported names are returned in a vector, in the order the helper produces them.
HRESULT CConfigDataAdaptor::GetSupportedCountryAndRegionNames(std::vector<std::wstring>& names,
                                                              KvUtils::CProgressAggregator* progress)
{
    KV_PRODUCT_CONFIG_CAP(L"GetSupportedCountryAndRegionNames", GetSupportedCountryAndRegionNames(names, progress));
}

HRESULT CConfigDataAdaptor::GetDeviceLanguage(std::wstring& language, KvUtils::CProgressAggregator* progress)
{
    KV_PRODUCT_CONFIG_DYN(L"GetDeviceLanguage", GetDeviceLanguage(language, progress));
}

HRESULT CConfigDataAdaptor::SetDeviceLanguage(const std::wstring& language, KvUtils::CProgressAggregator* progress)
{
    KV_PRODUCT_CONFIG_DYN(L"SetDeviceLanguage", SetDeviceLanguage(m_pHTTPClient, language, progress));
}

HRESULT CConfigDataAdaptor::GetSupportedLanguages(std::vector<std::wstring>& languages,
                                                  KvUtils::CProgressAggregator* progress)
{
    KV_PRODUCT_CONFIG_CAP(L"GetSupportedLanguages", GetSupportedLanguages(languages, progress));
}

HRESULT CConfigDataAdaptor::GetQuietModeCapabilities(QuietModeCapabilities& capabilities,
                                                     KvUtils::CProgressAggregator* progress)
{
    KV_PRODUCT_CONFIG_CAP(L"GetQuietModeCapabilities", GetQuietModeCapabilities(capabilities, progress));
}

// Quiet mode has three calls: capabilities from the Cap helper, and the current info read and
// written through the Dyn helper.
HRESULT CConfigDataAdaptor::GetQuietModeInfo(QuietModeInfo& info, KvUtils::CProgressAggregator* progress)
{
    KV_PRODUCT_CONFIG_DYN(L"GetQuietModeInfo", GetQuietModeInfo(info, progress));
}

HRESULT CConfigDataAdaptor::SetQuietModeInfo(const QuietModeInfo& info, KvUtils::CProgressAggregator* progress)
{
    KV_PRODUCT_CONFIG_DYN(L"SetQuietModeInfo", SetQuietModeInfo(m_pHTTPClient, info, progress));
}

HRESULT CConfigDataAdaptor::GetOobePhase(int32_t& phase, KvUtils::CProgressAggregator* progress)
{
    KV_PRODUCT_CONFIG_DYN(L"GetOobePhase", GetOobePhase(phase, progress));
}

// This method takes no progress, so the helper gets nullptr in its place.
HRESULT CConfigDataAdaptor::SetWOOBEState()
{
    KV_PRODUCT_CONFIG_DYN(L"SetWOOBEState", SetWOOBEState(m_pHTTPClient, nullptr));
}

#undef KV_PRODUCT_CONFIG_DYN
#undef KV_PRODUCT_CONFIG_CAP

} // namespace KvDeviceModel
