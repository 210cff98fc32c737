// The configuration service's network, Wi-Fi, cloud printing, consent, web firmware update, disk
// drive, colour access control and first-use facades against simulated printers
// (network_fleet.json, 127.67.6.0/24, HTTP 8080), through GetInterface.
#include "config/tests/ConfigTestSupport.h"  // Winsock 2 before windows.h

#include <gtest/gtest.h>

#include <cstdarg>
#include <functional>

#include "config/ColorAccessControlConfig.h"
#include "config/ConfigService.h"
#include "config/DiskDriveInfo.h"
#include "config/FWUpdateConfig.h"
#include "config/NetAppsConfig.h"
#include "config/NetAppsSecureConfig.h"
#include "config/NetworkConfig.h"
#include "config/NimbuloConfig.h"
#include "config/OOBEInfo.h"
#include "config/WebFWUpdateVedraConfig.h"
#include "config/WifiConfig.h"
#include "documents/KvResultCodes.h"

using namespace KvDeviceModel;
using KvConfigTest::CountPrinterRequests;
using KvConfigTest::CTestDevice;
using KvConfigTest::OpenConfigService;
using KvUtils::TDisposablePtr;

namespace {

// Each address is host and HTTP port in the text form CPrinter takes; the comment after it says
// what the simulated printer at that address offers, and the four cover the cases the tests below
// compare.
const wchar_t kCloudFull[] = L"127.67.6.1:8080";  // every interface manifest
const wchar_t kCloudBare[] = L"127.67.6.2:8080";  // no interface manifest
const wchar_t kWifi[] = L"127.67.6.3:8080";  // Wi-Fi and access-point adapters
const wchar_t kClosing[] = L"127.67.6.4:8080";  // closes the connection after every answer
// The same hosts as kCloudFull and kCloudBare without the port, the form CountPrinterRequests
// needs since it takes the port, 8080, as its own argument.
const char kFullHost[] = "127.67.6.1";
const char kBareHost[] = "127.67.6.2";
// The two refusals the facades are expected to give: no resource on the printer for the operation,
// and an operation on an object whose Initialize did not succeed.
const HRESULT kNotSupported = KvErrorCode::ServiceError_ResourceNotSupported;
const HRESULT kNotInitialized = KvErrorCode::ServiceError_NotInitialized;

using CPrinter = KvConfigTest::CServicePrinter;
using KvConfigTest::Made;

template <class I>
void ExpectTwoCloudObjects(IConfigService* service, const char* row)
{
    // Receive hands GetInterface the slot to fill, so each pointer starts empty and holds only
    // what the call put there.
    TDisposablePtr<I> first, second;
    EXPECT_EQ(S_OK, service->GetInterface(first.Receive(), nullptr)) << row;
    EXPECT_EQ(S_OK, service->GetInterface(second.Receive(), nullptr)) << row;
    EXPECT_TRUE(first && second && first.Get() != second.Get()) << row;
}

// Cancels at the first report.
class CCancelAtOnce : public KvUtils::CProgress {
public:
    // Returning false asks the caller to stop; the progress value, step and arguments are ignored,
    // so whatever operation gets this object cancels at its very first report.
    bool OnProgress(double, int, va_list) override { return false; }
};

// Wraps CountPrinterRequests with the fleet's HTTP port fixed at 8080, so callers pass only host,
// method and target.
int CloudRequests(const char* host, const char* method, const char* target)
{
    return CountPrinterRequests(host, 8080, method, target);
}

} // namespace

// One call of ExpectTwoCloudObjects per interface the service maps, all against the printer with
// every manifest, so a row that returned a shared or null object fails under its own label.
TEST(NetworkCloudOnPrinters, TheTenRowsHandOutANewObjectPerCall)
{
    CPrinter full(kCloudFull, L"NET0001");
    ASSERT_NE(nullptr, full.adaptor);
    // The raw pointer borrows from full.service and stays valid only while full lives, which is
    // the whole test.
    IConfigService* service = full.service.Get();
    ExpectTwoCloudObjects<IOOBEInfo>(service, "first-use information");
    ExpectTwoCloudObjects<IColorAccessControlConfig>(service, "colour access control");
    ExpectTwoCloudObjects<INetAppsSecureConfig>(service, "secure network apps");
    ExpectTwoCloudObjects<IDiskDriveInfo>(service, "disk drive");
    ExpectTwoCloudObjects<IWebFWUpdateVedraConfig>(service, "web firmware update, newer");
    ExpectTwoCloudObjects<IFWUpdateConfig>(service, "web firmware update");
    ExpectTwoCloudObjects<INimbuloConfig>(service, "cloud printing");
    ExpectTwoCloudObjects<INetAppsConfig>(service, "network apps");
    ExpectTwoCloudObjects<INetworkConfig>(service, "network");
    ExpectTwoCloudObjects<IWifiConfig>(service, "Wi-Fi");
}

