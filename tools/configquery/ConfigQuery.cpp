// configquery: opens the configuration service on printers given by address, the way the update
// application does, and prints each printer's product information and readiness:
//
//     configquery [--model NAME] [--serial S] [--connection-type 2|4] [--session-timeout MS]
//                 [--manifests] [--settings] [--cancel-print-jobs] [--consumables]
//                 [--anti-theft on|off] [--acknowledge-defaults] [--offer-status TEXT] [--network] [--cloud]
//                 [--register-cloud] [--check-web-firmware] [--maintenance]
//                 [--run-job page:N|clean:L|verify|align|scan-calibrate [--choose P=C,...]
//                  [--cancel-after-start]] <address[:port]>...
//
// A network printer (connection type 2) is made by the device manager from the values given
// (InitNetworkDeviceManually: no discovery on the network); the serial number defaults to the
// address and keys the printer's disk cache.
//
// Several addresses are asked at the same time, one thread each (as the update application asks
// its printers); the blocks are printed in the order of the arguments:
//
//     Printer: 127.0.10.1
//       Model: SimJet-3000
//       SerialNumber: SIM000010001
//       FirmwareVersion: 1.0.0
//       DownloadID: 0A1B2C3D4E5F6071
//       Status: 158 ready
//       Ready: yes
//
// A failing step prints "  error: <step>: 0x........ <name>" and ends the block. The exit code is 0
// when every printer answered every question, 1 otherwise, 2 for a bad command line.
//
// --manifests runs the data adaptor's eleven manifest steps and prints, per step, its code and the
// URIs it registered in the printer's cache (a printer without a manifest is no error):
//
//       ParseCalibrationManifest: 0x00000000 S_OK
//       cal:CalibrationType/CalibrationSession: /Calibration/Session
//       ParseNimbuloManifest: 0x83E8E8FB ServiceError_ResourceNotSupported
//
// --consumables prints the printer's supplies, pending consumable actions, consumable capabilities,
// ink usage, media handling and subscription (see ConsumablesReport.cpp); --anti-theft on|off,
// --acknowledge-defaults (each pending consumable action answered with its default) and
// --offer-status TEXT send the printer the write and print its code.
// --network prints the Wi-Fi, network-apps and secure network-apps values, --cloud the cloud
// printing, consent and web firmware update values (see NetworkReport.cpp); --register-cloud asks
// the printer to register for cloud services and waits for it, --check-web-firmware asks it to look
// for a web firmware update and waits for its answer.
// --maintenance prints the printer's maintenance capabilities (pen-alignment mode, the pages it
// prints on request, those it prints only from its front panel) and each job the job factory hands
// out, or the code it answers instead (see MaintenanceReport.cpp). --run-job runs one job: a
// device-rendered page by its id, pen cleaning at a level, the cleaning verification page, pen
// alignment or scan calibration, printing each step's code and the states read between them (see
// JobRun.cpp); --choose gives a manual alignment the choice for each pattern (without it the
// alignment is called off once the patterns are printed), --cancel-after-start cancels the job
// instead of waiting for it.
// --settings prints the product settings (Fax, TimeStamp, EWS, EWSResourceURI, ControlPanelAccess);
// --cancel-print-jobs cancels every active print job and prints "CancelPrintJobs: <code>".
// --connection-type 4 reads canned documents beside the program, in the folder
// TestData/DeviceModel/CannedXmlFiles/<model folder>, through the connection factory's test double.
#include "tools/configquery/AddressDevice.h"  // Winsock 2 before windows.h
#include "tools/configquery/ConsumablesReport.h"
#include "tools/configquery/JobRun.h"
#include "tools/configquery/MaintenanceReport.h"
#include "tools/configquery/NetworkReport.h"
#include "tools/configquery/Report.h"

#include <objbase.h>

#include <cstdio>
#include <cwchar>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "config/ConfigService.h"
#include "config/ServiceModelFactory.h"
#include "devices/DeviceManagerLib.h"
#include "documents/FWJobs.h"
#include "documents/ProductInfo.h"
#include "documents/ProductSettings.h"
#include "documents/ProductStatus.h"
#include "documents/ResultCodeTable.h"
#include "schemas/vedra/KvVedraXml.h"

