// The configuration document factories: one row per class (resource type, schema file, root
// element accessor of the document class, whether a new document gets the root).
#include "confighelpers/ConfigXmlDocumentFactories.h"

#include "confighelpers/ConfigHelpersLog.h"
#include "documents/XmlRootCheck.h"

KV_LOG_SOURCE_FILE();

namespace KvDeviceModel {

// Expands to the destructor and the root check of class Name. The parameter Root is also replaced
// in document.Root, so the row with ConsumableConfigCap checks
// IsRootPresent(document.ConsumableConfigCap); the fourth column of every row must therefore name
// an accessor of CKvConfigXml, or the row does not compile. L## #Name turns the class name into a
// wide literal that joins the ones beside it, giving for example
// L"KvDeviceModel::CAdapterXmlDocumentFactory::~CAdapterXmlDocumentFactory" as the logged name.
// The check answers S_OK when IsRootPresent reports the root and E_FAIL otherwise; it returns no
// other code.
#define KV_FACTORY_COMMON(Name, Root)                                                                    \
    Name::~Name()                                                                                        \
    {                                                                                                    \
        KV_LOG_FUNCTION(g_pLogVEDRA_Config, L"KvDeviceModel::" L## #Name L"::~" L## #Name);              \
    }                                                                                                    \
    HRESULT Name::IsExpectedRootElementPresent(KvConfigXml::CKvConfigXml& document)                     \
    {                                                                                                    \
        KV_LOG_FUNCTION(g_pLogVEDRA_Config, L"KvDeviceModel::" L## #Name L"::IsExpectedRootElementPresent"); \
        return KV_LOG_RETURN(IsRootPresent(document.Root) ? S_OK : E_FAIL);                                    \
    }

// A root that new documents get; the append's wrapper is dropped at once.
#define KV_FACTORY_CREATES(Name, Root)                                                    \
    HRESULT Name::CreateRootElement(KvConfigXml::CKvConfigXml& document)                 \
    {                                                                                     \
        KV_LOG_FUNCTION(g_pLogVEDRA_Config, L"KvDeviceModel::" L## #Name L"::CreateRootElement"); \
        document.Root.append();                                                           \
        return KV_LOG_RETURN(S_OK);                                                       \
    }

// A read-only resource: no empty documents (the base's refusal).
#define KV_FACTORY_READ_ONLY(Name)                                                  \
    HRESULT Name::CreateRootElement(KvConfigXml::CKvConfigXml& document)           \
    {                                                                               \
        return CConfigXsdFactory::CreateRootElement(document);                      \
    }

// Constructor of a row whose resource type is fixed: the literal type and the schema file go
// straight to the CConfigXsdFactory base, so every instance of such a class carries the same type.
// The logged name is built as in the common part, for example
// L"KvDeviceModel::CDiskDriveXmlDocumentFactory::CDiskDriveXmlDocumentFactory".
#define KV_FACTORY_FIXED(Name, Type, Xsd)                                            \
    Name::Name() : CConfigXsdFactory(Type, Xsd)                                      \
    {                                                                                \
        KV_LOG_FUNCTION(g_pLogVEDRA_Config, L"KvDeviceModel::" L## #Name L"::" L## #Name); \
    }

// Constructor of a row whose resource type comes from the caller: only the schema file is fixed,
// so one class can serve several types that share a root element. For example,
// CFirmwareUpdateConfigXmlDocumentFactory always uses FirmwareUpdateDyn.xsd and the
// FirmwareUpdateConfig root, whatever type it is built with.
#define KV_FACTORY_GIVEN(Name, Xsd)                                                  \
    Name::Name(const std::wstring& resourceType) : CConfigXsdFactory(resourceType, Xsd) \
    {                                                                                \
        KV_LOG_FUNCTION(g_pLogVEDRA_Config, L"KvDeviceModel::" L## #Name L"::" L## #Name); \
    }

// Full definition for a resource the program writes: constructor, destructor, root check and a
// CreateRootElement that appends the root with document.Root.append() and returns S_OK. The append
// does not look for an existing root, so it relies on being given a document that has none. The
// element wrapper the append returns is not kept, because only the change to the document matters.
#define KV_FIXED_WRITABLE(Name, Type, Xsd, Root) \
    KV_FACTORY_FIXED(Name, Type, Xsd) KV_FACTORY_COMMON(Name, Root) KV_FACTORY_CREATES(Name, Root)
// Full definition for a resource the program only reads. Here the Root argument reaches only the
// root check, and CreateRootElement returns whatever CConfigXsdFactory's own version answers,
// unchanged. This override logs nothing of its own, unlike the other generated methods.
#define KV_FIXED_READ_ONLY(Name, Type, Xsd, Root) \
    KV_FACTORY_FIXED(Name, Type, Xsd) KV_FACTORY_COMMON(Name, Root) KV_FACTORY_READ_ONLY(Name)
// Full definition for a writable resource whose type the creator gives. These macros have no
// read-only form for such classes, so every given-type row in the table below is writable. In each
// row the class name must match a declaration in the header, and the fourth column is used both in
// the root check and in the append.
#define KV_GIVEN_WRITABLE(Name, Xsd, Root) \
    KV_FACTORY_GIVEN(Name, Xsd) KV_FACTORY_COMMON(Name, Root) KV_FACTORY_CREATES(Name, Root)

// class, resource type, schema file, root element (the document class's accessor of the global element)
KV_FIXED_READ_ONLY(CConsumableConfigCapXmlDocumentFactory, L"vedra:orvVedraConsumableConfigCap", L"ConsumableConfigCap.xsd", ConsumableConfigCap)
KV_FIXED_WRITABLE(CConsumableConfigDynXmlDocumentFactory, L"vedra:orvVedraConsumableConfigDyn", L"ConsumableConfigDyn.xsd", ConsumableConfigDyn)
KV_FIXED_WRITABLE(CCalibrationStateXmlDocumentFactory, L"cal:CalibrationType/CalibrationState", L"MarkingAgentCalibration_025.xsd", CalibrationState)
KV_FIXED_WRITABLE(CCalibrationCapabilitiesXmlDocumentFactory, L"cal:CalibrationType/Capabilities", L"MarkingAgentCalibration_025.xsd", Capabilities)
KV_FIXED_READ_ONLY(CShopForSuppliesXmlDocumentFactory, L"vedra:orvVedraShopForSupplies", L"ShopForSupplies.xsd", ShopForSuppliesRequest)
KV_FIXED_READ_ONLY(CAdaptersXmlDocumentFactory, L"io:IoMgmtResourceType/Adapters", L"IoMgmt.xsd", Adapters)
KV_GIVEN_WRITABLE(CAdapterXmlDocumentFactory, L"IoMgmt.xsd", Adapter)
KV_FIXED_READ_ONLY(CWifiNetworksXmlDocumentFactory, L"io:IoMgmtResourceType/WifiNetworks", L"IoMgmt.xsd", WifiNetworks)
KV_FIXED_READ_ONLY(CProfilesXmlDocumentFactory, L"io:IoMgmtResourceType/Profiles", L"IoMgmt.xsd", Profiles)
KV_GIVEN_WRITABLE(CProfileXmlDocumentFactory, L"IoMgmt.xsd", Profile)
KV_FIXED_READ_ONLY(CProtocolsXmlDocumentFactory, L"io:IoMgmtResourceType/Protocols", L"IoMgmt.xsd", Protocols)
KV_FIXED_READ_ONLY(CManualSupportedPatternsXmlDocumentFactory, L"cal:CalibrationType/ManualSupportedPatterns", L"MarkingAgentCalibration_025.xsd", ManualSupportedPatterns)
KV_FIXED_WRITABLE(CManualSelectedPatternsXmlDocumentFactory, L"cal:CalibrationType/ManualSelectedPatterns", L"MarkingAgentCalibration_025.xsd", ManualSelectedPatterns)
KV_FIXED_READ_ONLY(CProductUsageDynXmlDocumentFactory_Config, L"vedra:orvVedraProductUsageDyn", L"ProductUsageDyn.xsd", ProductUsageDyn)
KV_FIXED_WRITABLE(CNetAppsDynXmlDocumentFactory, L"vedra:orvVedraNetAppsDyn", L"NetAppsDyn.xsd", NetAppsDyn)
KV_FIXED_READ_ONLY(CNetAppsCapXmlDocumentFactory, L"vedra:orvVedraNetAppsCap", L"NetAppsCap.xsd", NetAppsCap)
KV_FIXED_WRITABLE(CNimbuloConfigCapXmlDocumentFactory, L"nimb:NimbuloResourceType/NimbuloConfigCap", L"NimbuloConfigCap.xsd", NimbuloConfigCap)
KV_FIXED_WRITABLE(CNimbuloConfigDynXmlDocumentFactory, L"nimb:NimbuloResourceType/NimbuloConfigDyn", L"NimbuloConfigDyn.xsd", NimbuloConfigDyn)
KV_FIXED_WRITABLE(CUsageDataCollectionSettingXmlDocumentFactory, L"nimb:NimbuloResourceType/UsageDataCollectionSetting", L"nimbulo/nimbulo.xsd", UsageDataCollectionSetting)
KV_GIVEN_WRITABLE(CWebFirmwareUpdateStateXmlDocumentFactory, L"WebFirmwareUpdateDyn.xsd", WebFirmwareUpdateState)
KV_GIVEN_WRITABLE(CWebFWUpdateVedraStateXmlDocumentFactory, L"FirmwareUpdateDyn.xsd", FirmwareUpdateState)
KV_FIXED_READ_ONLY(CMediaHandlingCapXmlDocumentFactory, L"vedra:orvVedraMediaHandlingCap", L"MediaHandlingCap.xsd", MediaHandlingCap)
KV_FIXED_READ_ONLY(CMediaHandlingDynXmlDocumentFactory, L"vedra:orvVedraMediaHandlingDyn", L"MediaHandlingDyn.xsd", MediaHandlingDyn)
KV_FIXED_READ_ONLY(CVsaCodesXmlDocumentFactory, L"io:IoMgmtResourceType/VsaCodes", L"IoMgmt.xsd", VsaCodes)
KV_FIXED_WRITABLE(CConsumableSubscriptionInfoXmlDocumentFactory, L"cs:ConsumableSubscriptionResourceType/ConsumableSubscriptionInfo", L"ConsumableSubscription.xsd", ConsumableSubscriptionInfo)
KV_FIXED_WRITABLE(CConsumableSubscriptionConfigXmlDocumentFactory, L"cs:ConsumableSubscriptionResourceType/ConsumableSubscriptionConfig", L"ConsumableSubscription.xsd", ConsumableSubscriptionConfig)
KV_FIXED_WRITABLE(CConsumableSubscriptionUnsecureConfigXmlDocumentFactory, L"cs:ConsumableSubscriptionResourceType/ConsumableSubscriptionUnsecureConfig", L"ConsumableSubscription.xsd", ConsumableSubscriptionUnsecureConfig)
KV_FIXED_READ_ONLY(CDiskDriveCapXmlDocumentFactory, L"rdd:DiskDriveResourceType/DiskDriveCap", L"DiskDriveCap.xsd", DiskDriveCap)
KV_FIXED_WRITABLE(CDiskDriveXmlDocumentFactory, L"rdd:DiskDriveResourceType/DiskClaimState", L"DiskDrive.xsd", DiskClaimState)
KV_GIVEN_WRITABLE(CFirmwareUpdateConfigXmlDocumentFactory, L"FirmwareUpdateDyn.xsd", FirmwareUpdateConfig)
KV_FIXED_READ_ONLY(CNetAppsSecureCapXmlDocumentFactory, L"nasdyn:NetAppsSecureResourceType/NetAppsSecureCap", L"NetAppsSecureCap.xsd", NetAppsSecureCap)
KV_FIXED_WRITABLE(CNetAppsSecureDynXmlDocumentFactory, L"nasdyn:NetAppsSecureResourceType/NetAppsSecureDyn", L"NetAppsSecureDyn.xsd", NetAppsSecureDyn)
KV_FIXED_WRITABLE(CGen2CloudServiceXmlDocumentFactory, L"gc:Gen2CloudServiceResourceType/claimPostcard", L"Gen2CloudService.xsd", Postcard)
KV_FIXED_WRITABLE(COOBEStatusXmlDocumentFactory, L"ob:OOBEResourceType/Status", L"OOBE.xsd", OOBEStatus)

} // namespace KvDeviceModel
