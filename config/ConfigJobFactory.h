#pragma once
// The maintenance jobs of one printer are made here: the device-rendered pages, pen cleaning, the
// test page, scan calibration and pen alignment. The factory is also reachable from outside the
// program through its one exported function, Create_Config_JobFactory, which hands out an
// uninitialised factory; Initialize gives it the service's document layer and data adaptor.
// A job holds its own references, so it may outlive the factory.
#include "config/ConfigDataAdaptor.h"  // Winsock 2 before windows.h

#include <cstdint>
#include <set>

#include "config/CleanPens.h"
#include "config/InternalPrintPage.h"
#include "config/PenAlignment.h"
#include "config/ScanCalibration.h"
#include "config/ServiceModelBase.h"
#include "config/TestPage.h"
#include "documents/XmlDocumentFactory.h"
#include "foundation/utils/Progress.h"

namespace KvDeviceManager {
class IDevice;
}

namespace KvDeviceModel {

class IConfigJobFactory : public virtual IDisposable {
public:
    virtual ~IConfigJobFactory() {}
    virtual HRESULT Initialize(IXmlDocumentFactory* factory, IXmlDocumentCache* cache, KvIOStack::IHTTPClient* client,
                               CConfigDataAdaptor* adaptor) = 0;
    virtual HRESULT CreateInterface(IPrinterStatusReport** out, KvUtils::IProgress* progress) = 0;
    virtual HRESULT CreateInterface(IRibCleanPrinter** out, KvUtils::IProgress* progress) = 0;
    virtual HRESULT CreateInterface(IWirelessNetworkPage** out, KvUtils::IProgress* progress) = 0;
    virtual HRESULT CreateInterface(IPrintQualityDiagnosticPage** out, KvUtils::IProgress* progress) = 0;
    virtual HRESULT CreateInterface(ILinefeedCalibrationPage** out, KvUtils::IProgress* progress) = 0;
    virtual HRESULT CreateInterface(ITestPage** out, KvUtils::IProgress* progress) = 0;
    virtual HRESULT CreateInterface(IDiagnosticPage** out, KvUtils::IProgress* progress) = 0;
    virtual HRESULT CreateInterface(ICleanPens** out, KvUtils::IProgress* progress) = 0;
    virtual HRESULT CreateInterface(IScanCalibration** out, KvUtils::IProgress* progress) = 0;
    virtual HRESULT CreateInterface(IPenAlignment** out, KvUtils::IProgress* progress) = 0;
};

class CConfigJobFactory : public IDisposableImpl, public IConfigJobFactory {
public:
    explicit CConfigJobFactory(KvDeviceManager::IDevice* device);
    ~CConfigJobFactory() override;

    // Keeps a reference on each pointer given (null stays null); a second call releases what the
    // first one kept. Always S_OK.
    HRESULT Initialize(IXmlDocumentFactory* factory, IXmlDocumentCache* cache, KvIOStack::IHTTPClient* client,
                       CConfigDataAdaptor* adaptor) override;
    HRESULT CreateInterface(IPrinterStatusReport** out, KvUtils::IProgress* progress) override;
    HRESULT CreateInterface(IRibCleanPrinter** out, KvUtils::IProgress* progress) override;
    HRESULT CreateInterface(IWirelessNetworkPage** out, KvUtils::IProgress* progress) override;
    HRESULT CreateInterface(IPrintQualityDiagnosticPage** out, KvUtils::IProgress* progress) override;
    HRESULT CreateInterface(ILinefeedCalibrationPage** out, KvUtils::IProgress* progress) override;
    HRESULT CreateInterface(ITestPage** out, KvUtils::IProgress* progress) override;
    HRESULT CreateInterface(IDiagnosticPage** out, KvUtils::IProgress* progress) override;
    HRESULT CreateInterface(ICleanPens** out, KvUtils::IProgress* progress) override;
    HRESULT CreateInterface(IScanCalibration** out, KvUtils::IProgress* progress) override;
    HRESULT CreateInterface(IPenAlignment** out, KvUtils::IProgress* progress) override;
    const char* GetTypeName() override { return "KvDeviceModel::CConfigJobFactory"; }

private:
    void ReleaseStored();
    template <class TCreate>
    HRESULT Guarded(const wchar_t* interfaceName, TCreate create);
    HRESULT ReadSupportedPages(std::set<int32_t>& pages, KvUtils::IProgress* progress);
    template <class TJob, class I>
    HRESULT CreateDeviceJob(I** out, KvUtils::IProgress* progress, const wchar_t* jobClass, const wchar_t* interfaceName);
    HRESULT ReadCalibrationManifest(CManifestInformation& manifest, KvUtils::CProgressAggregator& steps);
    HRESULT ReadPenAlignmentMode(int32_t& mode);
    HRESULT ReadScanCalibrationSupport(bool& supported, KvUtils::CProgressAggregator& steps);
    template <class TJob, class I>
    HRESULT CreateCalibrationJob(I** out, const CManifestInformation& manifest);
    void LogCreationFailure(HRESULT hr, const wchar_t* jobClass, const wchar_t* interfaceName);

    KvDeviceManager::IDevice* m_pDevice;
    IXmlDocumentFactory* m_pDocumentFactory = nullptr;
    IXmlDocumentCache* m_pDocumentCache = nullptr;
    KvIOStack::IHTTPClient* m_pHTTPClient = nullptr;
    CConfigDataAdaptor* m_pDataAdaptor = nullptr;
};

} // namespace KvDeviceModel

// The program's one export: a new job factory for the device with one reference for the caller, or
// null. The factory is not initialised.
extern "C" __declspec(dllexport) KvDeviceModel::IConfigJobFactory* Create_Config_JobFactory(
    KvDeviceManager::IDevice* device);