using namespace KvDeviceModel;
using KvConfigQuery::CReport;
using KvConfigQuery::CodeText;
using KvUtils::TDisposablePtr;

namespace {

struct Options {
    std::vector<std::wstring> addresses;
    std::wstring model = L"Printer";
    std::wstring serial;
    KvDeviceManager::DeviceConnectionType connectionType = KvDeviceManager::DeviceConnection_Network;
    DWORD sessionTimeoutMs = 1500;
    bool manifests = false;
    bool settings = false;
    bool cancelPrintJobs = false;
    KvConfigQuery::ConsumablesRequest consumables;
    bool network = false;
    bool cloud = false;
    bool registerCloud = false;
    bool checkWebFirmware = false;
    bool maintenance = false;
    KvConfigQuery::JobRequest job;
    std::wstring error;  // why the command line was refused, when it says more than the usage
};

// What the update application treats as worth another try: open failed, busy, not installed.
bool IsTransient(HRESULT hr)
{
    return hr == KvErrorCode::ServiceError_OpenFailed || hr == KvErrorCode::Error_DeviceBusy ||
           hr == KvErrorCode::ServiceError_DeviceNotInstalled;
}

const int kAttempts = 3;
const DWORD kRetryPauseMs = 300;

std::wstring Hex(const std::vector<uint8_t>& bytes)
{
    static const wchar_t kDigits[] = L"0123456789ABCDEF";
    std::wstring text;
    for (uint8_t b : bytes) {
        text.push_back(kDigits[b >> 4]);
        text.push_back(kDigits[b & 0xF]);
    }
    return text;
}

// The service request of the update application: up to three attempts on transient failures.
HRESULT OpenService(CServiceModelFactory& factory, KvDeviceManager::IDevice* device, IConfigService** service)
{
    const KvDeviceManager::DeviceFunctionKinds kinds = {
        KvDeviceManager::DeviceFunction_Management, KvDeviceManager::DeviceFunction_Fax,
        KvDeviceManager::DeviceFunction_Scan, KvDeviceManager::DeviceFunction_Print};
    HRESULT hr = E_FAIL;
    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
        TDisposablePtr<IServiceModelBase> base;
        hr = factory.CreateServiceAccess(ServiceId_ConfigService, device, nullptr, base.Receive(), kinds);
        if (SUCCEEDED(hr))
            return base ? QueryInterface(base.Get(), service) : E_UNEXPECTED;
        if (!IsTransient(hr))
            break;
        Sleep(kRetryPauseMs);
    }
    return hr;
}

HRESULT OpenSession(IConfigService* service, DWORD timeoutMs)
{
    HRESULT hr = E_FAIL;
    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
        hr = service->OpenSession(nullptr, timeoutMs);
        if (SUCCEEDED(hr))
            break;
        Sleep(kRetryPauseMs);
    }
    return hr;
}

// The printer's device: from the device manager for the network, our own for the test double
// (a connection type that no device class of the manager answers).
class CPrinter {
public:
    ~CPrinter()
    {
        if (m_pManager) {
            if (m_pDevice)
                m_pManager->CloseDevice(m_pDevice);
            KvDeviceManager::CloseDeviceManager(m_pManager);
        }
        if (m_bLibrary)
            KvDeviceManager::TermDeviceManagerLib();
    }

    HRESULT Open(const Options& options, const std::wstring& address)
    {
        if (options.connectionType != KvDeviceManager::DeviceConnection_Network) {
            m_pOwnDevice.reset(new KvConfigQuery::CAddressDevice(address, options.model, options.serial,
                                                                 options.connectionType));
            return S_OK;
        }
        HRESULT hr = KvDeviceManager::InitDeviceManagerLib();
        m_bLibrary = (hr == S_OK);
        if (hr == S_OK)
            hr = KvDeviceManager::OpenDeviceManager(&m_pManager);
        if (hr == S_OK)
            hr = m_pManager->InitNetworkDeviceManually(address.c_str(), options.model.c_str(),
                                                       options.serial.empty() ? address.c_str() : options.serial.c_str(),
                                                       &m_pDevice);
        return hr;
    }

