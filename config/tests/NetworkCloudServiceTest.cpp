// The network, Wi-Fi, cloud and web firmware update facades end to end through the configuration
// service on the network fleet (127.67.6.0/24, HTTP 8080): the Wi-Fi scan with the printer's
// 202 answers, the bodies the printers recorded against the helpers' golden files, and, at the
// most detailed log level, no secret in the log or the disk cache. A program of its own, so that
// its log settings are in place before the first line is written; the long waits run on the
// scripted clock.
#include "config/tests/ConfigTestSupport.h"  // Winsock 2 before windows.h

#include <gtest/gtest.h>

#include <functional>

#include "confighelpers/tests/DetailedLog.h"
#include "config/FWUpdateConfig.h"
#include "config/NetAppsConfig.h"
#include "config/NetworkConfig.h"
#include "config/NimbuloConfig.h"
#include "config/WifiConfig.h"
#include "documents/KvResultCodes.h"
#include "documents/XmlFileCache.h"
#include "documents/tests/DocumentsTestSupport.h"
#include "foundation/utils/tests/UtilsTestSupport.h"

using namespace KvDeviceModel;
using KvConfigTest::CTestDevice;
using KvConfigTest::PrinterBodies;
using KvUtils::TDisposablePtr;

namespace {

const char kFirmwareHost[] = "127.67.6.1";  // runs the web firmware update
const char kWifiHost[] = "127.67.6.3";      // Wi-Fi and access-point adapters

// Every long wait of the procedures moves this clock instead of sleeping; the 5000 ms waits are
// the scan's.
class CCountingClock : public KvUtilsTest::ScriptedKernelApi {
public:
    void Sleep(DWORD milliseconds) override
    {
        waits += milliseconds == 5000 ? 1 : 0;
        ScriptedKernelApi::Sleep(milliseconds);
    }
    int waits = 0;
};

// A printer of the network fleet on its HTTP port.
struct CPrinter : KvConfigTest::CServicePrinter {
    CPrinter(const char* host, const wchar_t* serial) : CServicePrinter(Address(host).c_str(), serial) {}
    static std::wstring Address(const std::string& host) { return std::wstring(host.begin(), host.end()) + L":8080"; }
    std::wstring CacheFolder()
    {
        auto* concrete = dynamic_cast<CConfigService*>(service.Get());
        auto* files = concrete ? dynamic_cast<CXmlFileCache*>(concrete->GetXmlFileCache()) : nullptr;
        return files ? files->GetCacheRootPath() : std::wstring();
    }
};

std::string Hex(const std::string& bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (unsigned char c : bytes) {
        text.push_back(digits[c >> 4]);
        text.push_back(digits[c & 0x0F]);
    }
    return text;
}

// Every file below the folder, read whole.
void ReadTree(const std::wstring& folder, std::string& text)
{
    WIN32_FIND_DATAW found;
    HANDLE search = ::FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..")
            continue;
        const std::wstring path = folder + L"\\" + name;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            ReadTree(path, text);
            continue;
        }
        HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            continue;
        char buffer[4096];
        DWORD read = 0;
        while (::ReadFile(file, buffer, sizeof(buffer), &read, nullptr) && read > 0)
            text.append(buffer, read);
        ::CloseHandle(file);
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
}

WifiProfileInfo Profile(int32_t encryption, const wchar_t* key, int32_t keyIndex)
{
    WifiProfileInfo profile;
    profile.SSID = L"Caf\u00e9 Net";
    profile.CommunicationMode = 2;
    profile.EncryptionType = encryption;
    profile.Key = key;
    profile.WEPKeyIndex = keyIndex;
    return profile;
}

class NetworkCloudService : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_log = new KvNetTest::CDetailedLog(); }
    static void TearDownTestSuite()
    {
        delete s_log;
        s_log = nullptr;
    }
    // The scan's still-scanning answers and the web firmware update's states are scripted from the
    // printers' start: each test begins there, on every run against the same fleet.
    void SetUp() override
    {
        ASSERT_TRUE(KvConfigTest::ResetPrinter(kFirmwareHost, 8080));
        ASSERT_TRUE(KvConfigTest::ResetPrinter(kWifiHost, 8080));
    }
    static KvNetTest::CDetailedLog* s_log;
    CCountingClock m_clock;
    KvUtilsTest::ScopedApi<KvWinApi::IKernelApi> m_scoped{g_pKernelApi, &m_clock};
};
KvNetTest::CDetailedLog* NetworkCloudService::s_log = nullptr;

