// The data adaptor's manifest steps against simulated printers that publish interface manifests
// (config_fleet.json, 127.67.1.6 to .8): what each step registers in the printer's own cache, how
// often it asks, what a printer without a manifest is answered, the read time-out around the
// IoMgmt fetch, and printers served at the same time.
#include "config/tests/ConfigTestSupport.h"  // Winsock 2 before windows.h

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "config/ConfigService.h"
#include "documents/KvResultCodes.h"
#include "documents/VedraResourceTable.h"

using namespace KvDeviceModel;
using KvConfigTest::CountPrinterRequests;
using KvConfigTest::CTestDevice;
using KvUtils::TDisposablePtr;

namespace {

// Every manifest.
const char kAll[] = "127.67.1.6";
// Two calibration sessions (the second takes Post); the firmware update under its older type only.
const char kVariants[] = "127.67.1.7";
// IoMgmt map before InterfaceNamespaces, Nimbulo map without nodes, OOBE with a verb outside the
// four; the calibration manifest answers 503 once.
const char kBroken[] = "127.67.1.8";

const char kIoMgmtManifest[] = "/IoMgmt/IoMgmtManifest.xml";
// How long a watcher waits for a request to reach the printer (it takes milliseconds).
const DWORD kWatchDeadlineMs = 60000;

std::wstring Wide(const char* text)
{
    return std::wstring(text, text + strlen(text));
}

std::string Narrow(const std::wstring& text)
{
    return std::string(text.begin(), text.end());
}

int Gets(const char* host, const char* path)
{
    return CountPrinterRequests(host, 8080, "GET", path);
}

// A configuration service on one printer with a fresh data adaptor and nothing on disk, so that
// every manifest comes from the printer.
class CPrinterService {
public:
    // The serial keys the printer's folder on disk: services that run at once use their own.
    explicit CPrinterService(const char* host, const std::wstring& folder = L"")
        : m_device(Wide(host) + L":8080", L"MAN-" + Wide(host) + folder)
    {
    }
    ~CPrinterService()
    {
        if (m_bSession)
            m_service->CloseSession();
    }

    HRESULT Open()
    {
        HRESULT hr = KvConfigTest::OpenConfigService(&m_device, m_service);
        if (SUCCEEDED(hr))
            hr = m_service->PurgeXmlFileCache();
        if (SUCCEEDED(hr))
            hr = m_service->OpenSession(nullptr, 1500);
        m_bSession = SUCCEEDED(hr);
        auto* concrete = dynamic_cast<CConfigService*>(m_service.Get());
        m_pAdaptor = concrete ? concrete->GetDataAdaptor() : nullptr;
        return m_pAdaptor ? hr : E_UNEXPECTED;
    }

    CConfigDataAdaptor& Adaptor() { return *m_pAdaptor; }
    IConfigService* Service() { return m_service.Get(); }

    // The URI this printer's cache holds for the type; "(none)" when it is not registered.
    std::wstring URI(const wchar_t* type)
    {
        std::wstring uri;
        if (FAILED(m_pAdaptor->GetDocumentCache()->GetResourceURI(type, uri)))
            return L"(none)";
        return uri;
    }

    KvIOStack::IDeviceConnection* Connection()
    {
        KvIOStack::IHTTPClient* client = m_pAdaptor->GetHTTPClient();
        return client ? client->GetDeviceConnection() : nullptr;
    }

private:
    CTestDevice m_device;
    TDisposablePtr<IConfigService> m_service;
    CConfigDataAdaptor* m_pAdaptor = nullptr;
    bool m_bSession = false;
};

struct Registered {
    const wchar_t* type;
    const wchar_t* uri;  // "(none)": the manifest does not describe it
};

} // namespace