// Every facade here is built directly and given a missing argument to Initialize; the test then
// proves Initialize refuses with E_INVALIDARG and that the refused object answers NotInitialized
// instead of reaching the printer.
TEST(NetworkCloudOnPrinters, FacadesRefuseMissingPartsAndAnswerNotInitializedBeforeInitialize)
{
    CPrinter full(kCloudFull, L"NET0001");
    ASSERT_NE(nullptr, full.adaptor);
    // The live HTTP client of the full printer, used only by the newer web firmware case so that
    // its refusal comes from the missing adaptor, not a missing client.
    KvIOStack::IHTTPClient* client = full.adaptor->GetHTTPClient();
    bool flag = false;
    std::wstring text;
    WebFWUpdateState state;
    struct Case {
        const char* name;
        std::function<HRESULT()> initialize;
        std::function<HRESULT()> operation;
    };
    // Made builds each concrete kind outside GetInterface, so none of them has been initialized
    // until the cases below call Initialize.
    auto wifi = Made<CWifiConfig>();
    auto network = Made<CNetworkConfig>();
    auto netApps = Made<CNetAppsConfig>();
    auto secure = Made<CNetAppsSecureConfig>();
    auto oobe = Made<COOBEInfo>();
    auto cloud = Made<CNimbuloConfig>();
    auto firmware = Made<CFWUpdateConfig>();
    auto vedra = Made<CWebFWUpdateVedraConfig>();
    auto color = Made<CColorAccessControlConfig>();
    // Each row pairs an Initialize that must fail with one ordinary operation of the same object;
    // the operation reads or writes the shared flag, text or state above.
    const Case cases[] = {
        {"Wi-Fi", [&] { return wifi->Initialize(nullptr, nullptr); }, [&] { return wifi->IsWifiSupported(flag, nullptr); }},
        {"network", [&] { return network->Initialize(nullptr, nullptr); },
         [&] { return network->SetConfigMethod(IPSettings(), nullptr); }},
        {"network apps", [&] { return netApps->Initialize(nullptr, nullptr); },
         [&] { return netApps->SetDirectPrint(L"enabled", nullptr); }},
        {"secure network apps", [&] { return secure->Initialize(nullptr, nullptr); },
         [&] { return secure->IsWPADConfigEnabled(flag, nullptr); }},
        {"first-use information", [&] { return oobe->Initialize(nullptr, nullptr); },
         [&] { return oobe->GetOOBEStatusXMLData(text, nullptr); }},
        // The HTTP client kinds refuse a missing client even beside a valid adaptor, and keep neither.
        {"cloud printing", [&] { return cloud->Initialize(nullptr, full.adaptor); },
         [&] { return cloud->GetwstrRegistrationState(text, nullptr); }},
        {"web firmware update", [&] { return firmware->Initialize(nullptr, full.adaptor); },
         [&] { return firmware->StartWebFWDownload(nullptr); }},
        {"web firmware update, newer", [&] { return vedra->Initialize(client, nullptr); },
         [&] { return vedra->ResetWebFWUpdateVedraStatus(state, nullptr); }},
        {"colour access control", [&] { return color->Initialize(nullptr, full.adaptor); },
         [&] { return color->IsColorAccessControlSupported(flag, nullptr); }},
    };
    // Order matters: the operation runs after the failed Initialize, so the NotInitialized answer
    // shows that the refusal left no half-set state behind.
    for (const Case& c : cases) {
        EXPECT_EQ(E_INVALIDARG, c.initialize()) << c.name;
        EXPECT_EQ(kNotInitialized, c.operation()) << c.name;
    }
    // The disk drive's kind takes a missing adaptor and answers NotInitialized afterwards.
    auto disk = Made<CDiskDriveInfo>();
    // Unlike the rows above, the disk drive kind accepts a null adaptor, yet still refuses its
    // reads, so success of Initialize alone does not make it usable.
    EXPECT_EQ(S_OK, disk->Initialize(nullptr, nullptr));
    DiskDriveData data;
    EXPECT_EQ(kNotInitialized, disk->GetDiskDriveData(data, nullptr));
    // The flag started false and only the refused operations could have written it, so it must
    // still be false.
    EXPECT_FALSE(flag);
}

