// The configuration service against simulated printers (config_fleet.json, 127.67.1.0/24, HTTP
// 8080): its start on a printer, the resources it registers, the update application's road to
// product information and readiness, per-printer state under concurrent use, and its failures.
#include "config/tests/ConfigTestSupport.h"  // Winsock 2 before windows.h

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "config/ConfigService.h"
#include "config/ProductConfigFacades.h"
#include "config/ServiceModelFactory.h"
#include "documents/FWJobs.h"
#include "documents/KvResultCodes.h"
#include "documents/ProductSettings.h"
#include "documents/XmlDocumentCache.h"
#include "documents/XmlFileCache.h"

using namespace KvDeviceModel;
using KvConfigTest::CTestDevice;
using KvConfigTest::OpenConfigService;
using KvConfigTest::kUpdateKinds;
using KvUtils::TDisposablePtr;

namespace {

// The tests pick a simulated printer by one of these constants, and the concurrency test compares
// the pointers themselves (address == kReady), so pass the constants, not copies of the strings.
const wchar_t kReady[] = L"127.67.1.1:8080";        // ready, version 1.2.3
const wchar_t kPowerSave[] = L"127.67.1.2:8080";    // inPowerSave
const wchar_t kMoved[] = L"127.67.1.3:8080";        // ProductStatusDyn at /DevMgmt/Moved/...
const wchar_t kUnavailable[] = L"127.67.1.4:8080";  // 503 to everything
const wchar_t kProcessing[] = L"127.67.1.5:8080";   // busy printing
const wchar_t kNobody[] = L"127.67.1.9:8080";       // nothing listens
// A printer without quiet mode, used to show that GetInterface refuses IQuietModeInfo with
// Error_NotSupported.
const wchar_t kWithoutQuietMode[] = L"127.67.1.10:8080";

// hr starts at E_FAIL; version and statuses stay empty unless the read gets that far.
struct Reading {
    HRESULT hr = E_FAIL;
    std::wstring version;
    std::vector<StatusInfo> statuses;
};

// Product information and status the way the update application reads them: session of 1500 ms,
// both interfaces, session closed before the status is read.
Reading ReadLikeTheUpdateApplication(IConfigService* service)
{
    Reading reading;
    // If the session cannot open, there is nothing to close, so the function returns at once with
    // the OpenSession code.
    reading.hr = service->OpenSession(nullptr, 1500);
    if (FAILED(reading.hr))
        return reading;
    TDisposablePtr<IProductInfo> info;
    reading.hr = service->GetInterface(info.Receive(), nullptr);
    ProductInfo record;
    if (SUCCEEDED(reading.hr))
        reading.hr = info->GetProductInfo(record, nullptr);
    reading.version = record.VersionRevision;
    TDisposablePtr<IProductStatusInfo> status;
    // The status interface is requested while the session is open. Its code is kept aside so that
    // CloseSession runs before either failure is reported.
    const HRESULT statusHr = service->GetInterface(status.Receive(), nullptr);
    service->CloseSession();
    // A product-information failure is reported ahead of a status-interface failure.
    if (FAILED(reading.hr))
        return reading;
    if (FAILED(statusHr)) {
        reading.hr = statusHr;
        return reading;
    }
    AlertTableInfo alerts;
    // Status and alerts are read after the session has closed; the alerts are thrown away and only
    // the statuses go back.
    reading.hr = status->GetStatusAndAlerts(reading.statuses, alerts, nullptr);
    return reading;
}

// Returns a copy of the document cache's entry for the resource type. It is null when the cache
// cannot be fetched, when it is not a CXmlDocumentCache, or when CloneEntry finds nothing; the
// tests read null as not registered.
std::unique_ptr<CXmlDocumentCacheEntry> EntryOf(IConfigService* service, const wchar_t* type)
{
    TDisposablePtr<IXmlDocumentCache> cache;
    if (FAILED(service->GetXmlDocumentCache(cache.Receive())))
        return nullptr;
    auto* concrete = dynamic_cast<CXmlDocumentCache*>(cache.Get());
    return concrete ? concrete->CloneEntry(type) : nullptr;
}

} // namespace