TEST(ManifestSteps, EveryStepRegistersThePrintersURIsWithOneRequestPerManifest)
{
    CPrinterService printer(kAll);
    ASSERT_EQ(S_OK, printer.Open());
    struct Case {
        ManifestStep step;
        const char* manifest;
        std::vector<Registered> resources;
    } cases[] = {
        {ManifestStep_IoMgmt, "/IoMgmt/IoMgmtManifest.xml",
         {{L"io:IoMgmtResourceType/Adapters", L"/IoMgmt/Adapters"},
          {L"io:IoMgmtResourceType/EthernetAdapter", L"/IoMgmt/Adapters/Eth0"},
          {L"io:IoMgmtResourceType/ActiveProfile", L"/IoMgmt/Profiles/Active"},
          {L"io:IoMgmtResourceType/VsaCodes", L"/IoMgmt/VsaCodes"},
          {L"io:IoMgmtResourceType/WifiAdapter", L"(none)"}}},
        {ManifestStep_Calibration, "/Calibration/CalibrationManifest.xml",
         {{L"cal:CalibrationType/CalibrationState", L"/Calibration/State"},
          {L"cal:CalibrationType/CalibrationSession", L"/Calibration/Session"},
          {L"cal:CalibrationType/ManualSelectedPatterns", L"/Calibration/ManualSelectedPatterns"}}},
        {ManifestStep_Subscription, "/ConsumableSubscription/Manifest.xml",
         {{L"cs:ConsumableSubscriptionResourceType/ConsumableSubscriptionCap", L"/ConsumableSubscription/Cap"},
          {L"cs:ConsumableSubscriptionResourceType/ConsumableSubscriptionUnsecureConfig",
           L"/ConsumableSubscription/UnsecureConfig"}}},
        {ManifestStep_Nimbulo, "/Nimbulo/NimbuloManifest.xml",
         {{L"nimb:NimbuloResourceType/UsageDataCollectionSetting", L"/Nimbulo/UsageDataCollectionSetting"}}},
        {ManifestStep_ColorAccessControl, "/ColorAccessControl/Manifest.xml",
         {{L"caccap:ColorAccessControlResourceType/ColorAccessControlCap", L"/ColorAccessControl/ColorAccessControlCap"}}},
        {ManifestStep_NetAppsSecure, "/NetAppsSecure/Manifest.xml",
         {{L"nasdyn:NetAppsSecureResourceType/NetAppsSecureDyn", L"/NetAppsSecure/NetAppsSecureDyn"}}},
        {ManifestStep_WebFWUpdate, "/WebFirmwareUpdate/Manifest.xml",
         {{L"fwu:WebFirmwareUpdateElementType/WebFirmwareUpdateSession", L"/WebFirmwareUpdate/Session"}}},
        {ManifestStep_WebFWUpdateVedra, "/FirmwareUpdate/Manifest.xml",
         {{L"fwudyn:FirmwareUpdateElementType/FirmwareUpdate", L"/FirmwareUpdate/"},
          {L"fwudyn:FirmwareUpdateElementType/FirmwareUpdateConfig", L"/FirmwareUpdate/Config"}}},
        {ManifestStep_DiskDrive, "/DiskDrive/Manifest.xml",
         {{L"rdd:DiskDriveResourceType/DiskClaimState", L"/DiskDrive/DiskClaimState"}}},
        // the manifest's URI, not the type's default
        {ManifestStep_Gen2CloudService, "/Gen2CloudService/Manifest.xml",
         {{L"gc:Gen2CloudServiceResourceType/identificationAckPostcard", L"/Gen2CloudService/Identification/AckPostcard"}}},
        {ManifestStep_OOBE, "/OOBE/Manifest.xml", {{L"ob:OOBEResourceType/Config", L"/OOBE/Config"}}},
    };
    for (const Case& c : cases) {
        const std::string name = Narrow(GetManifestStepRow(c.step).Name);
        const int before = Gets(kAll, c.manifest);
        ASSERT_GE(before, 0) << "the printer's record cannot be read";
        EXPECT_EQ(S_OK, printer.Adaptor().RunManifestStep(c.step, nullptr)) << name;
        EXPECT_EQ(S_OK, printer.Adaptor().RunManifestStep(c.step, nullptr)) << name;
        EXPECT_EQ(1, Gets(kAll, c.manifest) - before) << name;
        for (const Registered& r : c.resources)
            EXPECT_EQ(std::wstring(r.uri), printer.URI(r.type)) << name << " " << Narrow(r.type);
    }
}