TEST_F(NetworkCloudService, TheWifiScanWaitsOutTheStillScanningAnswersAndReadsTheNetworks)
{
    CPrinter printer(kWifiHost, L"NET0003");
    auto wifi = printer.Get<IWifiConfig>();
    ASSERT_TRUE(wifi);
    bool supported = false;
    EXPECT_EQ(S_OK, wifi->IsWifiSupported(supported, nullptr));
    EXPECT_TRUE(supported);
    struct Case {
        const char* proves;
        const wchar_t* ssid;
        int waits;
    } const cases[] = {
        {"the whole scan answers at once", L"", 0},
        {"the named network answers 202, 202, then its list", L"Caf\u00e9", 2},
    };
    const char* const scan = "/IoMgmt/Adapters/Wifi0/WifiNetworks/Caf%C3%A9";
    const int scansBefore = KvConfigTest::CountPrinterRequests(kWifiHost, 8080, "GET", scan);
    for (const Case& c : cases) {
        const int before = m_clock.waits;
        std::vector<WifiNetworkInfo> networks;
        EXPECT_EQ(S_OK, wifi->SearchForWifiNetworks(networks, c.ssid, nullptr)) << c.proves;
        EXPECT_EQ(c.waits, m_clock.waits - before) << c.proves;
        ASSERT_EQ(2u, networks.size()) << c.proves;
        EXPECT_EQ(L"AB", networks[0].SSID) << c.proves;
        EXPECT_EQ(4, networks[0].SignalStrength) << c.proves;
        EXPECT_EQ(L"SimNet", networks[1].SSID) << c.proves;
    }
    EXPECT_EQ(scansBefore + 3, KvConfigTest::CountPrinterRequests(kWifiHost, 8080, "GET", scan))
        << "the SSID goes out as its UTF-8 bytes, percent-encoded";
    WifiProfileInfo active;
    EXPECT_EQ(S_OK, wifi->GetActiveWifiProfile(active, nullptr));
    EXPECT_EQ(L"SimNet", active.SSID);
}

TEST_F(NetworkCloudService, BodiesTheFacadesSendEqualTheHelpersGoldenFiles)
{
    CPrinter firmwarePrinter(kFirmwareHost, L"NET0001");
    CPrinter wifiPrinter(kWifiHost, L"NET0003");
    auto firmware = firmwarePrinter.Get<IFWUpdateConfig>();
    auto wifi = wifiPrinter.Get<IWifiConfig>();
    auto network = wifiPrinter.Get<INetworkConfig>();
    auto netApps = wifiPrinter.Get<INetAppsConfig>();
    auto cloud = wifiPrinter.Get<INimbuloConfig>();
    ASSERT_TRUE(firmware && wifi && network && netApps && cloud);
    std::wstring printerId;
    WebFWUpdateState state;
    IPSettings manual;
    manual.PortType = 7;
    manual.IPv4.Addresses = {{L"192.168.1.20", L"255.255.255.0", L"192.168.1.1", 6}};
    struct Case {
        const char* host;
        const char* target;
        std::function<HRESULT()> send;
        std::vector<const wchar_t*> golden;  // the bodies this call sends, in order
    } const cases[] = {
        {kWifiHost, "/Nimbulo/NimbuloConfigDyn", [&] { return cloud->RegisterForCloudServices(printerId, nullptr); },
         {L"CloudRegistration.xml"}},
        // The printer's last update failed to install: reset, then check.
        {kFirmwareHost, "/WebFirmwareUpdate/Action",
         [&] { return firmware->CheckWebFWUpdateAvailability(state, nullptr); }, {L"WebFWReset.xml", L"WebFWCheck.xml"}},
        {kFirmwareHost, "/WebFirmwareUpdate/State", [&] { return firmware->SetAutoWebFWUpdates(false, nullptr); },
         {L"WebFWAutomaticUpdateDisabled.xml"}},
        {kWifiHost, "/IoMgmt/Adapters/Wifi0/Profiles/Active",
         [&] { return wifi->SetActiveWifiProfile(Profile(2, L"ABCDE", 3), nullptr); }, {L"WifiWEP.xml"}},
        {kWifiHost, "/IoMgmt/Adapters/Wifi0/Profiles/Active",
         [&] { return wifi->SetActiveWifiProfile(Profile(6, L"correct horse", 0), nullptr); }, {L"WifiWPA.xml"}},
        {kWifiHost, "/IoMgmt/Adapters/Wifi0/Profiles/Active", [&] { return network->SetConfigMethod(manual, nullptr); },
         {L"ManualIP.xml"}},
        {kWifiHost, "/DevMgmt/NetAppsDyn.xml",
         [&] { return netApps->SetProxyInfo({L"http://proxy.test", L"8080x", L"ann", L"s3cret"}, nullptr); },
         {L"Proxy.xml"}},
        {kWifiHost, "/DevMgmt/NetAppsDyn.xml", [&] { return netApps->SetDirectPrint(L"enabled", nullptr); },
         {L"DirectPrint.xml"}},
        // The printer offers no "homeWorkUse" purpose: the older firmware's form.
        {kWifiHost, "/Nimbulo/UsageDataCollectionSetting", [&] { return cloud->SetUserLocation(61, nullptr); },
         {L"UserLocation61Older.xml"}},
        {kWifiHost, "/Nimbulo/UsageDataCollectionSetting", [&] { return cloud->SetUserConsent(L"optedIn", nullptr); },
         {L"ConsentOptedIn.xml"}},
    };
    for (const Case& c : cases) {
        const size_t before = PrinterBodies(c.host, 8080, "PUT", c.target).size();
        EXPECT_EQ(S_OK, c.send()) << c.target << " " << KvDocumentsTest::Utf8(c.golden[0]);
        const std::vector<std::string> bodies = PrinterBodies(c.host, 8080, "PUT", c.target);
        ASSERT_EQ(before + c.golden.size(), bodies.size()) << KvDocumentsTest::Utf8(c.golden[0]);
        for (size_t i = 0; i < c.golden.size(); ++i)
            EXPECT_EQ(KvDocumentsTest::Golden(c.golden[i]), bodies[before + i]) << KvDocumentsTest::Utf8(c.golden[i]);
    }
    EXPECT_EQ(1, state.Status) << "available";
}

