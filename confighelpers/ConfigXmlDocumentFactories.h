#pragma once
// The document factories of the configuration resources, over KvConfigXml::CKvConfigXml. Each fixes
// the resource type it is registered under, the schema file written into new documents and the root
// element that every document of the resource must carry (name and namespace); the factories of
// resources the program writes also create that root for an empty document. Five classes take their
// resource type from their creator (two of them serve two types with one root).
#include "documents/XmlDocumentFactory.h"  // Winsock 2 before windows.h

#include <string>

#include "schemas/config/KvConfigXml.h"

namespace KvDeviceModel {

typedef CXsdFactoryBase<KvConfigXml::CKvConfigXml> CConfigXsdFactory;

#define KV_CONFIG_FACTORY_MEMBERS(Name)                                                  \
    ~Name() override;                                                                    \
    const char* GetTypeName() override { return "KvDeviceModel::" #Name; }               \
                                                                                         \
protected:                                                                               \
    HRESULT IsExpectedRootElementPresent(KvConfigXml::CKvConfigXml& document) override; \
    HRESULT CreateRootElement(KvConfigXml::CKvConfigXml& document) override;

// A factory with a fixed resource type.
#define KV_CONFIG_FACTORY(Name)        \
    class Name : public CConfigXsdFactory { \
    public:                            \
        Name();                        \
        KV_CONFIG_FACTORY_MEMBERS(Name) \
    }

// A factory whose resource type its creator gives.
#define KV_CONFIG_FACTORY_GIVEN(Name)                         \
    class Name : public CConfigXsdFactory {                        \
    public:                                                   \
        explicit Name(const std::wstring& resourceType);      \
        KV_CONFIG_FACTORY_MEMBERS(Name)                       \
    }

KV_CONFIG_FACTORY(CConsumableConfigCapXmlDocumentFactory);
KV_CONFIG_FACTORY(CConsumableConfigDynXmlDocumentFactory);
KV_CONFIG_FACTORY(CCalibrationStateXmlDocumentFactory);
KV_CONFIG_FACTORY(CCalibrationCapabilitiesXmlDocumentFactory);
KV_CONFIG_FACTORY(CShopForSuppliesXmlDocumentFactory);
KV_CONFIG_FACTORY(CAdaptersXmlDocumentFactory);
KV_CONFIG_FACTORY_GIVEN(CAdapterXmlDocumentFactory);
KV_CONFIG_FACTORY(CWifiNetworksXmlDocumentFactory);
KV_CONFIG_FACTORY(CProfilesXmlDocumentFactory);
KV_CONFIG_FACTORY_GIVEN(CProfileXmlDocumentFactory);
KV_CONFIG_FACTORY(CProtocolsXmlDocumentFactory);
KV_CONFIG_FACTORY(CManualSupportedPatternsXmlDocumentFactory);
KV_CONFIG_FACTORY(CManualSelectedPatternsXmlDocumentFactory);
KV_CONFIG_FACTORY(CProductUsageDynXmlDocumentFactory_Config);
KV_CONFIG_FACTORY(CNetAppsDynXmlDocumentFactory);
KV_CONFIG_FACTORY(CNetAppsCapXmlDocumentFactory);
KV_CONFIG_FACTORY(CNimbuloConfigCapXmlDocumentFactory);
KV_CONFIG_FACTORY(CNimbuloConfigDynXmlDocumentFactory);
KV_CONFIG_FACTORY(CUsageDataCollectionSettingXmlDocumentFactory);
KV_CONFIG_FACTORY_GIVEN(CWebFirmwareUpdateStateXmlDocumentFactory);
KV_CONFIG_FACTORY_GIVEN(CWebFWUpdateVedraStateXmlDocumentFactory);
KV_CONFIG_FACTORY(CMediaHandlingCapXmlDocumentFactory);
KV_CONFIG_FACTORY(CMediaHandlingDynXmlDocumentFactory);
KV_CONFIG_FACTORY(CVsaCodesXmlDocumentFactory);
KV_CONFIG_FACTORY(CConsumableSubscriptionInfoXmlDocumentFactory);
KV_CONFIG_FACTORY(CConsumableSubscriptionConfigXmlDocumentFactory);
KV_CONFIG_FACTORY(CConsumableSubscriptionUnsecureConfigXmlDocumentFactory);
KV_CONFIG_FACTORY(CDiskDriveCapXmlDocumentFactory);
KV_CONFIG_FACTORY(CDiskDriveXmlDocumentFactory);
KV_CONFIG_FACTORY_GIVEN(CFirmwareUpdateConfigXmlDocumentFactory);
KV_CONFIG_FACTORY(CNetAppsSecureCapXmlDocumentFactory);
KV_CONFIG_FACTORY(CNetAppsSecureDynXmlDocumentFactory);
KV_CONFIG_FACTORY(CGen2CloudServiceXmlDocumentFactory);
KV_CONFIG_FACTORY(COOBEStatusXmlDocumentFactory);

#undef KV_CONFIG_FACTORY
#undef KV_CONFIG_FACTORY_GIVEN
#undef KV_CONFIG_FACTORY_MEMBERS

} // namespace KvDeviceModel