// The bare printer has no interface manifest at all, so every operation that depends on one must
// answer ResourceNotSupported, and must do so without asking the printer for the feature resource.
TEST(NetworkCloudOnPrinters, WithoutManifestsEveryManifestBackedOperationAnswersResourceNotSupported)
{
    CPrinter bare(kCloudBare, L"NET0002");
    ASSERT_NE(nullptr, bare.adaptor);
    auto wifi = bare.Get<IWifiConfig>();
    auto network = bare.Get<INetworkConfig>();
    auto secure = bare.Get<INetAppsSecureConfig>();
    auto cloud = bare.Get<INimbuloConfig>();
    auto firmware = bare.Get<IFWUpdateConfig>();
    auto vedra = bare.Get<IWebFWUpdateVedraConfig>();
    auto color = bare.Get<IColorAccessControlConfig>();
    auto oobe = bare.Get<IOOBEInfo>();
    ASSERT_TRUE(wifi && network && secure && cloud && firmware && vedra && color && oobe);
    // Shared outputs every case writes into; flag is checked at the end to show no refused call
    // reported true.
    bool flag = false, second = false;
    std::wstring text;
    int64_t minimum = 0, maximum = 0;
    WebFWUpdateState state;
    WifiProfileInfo profile;
    IPSettings settings;
    std::vector<IPSettings> list;
    std::vector<WifiNetworkInfo> networks;
    std::vector<VsaCodeInfo> codes;
    FWUpdateConfigSettings config;
    FWUpdateConfigSettingsText configText;
    struct Case {
        const char* name;
        std::function<HRESULT()> call;
    };
    // One row per manifest-backed operation of the eight facades, each expected to give the same
    // kNotSupported code; empty or default arguments are enough because no request should leave.
    const Case cases[] = {
        {"IsWifiSupported", [&] { return wifi->IsWifiSupported(flag, nullptr); }},
        {"IsWifiAdminDisabled", [&] { return wifi->IsWifiAdminDisabled(flag, nullptr); }},
        {"SearchForWifiNetworks", [&] { return wifi->SearchForWifiNetworks(networks, L"", nullptr); }},
        {"GetActiveWifiProfile", [&] { return wifi->GetActiveWifiProfile(profile, nullptr); }},
        {"GetActiveWifiDirectProfile", [&] { return wifi->GetActiveWifiDirectProfile(profile, nullptr); }},
        {"SetActiveWifiProfile", [&] { return wifi->SetActiveWifiProfile(profile, nullptr); }},
        {"GetVsaCodes", [&] { return wifi->GetVsaCodes(codes, nullptr); }},
        {"GetIPSettings (list)", [&] { return network->GetIPSettings(std::set<int32_t>{1}, list, nullptr); }},
        {"GetIPSettings (one)", [&] { return network->GetIPSettings(1, settings, nullptr); }},
        {"SetConfigMethod", [&] { return network->SetConfigMethod(settings, nullptr); }},
        {"IsWPADConfigEnabled", [&] { return secure->IsWPADConfigEnabled(flag, nullptr); }},
        {"IsProxyConfigEnabled", [&] { return secure->IsProxyConfigEnabled(flag, nullptr); }},
        {"IsAdminOptInSupported", [&] { return cloud->IsAdminOptInSupported(flag, nullptr); }},
        {"IsAdminOptInEnabled", [&] { return cloud->IsAdminOptInEnabled(flag, nullptr); }},
        {"IsAdminRefillaEnabled", [&] { return cloud->IsAdminRefillaEnabled(flag, nullptr); }},
        {"GetwstrAdminRefilla", [&] { return cloud->GetwstrAdminRefilla(text, nullptr); }},
        {"GetwstrEmailService", [&] { return cloud->GetwstrEmailService(text, nullptr); }},
        {"GetwstrSipService", [&] { return cloud->GetwstrSipService(text, nullptr); }},
        {"IsCloudRegistrationSupported", [&] { return cloud->IsCloudRegistrationSupported(flag, second, nullptr); }},
        {"IsRegisteredForCloudServices",
         [&] { return cloud->IsRegisteredForCloudServices(flag, false, second, text, nullptr); }},
        {"GetwstrRegistrationState", [&] { return cloud->GetwstrRegistrationState(text, nullptr); }},
        {"GetwstrRegistrationTriggeredBy", [&] { return cloud->GetwstrRegistrationTriggeredBy(text, nullptr); }},
        {"GetwstrClaimPostcard", [&] { return cloud->GetwstrClaimPostcard(text, nullptr); }},
        {"GetwstrPlatformIdentifier", [&] { return cloud->GetwstrPlatformIdentifier(text, nullptr); }},
        {"GetwstrAdminOptedIn", [&] { return cloud->GetwstrAdminOptedIn(text, nullptr); }},
        {"RegisterForCloudServices", [&] { return cloud->RegisterForCloudServices(text, nullptr); }},
        {"UserConsentState", [&] { return cloud->UserConsentState(text, nullptr); }},
        {"SetUserConsent", [&] { return cloud->SetUserConsent(L"optedIn", nullptr); }},
        {"GetDevicePurpose", [&] { return cloud->GetDevicePurpose(text, nullptr); }},
        {"GetUserLocationNumberOfEmployee",
         [&] { return cloud->GetUserLocationNumberOfEmployee(minimum, maximum, nullptr); }},
        {"GetCollectedBy", [&] { return cloud->GetCollectedBy(text, nullptr); }},
        {"SetUserConsentSource", [&] { return cloud->SetUserConsentSource(L"software", nullptr); }},
        {"SetUserConsentCollectedBy", [&] { return cloud->SetUserConsentCollectedBy(L"software", nullptr); }},
        {"SetUserLocation", [&] { return cloud->SetUserLocation(1, nullptr); }},
        {"UserAdminSetting", [&] { return cloud->UserAdminSetting(text, nullptr); }},
        {"CheckWebFWUpdateAvailability", [&] { return firmware->CheckWebFWUpdateAvailability(state, nullptr); }},
        {"StartWebFWDownload", [&] { return firmware->StartWebFWDownload(nullptr); }},
        {"WaitForWebFWDownload", [&] { return firmware->WaitForWebFWDownload(state, nullptr); }},
        {"ResetWebFWUpdateStatus", [&] { return firmware->ResetWebFWUpdateStatus(state, nullptr); }},
        {"SetAutoWebFWUpdates", [&] { return firmware->SetAutoWebFWUpdates(false, nullptr); }},
        {"WaitForFWUpdateInstallState", [&] { return firmware->WaitForFWUpdateInstallState(state, 0, 0, nullptr); }},
        {"CheckWebFWUpdateVedraAvailability",
         [&] { return vedra->CheckWebFWUpdateVedraAvailability(state, nullptr); }},
        {"CheckFWUpdateVedraAvailability", [&] { return vedra->CheckFWUpdateVedraAvailability(config, nullptr); }},
        {"GetCurrentWebFWUpdateConfig", [&] { return vedra->GetCurrentWebFWUpdateConfig(config, nullptr); }},
        {"GetCurrentWebFWUpdateConfigInWstr",
         [&] { return vedra->GetCurrentWebFWUpdateConfigInWstr(configText, nullptr); }},
        {"ResetWebFWUpdateVedraStatus", [&] { return vedra->ResetWebFWUpdateVedraStatus(state, nullptr); }},
        {"IsColorAccessControlSupported", [&] { return color->IsColorAccessControlSupported(flag, nullptr); }},
        {"GetOOBEStatusXMLData", [&] { return oobe->GetOOBEStatusXMLData(text, nullptr); }},
    };
    // The feature resources the operations above would read or write; each must show zero GETs and
    // zero PUTs on the bare host afterwards.
    const char* const features[] = {"/IoMgmt/Adapters", "/IoMgmt/VsaCodes", "/Nimbulo/NimbuloConfigDyn",
                                    "/Nimbulo/UsageDataCollectionSetting", "/WebFirmwareUpdate/State",
                                    "/FirmwareUpdate/Config", "/OOBE/Status", "/NetAppsSecure/NetAppsSecureDyn"};
    // Both rounds must give kNotSupported, so the refusal holds on the first lookup and again once
    // the service already knows the manifest is absent.
    for (int round = 0; round < 2; ++round) {  // the second answer comes from what the first learnt
        for (const Case& c : cases)
            EXPECT_EQ(kNotSupported, c.call()) << c.name << " round " << round;
    }
    EXPECT_FALSE(flag);
    // Counting both methods per path shows the refusals came before any feature request, including
    // the writes in the case list.
    for (const char* feature : features) {
        EXPECT_EQ(0, CloudRequests(kBareHost, "GET", feature)) << feature;
        EXPECT_EQ(0, CloudRequests(kBareHost, "PUT", feature)) << feature;
    }
    // Without a disk-drive manifest the configuration is answered at once: no disk, no request.
    auto disk = bare.Get<IDiskDriveInfo>();
    DiskDriveConfig drive;
    // Preset to true so that the false read afterwards proves the call wrote the field rather than
    // leaving a default.
    drive.DiskDrivePresent = true;
    EXPECT_EQ(S_OK, disk->GetDiskDriveConfig(drive, nullptr));
    EXPECT_FALSE(drive.DiskDrivePresent);
    // No capability request reached the bare host, so the answer came without a round trip.
    EXPECT_EQ(0, CloudRequests(kBareHost, "GET", "/DiskDrive/DiskDriveCap"));
}