    KvDeviceManager::IDevice* Device() const { return m_pOwnDevice ? m_pOwnDevice.get() : m_pDevice; }

private:
    bool m_bLibrary = false;
    KvDeviceManager::IDeviceManager* m_pManager = nullptr;
    KvDeviceManager::IDevice* m_pDevice = nullptr;
    std::unique_ptr<KvConfigQuery::CAddressDevice> m_pOwnDevice;
};

// Every manifest step with the URIs it left in this printer's cache.
bool ReportManifests(IConfigService* service, CReport& report)
{
    auto* concrete = dynamic_cast<CConfigService*>(service);
    CConfigDataAdaptor* adaptor = concrete ? concrete->GetDataAdaptor() : nullptr;
    if (adaptor == nullptr)
        return report.Fail(L"manifests", E_UNEXPECTED);
    for (int step = 0; step < ManifestStep_Count; ++step) {
        const ManifestStepRow& row = GetManifestStepRow(static_cast<ManifestStep>(step));
        const HRESULT hr = adaptor->RunManifestStep(static_cast<ManifestStep>(step), nullptr);
        report.Line(row.Name, CodeText(hr));
        for (size_t i = 0; SUCCEEDED(hr) && i < row.ResourceCount; ++i) {
            std::wstring uri;
            const wchar_t* type = row.Resources[i].Resource->ResourceType;
            if (SUCCEEDED(adaptor->GetDocumentCache()->GetResourceURI(type, uri)))
                report.Line(type, uri);
        }
    }
    return true;
}

bool ReportSettings(IConfigService* service, CReport& report)
{
    TDisposablePtr<IProductSettings> settings;
    HRESULT hr = service->GetInterface(settings.Receive(), nullptr);
    ProductSettings values = {};
    if (SUCCEEDED(hr))
        hr = settings->GetProductSettings(values, nullptr);
    std::wstring time;
    if (SUCCEEDED(hr))
        hr = settings->GetProductTime(time, nullptr);
    if (FAILED(hr))
        return report.Fail(L"settings", hr);
    report.Line(L"Fax", values.Fax ? L"yes" : L"no");
    report.Line(L"TimeStamp", time);
    report.Line(L"EWS", !values.EWSPresent ? L"absent" : values.EWSEnabled ? L"enabled" : L"disabled");
    for (const std::wstring& uri : values.EWSResourceURIs)
        report.Line(L"EWSResourceURI", uri);
    report.Line(L"ControlPanelAccess", values.ControlPanelAccess);
    return true;
}

bool CancelPrintJobs(IConfigService* service, CReport& report)
{
    TDisposablePtr<IFWJobCanceler> canceler;
    HRESULT hr = service->GetInterface(canceler.Receive(), nullptr);
    if (SUCCEEDED(hr))
        hr = canceler->CancelActiveJob(nullptr);
    report.Line(L"CancelPrintJobs", CodeText(hr));
    return SUCCEEDED(hr);
}

