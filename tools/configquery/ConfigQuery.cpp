// configquery: opens the configuration service on printers given by address, the way the update
// application does, and prints each printer's product information and readiness:
//
//     configquery [--model NAME] [--serial S] [--connection-type 2|4] [--session-timeout MS]
//                 [--manifests] [--settings] [--cancel-print-jobs] [--consumables]
//                 [--anti-theft on|off] [--acknowledge-defaults] [--offer-status TEXT] [--network]
//                 [--wifi-scan] [--cloud] [--register-cloud] [--check-web-firmware] [--maintenance]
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
//       Model: SimPrinter-Alpha
//       SerialNumber: SIM000010001
//       FirmwareVersion: 1.0.0
//       DownloadID: 0A1B2C3D4E5F6071
//       Status: 158 ready
//       Ready: yes
//
// A failing step prints "  error: <step>: 0x........ <name>" and ends the block. A value a printer
// lacks shows its code in its own line and fails nothing. The exit code is 0 when every printer
// could be read, 1 otherwise, 2 for a bad command line; --help prints the options and ends with 0.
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
// --network prints the Wi-Fi, network-apps and secure network-apps values (--wifi-scan adds the
// Wi-Fi networks the printer sees, which switches its radio on), --cloud the cloud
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
#include "tools/common/ToolText.h"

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
    bool wifiScan = false;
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
        passed = KvConfigQuery::ReportNetwork(service, options.wifiScan, report) && passed;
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

const wchar_t kUsage[] =
    L"usage: configquery [options] <address[:port]>...\n";

const wchar_t kHelp[] =
    L"Opens the configuration service on each printer given by address, as the update application does,\n"
    L"and prints its product information and readiness; the options add questions and jobs.\n"
    L"\n"
    L"  --model NAME              model name of the printer (default Printer)\n"
    L"  --serial S                serial number that keys the printer's disk cache (default: the address)\n"
    L"  --connection-type 2|4     2 network (default), 4 canned documents beside the program\n"
    L"  --session-timeout MS      session time-out in milliseconds (default 1500)\n"
    L"  --manifests               each manifest step's code and the URIs it registered\n"
    L"  --settings                the product settings\n"
    L"  --cancel-print-jobs       cancels every active print job\n"
    L"  --consumables             supplies, pending consumable actions and consumable capabilities\n"
    L"  --anti-theft on|off       sets the anti-theft mode\n"
    L"  --acknowledge-defaults    answers each pending consumable action with its default\n"
    L"  --offer-status TEXT       sends the ink offer status\n"
    L"  --network                 Wi-Fi, network-apps and secure network-apps values\n"
    L"  --wifi-scan               with --network: the Wi-Fi networks the printer sees; a scan switches\n"
    L"                            the printer's Wi-Fi radio on, also when it was switched off\n"
    L"  --cloud                   cloud printing, consent and web firmware update values\n"
    L"  --register-cloud          registers the printer for cloud services\n"
    L"  --check-web-firmware      the printer looks for a web firmware update\n"
    L"  --maintenance             maintenance capabilities and the jobs the printer offers\n"
    L"  --run-job JOB             runs page:N, clean:L, verify, align or scan-calibrate\n"
    L"  --choose P=C,...          with --run-job align: the choice for each pattern\n"
    L"  --cancel-after-start      with --run-job: cancels the job once it started\n"
    L"  --help                    this text\n"
    L"\n"
    L"Exit code: 0 when every printer could be read (a value a printer lacks shows its code and fails\n"
    L"nothing), 1 otherwise, 2 for a bad command line.\n";

enum class Parsed { Run, Help, Bad };

// The value of an option that takes one; false (and why) when the command line ends first.
bool TakeValue(int argc, wchar_t** argv, int& i, std::wstring& value, std::wstring& error)
{
    if (i + 1 >= argc) {
        error = std::wstring(argv[i]) + L" takes a value";
        return false;
    }
    value = argv[++i];
    return true;
}

