// The media-handling accessories of a printer.
#include "confighelpers/MediaHandlingCapDataAdaptorHelper.h"

#include "confighelpers/ConfigDataAdaptorHelper.h"
#include "confighelpers/ConfigHelpersLog.h"
#include "confighelpers/ConfigStaticTables.h"
#include "confighelpers/ConfigValues.h"
#include "documents/KvResultCodes.h"
#include "documents/VedraResourceTable.h"

KV_LOG_SOURCE_FILE();

namespace KvDeviceModel {

using namespace KvErrorCode;
namespace cx = KvConfigXml;

namespace {
// Positions within s_MediaHandlingDeviceFunctionTypesValues, compared with the position that
// IndexOf returns.
const int32_t kFunctionAdf = 1;
const int32_t kFunctionAutoDuplexor = 2;
} // namespace

// Takes a reference on the cache, which the destructor's Dispose releases; copying is deleted, so
// each helper releases it once.
CMediaHandlingCapDataAdaptorHelper::CMediaHandlingCapDataAdaptorHelper(IXmlDocumentCache* cache) : m_pDocumentCache(cache)
{
    if (m_pDocumentCache)
        m_pDocumentCache->AddRef();
}

CMediaHandlingCapDataAdaptorHelper::~CMediaHandlingCapDataAdaptorHelper()
{
    if (m_pDocumentCache)
        m_pDocumentCache->Dispose();
}

HRESULT CMediaHandlingCapDataAdaptorHelper::IsAdfandDuplexorSupported(bool& adf, bool& duplexer,
                                                                      KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(g_pLogVEDRA_Config, L"KvDeviceModel::CMediaHandlingCapDataAdaptorHelper::IsAdfandDuplexorSupported");
    // Both answers start false, so every early return reports neither accessory.
    adf = false;
    duplexer = false;
    if (m_pDocumentCache == nullptr)
        return KV_LOG_RETURN(ServiceError_NotInitialized);
    KvUtils::TDisposablePtr<IXmlDocument> document;
    const HRESULT fetched = m_pDocumentCache->GetDocument(VedraResources::MediaHandlingCap.ResourceType,
                                                          document.Receive(), progress, true);
    // Any cache failure is reported as E_ACCESSDENIED, not as the cache's own code.
    if (FAILED(fetched)) {
        KV_LOG_ERROR(L"Unable to retrieve MediaHandlingCap resource");
        return KV_LOG_RETURN(E_ACCESSDENIED);
    }
    if (!document)
        return KV_LOG_RETURN(E_ACCESSDENIED);
    // Stays ResourceNotAccessible unless a listed function type matches the ADF or auto-duplexor
    // position, so a list that holds only other types fails.
    HRESULT hr = ServiceError_ResourceNotAccessible;
    try {
        const cx::CKvConfigXml root = GetConfigDocument(document.Get());
        if (!root.MediaHandlingCap2.exists())
            return KV_LOG_RETURN(hr);
        const cx::mhcap2::CMediaHandlingCap capabilities = root.MediaHandlingCap2.first();
        if (!capabilities.AccessoriesCap.exists())
            return KV_LOG_RETURN(S_OK);
        const cx::mhcap::CAccessoriesCap accessories = capabilities.AccessoriesCap.first();
        // An accessories section without a function-type list is an error, unlike a missing
        // accessories section.
        if (!accessories.MediaHandlingDeviceFunctionTypeSupport.exists())
            return KV_LOG_RETURN(hr);
        const cx::mhcap::CMediaHandlingDeviceFunctionTypeSupport support =
            accessories.MediaHandlingDeviceFunctionTypeSupport.first();
        // Each listed type is looked up by its text in s_MediaHandlingDeviceFunctionTypesValues.
        // Texts not in that table are skipped, and a type listed twice just sets its flag again.
        // For example, types at positions 1 and 3 give adf true, duplexer false and S_OK.
        for (auto function = support.MediaHandlingDeviceFunctionType.all(); !function.IsEnd(); function.MoveNext()) {
            int32_t position = 0;
            if (FAILED(s_MediaHandlingDeviceFunctionTypesValues.IndexOf(ConfigValues::Text(function), position)))
                continue;
            if (position == kFunctionAdf) {
                adf = true;
                hr = S_OK;
            } else if (position == kFunctionAutoDuplexor) {
                duplexer = true;
                hr = S_OK;
            }
        }
        return KV_LOG_RETURN(hr);
    } catch (const CXmlNotAccessibleException& error) {
        KV_LOG_EXCEPTION(L"Caught an CXmlNotAccessibleException on %S", error.what());
        return KV_LOG_RETURN(ServiceError_ResourceNotAccessible);
    }
}

} // namespace KvDeviceModel