TEST(ManifestSteps, APrinterWithoutTheManifestIsAnsweredSoOnEveryCallWithoutAnotherRequest)
{
    struct Case {
        const char* name;
        const char* host;
        ManifestStep step;
        const char* manifest;  // what the printer would be asked for
        int requests;          // over all three calls
    } cases[] = {
        {"not announced, pending step", kVariants, ManifestStep_Nimbulo, "/Nimbulo/NimbuloManifest.xml", 0},
        {"not announced, kept step", kVariants, ManifestStep_Subscription, "/ConsumableSubscription/Manifest.xml", 0},
        {"the newer and the older type both missing", kBroken, ManifestStep_WebFWUpdateVedra,
         "/FirmwareUpdate/Manifest.xml", 0},
        {"map before the namespaces", kBroken, ManifestStep_IoMgmt, "/IoMgmt/IoMgmtManifest.xml", 1},
        {"map without nodes", kBroken, ManifestStep_Nimbulo, "/Nimbulo/NimbuloManifest.xml", 1},
    };
    for (const Case& c : cases) {
        CPrinterService printer(c.host);
        ASSERT_EQ(S_OK, printer.Open()) << c.name;
        const int before = Gets(c.host, c.manifest);
        for (int call = 0; call < 3; ++call)
            EXPECT_EQ(KvErrorCode::ServiceError_ResourceNotSupported, printer.Adaptor().RunManifestStep(c.step, nullptr))
                << c.name << ", call " << call;
        EXPECT_EQ(c.requests, Gets(c.host, c.manifest) - before) << c.name;
    }

    // A kept manifest the printer lacks leaves the caller's copy as it was.
    CPrinterService printer(kVariants);
    ASSERT_EQ(S_OK, printer.Open());
    CManifestInformation copy;
    copy.AddSchemaNamespace(L"urn:caller");
    EXPECT_EQ(KvErrorCode::ServiceError_ResourceNotSupported, printer.Adaptor().GetSubscriptionManifest(copy, nullptr));
    ASSERT_EQ(1u, copy.SchemaNamespaces.size());
    EXPECT_EQ(L"urn:caller", copy.SchemaNamespaces.front());
}

TEST(ManifestSteps, OtherFailuresAreFetchedAgainAndKeepNothingOfAFailedParse)
{
    // The one 503 of the calibration manifest is the printer's first answer: from its start again.
    ASSERT_TRUE(KvConfigTest::ResetPrinter(kBroken, 8080));
    CPrinterService printer(kBroken);
    ASSERT_EQ(S_OK, printer.Open());
    const char* calibration = "/Calibration/CalibrationManifest.xml";
    const int before = Gets(kBroken, calibration);
    // 503 once: passed on, and the next call asks again.
    const HRESULT first = printer.Adaptor().ParseCalibrationManifest(nullptr);
    EXPECT_TRUE(FAILED(first));
    EXPECT_NE(KvErrorCode::ServiceError_ResourceNotSupported, first);
    EXPECT_EQ(L"(none)", printer.URI(L"cal:CalibrationType/CalibrationState"));
    EXPECT_EQ(S_OK, printer.Adaptor().ParseCalibrationManifest(nullptr));
    EXPECT_EQ(2, Gets(kBroken, calibration) - before);
    EXPECT_EQ(L"/Calibration/State", printer.URI(L"cal:CalibrationType/CalibrationState"));
    CManifestInformation kept;
    ASSERT_EQ(S_OK, printer.Adaptor().GetCalibrationManifest(kept, nullptr));
    std::vector<ResourceDescription> sessions;
    ASSERT_EQ(S_OK, kept.GetResourceDescription(L"cal:CalibrationType/CalibrationSession", sessions));
    EXPECT_EQ(1u, sessions.size());  // one description, not one per attempt

    // A verb outside the four fails the walk: not "no manifest", so every call parses again (the
    // text itself is kept on disk, as every manifest is, after the one request).
    const char* oobe = "/OOBE/Manifest.xml";
    const int oobeBefore = Gets(kBroken, oobe);
    EXPECT_EQ(E_INVALIDARG, printer.Adaptor().ParseOOBEManifest(nullptr));
    EXPECT_EQ(E_INVALIDARG, printer.Adaptor().ParseOOBEManifest(nullptr));
    EXPECT_EQ(1, Gets(kBroken, oobe) - oobeBefore);
    // The nodes before the bad one were read, but a failed parse registers none of them.
    EXPECT_EQ(L"(none)", printer.URI(L"ob:OOBEResourceType/Status"));
}