bool ParseValueOption(const std::wstring& arg, const std::wstring& value, Options& options)
{
    if (arg == L"--model") {
        options.model = value;
    } else if (arg == L"--serial") {
        options.serial = value;
    } else if (arg == L"--connection-type") {
        if (value != L"2" && value != L"4") {
            options.error = L"--connection-type takes 2 or 4";
            return false;
        }
        options.connectionType = value == L"2" ? KvDeviceManager::DeviceConnection_Network
                                               : KvDeviceManager::DeviceConnection_TestDouble;
    } else if (arg == L"--session-timeout") {
        int32_t number = 0;
        if (!KvTools::ReadCount(value, 0, number)) {
            options.error = L"--session-timeout takes a number of milliseconds, up to 2147483647";
            return false;
        }
        options.sessionTimeoutMs = static_cast<DWORD>(number);
    } else if (arg == L"--anti-theft") {
        if (value != L"on" && value != L"off") {
            options.error = L"--anti-theft takes on or off";
            return false;
        }
        options.consumables.antiTheft = value == L"on" ? 1 : 0;
    } else if (arg == L"--offer-status") {
        options.consumables.setOfferStatus = true;
        options.consumables.offerStatus = value;
    } else if (arg == L"--run-job") {
        return KvConfigQuery::ParseJob(value, options.job, options.error);
    } else {
        return KvConfigQuery::ParseChoices(value, options.job, options.error);
    }
    return true;
}

bool* FlagOption(const std::wstring& arg, Options& options)
{
    const struct {
        const wchar_t* name;
        bool* flag;
    } flags[] = {{L"--manifests", &options.manifests},
                 {L"--settings", &options.settings},
                 {L"--cancel-print-jobs", &options.cancelPrintJobs},
                 {L"--network", &options.network},
                 {L"--wifi-scan", &options.wifiScan},
                 {L"--cloud", &options.cloud},
                 {L"--register-cloud", &options.registerCloud},
                 {L"--check-web-firmware", &options.checkWebFirmware},
                 {L"--consumables", &options.consumables.report},
                 {L"--acknowledge-defaults", &options.consumables.acknowledgeDefaults},
                 {L"--maintenance", &options.maintenance},
                 {L"--cancel-after-start", &options.job.cancelAfterStart}};
    for (const auto& flag : flags) {
        if (arg == flag.name)
            return flag.flag;
    }
    return nullptr;
}

Parsed ParseArguments(int argc, wchar_t** argv, Options& options)
{
    static const wchar_t* const kValueOptions[] = {L"--model",      L"--serial",       L"--connection-type",
                                                   L"--session-timeout", L"--anti-theft", L"--offer-status",
                                                   L"--run-job",    L"--choose"};
    for (int i = 1; i < argc; ++i) {
        const std::wstring arg = argv[i];
        if (KvTools::IsHelpSwitch(arg))
            return Parsed::Help;
        if (bool* flag = FlagOption(arg, options)) {
            *flag = true;
            continue;
        }
        bool takesValue = false;
        for (const wchar_t* name : kValueOptions)
            takesValue = takesValue || arg == name;
        std::wstring value;
        if (takesValue) {
            if (!TakeValue(argc, argv, i, value, options.error) || !ParseValueOption(arg, value, options))
                return Parsed::Bad;
        } else if (!arg.empty() && arg[0] != L'-') {
            options.addresses.push_back(arg);
        } else {
            options.error = L"unknown option " + arg;
            return Parsed::Bad;
        }
    }
    if (!KvConfigQuery::CheckJobRequest(options.job, options.error))
        return Parsed::Bad;
    if (options.wifiScan && !options.network)
        options.error = L"--wifi-scan goes with --network";
    else if (options.addresses.empty())
        options.error = L"no printer address given";
    else if (options.model.empty())
        options.error = L"--model takes a name";
    return options.error.empty() ? Parsed::Run : Parsed::Bad;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    Options options;
    const Parsed parsed = ParseArguments(argc, argv, options);
    if (parsed == Parsed::Help) {
        std::fwprintf(stdout, L"%ls\n%ls", kUsage, kHelp);
        return 0;
    }
    if (parsed == Parsed::Bad) {
        std::fwprintf(stderr, L"configquery: %ls\n%ls(configquery --help lists the options)\n", options.error.c_str(),
                      kUsage);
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
