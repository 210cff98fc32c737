// The settings branch of ProductConfigDyn: general settings, the clock as text, and the settings
// that the configuration service reads and changes.
#include "documents/ProductConfigDynDataAdaptorHelper.h"

#include <climits>
#include <cstring>
#include <cwchar>
#include <cwctype>

#include "foundation/logging/LogFunction.h"
#include "foundation/utils/StringUtils.h"
#include "foundation/winapi/KernelApi.h"

// KV_LOG_FUNCTION in this file's methods traces under this source; the fetch and payload templates
// from the internal header included next trace under that header's own name.
KV_LOG_SOURCE_FILE();

#include "documents/ProductConfigDynHelperInternal.h"

namespace KvDeviceModel {

using namespace KvErrorCode;
namespace vx = KvVedraXml;
using KvUtils::CStringUtils;

namespace {

// Zero-pads to at least two digits and never cuts: 5 gives "05", 30 gives "30", 123 gives "123".
std::wstring TwoDigits(int value)
{
    wchar_t text[8];
    _snwprintf(text, 7, L"%02d", value);
    // _snwprintf leaves the buffer unterminated when the output fills the count, so the last slot
    // is set by hand; at most seven characters reach the string.
    text[7] = L'\0';
    return text;
}

// "+hh:mm" or "-hh:mm": the sign stands once, in front of both parts.
std::wstring OffsetText(int minutes)
{
    // The sign is taken from the total and the parts from its magnitude. For example, -330 gives
    // 330 / 60 = 5 and 330 % 60 = 30, so "-05:30"; 90 gives "+01:30"; 0 gives "+00:00".
    const int magnitude = minutes < 0 ? -minutes : minutes;
    return (minutes < 0 ? L"-" : L"+") + TwoDigits(magnitude / 60) + L":" + TwoDigits(magnitude % 60);
}

// The number of the text up to the separator from pos on; false when the separator is missing.
bool TakeUntil(const std::wstring& text, size_t& pos, wchar_t separator, int& value)
{
    // The search starts at pos, so each call continues where the previous one stopped. On false,
    // value and pos are left untouched.
    const size_t end = text.find(separator, pos);
    if (end == std::wstring::npos)
        return false;
    // Only the text between pos and the separator is read. The separator itself is not part of the
    // number.
    value = CStringUtils::LeadingInt32(text.substr(pos, end - pos));
    // pos moves past the separator. For "2021-03-04T05:06:07" the calls leave pos at 5, 8, 11, 14
    // and 17.
    pos = end + 1;
    return true;
}

// The parts of a clock text, as ParseTimeText fills them for GetProductTimePayload.
struct TimeText {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    // Stays 0 when the text carries no offset, or a sign without a colon after it.
    int offsetMinutes = 0;
};

// "YYYY-MM-DDThh:mm:ss" with an optional "+hh:mm" or "-hh:mm"; false when a separator up to the
// minutes is missing. Each part is read as atoi reads it, in ASCII digits only: the text goes out
// in ASCII digits, so other scripts' digits would send a time nobody wrote.
bool ParseTimeText(const std::wstring& time, TimeText& parsed)
{
    // Year, month, day, hour and minute must each end at their separator. The seconds and the
    // offset are read from whatever follows, so "2021-03-04T05:06" still parses, with seconds
    // taken from an empty rest.
    size_t pos = 0;
    if (!TakeUntil(time, pos, L'-', parsed.year) || !TakeUntil(time, pos, L'-', parsed.month) ||
        !TakeUntil(time, pos, L'T', parsed.day) || !TakeUntil(time, pos, L':', parsed.hour) ||
        !TakeUntil(time, pos, L':', parsed.minute))
        return false;
    // For "2021-03-04T05:06:07-05:30" the rest is "07-05:30".
    const std::wstring rest = time.substr(pos);
    // The first sign in the rest ends the seconds. The date's own hyphens were already consumed by
    // TakeUntil.
    const size_t sign = rest.find_first_of(L"+-");
    // With no sign, substr(0, npos) takes the whole rest as the seconds.
    parsed.second = CStringUtils::LeadingInt32(rest.substr(0, sign));
    if (sign == std::wstring::npos)
        return true;
    // The zone text is taken after the sign, so the sign applies to hours and minutes together.
    // "-05:30" gives "05:30", which is 5 * 60 + 30 = 330 minutes, then -330.
    const std::wstring zone = rest.substr(sign + 1);
    const size_t colon = zone.find(L':');
    // A sign with no colon after it keeps the seconds read above and leaves offsetMinutes as it
    // was.
    if (colon == std::wstring::npos)
        return true;
    // Kept as 16 bits; counted in 64, so that no part's size overflows on the way.
    const int64_t minutes =
        int64_t{CStringUtils::LeadingInt32(zone.substr(0, colon))} * 60 + CStringUtils::LeadingInt32(zone.substr(colon + 1));
    // The cast keeps only a 16-bit result. Offsets within the int16_t range, such as -330, pass
    // unchanged.
    parsed.offsetMinutes = static_cast<int16_t>(rest[sign] == L'-' ? -minutes : minutes);
    return true;
}

// Hour and minute of an xs:time text ("22:00:00", "07:30:00Z"), read as "%d:%d" reads them.
bool ParseHourMinute(const std::wstring& text, int& hour, int& minute)
{
    // first.end is where the first number stops; 0 means no number was read at the start of the
    // text.
    const CStringUtils::DecimalNumber first = CStringUtils::ReadDecimal(text, INT_MIN, INT_MAX);
    // The hour must be followed directly by ':'. "22" alone, or "22-00", is refused, and hour and
    // minute are left untouched.
    if (first.end == 0 || first.end >= text.size() || text[first.end] != L':')
        return false;
    // The minute is read from the text after the colon. Anything after it (":00", "Z") is ignored:
    // "07:30:00Z" gives 7 and 30.
    const CStringUtils::DecimalNumber second = CStringUtils::ReadDecimal(text.substr(first.end + 1), INT_MIN, INT_MAX);
    if (second.end == 0)
        return false;
    hour = static_cast<int>(first.value);
    minute = static_cast<int>(second.value);
    return true;
}

} // namespace

// Only the first ProductConfigDyn and its first ProductSettings are used. Any further ones in the
// document are ignored.
vx::prdcfgdyn2::CProductSettings CProductConfigDynDataAdaptorHelper::AccessProductSettings(IXmlDocument* document)
{
    const vx::CKvVedraXml root = IXmlDocument::GetDocument(document);
    if (root.ProductConfigDyn.exists()) {
        const vx::prdcfgdyn2::CProductConfigDyn config = root.ProductConfigDyn.first();
        if (config.ProductSettings.exists())
            return config.ProductSettings.first();
    }
    // ReadProductConfig catches this exception, logs the missing element and turns it into
    // ServiceError_ResourceNotAccessible.
    throw CXmlNotAccessibleException("KvVedraXml::prdcfgdyn2::CProductSettings");
}

// The flags and the URI list are reset before the fetch, so a failed fetch or an absent element
// leaves them false and empty. ControlPanelAccess, TimeStamp, HasTimeZone and TimeZoneMinutes are
// not reset and keep the caller's values when their element is absent.
HRESULT CProductConfigDynDataAdaptorHelper::GetProductSettings(ProductSettings& settings,
                                                               KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(g_pLogVedraCommon, L"KvDeviceModel::CProductConfigDynDataAdaptorHelper::GetProductSettings");
    // These four stay false unless their element is found and its value matches.
    settings.Fax = false;
    settings.EWSPresent = false;
    settings.EWSEnabled = false;
    settings.ControlPanelMostlyRestricted = false;
    settings.EWSResourceURIs.clear();
    // Both lookups are built per call from the schema's enumerations. They are not kept as members
    // like m_EnableDisable.
    const CSchemaEnumeration fax(ProductConfigTypeAt(vx::TypeIndex::dd_Fax), 2);
    const CSchemaEnumeration panel(ProductConfigTypeAt(vx::TypeIndex::dd_ControlPanelAccess), 5);
    return KV_LOG_RETURN(ReadProductConfig(progress, [&](IXmlDocument* document) {
        const vx::prdcfgdyn2::CProductSettings branch = AccessProductSettings(document);
        int32_t position = 0;
        // Fax is true only when the value is found at position 1. A value not in the enumeration
        // leaves it false without failing the call.
        if (branch.Fax.exists())
            settings.Fax = SUCCEEDED(fax.IndexOf(branch.Fax.first().Value.get(), position)) && position == 1;
        if (branch.TimeStamp.exists()) {
            // A TimeStamp that cannot be converted is only logged, and the other settings are
            // still read. The fields are assigned only after AsDateTime returns, so they keep
            // their earlier values then.
            ReadOptionalValue(kvLogFunction, L"dd:TimeStamp", [&] {
                const altova::DateTime value = branch.TimeStamp.first().AsDateTime();
                settings.TimeStamp.wYear = static_cast<WORD>(value.Year());
                settings.TimeStamp.wMonth = static_cast<WORD>(value.Month() & 0xFF);
                settings.TimeStamp.wDay = static_cast<WORD>(value.Day() & 0xFF);
                settings.TimeStamp.wHour = static_cast<WORD>(value.Hour() & 0xFF);
                settings.TimeStamp.wMinute = static_cast<WORD>(value.Minute() & 0xFF);
                settings.TimeStamp.wSecond = static_cast<WORD>(value.Second());
                settings.HasTimeZone = value.HasTimezone();
                // The offset is forced to 0 without a zone, so a stale offset is not kept.
                // "+01:30" gives 90.
                settings.TimeZoneMinutes = static_cast<int16_t>(value.HasTimezone() ? value.TimezoneMinutes() : 0);
            });
        }
        // The raw text is stored even when it is not in the enumeration. In that case only the
        // restricted flag stays false.
        if (branch.ControlPanelAccess.exists()) {
            settings.ControlPanelAccess = branch.ControlPanelAccess.first().Value.get();
            settings.ControlPanelMostlyRestricted =
                SUCCEEDED(panel.IndexOf(settings.ControlPanelAccess, position)) && position == 2;
        }
        if (branch.EWS.exists()) {
            const vx::prdcfgdyn::CEWS ews = branch.EWS.first();
            // EWSPresent depends on EnableDisable alone. The ResourceURI list below is filled even
            // when EnableDisable is missing.
            if (ews.EnableDisable.exists()) {
                settings.EWSPresent = true;
                settings.EWSEnabled =
                    SUCCEEDED(m_EnableDisable.IndexOf(ews.EnableDisable.first().Value.get(), position)) && position == 1;
            }
            // Every ResourceURI is appended in document order. The list was cleared above, so
            // repeated calls do not accumulate entries.
            for (auto uri = ews.ResourceURI.all(); !uri.IsEnd(); uri.MoveNext())
                settings.EWSResourceURIs.push_back(uri.Value.get());
        }
        return S_OK;
    }));
}

// The time comes back empty, with S_OK, when the printer sends no TimeStamp.
HRESULT CProductConfigDynDataAdaptorHelper::GetProductTime(std::wstring& time, KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(g_pLogVedraCommon, L"KvDeviceModel::CProductConfigDynDataAdaptorHelper::GetProductTime");
    // Cleared first, so every failure path also leaves the text empty.
    time.clear();
    return KV_LOG_RETURN(ReadProductConfig(progress, [&](IXmlDocument* document) {
        const vx::prdcfgdyn2::CProductSettings branch = AccessProductSettings(document);
        if (!branch.TimeStamp.exists())
            return S_OK;
        // Unlike GetProductSettings, a value that cannot be converted is not skipped here. The
        // exception reaches ReadProductConfig, and the call returns
        // ServiceError_ResourceNotAccessible.
        const altova::DateTime value = branch.TimeStamp.first().AsDateTime();
        wchar_t text[64];
        // The year is not padded, so year 987 gives "987-…". The other parts are padded to two
        // digits, for example "2021-03-04T05:06:07".
        _snwprintf(text, 63, L"%d-%02d-%02dT%02d:%02d:%02d", value.Year(), value.Month(), value.Day(), value.Hour(),
                   value.Minute(), value.Second());
        text[63] = L'\0';
        time = text;
        // The offset is appended only when the printer sent one. -330 minutes gives "-05:30".
        if (value.HasTimezone())
            time += OffsetText(value.TimezoneMinutes());
        return S_OK;
    }));
}

// Accepts the text GetProductTime produces and sends it back as a TimeStamp. Text that does not
// parse gives E_INVALIDARG before any document is created.
HRESULT CProductConfigDynDataAdaptorHelper::GetProductTimePayload(const std::wstring& time, IXmlDocument** document)
{
    KV_LOG_FUNCTION(g_pLogVedraCommon, L"KvDeviceModel::CProductConfigDynDataAdaptorHelper::GetProductTimePayload");
    // Cleared before parsing, so an E_INVALIDARG also leaves the caller a null document.
    if (document != nullptr)
        *document = nullptr;
    TimeText parsed;
    if (!ParseTimeText(time, parsed))
        return KV_LOG_RETURN(E_INVALIDARG);
    return KV_LOG_RETURN(ConstructSettingsPayload(document, [&](const vx::prdcfgdyn2::CProductSettings& settings) {
        // Month to second keep only their low 8 bits, while the year goes through whole. An hour
        // of 300 arrives as 44.
        altova::DateTime value(parsed.year, parsed.month & 0xFF, parsed.day & 0xFF, parsed.hour & 0xFF,
                               parsed.minute & 0xFF, parsed.second & 0xFF);
        // SetTimezone is called even when the text had no offset, with 0 minutes then.
        value.SetTimezone(parsed.offsetMinutes);
        settings.TimeStamp.append().Value.set(value);
        return S_OK;
    }, E_ACCESSDENIED));
}

// Neither the document cache nor the printer is used, so the answer is the same before and after
// binding.
HRESULT CProductConfigDynDataAdaptorHelper::ProductSupportsTimezone(bool& supported)
{
    supported = true;
    return ServiceError_NotInitialized;
}

// Performs the full product information read and copies only its four region fields. On failure,
// info is left untouched.
HRESULT CProductConfigDynDataAdaptorHelper::GetRegionResetInfo(RegionResetInfo& info,
                                                               KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(g_pLogVedraCommon, L"KvDeviceModel::CProductConfigDynDataAdaptorHelper::GetRegionResetInfo");
    ProductInfo product;
    const HRESULT hr = GetProductInfo(product, progress);
    if (FAILED(hr))
        return KV_LOG_RETURN(hr);
    // Copied only after GetProductInfo succeeded. Its code, which may be a success code other than
    // S_OK, is passed through.
    info.SerialNumber = product.SerialNumber;
    info.SuccessfulAttemptsRemaining = product.SuccessfulAttemptsRemaining;
    info.FailedAttemptsRemaining = product.FailedAttemptsRemaining;
    info.RegionSetupCode = product.RegionSetupCode;
    return KV_LOG_RETURN(hr);
}

// Virtual, and ResetRegion calls it, so an override decides what ResetRegion sends. The region
// text is set exactly as given, even when it is empty.
HRESULT CProductConfigDynDataAdaptorHelper::ConstructRegionPayload(const std::wstring& regionSetup,
                                                                   IXmlDocument** document)
{
    return ConstructSettingsPayload(document, [&](const vx::prdcfgdyn2::CProductSettings& settings) {
        settings.RegionSetup.append().Value.set(regionSetup);
        return S_OK;
    });
}

// The client given here carries the PUT. If the payload fails, nothing is sent.
HRESULT CProductConfigDynDataAdaptorHelper::ResetRegion(KvIOStack::IHTTPClient* client, const std::wstring& regionSetup,
                                                        KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(g_pLogVedraCommon, L"KvDeviceModel::CProductConfigDynDataAdaptorHelper::ResetRegion");
    return KV_LOG_RETURN(SetSetting(client, progress, [&](IXmlDocument** document) {
        return ConstructRegionPayload(regionSetup, document);
    }));
}

// The index stays 0 unless the fetch succeeds and the value is found in m_AutoOffTime. A missing
// element gives ServiceError_ResourceNotAccessible.
HRESULT CProductConfigDynDataAdaptorHelper::GetAutoOff(int32_t& index, KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(g_pLogVedraCommon, L"KvDeviceModel::CProductConfigDynDataAdaptorHelper::GetAutoOff");
    // Set before the fetch, so every failure path reports 0.
    index = 0;
    return KV_LOG_RETURN(ReadProductConfig(progress, [&](IXmlDocument* document) {
        const vx::prdcfgdyn2::CProductSettings branch = AccessProductSettings(document);
        if (!branch.AutoOffTime.exists())
            return ServiceError_ResourceNotAccessible;
        // The IndexOf result is the call's result, and it writes the index. The same enumeration
        // serves ConstructAutoOffPayload, so an index read here maps back to the same text.
        return m_AutoOffTime.IndexOf(branch.AutoOffTime.first().Value.get(), index);
    }, E_POINTER));
}

// The value is looked up before any document is created, so a bad index builds nothing and the
// cache is not touched.
HRESULT CProductConfigDynDataAdaptorHelper::ConstructAutoOffPayload(uint32_t index, IXmlDocument** document)
{
    if (document != nullptr)
        *document = nullptr;
    // Index 1 gives "never" and 31 gives "24hours", per the header.
    std::wstring value;
    const HRESULT hr = m_AutoOffTime.ValueAt(index, value);  // E_FAIL for a list of another size
    if (FAILED(hr))
        return hr;
    return ConstructSettingsPayload(document, [&](const vx::prdcfgdyn2::CProductSettings& settings) {
        settings.AutoOffTime.append().Value.set(value);
        return S_OK;
    });
}

// An index that ValueAt refuses returns its code, and no request goes out.
HRESULT CProductConfigDynDataAdaptorHelper::SetAutoOff(KvIOStack::IHTTPClient* client, uint32_t index,
                                                       KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(g_pLogVedraCommon, L"KvDeviceModel::CProductConfigDynDataAdaptorHelper::SetAutoOff");
    return KV_LOG_RETURN(SetSetting(client, progress, [&](IXmlDocument** document) {
        return ConstructAutoOffPayload(index, document);
    }));
}

// The name is returned even when PEID is missing. peid stays 0 unless PEID reads as a positive
// number.
HRESULT CProductConfigDynDataAdaptorHelper::GetCountryAndRegionName(int32_t& peid, std::wstring& name,
                                                                    KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(g_pLogVedraCommon, L"KvDeviceModel::CProductConfigDynDataAdaptorHelper::GetCountryAndRegionName");
    // Both are reset first, so a missing element or failed fetch leaves 0 and an empty name.
    peid = 0;
    name.clear();
    return KV_LOG_RETURN(ReadProductConfig(progress, [&](IXmlDocument* document) {
        const vx::prdcfgdyn2::CProductSettings branch = AccessProductSettings(document);
        if (!branch.CountryAndRegionName.exists())
            return ServiceError_ResourceNotAccessible;
        const vx::dd::CCountryAndRegionName country = branch.CountryAndRegionName.first();
        name = country.Value.get();
        // A PEID of "0" or "-3" leaves peid at 0, the same as an absent one.
        if (country.PEID.exists()) {
            const int32_t number = CStringUtils::LeadingInt32(country.PEID.get());
            if (number > 0)
                peid = number;
        }
        return S_OK;
    }));
}

// Exactly one of the two elements goes out, chosen by noReboot. The name is set as given.
HRESULT CProductConfigDynDataAdaptorHelper::ConstructCountryAndRegionPayload(const std::wstring& name,
                                                                             IXmlDocument** document, bool noReboot)
{
    return ConstructSettingsPayload(document, [&](const vx::prdcfgdyn2::CProductSettings& settings) {
        if (noReboot)
            settings.CountryAndRegionNameNoReboot.append().Value.set(name);
        else
            settings.CountryAndRegionName.append().Value.set(name);
        return S_OK;
    });
}

// Same payload as SetCountryAndRegionNameNoReboot, but with the CountryAndRegionName element.
HRESULT CProductConfigDynDataAdaptorHelper::SetCountryAndRegionName(KvIOStack::IHTTPClient* client,
                                                                    const std::wstring& name,
                                                                    KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(g_pLogVedraCommon, L"KvDeviceModel::CProductConfigDynDataAdaptorHelper::SetCountryAndRegionName");
    return KV_LOG_RETURN(SetSetting(client, progress, [&](IXmlDocument** document) {
        return ConstructCountryAndRegionPayload(name, document, false);
    }));
}

// Same payload as SetCountryAndRegionName, but with the CountryAndRegionNameNoReboot element.
HRESULT CProductConfigDynDataAdaptorHelper::SetCountryAndRegionNameNoReboot(KvIOStack::IHTTPClient* client,
                                                                            const std::wstring& name,
                                                                            KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(g_pLogVedraCommon,
                    L"KvDeviceModel::CProductConfigDynDataAdaptorHelper::SetCountryAndRegionNameNoReboot");
    return KV_LOG_RETURN(SetSetting(client, progress, [&](IXmlDocument** document) {
        return ConstructCountryAndRegionPayload(name, document, true);
    }));
}

// The language stays empty unless all four levels exist. Any missing level returns
// ServiceError_ResourceNotAccessible.
HRESULT CProductConfigDynDataAdaptorHelper::GetDeviceLanguage(std::wstring& language,
                                                              KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(g_pLogVedraCommon, L"KvDeviceModel::CProductConfigDynDataAdaptorHelper::GetDeviceLanguage");
    language.clear();
    return KV_LOG_RETURN(ReadProductConfig(progress, [&](IXmlDocument* document) {
        // Walked by hand instead of through AccessProductSettings. A missing root or branch
        // returns the code directly, without the "lacks" error that ReadProductConfig logs for the
        // exception.
        const vx::CKvVedraXml root = IXmlDocument::GetDocument(document);
        if (!root.ProductConfigDyn.exists())
            return ServiceError_ResourceNotAccessible;
        const vx::prdcfgdyn2::CProductConfigDyn config = root.ProductConfigDyn.first();
        if (!config.ProductSettings.exists())
            return ServiceError_ResourceNotAccessible;
        const vx::prdcfgdyn2::CProductSettings branch = config.ProductSettings.first();
        if (!branch.ProductLanguage.exists())
            return ServiceError_ResourceNotAccessible;
        const vx::prdcfgdyn::CProductLanguage product = branch.ProductLanguage.first();
        if (!product.DeviceLanguage.exists())
            return ServiceError_ResourceNotAccessible;
        language = product.DeviceLanguage.first().Value.get();
        return S_OK;
    }));
}

// One ProductLanguage holding one DeviceLanguage with the given text.
HRESULT CProductConfigDynDataAdaptorHelper::ConstructDeviceLanguagePayload(const std::wstring& language,
                                                                           IXmlDocument** document)
{
    return ConstructSettingsPayload(document, [&](const vx::prdcfgdyn2::CProductSettings& settings) {
        settings.ProductLanguage.append().DeviceLanguage.append().Value.set(language);
        return S_OK;
    });
}

HRESULT CProductConfigDynDataAdaptorHelper::SetDeviceLanguage(KvIOStack::IHTTPClient* client,
                                                              const std::wstring& language,
                                                              KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(g_pLogVedraCommon, L"KvDeviceModel::CProductConfigDynDataAdaptorHelper::SetDeviceLanguage");
    return KV_LOG_RETURN(SetSetting(client, progress, [&](IXmlDocument** document) {
        return ConstructDeviceLanguagePayload(language, document);
    }));
}

// Same pattern as GetAutoOff over m_OobePhase: index 0 on any failure, and E_POINTER when the
// cache gives no document.
HRESULT CProductConfigDynDataAdaptorHelper::GetOobePhase(int32_t& index, KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(g_pLogVedraCommon, L"KvDeviceModel::CProductConfigDynDataAdaptorHelper::GetOobePhase");
    index = 0;
    return KV_LOG_RETURN(ReadProductConfig(progress, [&](IXmlDocument* document) {
        const vx::prdcfgdyn2::CProductSettings branch = AccessProductSettings(document);
        if (!branch.OobePhase.exists())
            return ServiceError_ResourceNotAccessible;
        // The IndexOf result is returned as the call's result.
        return m_OobePhase.IndexOf(branch.OobePhase.first().Value.get(), index);
    }, E_POINTER));
}

HRESULT CProductConfigDynDataAdaptorHelper::ConstructWOOBEStatePayload(const std::wstring& value, IXmlDocument** document)
{
    return ConstructSettingsPayload(document, [&](const vx::prdcfgdyn2::CProductSettings& settings) {
        settings.WOOBEState.append().Value.set(value);
        return S_OK;
    });
}

// Takes no value: the payload always carries "OperationInProgress".
HRESULT CProductConfigDynDataAdaptorHelper::SetWOOBEState(KvIOStack::IHTTPClient* client,
                                                          KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(g_pLogVedraCommon, L"KvDeviceModel::CProductConfigDynDataAdaptorHelper::SetWOOBEState");
    return KV_LOG_RETURN(SetSetting(client, progress, [&](IXmlDocument** document) {
        return ConstructWOOBEStatePayload(L"OperationInProgress", document);
    }));
}

// info is not reset, so fields whose elements are absent keep the caller's values. The result
// follows QuietPrintMode alone: without it the call returns ServiceError_ResourceNotAccessible
// even when the schedule was read into info.
HRESULT CProductConfigDynDataAdaptorHelper::GetQuietModeInfo(QuietModeInfo& info, KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(g_pLogVedraCommon, L"KvDeviceModel::CProductConfigDynDataAdaptorHelper::GetQuietModeInfo");
    return KV_LOG_RETURN(ReadProductConfig(progress, [&](IXmlDocument* document) {
        const vx::CKvVedraXml root = IXmlDocument::GetDocument(document);
        if (!root.ProductConfigDyn.exists() || !root.ProductConfigDyn.first().ProductSettings.exists())
            return ServiceError_ResourceNotAccessible;
        const vx::prdcfgdyn2::CProductSettings branch = root.ProductConfigDyn.first().ProductSettings.first();
        // The schedule below is read whatever this code becomes.
        HRESULT hr = ServiceError_ResourceNotAccessible;
        if (branch.QuietPrintMode.exists()) {
            int32_t position = 0;
            hr = m_EnableDisable.IndexOf(branch.QuietPrintMode.first().Value.get(), position);
            if (SUCCEEDED(hr))
                info.QuietModeEnabled = position == 1;
        }
        if (branch.QuietPrintModeSchedule.exists()) {
            const vx::prdcfgdyn::CQuietPrintModeSchedule schedule = branch.QuietPrintModeSchedule.first();
            if (schedule.State.exists()) {
                // Compared without case, so "Enabled" counts. Any other state leaves
                // ScheduleEnabled as it was rather than setting it false.
                std::wstring state = schedule.State.first().Value.get();
                for (wchar_t& c : state)
                    c = static_cast<wchar_t>(std::towlower(c));
                if (state == L"enabled")
                    info.ScheduleEnabled = true;
            }
            // Both are zeroed whenever a schedule element exists. A missing or unreadable time
            // then stays zero.
            info.StartTime = KvUtils::SystemTimeWrapper(0LL);
            info.StopTime = KvUtils::SystemTimeWrapper(0LL);
            if (schedule.TimeSettings.exists() && schedule.TimeSettings.first().TimeSetting.exists()) {
                const vx::prdcfgdyn::CTimeSetting setting = schedule.TimeSettings.first().TimeSetting.first();
                // Today's local date with the schedule's hour and minute.
                auto atLocalTime = [](const std::wstring& text, KvUtils::SystemTimeWrapper& target) {
                    int hour = 0, minute = 0;
                    if (!ParseHourMinute(text, hour, minute))
                        return;
                    // The date, seconds and milliseconds come from the local clock at the moment
                    // of the read. Only hour and minute come from the printer.
                    SYSTEMTIME now = {};
                    g_pKernelApi->GetLocalTime(&now);
                    now.wHour = static_cast<WORD>(hour);
                    now.wMinute = static_cast<WORD>(minute);
                    // The check makes the memcpy copy exactly one SYSTEMTIME into the wrapper.
                    static_assert(sizeof(now) == sizeof(target), "SystemTimeWrapper has the layout of SYSTEMTIME");
                    std::memcpy(&target, &now, sizeof(now));
                };
                if (setting.StartTime.exists())
                    atLocalTime(setting.StartTime.first().Value.get(), info.StartTime);
                if (setting.StopTime.exists())
                    atLocalTime(setting.StopTime.first().Value.get(), info.StopTime);
            }
        }
        return hr;
    }, E_POINTER));
}

// QuietPrintMode always goes out. The schedule goes out only when ScheduleSupported is exactly 1,
// so 0 or 2 send the mode alone.
HRESULT CProductConfigDynDataAdaptorHelper::ConstructQuietModeInfoPayload(const QuietModeInfo& info,
                                                                          IXmlDocument** document)
{
    return ConstructSettingsPayload(document, [&](const vx::prdcfgdyn2::CProductSettings& settings) {
        settings.QuietPrintMode.append().Value.set(info.QuietModeEnabled ? L"enabled" : L"disabled");
        // No schedule element is added in this case.
        if (info.ScheduleSupported != 1)
            return S_OK;
        const vx::prdcfgdyn::CQuietPrintModeSchedule schedule = settings.QuietPrintModeSchedule.append();
        schedule.State.append().Value.set(info.ScheduleEnabled ? L"enabled" : L"disabled");
        const vx::prdcfgdyn::CTimeSetting setting = schedule.TimeSettings.append().TimeSetting.append();
        // The whole date and time, seconds included, goes out as stored, with a zone of 0 minutes.
        // No conversion from local time happens here.
        auto timeOf = [](const KvUtils::SystemTimeWrapper& time) {
            altova::DateTime value(time.wYear, time.wMonth, time.wDay, time.wHour, time.wMinute, time.wSecond);
            value.SetTimezone(0);
            return value;
        };
        setting.StartTime.append().Value.set(timeOf(info.StartTime));
        setting.StopTime.append().Value.set(timeOf(info.StopTime));
        return S_OK;
    });
}

// If the payload fails, nothing is sent. The send uses the client given here.
HRESULT CProductConfigDynDataAdaptorHelper::SetQuietModeInfo(KvIOStack::IHTTPClient* client, const QuietModeInfo& info,
                                                             KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(g_pLogVedraCommon, L"KvDeviceModel::CProductConfigDynDataAdaptorHelper::SetQuietModeInfo");
    return KV_LOG_RETURN(SetSetting(client, progress, [&](IXmlDocument** document) {
        return ConstructQuietModeInfoPayload(info, document);
    }));
}

} // namespace KvDeviceModel
