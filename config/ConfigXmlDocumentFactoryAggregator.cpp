// The configuration service's document factory aggregator: the 60 factories and their order.
#include "config/ConfigXmlDocumentFactoryAggregator.h"

#include <new>

#include "confighelpers/ConfigHelpersLog.h"
#include "confighelpers/ConfigXmlDocumentFactories.h"
#include "documents/VedraXmlDocumentFactories.h"

KV_LOG_SOURCE_FILE();

namespace KvDeviceModel {

namespace {

// One table entry holds the resource-type key, the name printed if registration fails, and a
// creator that builds a fresh factory. Several rows share a name, such as
// CVedraManifestXmlDocumentFactory, and differ only in resource type.
struct FactoryRow {
    const wchar_t* resourceType;  // the key the factory registers under
    const wchar_t* name;          // the name in the failure line
    // Returns a newly allocated factory. The table keeps no pointer to it, so Initialize owns it
    // from the AddRef until its Dispose.
    IXsdFactory* (*create)();
};

// Order matters: it is the order of the log lines and of a partial registration.
const FactoryRow kRows[] = {
    {L"vedra:orvVedraDiscoveryTree", L"CDiscoveryTreeXmlDocumentFactory", []() -> IXsdFactory* { return new CDiscoveryTreeXmlDocumentFactory(); }},
    {L"vedra:orvVedraConsumableConfigCap", L"CConsumableConfigCapXmlDocumentFactory", []() -> IXsdFactory* { return new CConsumableConfigCapXmlDocumentFactory(); }},
    {L"vedra:orvVedraConsumableConfigDyn", L"CConsumableConfigDynXmlDocumentFactory", []() -> IXsdFactory* { return new CConsumableConfigDynXmlDocumentFactory(); }},
    {L"job:Job", L"CFWJobXmlDocumentFactory", []() -> IXsdFactory* { return new CFWJobXmlDocumentFactory(); }},
    {L"job:Jobs", L"CFWJobsXmlDocumentFactory", []() -> IXsdFactory* { return new CFWJobsXmlDocumentFactory(); }},
    {L"vedra:orvVedraInternalPrintIfc", L"CVedraManifestXmlDocumentFactory", []() -> IXsdFactory* { return new CVedraManifestXmlDocumentFactory(L"vedra:orvVedraInternalPrintIfc"); }},
    {L"vedra:orvVedraProductConfigDyn", L"CProductConfigDynXmlDocumentFactory", []() -> IXsdFactory* { return new CProductConfigDynXmlDocumentFactory(); }},
    {L"vedra:orvVedraProductConfigCap", L"CProductConfigCapXmlDocumentFactory", []() -> IXsdFactory* { return new CProductConfigCapXmlDocumentFactory(); }},
    {L"vedra:orvVedraProductLogsDyn", L"CProductLogsDynXmlDocumentFactory", []() -> IXsdFactory* { return new CProductLogsDynXmlDocumentFactory(); }},
    {L"vedra:orvVedraProductLogsCap", L"CProducLogsCapXmlDocumentFactory", []() -> IXsdFactory* { return new CProductLogsCapXmlDocumentFactory(); }},
    {L"ipcap:InternalPrintCap", L"CInternalPrintCapXmlDocumentFactory", []() -> IXsdFactory* { return new CInternalPrintCapXmlDocumentFactory(); }},
    {L"ipdyn:InternalPrintDyn", L"CInternalPrintDynXmlDocumentFactory", []() -> IXsdFactory* { return new CInternalPrintDynXmlDocumentFactory(); }},
    {L"vedra:orvQloCalibrationManifest", L"CVedraManifestXmlDocumentFactory(CalibrationManifest)", []() -> IXsdFactory* { return new CVedraManifestXmlDocumentFactory(L"vedra:orvQloCalibrationManifest"); }},
    {L"cal:CalibrationType/CalibrationState", L"CCalibrationStateXmlDocumentFactory", []() -> IXsdFactory* { return new CCalibrationStateXmlDocumentFactory(); }},
    {L"cal:CalibrationType/Capabilities", L"CCalibrationCapabilitiesXmlDocumentFactory", []() -> IXsdFactory* { return new CCalibrationCapabilitiesXmlDocumentFactory(); }},
    {L"cal:CalibrationType/ManualSupportedPatterns", L"CManualSupportedPatternsXmlDocumentFactory", []() -> IXsdFactory* { return new CManualSupportedPatternsXmlDocumentFactory(); }},
    {L"cal:CalibrationType/ManualSelectedPatterns", L"CManualSelectedPatternsXmlDocumentFactory", []() -> IXsdFactory* { return new CManualSelectedPatternsXmlDocumentFactory(); }},
    {L"vedra:orvVedraShopForSupplies", L"CShopForSuppliesXmlDocumentFactory", []() -> IXsdFactory* { return new CShopForSuppliesXmlDocumentFactory(); }},
    {L"vedra:orvVedraProductStatusDyn", L"CProductStatusDynXmlDocumentFactory", []() -> IXsdFactory* { return new CProductStatusDynXmlDocumentFactory(); }},
    {L"vedra:orvVedraIoMgmt", L"CVedraManifestXmlDocumentFactory", []() -> IXsdFactory* { return new CVedraManifestXmlDocumentFactory(L"vedra:orvVedraIoMgmt"); }},
    {L"io:IoMgmtResourceType/Adapters", L"CAdaptersXmlDocumentFactory", []() -> IXsdFactory* { return new CAdaptersXmlDocumentFactory(); }},
    {L"io:IoMgmtResourceType/EthernetAdapter", L"CAdapterXmlDocumentFactory(EthernetAdapter)", []() -> IXsdFactory* { return new CAdapterXmlDocumentFactory(L"io:IoMgmtResourceType/EthernetAdapter"); }},
    {L"io:IoMgmtResourceType/WifiAdapter", L"CAdapterXmlDocumentFactory(WifiAdapter)", []() -> IXsdFactory* { return new CAdapterXmlDocumentFactory(L"io:IoMgmtResourceType/WifiAdapter"); }},
    {L"io:IoMgmtResourceType/WifiNetworks", L"CWifiNetworksXmlDocumentFactory", []() -> IXsdFactory* { return new CWifiNetworksXmlDocumentFactory(); }},
    {L"io:IoMgmtResourceType/Profiles", L"CProfilesXmlDocumentFactory", []() -> IXsdFactory* { return new CProfilesXmlDocumentFactory(); }},
    {L"io:IoMgmtResourceType/Profile", L"CProfileXmlDocumentFactory(Profile)", []() -> IXsdFactory* { return new CProfileXmlDocumentFactory(L"io:IoMgmtResourceType/Profile"); }},
    {L"io:IoMgmtResourceType/ActiveProfile", L"CProfileXmlDocumentFactory(ActiveProfile)", []() -> IXsdFactory* { return new CProfileXmlDocumentFactory(L"io:IoMgmtResourceType/ActiveProfile"); }},
    {L"io:IoMgmtResourceType/Protocols", L"CProtocolsXmlDocumentFactory", []() -> IXsdFactory* { return new CProtocolsXmlDocumentFactory(); }},
    {L"io:IoMgmtResourceType/VsaCodes", L"CVsaCodesXmlDocumentFactory(VsaCodes)", []() -> IXsdFactory* { return new CVsaCodesXmlDocumentFactory(); }},
    {L"vedra:orvVedraProductUsageDyn", L"CProductUsageDynXmlDocumentFactory_Config", []() -> IXsdFactory* { return new CProductUsageDynXmlDocumentFactory_Config(); }},
    {L"vedra:orvVedraNetAppsCap", L"CNetAppsCapXmlDocumentFactory", []() -> IXsdFactory* { return new CNetAppsCapXmlDocumentFactory(); }},
    {L"vedra:orvVedraNetAppsDyn", L"CNetAppsDynXmlDocumentFactory", []() -> IXsdFactory* { return new CNetAppsDynXmlDocumentFactory(); }},
    {L"vedra:orvNimbuloManifest", L"CVedraManifestXmlDocumentFactory", []() -> IXsdFactory* { return new CVedraManifestXmlDocumentFactory(L"vedra:orvNimbuloManifest"); }},
    {L"nimb:NimbuloResourceType/NimbuloConfigCap", L"CNimbuloConfigCapXmlDocumentFactory", []() -> IXsdFactory* { return new CNimbuloConfigCapXmlDocumentFactory(); }},
    {L"nimb:NimbuloResourceType/NimbuloConfigDyn", L"CNimbuloConfigDynXmlDocumentFactory", []() -> IXsdFactory* { return new CNimbuloConfigDynXmlDocumentFactory(); }},
    {L"nimb:NimbuloResourceType/UsageDataCollectionSetting", L"CUsageDataCollectionSettingXmlDocumentFactory", []() -> IXsdFactory* { return new CUsageDataCollectionSettingXmlDocumentFactory(); }},
    {L"orvWebFirmwareUpdateManifest", L"CVedraManifestXmlDocumentFactory", []() -> IXsdFactory* { return new CVedraManifestXmlDocumentFactory(L"orvWebFirmwareUpdateManifest"); }},
    {L"fwu:WebFirmwareUpdateElementType/WebFirmwareUpdateState", L"CWebFirmwareUpdateStateXmlDocumentFactory", []() -> IXsdFactory* { return new CWebFirmwareUpdateStateXmlDocumentFactory(L"fwu:WebFirmwareUpdateElementType/WebFirmwareUpdateState"); }},
    {L"fwu:WebFirmwareUpdateElementType/WebFirmwareUpdateSession", L"CWebFirmwareUpdateStateXmlDocumentFactory", []() -> IXsdFactory* { return new CWebFirmwareUpdateStateXmlDocumentFactory(L"fwu:WebFirmwareUpdateElementType/WebFirmwareUpdateSession"); }},
    {L"orvFirmwareUpdateManifest", L"CVedraManifestXmlDocumentFactory", []() -> IXsdFactory* { return new CVedraManifestXmlDocumentFactory(L"orvFirmwareUpdateManifest"); }},
    {L"vedra:orvVedraFirmwareUpdateManifest", L"CVedraManifestXmlDocumentFactory", []() -> IXsdFactory* { return new CVedraManifestXmlDocumentFactory(L"vedra:orvVedraFirmwareUpdateManifest"); }},
    {L"fwudyn:FirmwareUpdateElementType/FirmwareUpdateState", L"CWebFWUpdateVedraXmlDocumentFactory", []() -> IXsdFactory* { return new CWebFWUpdateVedraStateXmlDocumentFactory(L"fwudyn:FirmwareUpdateElementType/FirmwareUpdateState"); }},
    {L"fwudyn:FirmwareUpdateElementType/FirmwareUpdateConfig", L"CFirmwareUpdateConfigXmlDocumentFactory", []() -> IXsdFactory* { return new CFirmwareUpdateConfigXmlDocumentFactory(L"fwudyn:FirmwareUpdateElementType/FirmwareUpdateConfig"); }},
    {L"vedra:orvVedraMediaHandlingCap", L"CMediaHandlingCapXmlDocumentFactory", []() -> IXsdFactory* { return new CMediaHandlingCapXmlDocumentFactory(); }},
    {L"vedra:orvVedraMediaHandlingDyn", L"CMediaHandlingDynXmlDocumentFactory", []() -> IXsdFactory* { return new CMediaHandlingDynXmlDocumentFactory(); }},
    {L"vedra:orvVedraConsumableSubscriptionManifest", L"CVedraManifestXmlDocumentFactory", []() -> IXsdFactory* { return new CVedraManifestXmlDocumentFactory(L"vedra:orvVedraConsumableSubscriptionManifest"); }},
    {L"cs:ConsumableSubscriptionResourceType/ConsumableSubscriptionInfo", L"CConsumableSubscriptionInfoXmlDocumentFactory", []() -> IXsdFactory* { return new CConsumableSubscriptionInfoXmlDocumentFactory(); }},
    {L"cs:ConsumableSubscriptionResourceType/ConsumableSubscriptionConfig", L"CConsumableSubscriptionConfigXmlDocumentFactory", []() -> IXsdFactory* { return new CConsumableSubscriptionConfigXmlDocumentFactory(); }},
    {L"cs:ConsumableSubscriptionResourceType/ConsumableSubscriptionUnsecureConfig", L"CConsumableSubscriptionUnsecureConfigXmlDocumentFactory", []() -> IXsdFactory* { return new CConsumableSubscriptionUnsecureConfigXmlDocumentFactory(); }},
    {L"vedra:orvVedraDiskDriveManifest", L"CVedraManifestXmlDocumentFactory", []() -> IXsdFactory* { return new CVedraManifestXmlDocumentFactory(L"vedra:orvVedraDiskDriveManifest"); }},
    {L"rdd:DiskDriveResourceType/DiskDriveCap", L"CDiskDriveCapXmlDocumentFactory", []() -> IXsdFactory* { return new CDiskDriveCapXmlDocumentFactory(); }},
    {L"rdd:DiskDriveResourceType/DiskClaimState", L"CDiskDriveXmlDocumentFactory", []() -> IXsdFactory* { return new CDiskDriveXmlDocumentFactory(); }},
    {L"vedra:orvVedraNetAppsSecureManifest", L"CVedraManifestXmlDocumentFactory", []() -> IXsdFactory* { return new CVedraManifestXmlDocumentFactory(L"vedra:orvVedraNetAppsSecureManifest"); }},
    {L"nasdyn:NetAppsSecureResourceType/NetAppsSecureCap", L"CNetAppsSecureCapXmlDocumentFactory", []() -> IXsdFactory* { return new CNetAppsSecureCapXmlDocumentFactory(); }},
    {L"nasdyn:NetAppsSecureResourceType/NetAppsSecureDyn", L"CNetAppsSecureDynXmlDocumentFactory", []() -> IXsdFactory* { return new CNetAppsSecureDynXmlDocumentFactory(); }},
    {L"vedra:orvVedraColorAccessControlManifest", L"CVedraManifestXmlDocumentFactory", []() -> IXsdFactory* { return new CVedraManifestXmlDocumentFactory(L"vedra:orvVedraColorAccessControlManifest"); }},
    {L"vedra:orvVedraGenTwoCloudServiceManifest", L"CVedraManifestXmlDocumentFactory", []() -> IXsdFactory* { return new CVedraManifestXmlDocumentFactory(L"vedra:orvVedraGenTwoCloudServiceManifest"); }},
    {L"gc:Gen2CloudServiceResourceType/claimPostcard", L"CGen2CloudServiceXmlDocumentFactory", []() -> IXsdFactory* { return new CGen2CloudServiceXmlDocumentFactory(); }},
    {L"vedra:orvOOBEManifest", L"CVedraManifestXmlDocumentFactory", []() -> IXsdFactory* { return new CVedraManifestXmlDocumentFactory(L"vedra:orvOOBEManifest"); }},
    {L"ob:OOBEResourceType/Status", L"COOBEStatusXmlDocumentFactory", []() -> IXsdFactory* { return new COOBEStatusXmlDocumentFactory(); }},
};

// Ties the table to kFactoryCount in the header, which keeps the bounds in RowResourceType and
// RowName correct. Adding or removing a row without changing the constant, or the reverse, fails
// to compile.
static_assert(sizeof(kRows) / sizeof(kRows[0]) == CConfigXmlDocumentFactoryAggregator::kFactoryCount,
              "one row per factory");

} // namespace

// Only logs. No factory exists until Initialize runs.
CConfigXmlDocumentFactoryAggregator::CConfigXmlDocumentFactoryAggregator()
{
    KV_LOG_FUNCTION(g_pLogVEDRA_Config,
                    L"KvDeviceModel::CConfigXmlDocumentFactoryAggregator::CConfigXmlDocumentFactoryAggregator");
}

// Only logs; it releases nothing itself.
CConfigXmlDocumentFactoryAggregator::~CConfigXmlDocumentFactoryAggregator()
{
    KV_LOG_FUNCTION(g_pLogVEDRA_Config,
                    L"KvDeviceModel::CConfigXmlDocumentFactoryAggregator::~CConfigXmlDocumentFactoryAggregator");
}

// Bounds-checked lookup: row 0 yields L"vedra:orvVedraDiscoveryTree", row 59 yields
// L"ob:OOBEResourceType/Status", and any row of 60 or more yields nullptr rather than reading past
// the table.
const wchar_t* CConfigXmlDocumentFactoryAggregator::RowResourceType(size_t row)
{
    return row < kFactoryCount ? kRows[row].resourceType : nullptr;
}

// Same bounds rule as RowResourceType. Names are not unique, so a test that must identify a row
// should use the resource type instead.
const wchar_t* CConfigXmlDocumentFactoryAggregator::RowName(size_t row)
{
    return row < kFactoryCount ? kRows[row].name : nullptr;
}

// Example: if only row 3 (job:Job) is refused, rows 0-2 and 4-59 are still registered, one error
// line names CFWJobXmlDocumentFactory, and the result is E_FAIL.
HRESULT CConfigXmlDocumentFactoryAggregator::Initialize()
{
    KV_LOG_FUNCTION(g_pLogVEDRA_Config, L"KvDeviceModel::CConfigXmlDocumentFactoryAggregator::Initialize");
    // Only records that at least one registration failed. The individual HRESULTs are logged, not
    // returned.
    bool anyFailed = false;
    try {
        for (const FactoryRow& row : kRows) {
            // Allocation happens here, so a bad_alloc from any creator jumps to the catch. Earlier
            // rows are then already registered and later rows are never created.
            IXsdFactory* factory = row.create();
            // The aggregator's reference is the only one: a refused factory dies here.
            factory->AddRef();
            // Goes through the virtual RegisterFactory, so a subclass can redirect or intercept
            // registration. The default passes the factory to the base's RegisterXsdFactory.
            const HRESULT hr = RegisterFactory(factory);
            // Balances the AddRef whatever RegisterFactory returned, so the loop leaves no extra
            // reference on either path.
            factory->Dispose();
            if (FAILED(hr)) {
                // Logs the row's display name, not its resource type, and prints the HRESULT as
                // eight hex digits, e.g. HR = 0x80004005 for E_FAIL.
                KV_LOG_ERROR(L"CConfigXmlDocumentFactoryAggregator::Initialize -- failed to register %s, HR = 0x%08X",
                             row.name, static_cast<unsigned>(hr));
                anyFailed = true;
            }
        }
    } catch (const std::bad_alloc& error) {
        // what() is a narrow string, hence %S in this wide format.
        KV_LOG_EXCEPTION(L"CConfigXmlDocumentFactoryAggregator::Initialize: memory allocation failure \"%S\" on some XML "
                         L"document factory",
                         error.what());
        // Returned without checking anyFailed, so out-of-memory outranks earlier registration
        // failures.
        return KV_LOG_RETURN(E_OUTOFMEMORY);
    }
    // S_OK only when every one of the 60 rows registered.
    return KV_LOG_RETURN(anyFailed ? E_FAIL : S_OK);
}

} // namespace KvDeviceModel
