// Reading and writing the product configuration resource (ProductConfigDyn).
#include "documents/ProductInfo.h"

#include <comdef.h>

#include <new>

#include "documents/KvResultCodes.h"
#include "documents/VedraResourceTable.h"
#include "foundation/logging/LogFunction.h"
#include "foundation/logging/LogModules.h"
#include "platform/databinding/Exceptions.h"

KV_LOG_SOURCE_FILE();

namespace KvDeviceModel {

using namespace KvErrorCode;
namespace vx = KvVedraXml;

namespace {

const altova::SchemaTypeInfo& TypeAt(int index)
{
    return vx::binder.types[index];
}

template <class TMember>
bool Read(const TMember& member, std::wstring& target)
{
    if (!member.exists())
        return false;
    target = member.first().Value.get();
    return true;
}

// A value that only describes the printer (its firmware date, its region counters) and that its
// type cannot hold stays unknown: it must not cost the model, serial number and version that
// decide the update.
template <class TConvert>
void ReadOptionalValue(KvLogging::CLogFunction& kvLogFunction, const wchar_t* element, TConvert convert)
{
    try {
        convert();
    } catch (const altova::Exception& error) {
        KV_LOG_WARNING(L"ProductConfigDyn: %s holds a value that cannot be read (%s); it stays unknown", element,
                       error.message().c_str());
    }
}

} // namespace

CProductConfigDynDataAdaptorHelper::CProductConfigDynDataAdaptorHelper(IXmlDocumentCache* cache)
    : m_pDocumentCache(cache), m_EnableDisable(TypeAt(vx::TypeIndex::dd_EnableDisable), 2)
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
    throw CXmlNotAccessibleException("KvVedraXml::prdcfgdyn::CProductInformation");
}

template <class TWalk>
HRESULT CProductConfigDynDataAdaptorHelper::ReadProductConfig(KvUtils::CProgressAggregator* progress, TWalk walk)
{
    KV_LOG_FUNCTION(g_pLogVedraCommon, L"KvDeviceModel::CProductConfigDynDataAdaptorHelper::ReadProductConfig");
    if (m_pDocumentCache == nullptr)
        return KV_LOG_RETURN(ServiceError_NotInitialized);
    KvUtils::TDisposablePtr<IXmlDocument> held;
    HRESULT hr = m_pDocumentCache->GetDocument(VedraResources::ProductConfigDyn.ResourceType, held.Receive(),
                                               progress, true);
    if (FAILED(hr)) {
        KV_LOG_ERROR(L"Unable to retrieve ProductConfigDyn resource");
        return KV_LOG_RETURN(hr);
    }
    if (held.Get() == nullptr)
        return KV_LOG_RETURN(E_ACCESSDENIED);
    try {
        return KV_LOG_RETURN(walk(held.Get()));
    } catch (const CXmlNotAccessibleException& error) {
        KV_LOG_ERROR(L"ProductConfigDyn lacks %S", error.what());
    } catch (const altova::Exception& error) {
        // A value the device sent that its type cannot hold: the element is not usable.
        KV_LOG_ERROR(L"ProductConfigDyn holds a value that cannot be read: %s", error.message().c_str());
    } catch (const _com_error& error) {
        KV_LOG_ERROR(L"ProductConfigDyn could not be walked: 0x%08X", error.Error());
    } catch (const std::bad_alloc&) {
        return KV_LOG_RETURN(E_OUTOFMEMORY);
    } catch (...) {
        KV_LOG_EXCEPTION(L"Exception while walking ProductConfigDyn");
    }
    return KV_LOG_RETURN(ServiceError_ResourceNotAccessible);
}

HRESULT CProductConfigDynDataAdaptorHelper::GetProductInfo(ProductInfo& info, KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(g_pLogVedraCommon, L"KvDeviceModel::CProductConfigDynDataAdaptorHelper::GetProductInfo");
    info = ProductInfo();
    info.VersionDate = KvUtils::SystemTimeWrapper(0LL);
    CSchemaEnumeration passwordStatus(TypeAt(vx::TypeIndex::dd_PasswordStatus), 2);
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
            info.PasswordSet = SUCCEEDED(passwordStatus.IndexOf(info.PasswordStatus, index)) && index == 1;
        }
        if (product.RegionInformation.exists()) {
            const vx::dd::CRegionInformation region = product.RegionInformation.first();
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
        return Read(product.ServiceID, serviceId) ? S_OK : ServiceError_ResourceNotAccessible;
    }));
}

HRESULT CProductConfigDynDataAdaptorHelper::GetFirmwareDownloadId(std::vector<uint8_t>& id,
                                                                  KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(g_pLogVedraCommon, L"KvDeviceModel::CProductConfigDynDataAdaptorHelper::GetFirmwareDownloadId");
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
    KV_LOG_FUNCTION(g_pLogVedraCommon, L"KvDeviceModel::CProductConfigDynDataAdaptorHelper::GetTimeStampCmd");
    if (document == nullptr)
        return KV_LOG_RETURN(E_POINTER);
    *document = nullptr;
    if (m_pDocumentCache == nullptr)
        return KV_LOG_RETURN(ServiceError_NotInitialized);
    IXmlDocument* created = nullptr;
    HRESULT hr = m_pDocumentCache->CreateEmptyDocument(VedraResources::ProductConfigDyn.ResourceType, &created);
    if (FAILED(hr))
        return KV_LOG_RETURN(hr);
    if (created == nullptr)
        return KV_LOG_RETURN(E_ACCESSDENIED);
    try {
        vx::CKvVedraXml root = IXmlDocument::GetDocument(created);
        vx::prdcfgdyn2::CProductConfigDyn config = root.ProductConfigDyn.first();
        vx::prdcfgdyn2::CProductSettings settings = config.ProductSettings.append();
        // The low byte of each field, whole seconds; milliseconds never reach the device.
        altova::DateTime value(time.wYear, time.wMonth & 0xFF, time.wDay & 0xFF, time.wHour & 0xFF,
                               time.wMinute & 0xFF, time.wSecond & 0xFF);
        value.SetTimezone(hasZone ? static_cast<int16_t>(zoneMinutes) : 0);
        settings.TimeStamp.append().Value.set(value);
        *document = created;
        return KV_LOG_RETURN(S_OK);
    } catch (const CXmlNotAccessibleException&) {
        hr = ServiceError_ResourceNotAccessible;
    } catch (const std::bad_alloc&) {
        hr = E_OUTOFMEMORY;
    } catch (const _com_error& error) {
        hr = error.Error();
    } catch (...) {
        hr = ServiceError_ResourceNotAccessible;
    }
    created->Dispose();
    return KV_LOG_RETURN(hr);
}

} // namespace KvDeviceModel