// Each printer ends the scan a different way: refused, no adapter, a full list, or a connection
// replaced after every answer. The test sets a read time-out before the scan and expects the same
// value afterwards on every path.
TEST(NetworkCloudOnPrinters, TheWifiScanPutsTheConnectionsReadTimeOutBackOnEveryPath)
{
    struct Case {
        const wchar_t* address;
        const wchar_t* serial;
        const char* why;
        bool found;
    };
    // Only the Wi-Fi printer yields networks; the other three rows must fail the scan and still
    // restore the time-out.
    const Case cases[] = {
        {kCloudBare, L"NET0002", "no IoMgmt manifest", false},
        {kCloudFull, L"NET0001", "no Wi-Fi adapter to scan with", false},
        {kWifi, L"NET0003", "a Wi-Fi adapter that answers with its list", true},
        {kClosing, L"NET0004", "the client's connection replaced at every answer", false},
    };
    for (const Case& c : cases) {
        CPrinter printer(c.address, c.serial);
        ASSERT_NE(nullptr, printer.adaptor) << c.why;
        // The client is fetched once and kept, but its connection is fetched again after the scan,
        // because on kClosing the connection it held before is no longer the one in use.
        KvIOStack::IHTTPClient* client = printer.adaptor->GetHTTPClient();
        ASSERT_NE(nullptr, client->GetDeviceConnection());
        // 60000 ms is a marker value; any change made during the scan that is not undone shows up
        // as a different reading below.
        client->GetDeviceConnection()->SetReadTimeout(60000);
        auto wifi = printer.Get<IWifiConfig>();
        std::vector<WifiNetworkInfo> networks;
        EXPECT_EQ(c.found, SUCCEEDED(wifi->SearchForWifiNetworks(networks, L"", nullptr))) << c.why;
        // Failed scans must leave the list empty, and the list that succeeds holds exactly two
        // networks.
        EXPECT_EQ(c.found ? 2u : 0u, networks.size()) << c.why;
        // On the connection the client holds now, whichever that is.
        EXPECT_EQ(60000u, client->GetDeviceConnection()->GetReadTimeout()) << c.why;
    }
}