// The questions beyond product information and status, in one session of their own.
bool QueryMore(const Options& options, IConfigService* service, CReport& report)
{
    if (!options.manifests && !options.settings && !options.cancelPrintJobs && !options.consumables.Any() &&
        !options.network && !options.cloud &&
        !options.registerCloud && !options.checkWebFirmware && !options.maintenance &&
        options.job.kind == KvConfigQuery::JobKind::None)
        return true;
    const HRESULT hr = OpenSession(service, options.sessionTimeoutMs);
    if (FAILED(hr))
        return report.Fail(L"session", hr);
    bool passed = true;
    if (options.manifests)
        passed = ReportManifests(service, report) && passed;
    if (options.settings)
        passed = ReportSettings(service, report) && passed;
    if (options.cancelPrintJobs)
        passed = CancelPrintJobs(service, report) && passed;
    if (options.consumables.Any())
        passed = KvConfigQuery::ReportConsumables(service, options.consumables, report) && passed;
    if (options.network)
        passed = KvConfigQuery::ReportNetwork(service, report) && passed;
    if (options.cloud)
        passed = KvConfigQuery::ReportCloud(service, report) && passed;
    if (options.registerCloud)
        passed = KvConfigQuery::RegisterCloud(service, report) && passed;
    if (options.checkWebFirmware)
        passed = KvConfigQuery::CheckWebFirmware(service, report) && passed;
    if (options.maintenance)
        passed = KvConfigQuery::ReportMaintenance(service, report) && passed;
    if (options.job.kind != KvConfigQuery::JobKind::None)
        passed = KvConfigQuery::RunJob(service, options.job, report) && passed;
    service->CloseSession();
    return passed;
}

bool QueryPrinter(const Options& options, const std::wstring& address, CReport& report)
{
    if (!CServiceFactoryRegistrar::IsConfigServiceRegistered())
        return report.Fail(L"registry", KvErrorCode::ServiceError_NoServiceFactory);
    CPrinter printer;
    HRESULT hr = printer.Open(options, address);
    if (FAILED(hr))
        return report.Fail(L"device", hr);
    CServiceModelFactory factory;
    TDisposablePtr<IConfigService> service;
    hr = OpenService(factory, printer.Device(), service.Receive());
    if (FAILED(hr))
        return report.Fail(L"service", hr);
    hr = OpenSession(service.Get(), options.sessionTimeoutMs);
    if (FAILED(hr))
        return report.Fail(L"session", hr);

    TDisposablePtr<IProductInfo> productInfo;
    hr = service->GetInterface(productInfo.Receive(), nullptr);
    if (FAILED(hr)) {
        service->CloseSession();
        return report.Fail(L"productinfo", hr);
    }
    ProductInfo info;
    hr = productInfo->GetProductInfo(info, nullptr);
    if (FAILED(hr)) {
        service->CloseSession();
        return report.Fail(L"productinfo", hr);
    }
    report.Line(L"Model", info.MakeAndModel);
    report.Line(L"SerialNumber", info.SerialNumber);
    report.Line(L"FirmwareVersion", info.VersionRevision);
    std::vector<uint8_t> downloadId;
    hr = productInfo->GetFirmwareDownloadId(downloadId, nullptr);
    productInfo.Reset();
    if (FAILED(hr)) {
        service->CloseSession();
        return report.Fail(L"downloadid", hr);
    }
    report.Line(L"DownloadID", Hex(downloadId));

    TDisposablePtr<IProductStatusInfo> status;
    hr = service->GetInterface(status.Receive(), nullptr);
    service->CloseSession();
    if (FAILED(hr))
        return report.Fail(L"status", hr);
    std::vector<StatusInfo> statuses;
    AlertTableInfo alerts;
    hr = status->GetStatusAndAlerts(statuses, alerts, nullptr);
    if (FAILED(hr))
        return report.Fail(L"status", hr);
    const CSchemaEnumeration categories(KvVedraXml::binder.types[KvVedraXml::TypeIndex::pscat_StatusCategory], 237);
    for (const StatusInfo& entry : statuses) {
        std::wstring name;
        categories.ValueAt(static_cast<uint32_t>(entry.StatusCode), name);
        report.Line(L"Status", std::to_wstring(entry.StatusCode) + L" " + (name.empty() ? L"(unknown)" : name));
    }
    report.Line(L"Ready", IsAnyStatusReady(statuses) ? L"yes" : L"no");
    return QueryMore(options, service.Get(), report);
}

