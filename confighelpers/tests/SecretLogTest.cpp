// At the most detailed log level the secrets the network and cloud helpers carry (pass phrases,
// WEP keys both ways, the proxy password, the claim postcard, all but the end of a printer id)
// never reach the log file, while their lines do. A program of its own, so that its log settings
// are in place before the first line of any module is written.
#include "confighelpers/tests/NetTestSupport.h"  // Winsock 2 before windows.h

#include <gtest/gtest.h>

#include "confighelpers/IoMgmtDataAdaptorHelper.h"
#include "confighelpers/tests/DetailedLog.h"
#include "confighelpers/NetAppsDynDataAdaptorHelper.h"
#include "confighelpers/NimbuloConfigDynDataAdaptorHelper.h"
#include "confighelpers/WebFirmwareUpdateStateDataAdaptorHelper.h"
#include "documents/VedraResourceTable.h"

namespace {

using namespace KvDeviceModel;
using namespace KvNetTest;

// Drives the I/O management helper through two active Wi-Fi profile writes and one read of the
// access point's profile. Each key therefore passes through the helper in both directions while
// the log is recording.
void ConnectAndReadProfiles()
{
    CNetPrinter printer;
    CManifestInformation manifest;
    // The active-profile type is described twice in the manifest, once under the Wi-Fi adapter and
    // once under the access point adapter, so the type alone does not name one profile.
    manifest.Resources[L"io:IoMgmtResourceType/ActiveProfile"] = {
        Description(L"/IoMgmt/Adapters/Wifi0/Profiles/Active", L"ActiveProfile"),
        Description(L"/IoMgmt/Adapters/AP0/Profiles/Active", L"ActiveProfile")};
    // A resource node that links /IoMgmt/Adapters/AP0 to the Root base with the type
    // AccessPointAdapter. It is embedded in the adapter document served below.
    const std::string node = "<map:ResourceNode><map:ResourceLink><dd:ResourceURI>/IoMgmt/Adapters/AP0</dd:ResourceURI>"
                             "<map:Base>Root</map:Base></map:ResourceLink><map:ResourceType><io:IoMgmtResourceType>"
                             "AccessPointAdapter</io:IoMgmtResourceType></map:ResourceType></map:ResourceNode>";
    printer.Serve(L"io:IoMgmtResourceType/Adapters", L"/IoMgmt/Adapters", "io:Adapters",
                  "<io:Adapter>" + node + "<io:HardwareConfig><dd:Power>on</dd:Power></io:HardwareConfig></io:Adapter>");
    // Registered without a document, since both profile writes below are expected to return S_OK
    // with nothing served at this URI.
    printer.Register(L"io:IoMgmtResourceType/WifiAdapter", L"/IoMgmt/Adapters/Wifi0");
    // SSID and pass phrase travel as xs:hexBinary, so the log must contain neither the plain text
    // nor its Hex() form.
    printer.Serve(L"io:IoMgmtResourceType/ActiveProfile", L"/IoMgmt/Adapters/AP0/Profiles/Active", "io:Profile",
                  "<io:AdapterProfile><io:AccessPointProfile><wifi:SSID>" + Hex("Direct") +
                      "</wifi:SSID><io:KeyInfo><io:WpaPassPhraseInfo><wifi:PassPhrase>" + Hex("DirectSecretPhrase") +
                      "</wifi:PassPhrase></io:WpaPassPhraseInfo></io:KeyInfo></io:AccessPointProfile></io:AdapterProfile>");
    CIoMgmtDataAdaptorHelper helper(printer.Cache(), printer.Client(), &manifest);
    WifiProfileInfo wep;
    wep.SSID = L"Net";
    wep.CommunicationMode = 2;
    wep.EncryptionType = 2;
    wep.Key = L"ABCDE";
    EXPECT_EQ(S_OK, helper.SetActiveWifiProfile(wep, nullptr));
    // Copied so that the SSID and communication mode stay as they were for the first write; only
    // the encryption type and the key change.
    WifiProfileInfo wpa = wep;
    wpa.EncryptionType = 6;
    wpa.Key = L"correct horse battery";
    EXPECT_EQ(S_OK, helper.SetActiveWifiProfile(wpa, nullptr));
    WifiProfileInfo direct;
    EXPECT_EQ(S_OK, helper.GetActiveWifiDirectProfile(direct, nullptr));
    // The pass phrase comes back as text, which shows the hex was decoded and the secret really
    // passed through the helper.
    EXPECT_EQ(L"DirectSecretPhrase", direct.Key);
}

// Reads the proxy password from the printer's document and then writes a different one, covering
// the read and the write of the proxy password.
void ProxyBothWays()
{
    CNetPrinter printer;
    printer.Serve(L"vedra:orvVedraNetAppsDyn", L"/DevMgmt/NetAppsDyn.xml", "nadyn:NetAppsDyn",
                  "<nadyn:ProxyConfig><dd:UserName>ann</dd:UserName><dd:Password>ReadProxySecret</dd:Password>"
                  "</nadyn:ProxyConfig>");
    CNetAppsDynDataAdaptorHelper helper(printer.Cache(), printer.Client());
    ProxyInfo info;
    EXPECT_EQ(S_OK, helper.GetProxyInfo(info, nullptr));
    info.Password = L"WrittenProxySecret";
    EXPECT_EQ(S_OK, helper.SetProxyInfo(info, nullptr));
}

// The cloud helper reads the printer id and the claim postcard. The firmware helper then runs a
// check that times out, so its polling lines are logged as well.
void CloudAndFirmware()
{
    CNetPrinter printer;
    printer.Serve(L"nimb:NimbuloResourceType/NimbuloConfigDyn", L"/Nimbulo/Dyn", "nimb:NimbuloConfigDyn",
                  "<nimb:RegistrationState>registered</nimb:RegistrationState><nimb:PrinterID>PRN-7731-0042"
                  "</nimb:PrinterID><nimb:BeaconState>enabled</nimb:BeaconState>");
    // The whole body of the postcard document is the secret text.
    printer.Serve(L"gc:Gen2CloudServiceResourceType/claimPostcard", L"/Gen2CloudService/Claim/Postcard", "ns3:Postcard",
                  "PostcardSecretText");
    CNimbuloConfigDynDataAdaptorHelper cloud(printer.Cache(), printer.Client());
    std::wstring printerId;
    EXPECT_EQ(S_OK, cloud.RegisterForCloudServices(printerId, nullptr));
    std::wstring postcard;
    EXPECT_EQ(S_OK, cloud.GetwstrClaimPostcard(postcard, nullptr));

    // The action URI is registered without a document, as a target for the check's writes.
    printer.Register(L"fwu:WebFirmwareUpdateElementType/WebFirmwareUpdateAction", L"/WebFWUpdate/Action");
    // After idle and one checking answer the state stays at checking, so the check runs to its
    // time-out and ends with Error_OperationTimeout.
    printer.ServeSequence(L"fwu:WebFirmwareUpdateElementType/WebFirmwareUpdateState", L"/WebFWUpdate/State",
                          {CNetPrinter::Doc("fwu:WebFirmwareUpdateState", "<fwu:AutomaticUpdate>enabled</fwu:AutomaticUpdate>"
                                                                          "<fwu:Status>idle</fwu:Status>"),
                           CNetPrinter::Doc("fwu:WebFirmwareUpdateState", "<fwu:AutomaticUpdate>enabled</fwu:AutomaticUpdate>"
                                                                          "<fwu:Status>checking</fwu:Status>")});
    CWebFirmwareUpdateStateDataAdaptorHelper firmware(printer.Cache(), printer.Client());
    WebFWUpdateState state;
    EXPECT_EQ(KvErrorCode::Error_OperationTimeout, firmware.CheckWebFWUpdateAvailability(state, nullptr));
}

TEST(SecretLog, SecretsNeverReachTheMostDetailedLog)
{
    // Created before any helper runs and read only after all three scenarios, so everything they
    // log ends up in one text.
    CDetailedLog log;
    ConnectAndReadProfiles();
    ProxyBothWays();
    CloudAndFirmware();
    const std::string text = log.Text();
    // Stops here when nothing was logged; otherwise every absence check below would pass on an
    // empty text.
    ASSERT_FALSE(text.empty()) << "the log file was not written";
    // Positive checks show the detailed lines really are written: the firmware timer line and the
    // printer id reduced to its last four characters.
    EXPECT_NE(std::string::npos, text.find("GetFWUpdateStatus tickCountTimer.IsPeriodElapsed HR % 0x83E8FFF5 "));
    EXPECT_NE(std::string::npos, text.find("RegisterForCloudServices PrinterID: ...0042"));
    // Every key, pass phrase, password and the postcard must be absent, together with encoded
    // forms and the id's leading part. Hex() supplies the WPA phrase as it travels on the wire.
    const std::string secrets[] = {
        "ABCDE",           "4142434445", "34313432343334343435", "correct horse battery", Hex("correct horse battery"),
        "DirectSecretPhrase", "ReadProxySecret", "WrittenProxySecret", "PostcardSecretText", "PRN-7731",
    };
    for (const std::string& secret : secrets)
        EXPECT_EQ(std::string::npos, text.find(secret)) << secret;
}

// What carries a secret is read past the disk cache (volatility 0), so it never lands on disk.
TEST(SecretLog, ResourcesWithSecretsAreNeverKeptOnDisk)
{
    // Each resource type that carries one of the secrets checked in the test above.
    const CVedraResourceDescriptor* const carriers[] = {
        &VedraResources::IoMgmtResourceType_ActiveProfile,       // WEP keys and pass phrases
        &VedraResources::NetAppsDyn,                             // the proxy password
        &VedraResources::Gen2CloudServiceResourceType_claimPostcard,
        &VedraResources::NimbuloResourceType_NimbuloConfigDyn,   // the printer id
    };
    for (const CVedraResourceDescriptor* carrier : carriers)
        EXPECT_EQ(0, carrier->Volatility) << KvDocumentsTest::Utf8(carrier->ResourceType);
}

} // namespace