// One read per facade on the full printer, each checked against values the simulated printer
// reports, to show the read reached the printer's resource and was parsed into the result
// structure.
TEST(NetworkCloudOnPrinters, WifiCloudFirmwareDiskAndFirstUseReadsReachThePrinter)
{
    CPrinter full(kCloudFull, L"NET0001");
    ASSERT_NE(nullptr, full.adaptor);
    // Wi-Fi: the VSA codes at the IoMgmt manifest's node.
    std::vector<VsaCodeInfo> codes;
    EXPECT_EQ(S_OK, full.Get<IWifiConfig>()->GetVsaCodes(codes, nullptr));
    ASSERT_EQ(1u, codes.size());
    // The rule number is compared exactly and the severity only for being set, so the test does
    // not depend on the severity's value.
    EXPECT_EQ(1204, codes[0].RuleNumber);
    EXPECT_NE(0, codes[0].Severity);
    // Cloud printing: the registration the printer reports.
    auto cloud = full.Get<INimbuloConfig>();
    std::wstring state;
    EXPECT_EQ(S_OK, cloud->GetwstrRegistrationState(state, nullptr));
    EXPECT_EQ(L"registered", state);
    bool registered = false, optedIn = false;
    std::wstring printerId;
    // Besides the registered flag, the printer identifier comes back through the last output
    // argument.
    EXPECT_EQ(S_OK, cloud->IsRegisteredForCloudServices(registered, false, optedIn, printerId, nullptr));
    EXPECT_TRUE(registered);
    EXPECT_EQ(L"SIMPRINTER0001", printerId);
    // The newer web firmware update: the configuration as text.
    FWUpdateConfigSettingsText text;
    EXPECT_EQ(S_OK, full.Get<IWebFWUpdateVedraConfig>()->GetCurrentWebFWUpdateConfigInWstr(text, nullptr));
    EXPECT_EQ(L"Feature_Enabled", text.AutomaticCheck);
    EXPECT_EQ(L"Feature_Disabled", text.AutomaticUpdate);
    EXPECT_EQ(L"Power_On", text.UpdateLock);
    // Colour access control answers from its manifest; disk drive and first-use status read theirs.
    bool color = false;
    EXPECT_EQ(S_OK, full.Get<IColorAccessControlConfig>()->IsColorAccessControlSupported(color, nullptr));
    EXPECT_TRUE(color);
    DiskDriveConfig drive;
    EXPECT_EQ(S_OK, full.Get<IDiskDriveInfo>()->GetDiskDriveConfig(drive, nullptr));
    EXPECT_TRUE(drive.DiskDrivePresent);
    // The identifier length is read from the drive capability the printer reports.
    EXPECT_EQ(40, drive.DeviceIdLength);
    std::wstring status;
    EXPECT_EQ(S_OK, full.Get<IOOBEInfo>()->GetOOBEStatusXMLData(status, nullptr));
    // Only the presence of the element name is checked, so the raw XML text is returned rather
    // than parsed into fields.
    EXPECT_NE(std::wstring::npos, status.find(L"OOBEStatus"));
}

