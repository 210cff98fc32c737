// The Refilla ink subscription of a printer.
#include "confighelpers/InkSubscrioptionDataAdaptorHelper.h"

#include <algorithm>
#include <cwctype>
#include <new>

#include "confighelpers/ConfigDataAdaptorHelper.h"
#include "confighelpers/ConfigHelpersLog.h"
#include "documents/VedraResourceTable.h"

KV_LOG_SOURCE_FILE();

#include "confighelpers/ConfigDocumentRead.h"
#include "confighelpers/ConfigValues.h"

namespace KvDeviceModel {

using namespace KvErrorCode;
namespace cx = KvConfigXml;

namespace {

// Each of the three functions returns the ResourceType string of one subscription resource from
// VedraResources. The cache looks up documents by that string.
const wchar_t* InfoType()
{
    return VedraResources::ConsumableSubscriptionResourceType_ConsumableSubscriptionInfo.ResourceType;
}

const wchar_t* ConfigType()
{
    return VedraResources::ConsumableSubscriptionResourceType_ConsumableSubscriptionConfig.ResourceType;
}

const wchar_t* UnsecureConfigType()
{
    return VedraResources::ConsumableSubscriptionResourceType_ConsumableSubscriptionUnsecureConfig.ResourceType;
}

// The log line shared by the three readers of the Info resource.
const wchar_t kInfoFailure[] = L"Unable to retrieve ConsumableSubscriptionInfo resource";

// Copies year, month and day; a text that is no date leaves the field as it was.
template <class TMember>
void ReadDate(KvLogging::CLogFunction& kvLogFunction, const TMember& member, ConsumableDate& date)
{
    // An absent element returns at once and leaves date untouched.
    if (!member.exists())
        return;
    try {
        // The parse runs before any assignment, so a throw from AsDateTime leaves Year, Month and
        // Day exactly as they were, and only a warning is logged.
        const altova::DateTime value = member.first().AsDateTime();
        date.Year = value.Year();
        date.Month = value.Month();
        date.Day = value.Day();
    } catch (const altova::Exception& error) {
        KV_LOG_WARNING(L"A subscription date cannot be read (%s); it is skipped", error.message().c_str());
    }
}

} // namespace

// Each non-null pointer is kept with a reference. The destructor returns the references through
// Dispose, in reverse order.
CInkSubscrioptionDataAdaptorHelper::CInkSubscrioptionDataAdaptorHelper(IXmlDocumentCache* cache,
                                                                       KvIOStack::IHTTPClient* client)
    : m_pDocumentCache(cache), m_pHTTPClient(client)
{
    if (m_pDocumentCache)
        m_pDocumentCache->AddRef();
    if (m_pHTTPClient)
        m_pHTTPClient->AddRef();
}

CInkSubscrioptionDataAdaptorHelper::~CInkSubscrioptionDataAdaptorHelper()
{
    if (m_pHTTPClient)
        m_pHTTPClient->Dispose();
    if (m_pDocumentCache)
        m_pDocumentCache->Dispose();
}

// The shared read path: fetch the document of this type, log failureLine if the fetch fails, then
// hand the root and this function's kvLogFunction to the read callback. A null cache gives
// E_POINTER here, unlike the NotInitialized that SetRefillaOfferStatus returns.
template <class TRead>
HRESULT CInkSubscrioptionDataAdaptorHelper::Read(const wchar_t* type, const wchar_t* failureLine,
                                                 KvUtils::CProgressAggregator* progress, TRead read)
{
    KV_LOG_FUNCTION(g_pLogVEDRA_Config, L"KvDeviceModel::CInkSubscrioptionDataAdaptorHelper::Read");
    if (m_pDocumentCache == nullptr)
        return KV_LOG_RETURN(E_POINTER);
    KvUtils::TDisposablePtr<IXmlDocument> document;
    const HRESULT hr = m_pDocumentCache->GetDocument(type, document.Receive(), progress, true);
    if (FAILED(hr)) {
        KV_LOG_ERROR(L"%s", failureLine);
        return KV_LOG_RETURN(hr);
    }
    // A fetch that succeeds but yields no document is reported as E_ACCESSDENIED.
    if (!document)
        return KV_LOG_RETURN(E_ACCESSDENIED);
    try {
        read(GetConfigDocument(document.Get()), kvLogFunction);
        // Returns the fetch's own code rather than S_OK, so a success code other than S_OK passes
        // through to the caller.
        return KV_LOG_RETURN(hr);
    } catch (const std::bad_alloc&) {
        // Running out of memory is kept distinct; every other exception becomes E_ACCESSDENIED.
        // Any output the callback had already written stays written.
        return KV_LOG_RETURN(E_OUTOFMEMORY);
    } catch (...) {
        KV_LOG_EXCEPTION(L"The subscription document could not be read");
        return KV_LOG_RETURN(E_ACCESSDENIED);
    }
}

HRESULT CInkSubscrioptionDataAdaptorHelper::GetInkSubcriptionInfo(InkSubscriptionInfo& info,
                                                                  KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(g_pLogVEDRA_Config, L"KvDeviceModel::CInkSubscrioptionDataAdaptorHelper::GetInkSubcriptionInfo");
    // The lambda writes into info by reference and sets only fields whose elements exist. A
    // missing ConsumableSubscriptionInfo therefore succeeds and changes nothing.
    return KV_LOG_RETURN(Read(InfoType(), kInfoFailure, progress, [&](const cx::CKvConfigXml& root,
                                                                      KvLogging::CLogFunction& trace) {
        if (!root.ConsumableSubscriptionInfo.exists())
            return;
        const cx::cs::CConsumableSubscriptionInfo subscription = root.ConsumableSubscriptionInfo.first();
        if (subscription.CurrentSequenceNumber.exists())
            info.CurrentSequenceNumber = subscription.CurrentSequenceNumber.first().AsInt64();
        if (subscription.EffectiveOutOfPages.exists())
            info.EffectiveOutOfPages = subscription.EffectiveOutOfPages.first().AsInt64();
        if (subscription.DeviceLastConnectionData.exists()) {
            const cx::cs::CLastConnectionData last = subscription.DeviceLastConnectionData.first();
            if (last.SequenceNumber.exists())
                info.LastConnectionSequenceNumber = last.SequenceNumber.first().AsInt64();
            // Dates go through ReadDate, which absorbs its own parse errors, so one unreadable
            // date does not fail the call.
            ReadDate(trace, last.ConnectionDate, info.LastConnectionDate);
            ReadDate(trace, last.ReceivedDate, info.LastReceivedDate);
        }
        if (subscription.OutOfPagesExtensionAvailable.exists())
            info.OutOfPagesExtensionAvailable =
                ConfigValues::IsTrue(ConfigValues::Text(subscription.OutOfPagesExtensionAvailable.first()));
    }));
}

HRESULT CInkSubscrioptionDataAdaptorHelper::GetInkSubscriptionStatus(std::wstring& status,
                                                                     KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(g_pLogVEDRA_Config, L"KvDeviceModel::CInkSubscrioptionDataAdaptorHelper::GetInkSubscriptionStatus");
    return KV_LOG_RETURN(Read(InfoType(), kInfoFailure, progress, [&](const cx::CKvConfigXml& root, KvLogging::CLogFunction&) {
        if (root.ConsumableSubscriptionInfo.exists())
            ConfigValues::ReadText(root.ConsumableSubscriptionInfo.first().Status, status);
    }));
}

HRESULT CInkSubscrioptionDataAdaptorHelper::IsSubscriptionActive(bool& active, KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(g_pLogVEDRA_Config, L"KvDeviceModel::CInkSubscrioptionDataAdaptorHelper::IsSubscriptionActive");
    // Reset before the read, so a failed fetch or a missing Status element reports inactive.
    active = false;
    return KV_LOG_RETURN(Read(InfoType(), kInfoFailure, progress, [&](const cx::CKvConfigXml& root, KvLogging::CLogFunction&) {
        if (!root.ConsumableSubscriptionInfo.exists())
            return;
        const cx::cs::CConsumableSubscriptionInfo subscription = root.ConsumableSubscriptionInfo.first();
        if (subscription.Status.exists())
            active = subscription.Status.first().Value.getEnumeration() != 0;
    }));
}

HRESULT CInkSubscrioptionDataAdaptorHelper::IsAdvertismentEnabled(bool& enabled, KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(g_pLogVEDRA_Config, L"KvDeviceModel::CInkSubscrioptionDataAdaptorHelper::IsAdvertismentEnabled");
    // Reset first, so any failure or missing element reports disabled.
    enabled = false;
    return KV_LOG_RETURN(Read(ConfigType(), L"Unable to retrieve ConsumableSubscriptionConfig resource", progress,
                              [&](const cx::CKvConfigXml& root, KvLogging::CLogFunction&) {
        if (!root.ConsumableSubscriptionConfig.exists())
            return;
        std::wstring advertisement;
        if (!ConfigValues::ReadText(root.ConsumableSubscriptionConfig.first().Advertisement, advertisement))
            return;
        // Lowercased per character with towlower, so "Enabled" and "ENABLED" both match.
        std::transform(advertisement.begin(), advertisement.end(), advertisement.begin(),
                       [](wchar_t c) { return static_cast<wchar_t>(std::towlower(c)); });
        // Any other text, "disabled" for example, gives false.
        enabled = advertisement == L"enabled";
    }));
}

HRESULT CInkSubscrioptionDataAdaptorHelper::GetRefillaOfferInfo(std::wstring& status, KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(g_pLogVEDRA_Config, L"KvDeviceModel::CInkSubscrioptionDataAdaptorHelper::GetRefillaOfferInfo");
    // Reads the same unsecure config resource that SetRefillaOfferStatus writes to.
    return KV_LOG_RETURN(Read(UnsecureConfigType(), L"Unable to retrieve ConsumableSubscriptionUnsecureConfig resource",
                              progress, [&](const cx::CKvConfigXml& root, KvLogging::CLogFunction&) {
        if (root.ConsumableSubscriptionUnsecureConfig.exists())
            ConfigValues::ReadText(root.ConsumableSubscriptionUnsecureConfig.first().RefillaOfferStatus, status);
    }));
}

// The PUT goes through the client passed in, not through m_pHTTPClient.
HRESULT CInkSubscrioptionDataAdaptorHelper::SetRefillaOfferStatus(KvIOStack::IHTTPClient* client,
                                                                  const std::wstring& status,
                                                                  KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(g_pLogVEDRA_Config, L"KvDeviceModel::CInkSubscrioptionDataAdaptorHelper::SetRefillaOfferStatus");
    if (m_pDocumentCache == nullptr)
        return KV_LOG_RETURN(ServiceError_NotInitialized);
    KvUtils::TDisposablePtr<IXmlDocument> document;
    // The new document starts from the cache's empty template for the unsecure config type.
    const HRESULT hr = m_pDocumentCache->CreateEmptyDocument(UnsecureConfigType(), document.Receive());
    if (FAILED(hr) || !document)
        return KV_LOG_RETURN(hr);
    const cx::CKvConfigXml root = GetConfigDocument(document.Get());
    // The status is added only if the template already holds a
    // ConsumableSubscriptionUnsecureConfig element; no root element is created here.
    if (root.ConsumableSubscriptionUnsecureConfig.exists())
        root.ConsumableSubscriptionUnsecureConfig.first().RefillaOfferStatus.append().Value.set(status);
    // Hands the cache, the given client, the type and the filled document to PutToPrinterResource,
    // and returns its result.
    return KV_LOG_RETURN(PutToPrinterResource(m_pDocumentCache, client, UnsecureConfigType(), document.Get(), progress));
}

} // namespace KvDeviceModel
