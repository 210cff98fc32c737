// Reading and writing the product configuration resource (ProductConfigDyn).
#include "documents/ProductConfigDynDataAdaptorHelper.h"

#include "documents/XmlDocumentSender.h"
#include "foundation/logging/LogFunction.h"

// Reads product identity from the ProductConfigDyn resource, and builds and sends settings
// payloads for it. Reads go through ReadProductConfig, whose lambdas reach the ProductInformation
// element through AccessProductInformation. A timestamp payload is built by
// ConstructSettingsPayload and sent with SendProductConfig through PutDocumentOnce to the
// resource's URI. The helper holds a reference on the document cache for its lifetime and keeps
// enumerations of three generated types for mapping values to positions.
KV_LOG_SOURCE_FILE();

#include "documents/ProductConfigDynHelperInternal.h"

namespace KvDeviceModel {

using namespace KvErrorCode;
namespace vx = KvVedraXml;

namespace {

// Copies only the first occurrence. When the member is absent it returns false and leaves target
// untouched, so a field the printer omits keeps the default that GetProductInfo set beforehand.
template <class TMember>
bool Read(const TMember& member, std::wstring& target)
{
    if (!member.exists())
        return false;
    target = member.first().Value.get();
    return true;
}

} // namespace

CProductConfigDynDataAdaptorHelper::CProductConfigDynDataAdaptorHelper(IXmlDocumentCache* cache)
    : m_pDocumentCache(cache),
      m_EnableDisable(ProductConfigTypeAt(vx::TypeIndex::dd_EnableDisable), 2),
      m_AutoOffTime(ProductConfigTypeAt(vx::TypeIndex::dd_AutoOffTime), 31),
      m_OobePhase(ProductConfigTypeAt(vx::TypeIndex::dd_OobePhase), 23)
{
    if (m_pDocumentCache)
        m_pDocumentCache->AddRef();
}

CProductConfigDynDataAdaptorHelper::~CProductConfigDynDataAdaptorHelper()
{
    if (m_pDocumentCache)
        m_pDocumentCache->Dispose();
}

vx::prdcfgdyn::CProductInformation CProductConfigDynDataAdaptorHelper::AccessProductInformation(IXmlDocument* document)
{
    vx::CKvVedraXml root = IXmlDocument::GetDocument(document);
    if (root.ProductConfigDyn.exists()) {
        vx::prdcfgdyn2::CProductConfigDyn config = root.ProductConfigDyn.first();
        if (config.ProductInformation.exists())
            return config.ProductInformation.first();
    }
    // Throws instead of returning an empty wrapper, so the lambdas that call it need not test for
    // an absent branch themselves.
    throw CXmlNotAccessibleException("KvVedraXml::prdcfgdyn::CProductInformation");
}

HRESULT CProductConfigDynDataAdaptorHelper::GetProductInfo(ProductInfo& info, KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(g_pLogVedraCommon, L"KvDeviceModel::CProductConfigDynDataAdaptorHelper::GetProductInfo");
    // Reset first so no value survives from an earlier call. VersionDate is then set from zero, so
    // a missing or unreadable date stays at that value.
    info = ProductInfo();
    info.VersionDate = KvUtils::SystemTimeWrapper(0LL);
    // Built locally on each call, unlike the member enumerations, and used only to decide
    // PasswordSet.
    CSchemaEnumeration passwordStatus(ProductConfigTypeAt(vx::TypeIndex::dd_PasswordStatus), 2);
    const HRESULT hr = ReadProductConfig(progress, [&](IXmlDocument* document) {
        const vx::prdcfgdyn::CProductInformation product = AccessProductInformation(document);
        if (product.Manufacturer.exists())
            Read(product.Manufacturer.first().Name, info.Manufacturer);
        Read(product.MakeAndModelBase, info.MakeAndModelBase);
        Read(product.MakeAndModelFamily, info.MakeAndModelFamily);
        Read(product.MakeAndModel, info.MakeAndModel);
        Read(product.ProductNumber, info.ProductNumber);
        Read(product.SerialNumber, info.SerialNumber);
        Read(product.ServiceID, info.ServiceID);
        if (product.Version.exists()) {
            const vx::dd::CVersion version = product.Version.first();
            Read(version.Revision, info.VersionRevision);
            if (version.Date.exists()) {
                // Only year, month and day are copied; the time fields of VersionDate keep their
                // zero value.
                ReadOptionalValue(kvLogFunction, L"dd:Date", [&] {
                    const altova::DateTime date = version.Date.first().AsDateTime();
                    info.VersionDate.wYear = static_cast<WORD>(date.Year());
                    info.VersionDate.wMonth = static_cast<WORD>(date.Month());
                    info.VersionDate.wDay = static_cast<WORD>(date.Day());
                });
            }
        }
        Read(product.SKUIdentifier, info.SKUIdentifier);
        Read(product.UUID, info.UUID);
        if (Read(product.PasswordStatus, info.PasswordStatus)) {
            int32_t index = 0;
            // PasswordSet is true only when the status text sits at position 1 of the enumeration.
            // For example, a text at position 0, or one the enumeration does not know, leaves it
            // false.
            info.PasswordSet = SUCCEEDED(passwordStatus.IndexOf(info.PasswordStatus, index)) && index == 1;
        }
        if (product.RegionInformation.exists()) {
            const vx::dd::CRegionInformation region = product.RegionInformation.first();
            // Each region value is read on its own, so one absent or unreadable value does not
            // stop the others.
            if (region.SuccessfulAttemptsRemaining.exists()) {
                ReadOptionalValue(kvLogFunction, L"dd:SuccessfulAttemptsRemaining", [&] {
                    info.SuccessfulAttemptsRemaining =
                        static_cast<int32_t>(region.SuccessfulAttemptsRemaining.first().AsInt64());
                });
            }
            if (region.FailedAttemptsRemaining.exists()) {
                ReadOptionalValue(kvLogFunction, L"dd:FailedAttemptsRemaining", [&] {
                    info.FailedAttemptsRemaining = static_cast<int32_t>(region.FailedAttemptsRemaining.first().AsInt64());
                });
            }
            if (region.RegionSetupCode.exists()) {
                ReadOptionalValue(kvLogFunction, L"dd:RegionSetupCode",
                                  [&] { info.RegionSetupCode = region.RegionSetupCode.first().Value.get(); });
            }
        }
        Read(product.MakeAndModelAppend, info.MakeAndModelAppend);
        return S_OK;
    });
    return KV_LOG_RETURN(hr);
}

HRESULT CProductConfigDynDataAdaptorHelper::GetServiceID(std::wstring& serviceId, KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(g_pLogVedraCommon, L"KvDeviceModel::CProductConfigDynDataAdaptorHelper::GetServiceID");
    return KV_LOG_RETURN(ReadProductConfig(progress, [&](IXmlDocument* document) {
        const vx::prdcfgdyn::CProductInformation product = AccessProductInformation(document);
        // When ServiceID is absent, serviceId is left untouched and the call fails with
        // ServiceError_ResourceNotAccessible.
        return Read(product.ServiceID, serviceId) ? S_OK : ServiceError_ResourceNotAccessible;
    }));
}

HRESULT CProductConfigDynDataAdaptorHelper::GetFirmwareDownloadId(std::vector<uint8_t>& id,
                                                                  KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(g_pLogVedraCommon, L"KvDeviceModel::CProductConfigDynDataAdaptorHelper::GetFirmwareDownloadId");
    // Cleared first so that a failure, including an absent FirmwareDownloadID, returns an empty
    // id.
    id.clear();
    return KV_LOG_RETURN(ReadProductConfig(progress, [&](IXmlDocument* document) {
        const vx::prdcfgdyn::CProductInformation product = AccessProductInformation(document);
        if (!product.FirmwareDownloadID.exists())
            return ServiceError_ResourceNotAccessible;
        id = product.FirmwareDownloadID.first().Value.get();
        return S_OK;
    }));
}

HRESULT CProductConfigDynDataAdaptorHelper::GetTimeStampCmd(const SYSTEMTIME& time, bool hasZone, uint16_t zoneMinutes,
                                                            IXmlDocument** document)
{
    return ConstructSettingsPayload(document, [&](const vx::prdcfgdyn2::CProductSettings& settings) {
        // The low byte of each field, whole seconds; milliseconds never reach the device.
        altova::DateTime value(time.wYear, time.wMonth & 0xFF, time.wDay & 0xFF, time.wHour & 0xFF,
                               time.wMinute & 0xFF, time.wSecond & 0xFF);
        // Without a zone the offset is written as 0 minutes. With one, zoneMinutes is read as
        // signed 16 bits, so 65476 becomes -60.
        value.SetTimezone(hasZone ? static_cast<int16_t>(zoneMinutes) : 0);
        settings.TimeStamp.append().Value.set(value);
        return S_OK;
    }, E_ACCESSDENIED);
}

HRESULT CProductConfigDynDataAdaptorHelper::SendProductConfig(KvIOStack::IHTTPClient* client, IXmlDocument* document,
                                                              KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(g_pLogVedraCommon, L"KvDeviceModel::CProductConfigDynDataAdaptorHelper::SendProductConfig");
    // All three pointers must be present, and no request is made otherwise.
    if (client == nullptr || document == nullptr || m_pDocumentCache == nullptr)
        return KV_LOG_RETURN(E_INVALIDARG);
    // This printer's URI of the resource, as its discovery tree announced it.
    const CVedraResourceDescriptor& resource = VedraResources::ProductConfigDyn;
    std::wstring uri;
    // Falls back to the descriptor's default URI when the cache fails or returns an empty one.
    if (FAILED(m_pDocumentCache->GetResourceURI(resource.ResourceType, uri)) || uri.empty())
        uri = resource.GetDefaultURI();
    const HRESULT hr = PutDocumentOnce(client, document, uri, progress);
    // The outcome is logged for success and failure alike, together with the URI actually used.
    KV_LOG_INFO(4, L"PUT of ProductConfigDyn to %s: 0x%08X", uri.c_str(), static_cast<unsigned>(hr));
    return KV_LOG_RETURN(hr);
}

} // namespace KvDeviceModel