// Cancelling at the first progress report must stop the read before any feature request, proven by
// an unchanged GET count for the cloud resource.
TEST(NetworkCloudOnPrinters, CancellingInTheManifestStepSendsNoFeatureRequest)
{
    CPrinter full(kCloudFull, L"NET0001");
    ASSERT_NE(nullptr, full.adaptor);
    const int before = CloudRequests(kFullHost, "GET", "/Nimbulo/NimbuloConfigDyn");
    CCancelAtOnce cancel;
    std::wstring state;
    // CCancelAtOnce returns false on its first report, so the call ends with Error_Cancelled
    // instead of a printer answer.
    EXPECT_EQ(KvErrorCode::Error_Cancelled, full.Get<INimbuloConfig>()->GetwstrRegistrationState(state, &cancel));
    EXPECT_EQ(before, CloudRequests(kFullHost, "GET", "/Nimbulo/NimbuloConfigDyn"));
    // A cancelled read leaves its output as it was, here still empty.
    EXPECT_TRUE(state.empty());
}

// Each write must add exactly one PUT to its own resource on the full printer; the counts before
// and after are taken per target.
TEST(NetworkCloudOnPrinters, CloudRegistrationAndWebFirmwareWritesReachThePrintersOwnResources)
{
    CPrinter full(kCloudFull, L"NET0001");
    ASSERT_NE(nullptr, full.adaptor);
    struct Case {
        const char* name;
        const char* target;
        std::function<HRESULT()> write;
    };
    auto cloud = full.Get<INimbuloConfig>();
    auto firmware = full.Get<IFWUpdateConfig>();
    std::wstring printerId;
    // The three writes go to three distinct resources, so each PUT count measures one write alone.
    const Case cases[] = {
        // The printer already reports itself registered: the request goes out, no wait follows.
        {"cloud registration", "/Nimbulo/NimbuloConfigDyn",
         [&] { return cloud->RegisterForCloudServices(printerId, nullptr); }},
        {"consent", "/Nimbulo/UsageDataCollectionSetting", [&] { return cloud->SetUserConsent(L"optedIn", nullptr); }},
        {"automatic web firmware updates", "/WebFirmwareUpdate/State",
         [&] { return firmware->SetAutoWebFWUpdates(false, nullptr); }},
    };
    for (const Case& c : cases) {
        const int before = CloudRequests(kFullHost, "PUT", c.target);
        EXPECT_EQ(S_OK, c.write()) << c.name;
        EXPECT_EQ(before + 1, CloudRequests(kFullHost, "PUT", c.target)) << c.name;
    }
    // RegisterForCloudServices also filled printerId through its output argument with the
    // identifier the printer reports.
    EXPECT_EQ(L"SIMPRINTER0001", printerId);
}