TEST(ManifestSteps, TheSessionIsTheNodeThatTakesPostAndTheOlderFirmwareUpdateTypeIsTheFallback)
{
    CPrinterService printer(kVariants);
    ASSERT_EQ(S_OK, printer.Open());
    ASSERT_EQ(S_OK, printer.Adaptor().ParseCalibrationManifest(nullptr));
    EXPECT_EQ(L"/Calibration/Sessions/New", printer.URI(L"cal:CalibrationType/CalibrationSession"));
    CManifestInformation kept;
    ASSERT_EQ(S_OK, printer.Adaptor().GetCalibrationManifest(kept, nullptr));
    std::vector<ResourceDescription> sessions;
    ASSERT_EQ(S_OK, kept.GetResourceDescription(L"cal:CalibrationType/CalibrationSession", sessions));
    ASSERT_EQ(2u, sessions.size());
    EXPECT_EQ(L"/Calibration/Sessions/Current", sessions[0].ResourceURI);

    EXPECT_EQ(S_OK, printer.Adaptor().ParseWebFWUpdateVedraManifest(nullptr));
    EXPECT_EQ(L"/FirmwareUpdate/State", printer.URI(L"fwudyn:FirmwareUpdateElementType/FirmwareUpdateState"));
}

TEST(ManifestSteps, TheIoMgmtFetchReadsWithAtLeastThirtySecondsAndPutsBackWhatItChanged)
{
    struct Case {
        const char* host;
        DWORD before;
        DWORD during;  // the read time-out while the printer holds the manifest request
        HRESULT expected;
    } cases[] = {
        {kAll, 10000, 30000, S_OK},
        {kAll, 60000, 60000, S_OK},
        {kAll, 0, 30000, S_OK},
        {kAll, 29999, 30000, S_OK},
        {kBroken, 10000, 30000, KvErrorCode::ServiceError_ResourceNotSupported},  // put back on failure too
    };
    for (const Case& c : cases) {
        CPrinterService printer(c.host);
        ASSERT_EQ(S_OK, printer.Open());
        ASSERT_NE(nullptr, printer.Connection());
        printer.Connection()->SetReadTimeout(c.before);
        // The printer keeps the manifest request until the watcher has read the time-out the client
        // waits with; the watcher gives up only at its deadline, far beyond any loaded machine's pace.
        KvConfigTest::CHeldAnswers held(c.host, 8080, kIoMgmtManifest);
        ASSERT_TRUE(held.Armed());
        std::atomic<bool> fetched(false);
        bool seen = false;
        DWORD during = 0;
        std::thread watcher([&] {
            seen = held.WaitUntilHeld("GET", kWatchDeadlineMs, fetched);
            if (seen)
                during = printer.Connection()->GetReadTimeout();
            held.Release();
        });
        const HRESULT hr = printer.Adaptor().ParseIoMgmtManifest(nullptr);
        fetched = true;
        watcher.join();
        EXPECT_EQ(c.expected, hr) << c.before;
        ASSERT_TRUE(seen) << c.before << ": the manifest request never reached the printer";
        EXPECT_EQ(c.during, during) << c.before;
        EXPECT_EQ(c.before, printer.Connection()->GetReadTimeout()) << c.before;
    }
}

