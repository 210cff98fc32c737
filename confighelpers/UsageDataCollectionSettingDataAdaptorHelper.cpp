// The usage-data-collection setting: consent, collector, consent source and user location.
#include "confighelpers/UsageDataCollectionSettingDataAdaptorHelper.h"

#include "confighelpers/NetHelpersInternal.h"

KV_LOG_SOURCE_FILE();

namespace KvDeviceModel {

namespace {
// Resource type for the setting itself: ReadSetting fetches it, and WriteSetting both creates its
// empty document and PUTs it under this type.
const wchar_t kSetting[] = L"nimb:NimbuloResourceType/UsageDataCollectionSetting";
// Capabilities resource, read only by GetUserLocationSupported (and so by IsDeviceOnOlderFW) to
// learn which device purposes the printer accepts.
const wchar_t kCapabilities[] = L"nimb:NimbuloResourceType/NimbuloConfigCap";
namespace cx = KvConfigXml;

// The element's text, or ServiceError_ResourceNotAccessible when it is missing.
template <class TMember>
HRESULT TextInto(const TMember& member, std::wstring& text)
{
    // On a missing element the output string is left exactly as the caller passed it; only a
    // present element overwrites it.
    if (!member.exists())
        return KvErrorCode::ServiceError_ResourceNotAccessible;
    // Only the first occurrence is read; any further elements of the same name are ignored.
    text = member.first().Value.get();
    return S_OK;
}

// Returns ParseInt64's success flag; callers copy the parsed value into an output only when this
// returns true.
bool ReadBound(const std::wstring& text, int64_t& bound)
{
    return NetHelpers::ParseInt64(text, bound);
}
} // namespace

// Each non-null pointer gets one AddRef, matched by one Dispose in the destructor; null pointers
// are accepted and the methods report ServiceError_NotInitialized when the cache is missing.
CUsageDataCollectionSettingDataAdaptorHelper::CUsageDataCollectionSettingDataAdaptorHelper(IXmlDocumentCache* cache,
                                                                                           KvIOStack::IHTTPClient* client)
    : m_pDocumentCache(cache), m_pHTTPClient(client)
{
    if (m_pDocumentCache)
        m_pDocumentCache->AddRef();
    if (m_pHTTPClient)
        m_pHTTPClient->AddRef();
}

CUsageDataCollectionSettingDataAdaptorHelper::~CUsageDataCollectionSettingDataAdaptorHelper()
{
    if (m_pHTTPClient)
        m_pHTTPClient->Dispose();
    if (m_pDocumentCache)
        m_pDocumentCache->Dispose();
}

// Shared read path: fetch kSetting, map a failed fetch to its HRESULT and a successful fetch with
// no document to E_ACCESSDENIED, then hand the first UsageDataCollectionSetting element to read,
// whose HRESULT becomes the result; the member HTTP client is not used for reads.
template <class TRead>
HRESULT CUsageDataCollectionSettingDataAdaptorHelper::ReadSetting(KvUtils::CProgressAggregator* progress, TRead read)
{
    KV_LOG_FUNCTION(g_pLogVEDRA_Config, L"KvDeviceModel::CUsageDataCollectionSettingDataAdaptorHelper::ReadSetting");
    if (m_pDocumentCache == nullptr)
        return KV_LOG_RETURN(KvErrorCode::ServiceError_NotInitialized);
    KvUtils::TDisposablePtr<IXmlDocument> document;
    const HRESULT hr = m_pDocumentCache->GetDocument(kSetting, document.Receive(), progress, true);
    if (FAILED(hr)) {
        KV_LOG_ERROR(L"Unable to retrieve UsageDataCollectionSetting resource");
        return KV_LOG_RETURN(hr);
    }
    if (!document)
        return KV_LOG_RETURN(E_ACCESSDENIED);
    return KV_LOG_RETURN(NetHelpers::WalkDocument(document.Get(), [&](const cx::CKvConfigXml& root) -> HRESULT {
        // A document without the setting element fails as ServiceError_ResourceNotAccessible
        // before read is called, so read never sees a missing root.
        if (!root.UsageDataCollectionSetting.exists())
            return KvErrorCode::ServiceError_ResourceNotAccessible;
        return read(root.UsageDataCollectionSetting.first());
    }));
}

HRESULT CUsageDataCollectionSettingDataAdaptorHelper::AdminSetting(std::wstring& text, KvUtils::CProgressAggregator* progress)
{
    return ReadSetting(progress, [&](const cx::nimb::CUsageDataCollectionSetting& s) { return TextInto(s.AdminSetting, text); });
}

HRESULT CUsageDataCollectionSettingDataAdaptorHelper::UserConsentState(std::wstring& text,
                                                                       KvUtils::CProgressAggregator* progress)
{
    return ReadSetting(progress, [&](const cx::nimb::CUsageDataCollectionSetting& s) { return TextInto(s.UserConsent, text); });
}

HRESULT CUsageDataCollectionSettingDataAdaptorHelper::GetCollectedBy(std::wstring& text, KvUtils::CProgressAggregator* progress)
{
    return ReadSetting(progress, [&](const cx::nimb::CUsageDataCollectionSetting& s) { return TextInto(s.CollectedBy, text); });
}

HRESULT CUsageDataCollectionSettingDataAdaptorHelper::GetDevicePurpose(std::wstring& text,
                                                                       KvUtils::CProgressAggregator* progress)
{
    // DevicePurpose sits under UserLocation, so both levels are checked; either one missing gives
    // ServiceError_ResourceNotAccessible and leaves text unchanged.
    return ReadSetting(progress, [&](const cx::nimb::CUsageDataCollectionSetting& s) -> HRESULT {
        if (!s.UserLocation.exists())
            return KvErrorCode::ServiceError_ResourceNotAccessible;
        return TextInto(s.UserLocation.first().DevicePurpose, text);
    });
}

HRESULT CUsageDataCollectionSettingDataAdaptorHelper::GetUserLocationNumberOfEmployee(int64_t& minimum, int64_t& maximum,
                                                                                      KvUtils::CProgressAggregator* progress)
{
    return ReadSetting(progress, [&](const cx::nimb::CUsageDataCollectionSetting& s) -> HRESULT {
        // Only the container elements are required; Min and Max are each optional below.
        if (!s.UserLocation.exists() || !s.UserLocation.first().NumberOfEmployees.exists())
            return KvErrorCode::ServiceError_ResourceNotAccessible;
        const cx::dd::CNumberOfEmployees employees = s.UserLocation.first().NumberOfEmployees.first();
        int64_t bound = 0;
        // Missing or unparsable bounds are skipped but still give S_OK. For example, Min "10" with
        // no Max sets minimum to 10, leaves maximum as the caller had it and returns S_OK.
        if (employees.Min.exists() && ReadBound(employees.Min.first().Value.get(), bound))
            minimum = bound;
        if (employees.Max.exists() && ReadBound(employees.Max.first().Value.get(), bound))
            maximum = bound;
        return S_OK;
    });
}

// Reads the capabilities resource; unlike ReadSetting, a successful fetch with no document gives
// E_POINTER here.
HRESULT CUsageDataCollectionSettingDataAdaptorHelper::GetUserLocationSupported(std::vector<std::wstring>& purposes,
                                                                               KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(g_pLogVEDRA_Config, L"KvDeviceModel::CUsageDataCollectionSettingDataAdaptorHelper::GetUserLocationSupported");
    if (m_pDocumentCache == nullptr)
        return KV_LOG_RETURN(KvErrorCode::ServiceError_NotInitialized);
    KvUtils::TDisposablePtr<IXmlDocument> document;
    const HRESULT hr = m_pDocumentCache->GetDocument(kCapabilities, document.Receive(), progress, true);
    if (FAILED(hr))
        return KV_LOG_RETURN(hr);
    if (!document)
        return KV_LOG_RETURN(E_POINTER);
    return KV_LOG_RETURN(NetHelpers::WalkDocument(document.Get(), [&](const cx::CKvConfigXml& root) -> HRESULT {
        // Every level down to DevicePurpose must exist, otherwise
        // ServiceError_ResourceNotAccessible is returned and purposes is not touched.
        if (!root.NimbuloConfigCap.exists() || !root.NimbuloConfigCap.first().UsageDataCollectionSetting.exists())
            return KvErrorCode::ServiceError_ResourceNotAccessible;
        const cx::nimbcap::CUsageDataCollectionSetting setting = root.NimbuloConfigCap.first().UsageDataCollectionSetting.first();
        if (!setting.UserLocation.exists() || !setting.UserLocation.first().DevicePurposeSupport.exists())
            return KvErrorCode::ServiceError_ResourceNotAccessible;
        const cx::nimbcap::CDevicePurposeSupport support = setting.UserLocation.first().DevicePurposeSupport.first();
        if (!support.DevicePurpose.exists())
            return KvErrorCode::ServiceError_ResourceNotAccessible;
        // All DevicePurpose entries are appended in document order, after whatever purposes
        // already held; empty texts are skipped.
        for (auto it = support.DevicePurpose.all(); !it.IsEnd(); it.MoveNext()) {
            const std::wstring purpose = it.Value.get();
            if (!purpose.empty())
                purposes.push_back(purpose);
        }
        return S_OK;
    }));
}

// Any failed capabilities read counts as older firmware, and so does a successful read that lists
// no "homeWorkUse". For example, {"officeUse", "homeWorkUse"} gives false and {"officeUse"} gives
// true. No progress aggregator is passed.
bool CUsageDataCollectionSettingDataAdaptorHelper::IsDeviceOnOlderFW()
{
    KV_LOG_FUNCTION(g_pLogVEDRA_Config, L"KvDeviceModel::CUsageDataCollectionSettingDataAdaptorHelper::IsDeviceOnOlderFW");
    // A fresh vector, so only this read decides the answer.
    std::vector<std::wstring> purposes;
    if (SUCCEEDED(GetUserLocationSupported(purposes, nullptr)))
        for (const std::wstring& purpose : purposes)
            if (purpose == L"homeWorkUse") {
                KV_LOG(KvLogging::LogFlagInfo, L"CUsageDataCollectionSettingDataAdaptorHelper::IsDeviceOnOlderFW - Device is using newer FW");
                return false;
            }
    KV_LOG(KvLogging::LogFlagInfo, L"CUsageDataCollectionSettingDataAdaptorHelper::IsDeviceOnOlderFW - Device is using older FW");
    return true;
}

// Chooses the lookup table by the firmware flag and searches it by info.UserLocation; a miss is
// only logged, so callers must inspect info themselves.
void CUsageDataCollectionSettingDataAdaptorHelper::_GetUsageInfo(UsageInfo& info, bool olderFirmware)
{
    KV_LOG_FUNCTION(g_pLogVEDRA_Config, L"KvDeviceModel::CUsageDataCollectionSettingDataAdaptorHelper::_GetUsageInfo");
    if (!FindUsageInfo(olderFirmware ? s_UsageTypeMapOlderFW : s_UsageTypeMap, info.UserLocation, info))
        KV_LOG_ERROR(L"Unable to find the correct usage type map.");
}

// Shared write path: build an empty kSetting document, let build append only the elements to
// change, then PUT it. Every setter therefore sends a document holding just its own element.
template <class TBuild>
HRESULT CUsageDataCollectionSettingDataAdaptorHelper::WriteSetting(KvIOStack::IHTTPClient* client,
                                                                   KvUtils::CProgressAggregator* progress, TBuild build)
{
    KV_LOG_FUNCTION(g_pLogVEDRA_Config, L"KvDeviceModel::CUsageDataCollectionSettingDataAdaptorHelper::WriteSetting");
    if (m_pDocumentCache == nullptr)
        return KV_LOG_RETURN(KvErrorCode::ServiceError_NotInitialized);
    KvUtils::TDisposablePtr<IXmlDocument> document;
    HRESULT hr = m_pDocumentCache->CreateEmptyDocument(kSetting, document.Receive());
    // A failed creation returns its HRESULT and nothing is sent.
    if (FAILED(hr) || !document)
        return KV_LOG_RETURN(hr);
    hr = NetHelpers::WalkDocument(document.Get(), [&](const cx::CKvConfigXml& root) -> HRESULT {
        // build runs only when the empty document has the setting element; otherwise the document
        // is sent without it.
        if (root.UsageDataCollectionSetting.exists())
            build(root.UsageDataCollectionSetting.first());
        return S_OK;
    });
    // A walk failure stops before anything is sent to the printer.
    if (FAILED(hr))
        return KV_LOG_RETURN(hr);
    // Sends through the client passed to this call, not through m_pHTTPClient.
    return KV_LOG_RETURN(NetHelpers::PutRegistered(client, m_pDocumentCache, kSetting, document.Get(), progress));
}

HRESULT CUsageDataCollectionSettingDataAdaptorHelper::SetUserConsentState(KvIOStack::IHTTPClient* client,
                                                                          const std::wstring& value,
                                                                          KvUtils::CProgressAggregator* progress)
{
    return WriteSetting(client, progress,
                        [&](const cx::nimb::CUsageDataCollectionSetting& s) { s.UserConsent.append().Value.set(value); });
}

HRESULT CUsageDataCollectionSettingDataAdaptorHelper::SetUserConsentSource(KvIOStack::IHTTPClient* client,
                                                                           const std::wstring& value,
                                                                           KvUtils::CProgressAggregator* progress)
{
    return WriteSetting(client, progress,
                        [&](const cx::nimb::CUsageDataCollectionSetting& s) { s.UserConsentSource.append().Value.set(value); });
}

HRESULT CUsageDataCollectionSettingDataAdaptorHelper::SetUserConsentCollectedBy(KvIOStack::IHTTPClient* client,
                                                                                const std::wstring& value,
                                                                                KvUtils::CProgressAggregator* progress)
{
    return WriteSetting(client, progress,
                        [&](const cx::nimb::CUsageDataCollectionSetting& s) { s.CollectedBy.append().Value.set(value); });
}

HRESULT CUsageDataCollectionSettingDataAdaptorHelper::SetUserLocation(KvIOStack::IHTTPClient* client, int32_t userLocation,
                                                                      KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION_PARAMS(g_pLogVEDRA_Config, L"KvDeviceModel::CUsageDataCollectionSettingDataAdaptorHelper::SetUserLocation",
                           L"userLocation=%d", userLocation);
    // The defaults mean "no match": DevicePurpose "undefined" and -1 for each bound; _GetUsageInfo
    // overwrites them when the table has an entry for userLocation.
    UsageInfo info = {userLocation, L"undefined", -1, -1};
    // Firmware detection reads the capabilities resource first, so each SetUserLocation makes one
    // extra GET before its PUT.
    _GetUsageInfo(info, IsDeviceOnOlderFW());
    // After an unmapped location is logged, the write still goes ahead and sends "undefined" as
    // the purpose.
    if (std::wstring(info.DevicePurpose) == L"undefined")
        KV_LOG_ERROR(L"CUsageDataCollectionSettingDataAdaptorHelper::SetUserLocation - usageType not defined.  Unable to map to the correct values.");
    // UserLocation always carries DevicePurpose and a NumberOfEmployees element. Min and Max are
    // appended only when they are not -1. For example, Min 10 and Max -1 send Min "10" and no Max.
    return KV_LOG_RETURN(WriteSetting(client, progress, [&](const cx::nimb::CUsageDataCollectionSetting& s) {
        const cx::nimb::CUserLocation location = s.UserLocation.append();
        location.DevicePurpose.append().Value.set(info.DevicePurpose);
        const cx::dd::CNumberOfEmployees employees = location.NumberOfEmployees.append();
        if (info.MinEmployees != -1)
            employees.Min.append().Value.set(std::to_wstring(info.MinEmployees));
        if (info.MaxEmployees != -1)
            employees.Max.append().Value.set(std::to_wstring(info.MaxEmployees));
    }));
}

} // namespace KvDeviceModel