// Checks the URI and volatility of each listed type against the cache entries that start created.
TEST(ConfigServiceOnPrinters, StartRegistersTheDiscoveryTreeAndTheFixedResources)
{
    CTestDevice device(kReady, L"CFG0001");
    TDisposablePtr<IConfigService> service;
    ASSERT_EQ(S_OK, OpenConfigService(&device, service));
    struct Row {
        const wchar_t* type;
        const wchar_t* uri;
        int32_t volatility;
    } rows[] = {
        // announced by the printer's discovery tree
        {L"vedra:orvVedraProductStatusDyn", L"/DevMgmt/ProductStatusDyn.xml", 0},
        {L"vedra:orvVedraProductConfigDyn", L"/DevMgmt/ProductConfigDyn.xml", 0},
        {L"vedra:orvVedraIoMgmt", L"/IoMgmt/IoMgmtManifest.xml", 2},
        // registered by the adaptor with the table's defaults
        {L"job:Jobs", L"/Jobs/JobList", 0},
        {L"job:Job", L"", 0},
        {L"ipcap:InternalPrintCap", L"/DevMgmt/InternalPrintCap.xml", 2},
        {L"vedra:orvVedraProductLogsCap", L"/DevMgmt/ProductLogsCap.xml", 2},
        {L"vedra:orvVedraProductLogsDyn", L"/DevMgmt/ProductLogsDyn.xml", 0},
    };
    // ASSERT stops at the first missing type, so a later row is not checked against a null entry.
    for (const Row& row : rows) {
        auto entry = EntryOf(service.Get(), row.type);
        // The wide type name is narrowed one character at a time for the message; this works
        // because the type names are ASCII.
        ASSERT_TRUE(entry != nullptr) << "not registered: " << std::string(row.type, row.type + wcslen(row.type));
        EXPECT_EQ(std::wstring(row.uri), entry->ResourceURI());
        EXPECT_EQ(row.volatility, entry->Volatile());
    }
    // No disk-drive manifest in this printer's tree: its resources stay unknown.
    EXPECT_TRUE(EntryOf(service.Get(), L"rdd:DiskDriveResourceType/DiskClaimState") == nullptr);
}

// Runs the update application's read against four printers and checks the version, the first
// status code and the readiness verdict.
TEST(ConfigServiceOnPrinters, UpdateApplicationReadsVersionAndReadiness)
{
    struct Case {
        const wchar_t* address;
        const char* name;
        const wchar_t* version;
        int32_t firstStatusCode;
        bool ready;
    } cases[] = {
        {kReady, "ready", L"1.2.3", 158, true},
        {kPowerSave, "in power save counts as ready", L"1.0.0", 84, true},
        {kProcessing, "printing is busy", L"1.0.0", 0, false},
        {kMoved, "status at the printer's own URI", L"1.0.0", 158, true},
    };
    // Each case gets its own device and service, so nothing read from one printer can answer for
    // the next.
    for (const Case& c : cases) {
        CTestDevice device(c.address, L"CFG-READ");
        TDisposablePtr<IConfigService> service;
        ASSERT_EQ(S_OK, OpenConfigService(&device, service)) << c.name;
        const Reading reading = ReadLikeTheUpdateApplication(service.Get());
        ASSERT_EQ(S_OK, reading.hr) << c.name;
        EXPECT_EQ(std::wstring(c.version), reading.version) << c.name;
        ASSERT_FALSE(reading.statuses.empty()) << c.name;
        // A zero code means the first status is not checked, which is how the busy printer is
        // handled; its readiness verdict is still checked.
        if (c.firstStatusCode != 0) {
            EXPECT_EQ(c.firstStatusCode, reading.statuses[0].StatusCode) << c.name;
        }
        // The power-save printer reports code 84 and still counts as ready, while the processing
        // printer does not.
        EXPECT_EQ(c.ready, IsAnyStatusReady(reading.statuses)) << c.name;
    }
}