TEST(ManifestSteps, PrintersServedAtTheSameTimeKeepTheirOwnURIs)
{
    struct Expected {
        const char* host;
        const wchar_t* session;
    } printers[] = {{kAll, L"/Calibration/Session"}, {kVariants, L"/Calibration/Sessions/New"},
                    {kAll, L"/Calibration/Session"}, {kVariants, L"/Calibration/Sessions/New"}};
    std::atomic<int> failures(0);
    std::vector<std::thread> threads;
    for (const Expected& e : printers) {
        const std::wstring folder = L"-" + std::to_wstring(threads.size());
        threads.emplace_back([&e, folder, &failures] {
            CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
            for (int round = 0; round < 3; ++round) {
                CPrinterService printer(e.host, folder);
                if (FAILED(printer.Open()) || printer.Adaptor().ParseCalibrationManifest(nullptr) != S_OK ||
                    printer.URI(L"cal:CalibrationType/CalibrationSession") != e.session)
                    ++failures;
            }
            CoUninitialize();
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(0, failures.load());
    // Nothing was written process-wide.
    EXPECT_EQ(L"/Calibration/Session", VedraResources::CalibrationType_CalibrationSession.GetResourceURI());
    EXPECT_EQ(L"/Gen2CloudService/Identification/Ack/Postcard",
              VedraResources::Gen2CloudServiceResourceType_identificationAckPostcard.GetResourceURI());
}

TEST(ManifestSteps, ARegistrationTakesTheOnlyNodeOrThePostNodeAndRefusesURIsThatWouldChangeTheRequest)
{
    const CVedraResourceDescriptor& session = VedraResources::CalibrationType_CalibrationSession;
    struct Node {
        const wchar_t* uri;
        std::set<int32_t> verbs;
    };
    struct Case {
        const char* name;
        std::vector<Node> nodes;  // none: the manifest does not describe the type
        int32_t verb;
        HRESULT expected;
        const wchar_t* registered;
    } cases[] = {
        {"not described", {}, ManifestVerb_Post, E_FAIL, L"(none)"},
        {"the only node, whatever its verbs", {{L"/Cal/Only", {1}}}, ManifestVerb_Post, S_OK, L"/Cal/Only"},
        {"the first node that takes Post", {{L"/Cal/A", {1}}, {L"/Cal/B", {1, 2}}, {L"/Cal/C", {2}}}, ManifestVerb_Post,
         S_OK, L"/Cal/B"},
        {"several and no verb asked: the default", {{L"/Cal/A", {2}}, {L"/Cal/B", {2}}}, ManifestVerb_Any, S_OK,
         L"/Calibration/Session"},
        {"several and none takes Post: the default", {{L"/Cal/A", {1}}, {L"/Cal/B", {3}}}, ManifestVerb_Post, S_OK,
         L"/Calibration/Session"},
        {"a blank", {{L"/Cal/A B", {2}}}, ManifestVerb_Post, E_INVALIDARG, L"(none)"},
        {"a line break", {{L"/Cal\r\nX-Header: 1", {2}}}, ManifestVerb_Post, E_INVALIDARG, L"(none)"},
    };
    for (const Case& c : cases) {
        CPrinterService printer(kVariants);
        ASSERT_EQ(S_OK, printer.Open()) << c.name;
        CManifestInformation manifest;
        for (const Node& node : c.nodes) {
            ResourceDescription description;
            description.ResourceURI = node.uri;
            description.Methods = node.verbs;
            manifest.Resources[session.ResourceType].push_back(description);
        }
        EXPECT_EQ(c.expected, printer.Adaptor().RegisterManifestResource(manifest, session, c.verb)) << c.name;
        EXPECT_EQ(std::wstring(c.registered), printer.URI(session.ResourceType)) << c.name;
    }
}