// The whole update on one facade: the check, the download session it keeps between calls, its
// steps up to "installReady", then the install wait up to "installSuccess".
TEST_F(NetworkCloudService, TheWebFirmwareUpdateRunsFromTheCheckToTheInstall)
{
    CPrinter printer(kFirmwareHost, L"NET0001");
    auto firmware = printer.Get<IFWUpdateConfig>();
    ASSERT_TRUE(firmware);
    const size_t sessions = PrinterBodies(kFirmwareHost, 8080, "POST", "/WebFirmwareUpdate/Session").size();
    WebFWUpdateState state;
    ASSERT_EQ(S_OK, firmware->CheckWebFWUpdateAvailability(state, nullptr));
    EXPECT_EQ(1, state.Status) << "available";
    EXPECT_EQ(3, state.UpdateType) << "recommended";
    ASSERT_EQ(S_OK, firmware->StartWebFWDownload(nullptr));
    EXPECT_EQ(sessions + 1, PrinterBodies(kFirmwareHost, 8080, "POST", "/WebFirmwareUpdate/Session").size());
    state = WebFWUpdateState();
    EXPECT_EQ(S_OK, firmware->WaitForWebFWDownload(state, nullptr));
    EXPECT_EQ(10, state.Status) << "installReady";
    EXPECT_EQ(S_OK, firmware->WaitForFWUpdateInstallState(state, 120000, 4000, nullptr));
    EXPECT_EQ(11, state.Status) << "installSuccess";
}

// Runs after the others (gtest keeps the order of a file): everything above went through the log.
TEST_F(NetworkCloudService, NoSecretReachesTheMostDetailedLogOrTheDiskCache)
{
    CPrinter printer(kWifiHost, L"NET0003");
    auto wifi = printer.Get<IWifiConfig>();
    auto netApps = printer.Get<INetAppsConfig>();
    auto cloud = printer.Get<INimbuloConfig>();
    ASSERT_TRUE(wifi && netApps && cloud);
    WifiProfileInfo profile;
    EXPECT_EQ(S_OK, wifi->GetActiveWifiProfile(profile, nullptr));
    EXPECT_EQ(S_OK, wifi->GetActiveWifiDirectProfile(profile, nullptr));
    EXPECT_EQ(S_OK, wifi->SetActiveWifiProfile(Profile(2, L"ABCDE", 3), nullptr));
    ProxyInfo proxy;
    EXPECT_EQ(S_OK, netApps->GetProxyInfo(proxy, nullptr));
    EXPECT_EQ(L"test-only", proxy.Password);
    std::wstring text;
    EXPECT_EQ(S_OK, cloud->GetwstrClaimPostcard(text, nullptr));
    bool registered = false, optedIn = false;
    EXPECT_EQ(S_OK, cloud->IsRegisteredForCloudServices(registered, false, optedIn, text, nullptr));
    EXPECT_EQ(S_OK, cloud->RegisterForCloudServices(text, nullptr));

    const std::string log = s_log->Text();
    ASSERT_FALSE(log.empty()) << "the log file was not written";
    EXPECT_NE(std::string::npos, log.find("PrinterID: ...0001"));
    std::string cached;
    ReadTree(printer.CacheFolder(), cached);
    ASSERT_FALSE(cached.empty()) << "nothing was cached on disk";
    const std::string secrets[] = {
        "ABCDE", Hex("ABCDE"), Hex(Hex("ABCDE")), "correct horse", Hex("correct horse"), "s3cret",
        "test-only", Hex("test-only"), "0A0B0C0D0E", "U2ltdWxhdGVkIHBvc3RjYXJk", "SIMPRINTER",
    };
    for (const std::string& secret : secrets) {
        EXPECT_EQ(std::string::npos, log.find(secret)) << "log: " << secret;
        EXPECT_EQ(std::string::npos, cached.find(secret)) << "disk cache: " << secret;
    }
}

} // namespace
