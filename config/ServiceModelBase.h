#pragma once
// IConfigService and the generic part of a service, TServiceModelBase<interface, aggregator,
// data adaptor, default function kinds>: the stack it builds on a device, its sessions and its
// clean-up. The fourth argument packs up to eight default function kinds, one per hexadecimal digit
// from the lowest up (0x13278: 8, 7, 2, 3, 1; digits other than 1, 2, 3, 4, 7, 8 are skipped); the
// first kind is the primary one, 8 counting as 4 (print).
#include "config/ConfigDataAdaptor.h"  // Winsock 2 before windows.h

#include <new>
#include <string>

#include "config/ConfigLog.h"
#include "config/ConfigXmlDocumentFactoryAggregator.h"
#include "config/ProductStatusInfo.h"
#include "config/ServiceModel.h"
#include "documents/KvResultCodes.h"
#include "documents/ProductInfo.h"
#include "documents/XmlDocumentCache.h"
#include "documents/XmlFileCache.h"
#include "io/iostack/IoFactory.h"

namespace KvDeviceModel {

// The feature and job interfaces of the configuration service, in the order of its GetInterface
// overloads (the order is binary: do not reorder). Their objects are specified feature by feature.
class IOOBEInfo;
class IColorAccessControlConfig;
class INetAppsSecureConfig;
class IProductUsageInfo;
class IQuietModeInfo;
class IDiskDriveInfo;
class IRefillaAdvertisement;
class IInkSubscriptionInfo;
class ILangCountryAndRegionInfo;
class IWOOBEState;
class IAntiTheft;
class IMediaHandlingConfig;
class IWebFWUpdateVedraConfig;
class IFWUpdateConfig;
class INimbuloConfig;
class INetAppsConfig;
class IPrinterStatusReport;
class IAutoOffSettings;
class IResetRegion;
class IProductSettings;
class INetworkConfig;
class IWifiConfig;
class IFWJobCanceler;
class IWirelessNetworkPage;
class IPrintQualityDiagnosticPage;
class ILinefeedCalibrationPage;
class IRibCleanPrinter;
class IDiagnosticPage;
class ITestPage;
class ICleanPens;
class IScanCalibration;
class IPenAlignment;
class IConfigJobFactory;
class IConfigCapabilities;
class IRefillaOfferInfo;
class IConsumablesInfo;

#define KV_CONFIG_SERVICE_INTERFACES(X) \
    X(IOOBEInfo)                        \
    X(IColorAccessControlConfig)        \
    X(INetAppsSecureConfig)             \
    X(IProductUsageInfo)                \
    X(IQuietModeInfo)                   \
    X(IDiskDriveInfo)                   \
    X(IRefillaAdvertisement)            \
    X(IInkSubscriptionInfo)             \
    X(ILangCountryAndRegionInfo)        \
    X(IWOOBEState)                      \
    X(IAntiTheft)                       \
    X(IMediaHandlingConfig)             \
    X(IWebFWUpdateVedraConfig)          \
    X(IFWUpdateConfig)                  \
    X(INimbuloConfig)                   \
    X(INetAppsConfig)                   \
    X(IPrinterStatusReport)             \
    X(IAutoOffSettings)                 \
    X(IResetRegion)                     \
    X(IProductSettings)                 \
    X(IProductInfo)                     \
    X(INetworkConfig)                   \
    X(IWifiConfig)                      \
    X(IFWJobCanceler)                   \
    X(IProductStatusInfo)               \
    X(IWirelessNetworkPage)             \
    X(IPrintQualityDiagnosticPage)      \
    X(ILinefeedCalibrationPage)         \
    X(IRibCleanPrinter)                 \
    X(IDiagnosticPage)                  \
    X(ITestPage)                        \
    X(ICleanPens)                       \
    X(IScanCalibration)                 \
    X(IPenAlignment)                    \
    X(IConfigJobFactory)                \
    X(IConfigCapabilities)              \
    X(IRefillaOfferInfo)                \
    X(IConsumablesInfo)

class IConfigService : public IServiceModelBase {
public:
    virtual ~IConfigService() {}
    // The device's document cache with one added reference; E_FAIL without one.
    virtual HRESULT GetXmlDocumentCache(IXmlDocumentCache** cache) = 0;
    // One new object per call with one reference for the caller, or null and the failure.
#define KV_CONFIG_INTERFACE(Interface) virtual HRESULT GetInterface(Interface** out, KvUtils::IProgress* progress) = 0;
    KV_CONFIG_SERVICE_INTERFACES(KV_CONFIG_INTERFACE)
#undef KV_CONFIG_INTERFACE
};

template <class IService, class TAggregator, class TDataAdaptor, unsigned long DefaultKinds>
class TServiceModelBase : public IService, public IDisposableImpl {
public:
    TServiceModelBase();
    ~TServiceModelBase() override;

    HRESULT Initialize(KvDeviceManager::IDevice* device, KvUtils::IProgress* progress,
                       KvDeviceManager::DeviceFunctionKinds kinds) override;
    HRESULT OpenSession(KvUtils::IProgress* progress, DWORD timeoutMs) override;
    HRESULT CloseSession() override;
    HRESULT GetDevice(KvDeviceManager::IDevice** device) override;
    HRESULT GetHTTPClient(KvIOStack::IHTTPClient** client) override;
    HRESULT GetFriendlyName(std::wstring& name) override;
    HRESULT GetFunctionTypes(KvDeviceManager::DeviceFunctionKinds& kinds) override;
    HRESULT PurgeXmlFileCache() override;

    // The disk cache's folder key: the serial number, else the MAC address without colons, else a
    // stable name of the device's own (see the .cpp). The disk cache makes it one safe path segment.
    static std::wstring DeviceFolderOf(KvDeviceManager::IDevice* device);
    KvDeviceManager::IDeviceFunction* PrimaryFunction();
    int GetPrimaryFunctionKind() const { return m_nPrimaryFunctionKind; }
    // For tools and tests: the disk cache the service built (no reference added), or null.
    IXmlFileCache* GetXmlFileCache() const { return m_pXmlFileCache; }
    KvIOStack::IDeviceConnection* GetDeviceConnection() const { return m_pDeviceConnection; }
    TDataAdaptor* GetDataAdaptor() const { return m_pDataAdaptorObject; }

protected:
    virtual HRESULT CreateXmlDocumentFactoryAggregator(IXmlDocumentFactory** factory);
    virtual HRESULT CreateDataAdaptor(IDataAdaptor** adaptor);
    void Cleanup();

    KvDeviceManager::IDevice* m_pDevice = nullptr;
    KvIOStack::IDeviceConnection* m_pDeviceConnection = nullptr;
    KvIOStack::IHTTPClient* m_pHTTPClient = nullptr;
    IDataAdaptor* m_pDataAdaptor = nullptr;
    IXmlFileCache* m_pXmlFileCache = nullptr;
    IXmlDocumentCache* m_pXmlDocumentCache = nullptr;
    IXmlDocumentFactory* m_pXmlDocumentFactory = nullptr;
    TDataAdaptor* m_pDataAdaptorObject = nullptr;
    int m_nPrimaryFunctionKind = 0;
    KvDeviceManager::DeviceFunctionKinds m_FunctionKinds;

private:
    HRESULT InitializeStack(KvDeviceManager::IDevice* device, KvUtils::CProgressAggregator& steps,
                            KvDeviceManager::DeviceFunctionKinds& kinds);
};

} // namespace KvDeviceModel