TEST(ConfigServiceOnPrinters, PrintersServedAtTheSameTimeKeepTheirOwnResourceURIs)
{
    // One printer announces ProductStatusDyn at the usual path, the other has moved it (and answers
    // 404 at the usual path): a URI shared by the process would send one of them to the wrong place.
    const wchar_t* addresses[] = {kReady, kMoved, kReady, kMoved};
    // Counted atomically because all four threads add to it.
    std::atomic<int> failures(0);
    std::vector<std::thread> threads;
    for (const wchar_t* address : addresses) {
        // Two threads per printer, each opening the service three times, so the same URI
        // resolution runs at the same time for both layouts.
        threads.emplace_back([address, &failures] {
            // COM is set up per thread, so each worker thread initialises its own apartment and
            // uninitialises it before it ends.
            CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
            for (int round = 0; round < 3; ++round) {
                // The serial follows the printer: CFG0001 for the ready one and CFG0003 for the
                // moved one.
                CTestDevice device(address, address == kReady ? L"CFG0001" : L"CFG0003");
                TDisposablePtr<IConfigService> service;
                // The || short-circuits, so a failed open is counted without reading from a null
                // service.
                if (FAILED(OpenConfigService(&device, service)) || FAILED(ReadLikeTheUpdateApplication(service.Get()).hr))
                    ++failures;
            }
            CoUninitialize();
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(0, failures.load());
}

// Uses the printer whose ProductStatusDyn has moved, so S_OK shows the PUT went to the announced
// URI.
TEST(ConfigServiceOnPrinters, AlertAcknowledgementGoesToThePrintersOwnStatusURI)
{
    CTestDevice device(kMoved, L"CFG0003");
    TDisposablePtr<IConfigService> service;
    ASSERT_EQ(S_OK, OpenConfigService(&device, service));
    TDisposablePtr<IProductStatusInfo> status;
    ASSERT_EQ(S_OK, service->GetInterface(status.Receive(), nullptr));
    AlertActionInfo action;
    action.AlertID = 1;
    action.SequenceNumber = 3;
    action.SelectedUserAction = 1;
    // The usual path answers 404 on this printer; only its announced URI takes the PUT.
    EXPECT_EQ(S_OK, status->AcknowledgeAlertActions({action}, nullptr));
}

// Each start failure must return the expected code, leave the pointer null, and leave the
// disposable-object count where it was.
TEST(ConfigServiceOnPrinters, StartFailuresLeaveNoServiceBehind)
{
    struct Case {
        const char* name;
        const wchar_t* address;
        HRESULT expected;
    } cases[] = {
        // The document layer's code for a refused fetch reaches the caller unchanged.
        {"printer answers 503 to the discovery tree", kUnavailable, E_FAIL},
        // A transient code: the update application asks again after a pause.
        {"nothing listens", kNobody, KvErrorCode::ServiceError_OpenFailed},
    };
    for (const Case& c : cases) {
        CTestDevice device(c.address, L"CFG-FAIL");
        // Taken just before the attempt; an equal count afterwards means the failed start leaked
        // no object.
        const size_t before = KvUtils::CDisposableSet::Count();
        TDisposablePtr<IConfigService> service;
        EXPECT_EQ(c.expected, OpenConfigService(&device, service)) << c.name;
        EXPECT_FALSE(service) << c.name;
        EXPECT_EQ(before, KvUtils::CDisposableSet::Count()) << c.name;
    }
}

// Compares the service's connection with a fresh one that the factory made for the same device and
// function kinds.
TEST(ConfigServiceOnPrinters, StartLeavesTheConnectionTimeoutsAsTheFactoryMadeThem)
{
    CTestDevice device(kReady, L"CFG0001");
    TDisposablePtr<KvIOStack::IDeviceConnection> fresh(KvIOStack::CIOFactory::CreateDeviceConnection(&device, kUpdateKinds));
    ASSERT_TRUE(fresh);
    // Made by hand because Initialize and GetDeviceConnection belong to the concrete class; the
    // AddRef'd reference is released by Dispose at the end.
    auto* service = new CConfigService();
    service->AddRef();
    ASSERT_EQ(S_OK, service->Initialize(&device, nullptr, kUpdateKinds));
    KvIOStack::IDeviceConnection* used = service->GetDeviceConnection();
    ASSERT_NE(nullptr, used);
    EXPECT_EQ(fresh->GetOpenTimeout(), used->GetOpenTimeout());
    EXPECT_EQ(fresh->GetReadTimeout(), used->GetReadTimeout());
    EXPECT_EQ(fresh->GetWriteTimeout(), used->GetWriteTimeout());
    service->Dispose();
}

// Checks that each GetInterface call gives a separate object, and that a refused or malformed
// request returns a code and a null pointer.
TEST(ConfigServiceOnPrinters, InterfaceTableHandsOutNewObjectsOrRefusesLikeAMissingFeature)
{
    CTestDevice device(kReady, L"CFG0001");
    TDisposablePtr<IConfigService> service;
    ASSERT_EQ(S_OK, OpenConfigService(&device, service));
    TDisposablePtr<IProductStatusInfo> first, second;
    ASSERT_EQ(S_OK, service->GetInterface(first.Receive(), nullptr));
    ASSERT_EQ(S_OK, service->GetInterface(second.Receive(), nullptr));
    // Two requests give two objects, and releasing the first must not stop the second from
    // working.
    EXPECT_NE(first.Get(), second.Get());
    first.Reset();
    std::vector<StatusInfo> statuses;
    EXPECT_EQ(S_OK, second->GetStatus(statuses, nullptr));

    CTestDevice quietless(kWithoutQuietMode, L"CFG0010");
    TDisposablePtr<IConfigService> refusing;
    ASSERT_EQ(S_OK, OpenConfigService(&quietless, refusing));
    // Set to a non-null value first, so the check below shows that the refusal writes null into
    // the out-pointer.
    IQuietModeInfo* quiet = reinterpret_cast<IQuietModeInfo*>(0x1);
    EXPECT_EQ(KvErrorCode::Error_NotSupported, refusing->GetInterface(&quiet, nullptr));
    EXPECT_EQ(nullptr, quiet);
    // A null out-pointer is rejected before any lookup.
    EXPECT_EQ(E_INVALIDARG, service->GetInterface(static_cast<IProductInfo**>(nullptr), nullptr));

    KvDeviceManager::IDevice* held = nullptr;
    EXPECT_EQ(S_OK, service->GetDevice(&held));
    // GetDevice hands back the very device passed to the service.
    EXPECT_EQ(static_cast<KvDeviceManager::IDevice*>(&device), held);
    std::wstring friendly;
    EXPECT_EQ(S_OK, service->GetFriendlyName(friendly));
    EXPECT_EQ(L"Printer 4", friendly);  // the print function, whatever list was passed
}

// Serials with traversal, separators, wildcards and a reserved name must each end up as a single
// folder under XmlFileCache.
TEST(ConfigServiceOnPrinters, SerialNumberFromThePrinterBecomesOneSafeFolder)
{
    const wchar_t* serials[] = {L"..\\..\\..\\Windows", L"a/b:c*?", L"CON"};
    for (const wchar_t* serial : serials) {
        CTestDevice device(kReady, serial);
        auto* service = new CConfigService();
        service->AddRef();
        ASSERT_EQ(S_OK, service->Initialize(&device, nullptr, kUpdateKinds));
        auto* fileCache = dynamic_cast<CXmlFileCache*>(service->GetXmlFileCache());
        ASSERT_NE(nullptr, fileCache);
        const std::wstring folder = fileCache->GetCacheRootPath();
        const std::wstring base = L"\\XmlFileCache\\";
        const size_t at = folder.find(base);
        ASSERT_NE(std::wstring::npos, at);
        // The leaf is everything after XmlFileCache\. If it holds no separator or wildcard and is
        // not "..", it is one folder inside the cache root.
        const std::wstring leaf = folder.substr(at + base.size());
        EXPECT_EQ(std::wstring::npos, leaf.find_first_of(L"\\/:*?")) << "folder " << std::string(leaf.begin(), leaf.end());
        EXPECT_NE(L"..", leaf);
        service->Dispose();
    }
}

// Model names and serial numbers come from the network: any length must give the printer a cache
// whose mutex name fits, and the same cache every time.
TEST(ConfigServiceOnPrinters, ALongModelNameOrSerialNumberStillGivesOneCache)
{
    // Model names up to 300 characters and serials up to 255, including characters a folder cannot
    // hold.
    struct Case {
        const char* name;
        std::wstring model;
        std::wstring serial;
    } cases[] = {
        {"a 300-character model name", std::wstring(300, L'M'), L"CFG-LONG"},
        {"a 245-character model name", std::wstring(245, L'M'), L"CFG-LONG"},
        {"a 255-character serial number", L"SimPrinter-Alpha", std::wstring(255, L'S')},
        {"both long, with characters a folder cannot hold", std::wstring(250, L'?'), std::wstring(250, L':')},
    };
    for (const Case& c : cases) {
        std::wstring root;
        // Two rounds, each with a new device and service: round 0 records the cache root, and
        // round 1 must find the same one.
        for (int round = 0; round < 2; ++round) {
            CTestDevice device(kReady, c.serial, L"", {KvDeviceManager::DeviceFunction_Management},
                               KvDeviceManager::DeviceConnection_Network, c.model);
            TDisposablePtr<CConfigService> service = TDisposablePtr<CConfigService>::Share(new CConfigService());
            ASSERT_EQ(S_OK, service->Initialize(&device, nullptr, kUpdateKinds)) << c.name;
            auto* fileCache = dynamic_cast<CXmlFileCache*>(service->GetXmlFileCache());
            ASSERT_NE(nullptr, fileCache) << c.name;
            // The mutex name is capped at 259 characters whatever the lengths of the model name
            // and serial.
            EXPECT_LE(fileCache->GetMutexName().size(), 259u) << c.name;
            if (round == 0)
                root = fileCache->GetCacheRootPath();
            else
                EXPECT_EQ(root, fileCache->GetCacheRootPath()) << c.name << ": the same printer, the same cache";
            // The cache still works with these names, because the kReady printer's version 1.2.3
            // is read through it.
            TDisposablePtr<IProductInfo> info;
            ASSERT_EQ(S_OK, service->GetInterface(info.Receive(), nullptr)) << c.name;
            ProductInfo record;
            EXPECT_EQ(S_OK, info->GetProductInfo(record, nullptr)) << c.name;
            EXPECT_EQ(L"1.2.3", record.VersionRevision) << c.name;
        }
    }
}

namespace {

// A data adaptor that records the session time-outs it is asked for and can answer busy.
class CRecordingAdaptor : public CConfigDataAdaptor {
public:
    // Writes into a vector the test owns, so the vector must outlive the service.
    CRecordingAdaptor(IXmlDocumentCache* cache, KvIOStack::IHTTPClient* client, bool busyAtStart,
                      std::vector<DWORD>* timeouts)
        : CConfigDataAdaptor(cache, client), m_busyAtStart(busyAtStart), m_timeouts(timeouts)
    {
    }
    // Each call records its timeout first, so refused calls show up in the record too.
    HRESULT OpenSession(KvUtils::CProgressAggregator* progress, DWORD timeoutMs) override
    {
        m_timeouts->push_back(timeoutMs);
        // Only the zero-timeout call is refused, and that one comes from the start. Later sessions
        // with a real timeout go through to the base adaptor.
        if (m_busyAtStart && timeoutMs == 0)
            return KvErrorCode::Error_DeviceBusy;
        return CConfigDataAdaptor::OpenSession(progress, timeoutMs);
    }

private:
    bool m_busyAtStart;
    std::vector<DWORD>* m_timeouts;
};

// A service whose Initialize builds the recording adaptor instead of the usual one.
class CRecordingService : public CConfigService {
public:
    CRecordingService(bool busyAtStart, std::vector<DWORD>* timeouts) : m_busyAtStart(busyAtStart), m_timeouts(timeouts) {}

protected:
    HRESULT CreateDataAdaptor(IDataAdaptor** adaptor) override
    {
        // The adaptor gets the service's own document cache and HTTP client, as the base adaptor's
        // constructor takes them.
        auto* created = new CRecordingAdaptor(m_pXmlDocumentCache, m_pHTTPClient, m_busyAtStart, m_timeouts);
        created->AddRef();
        // The service keeps the AddRef'd adaptor, and the caller gets its adaptor interface
        // through QueryInterface.
        m_pDataAdaptorObject = created;
        return QueryInterface(static_cast<CConfigDataAdaptor*>(created), adaptor);
    }

private:
    bool m_busyAtStart;
    std::vector<DWORD>* m_timeouts;
};

} // namespace

// Checks how many session attempts the start makes and with what timeout, and that later queries
// pass on their own timeout.
TEST(ConfigServiceOnPrinters, StartTriesTheSessionOnceAndQueriesWaitTheirTimeout)
{
    struct Case {
        const char* name;
        bool busyAtStart;
        HRESULT start;
        std::vector<DWORD> timeouts;  // asked of the adaptor, in order
    } cases[] = {
        {"busy at the start fails at once", true, KvErrorCode::Error_DeviceBusy, {0}},
        {"a query's session waits 1500 ms", false, S_OK, {0, 1500}},
    };
    for (const Case& c : cases) {
        std::vector<DWORD> timeouts;
        CTestDevice device(kReady, L"CFG0001");
        auto* service = new CRecordingService(c.busyAtStart, &timeouts);
        service->AddRef();
        EXPECT_EQ(c.start, service->Initialize(&device, nullptr, kUpdateKinds)) << c.name;
        if (SUCCEEDED(c.start)) {
            EXPECT_EQ(S_OK, service->OpenSession(nullptr, 1500)) << c.name;
            EXPECT_EQ(S_OK, service->CloseSession()) << c.name;
        } else {
            // The busy case's record stays {0}, which shows this refusal comes from the service
            // itself and never reaches the adaptor.
            EXPECT_EQ(E_UNEXPECTED, service->OpenSession(nullptr, 1500)) << c.name << ": the stack was not torn down";
        }
        // Example: a successful start records 0 and the query adds 1500, giving {0, 1500}; a busy
        // start records only {0}, so the start is not retried.
        EXPECT_EQ(c.timeouts, timeouts) << c.name;
        service->Dispose();
    }
}

TEST(ConfigServiceOnPrinters, ProductStatusFacadeReadsWhatThePrinterReports)
{
    // The power-save printer reports one alert of priority 3, first status 84 and service ID
    // 31337.
    CTestDevice device(kPowerSave, L"CFG0002");
    TDisposablePtr<IConfigService> service;
    ASSERT_EQ(S_OK, OpenConfigService(&device, service));
    TDisposablePtr<IProductStatusInfo> status;
    ASSERT_EQ(S_OK, service->GetInterface(status.Receive(), nullptr));

    AlertTableInfo alerts;
    ASSERT_EQ(S_OK, status->GetAlerts(alerts, nullptr));
    ASSERT_EQ(1u, alerts.Alerts.size());
    EXPECT_EQ(3, alerts.Alerts[0].Priority);
    std::vector<StatusInfo> statuses;
    ASSERT_EQ(S_OK, status->GetStatus(statuses, nullptr));
    ASSERT_FALSE(statuses.empty());
    EXPECT_EQ(84, statuses[0].StatusCode);
    std::wstring serviceId;
    ASSERT_EQ(S_OK, status->GetServiceID(serviceId, nullptr));
    EXPECT_EQ(L"31337", serviceId);
    std::wstring xml;
    ASSERT_EQ(S_OK, status->GetProductStatusDynXML(xml, nullptr));
    EXPECT_NE(std::wstring::npos, xml.find(L"inPowerSave"));
    // A facade made without Initialize refuses both reads and acknowledgements, and it rejects
    // null arguments to Initialize.
    CProductStatusInfo* uninitialised = new CProductStatusInfo();
    uninitialised->AddRef();
    EXPECT_EQ(KvErrorCode::ServiceError_NotInitialized, uninitialised->GetStatus(statuses, nullptr));
    EXPECT_EQ(KvErrorCode::ServiceError_NotInitialized, uninitialised->AcknowledgeAlertActions({}, nullptr));
    EXPECT_EQ(E_INVALIDARG, uninitialised->Initialize(nullptr, nullptr));
    uninitialised->Dispose();
}

// The cases run in this order on purpose: the printer with the manifest comes first, so a manifest
// flag left over between services would show up in the second case.
TEST(ConfigServiceOnPrinters, DiskDriveManifestIsKnownOnlyFromThePrintersOwnTree)
{
    struct Case {
        const char* name;
        const wchar_t* address;
        bool known;
    } cases[] = {
        {"tree announces the manifest", kProcessing, true},
        {"tree without it, after a printer that had one", kReady, false},
    };
    for (const Case& c : cases) {
        CTestDevice device(c.address, L"CFG-DISK");
        auto* service = new CConfigService();
        service->AddRef();
        ASSERT_EQ(S_OK, service->Initialize(&device, nullptr, kUpdateKinds)) << c.name;
        EXPECT_EQ(c.known, service->GetDataAdaptor()->IsDiskDriveManifestKnown()) << c.name;
        service->Dispose();
    }
}

// The reset restores the four-job scenario, so the absolute zero counts for jobs 2 to 4 hold on
// every run.
TEST(ConfigServiceOnPrinters, ThePrintJobCancelerCancelsTheActivePrintJobsOnly)
{
    // Print jobs Processing, Completed and Failed and a Scan job in Processing: one cancel.
    ASSERT_TRUE(KvConfigTest::ResetPrinter("127.67.1.7", 8080));
    CTestDevice device(L"127.67.1.7:8080", L"CFG0007");
    TDisposablePtr<IConfigService> service;
    ASSERT_EQ(S_OK, OpenConfigService(&device, service));
    ASSERT_EQ(S_OK, service->OpenSession(nullptr, 1500));
    // Read after the service has opened, so only the canceler's PUTs to job 1 are counted in the
    // difference.
    const int before = KvConfigTest::CountPrinterRequests("127.67.1.7", 8080, "PUT", "/Jobs/JobList/1");
    TDisposablePtr<IFWJobCanceler> canceler;
    ASSERT_EQ(S_OK, service->GetInterface(canceler.Receive(), nullptr));
    EXPECT_EQ(S_OK, canceler->CancelActiveJob(nullptr));
    service->CloseSession();
    // Exactly one PUT, to the processing print job. The completed, failed and scan jobs get none.
    EXPECT_EQ(1, KvConfigTest::CountPrinterRequests("127.67.1.7", 8080, "PUT", "/Jobs/JobList/1") - before);
    for (const char* other : {"/Jobs/JobList/2", "/Jobs/JobList/3", "/Jobs/JobList/4"})
        EXPECT_EQ(0, KvConfigTest::CountPrinterRequests("127.67.1.7", 8080, "PUT", other)) << other;
}

TEST(ConfigServiceOnPrinters, ProductSettingsComeFromTheTableWithThePrintersCache)
{
    CTestDevice device(L"127.67.1.7:8080", L"CFG0007");
    TDisposablePtr<IConfigService> service;
    ASSERT_EQ(S_OK, OpenConfigService(&device, service));
    TDisposablePtr<IProductSettings> settings;
    ASSERT_EQ(S_OK, service->GetInterface(settings.Receive(), nullptr));
    ProductSettings values = {};
    EXPECT_EQ(S_OK, settings->GetProductSettings(values, nullptr));
    EXPECT_TRUE(values.Fax);
    EXPECT_TRUE(values.HasTimeZone);
    // The printer's +01:00 offset becomes 60 minutes.
    EXPECT_EQ(60, values.TimeZoneMinutes);  // the printer's clock runs at +01:00
    EXPECT_TRUE(values.EWSPresent && values.EWSEnabled);
    std::wstring time;
    EXPECT_EQ(S_OK, settings->GetProductTime(time, nullptr));
    // The last six characters of the product time carry the same +01:00 offset.
    EXPECT_EQ(L"+01:00", time.substr(time.size() - 6));
}