bool ParseArguments(int argc, wchar_t** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        const std::wstring arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == L"--model" && hasValue) {
            options.model = argv[++i];
        } else if (arg == L"--serial" && hasValue) {
            options.serial = argv[++i];
        } else if (arg == L"--connection-type" && hasValue) {
            const std::wstring type = argv[++i];
            if (type == L"2")
                options.connectionType = KvDeviceManager::DeviceConnection_Network;
            else if (type == L"4")
                options.connectionType = KvDeviceManager::DeviceConnection_TestDouble;
            else
                return false;
        } else if (arg == L"--session-timeout" && hasValue) {
            const long value = std::wcstol(argv[++i], nullptr, 10);
            if (value < 0)
                return false;
            options.sessionTimeoutMs = static_cast<DWORD>(value);
        } else if (arg == L"--manifests") {
            options.manifests = true;
        } else if (arg == L"--settings") {
            options.settings = true;
        } else if (arg == L"--cancel-print-jobs") {
            options.cancelPrintJobs = true;
        } else if (arg == L"--network") {
            options.network = true;
        } else if (arg == L"--cloud") {
            options.cloud = true;
        } else if (arg == L"--register-cloud") {
            options.registerCloud = true;
        } else if (arg == L"--check-web-firmware") {
            options.checkWebFirmware = true;
        } else if (arg == L"--consumables") {
            options.consumables.report = true;
        } else if (arg == L"--anti-theft" && hasValue) {
            const std::wstring mode = argv[++i];
            if (mode != L"on" && mode != L"off")
                return false;
            options.consumables.antiTheft = mode == L"on" ? 1 : 0;
        } else if (arg == L"--acknowledge-defaults") {
            options.consumables.acknowledgeDefaults = true;
        } else if (arg == L"--offer-status" && hasValue) {
            options.consumables.setOfferStatus = true;
            options.consumables.offerStatus = argv[++i];
        } else if (arg == L"--maintenance") {
            options.maintenance = true;
        } else if (arg == L"--run-job" && hasValue) {
            if (!KvConfigQuery::ParseJob(argv[++i], options.job, options.error))
                return false;
        } else if (arg == L"--choose" && hasValue) {
            if (!KvConfigQuery::ParseChoices(argv[++i], options.job, options.error))
                return false;
        } else if (arg == L"--cancel-after-start") {
            options.job.cancelAfterStart = true;
        } else if ((arg == L"--run-job" || arg == L"--choose") && !hasValue) {
            options.error = arg + L" takes a value";
            return false;
        } else if (!arg.empty() && arg[0] != L'-') {
            options.addresses.push_back(arg);
        } else {
            return false;
        }
    }
    if (!KvConfigQuery::CheckJobRequest(options.job, options.error))
        return false;
    return !options.addresses.empty() && !options.model.empty();
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    Options options;
    if (!ParseArguments(argc, argv, options)) {
        if (!options.error.empty())
            std::fwprintf(stderr, L"configquery: %ls\n", options.error.c_str());
        std::fwprintf(stderr, L"usage: configquery [--model NAME] [--serial S] [--connection-type 2|4] "
                              L"[--session-timeout MS] [--manifests] [--settings] [--cancel-print-jobs] [--consumables] "
                              L"[--anti-theft on|off] [--acknowledge-defaults] [--offer-status TEXT] [--network] [--cloud] "
                              L"[--register-cloud] [--check-web-firmware] [--maintenance] "
                              L"[--run-job page:N|clean:L|verify|align|scan-calibrate [--choose P=C,...] "
                              L"[--cancel-after-start]] <address[:port]>...\n");
        return 2;
    }
    std::vector<CReport> reports(options.addresses.size());
    std::vector<char> passed(options.addresses.size(), 0);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < options.addresses.size(); ++i) {
        threads.emplace_back([&, i] {
            const bool com = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
            passed[i] = QueryPrinter(options, options.addresses[i], reports[i]) ? 1 : 0;
            if (com)
                CoUninitialize();
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    bool all = true;
    for (size_t i = 0; i < options.addresses.size(); ++i) {
        std::wprintf(L"Printer: %ls\n%ls", options.addresses[i].c_str(), reports[i].Text().c_str());
        all = all && passed[i];
    }
    std::fflush(stdout);
    return all ? 0 : 1;
}
