// The printer search of the update mediator against the device-manager tests' discovery library and
// fake device tree (no network, no multicast): the update-log lines that name a printer show its
// texts as data, whatever they hold, and a USB search that fails ends the start-up with the error
// screen instead of a list that only looks empty, while one the user cancelled is no failure.
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/TessaroMediator.h"
#include "app/tests/AppTestFiles.h"
#include "devices/DeviceManagerLib.h"
#include "devices/tests/FakeDeviceTree.h"
#include "devices/tests/FakeDiscoveryLibrary.h"
#include "devices/tests/NetworkTestSupport.h"
#include "foundation/utils/KvErrorCode.h"
#include "foundation/utils/Progress.h"
#include "foundation/winapi/KernelApi.h"

using KvFakeDiscovery::Event;
using KvTessaro::CTessaroMediator;

namespace
{

const wchar_t kSearchedModel[] = L"SimPrinter-Alpha";
// A result line for a printer in no device list, as a printer's text would forge it.
const wchar_t kForgedLine[] = L"Updating 127.0.0.99: Sent successful, Device update successful";
const char kForgedLineShown[] = "Updating 127.0.0.99: Sent successful, Device update successful";

// A program folder of its own: the update configuration (a second model, sorted before the searched
// one, that no printer reports), a firmware file and the device list.
class CSearchFolder
{
public:
    CSearchFolder()
    {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        static int next = 0;
        m_path = std::wstring(temp) + L"kv_app_search_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
                 std::to_wstring(next++);
        CreateDirectoryW(m_path.c_str(), nullptr);
        Write(L"UnitRefresh.ini", "[ModelName]\r\n1=SimPrinter-Alpha\r\n2=AAA Never Reported\r\n[DeviceInfo]\r\n"
                                  "UpdateFile=fw.bin\r\n");
        Write(L"fw.bin", "firmware");
    }
    ~CSearchFolder()
    {
        for (const wchar_t* name : {L"UnitRefresh.ini", L"fw.bin", L"devices.ini", L"UnitRefresh.log"})
            DeleteFileW((m_path + L"\\" + name).c_str());
        RemoveDirectoryW(m_path.c_str());
    }
    void Write(const std::wstring& name, const std::string& bytes) const
    {
        KvAppTest::WriteBytes(m_path + L"\\" + name, bytes);
    }
    // The update log with LF line ends.
    std::string Log() const
    {
        std::string text = KvAppTest::ReadBytes(m_path + L"\\UnitRefresh.log");
        for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at))
            text.erase(at, 1);
        return text;
    }
    std::wstring operator/(const wchar_t* name) const { return m_path + L"\\" + name; }

private:
    std::wstring m_path;
};

// A mediator of the folder's program, started with the given arguments.
std::unique_ptr<CTessaroMediator> StartMediator(const CSearchFolder& folder, const std::wstring& arguments)
{
    std::unique_ptr<CTessaroMediator> mediator(new CTessaroMediator());
    mediator->SetProgramPath(folder / L"UnitRefresh.exe");
    mediator->SetInstanceMutexName(L"kv_app_search_" + std::to_wstring(GetCurrentProcessId()));
    const std::wstring commandLine = L"UnitRefresh.exe " + arguments;
    mediator->SetCommandLine(commandLine.c_str());
    mediator->Init();
    return mediator;
}

std::vector<std::string> LinesStartingWith(const std::string& log, const std::string& start)
{
    std::vector<std::string> lines;
    for (size_t at = 0; at < log.size();)
    {
        size_t end = log.find('\n', at);
        if (end == std::string::npos)
            end = log.size();
        if (log.compare(at, start.size(), start) == 0)
            lines.push_back(log.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

TEST(DeviceSearchLog, EveryLineThatNamesAPrinterShowsItsTextsOnThatLine)
{
    // Each text ends a line in its own way before the forged one; shown, each such character is a blank.
    struct Text
    {
        const char* proves;
        std::wstring text;
        std::string shown;
    } const texts[] = {
        {"CR LF", L"a\r\n" + std::wstring(kForgedLine) + L"\r\n", "a  " + std::string(kForgedLineShown) + "  "},
        {"LF alone", L"b\n" + std::wstring(kForgedLine), "b " + std::string(kForgedLineShown)},
        {"CR alone", L"c\r" + std::wstring(kForgedLine), "c " + std::string(kForgedLineShown)},
        {"tab, vertical tab and form feed", L"d\t\x0B\x0C" + std::wstring(kForgedLine), "d   " + std::string(kForgedLineShown)},
        {"NEL and another C1 control", L"e\x85" + std::wstring(kForgedLine) + L"\x9B", "e " + std::string(kForgedLineShown) + " "},
        {"the line and paragraph separators", L"f\x2028" + std::wstring(kForgedLine) + L"\x2029",
         "f " + std::string(kForgedLineShown) + " "},
        {"escape and DEL", L"g\x1B[1A\x7F" + std::wstring(kForgedLine), "g [1A " + std::string(kForgedLineShown)},
    };
    // Three entries of the device list per text, each a printer that reports the text as its host
    // name and its address: one of no configured model (whose model is the text as well), one of the
    // searched model, and one more with the same serial number (a duplicate).
    std::map<std::wstring, KvFakeDiscovery::DeviceInfo> printers;
    std::string deviceList = "[IPAddress]\r\n";
    int entry = 0;
    for (size_t i = 0; i < sizeof texts / sizeof texts[0]; ++i)
        for (int role = 0; role < 3; ++role)
        {
            const std::wstring address = L"127.0.0." + std::to_wstring(40 + entry);
            deviceList += std::to_string(++entry) + "=" + std::string(address.begin(), address.end()) + "\r\n";
            KvFakeDiscovery::DeviceInfo info;
            info.uuid = L"urn:uuid:" + address;
            info.serial = role == 0 ? texts[i].text : L"TEXTS" + std::to_wstring(i);
            info.model = role == 0 ? texts[i].text : kSearchedModel;
            info.hostName = texts[i].text;
            info.ipAddress = texts[i].text;
            info.services = 0x11;
            printers[address] = info;
        }
    KvFakeDiscovery::CFakeDiscoveryLibrary library([&printers](const KvFakeDiscovery::SearchRequest& request) {
        KvFakeDiscovery::SearchAnswer answer;
        const auto found = printers.find(request.text);
        if (found != printers.end())
            answer.events.push_back({Event::Add, found->second, 0});
        return answer;
    });
    KvFakeDiscovery::CScopedDiscoveryLibrary scoped(&library);
    KvNetTest::ClearRecords();
    CSearchFolder folder;
    folder.Write(L"devices.ini", deviceList);
    {
        std::unique_ptr<CTessaroMediator> mediator = StartMediator(folder, L"/c " + (folder / L"devices.ini"));
        ASSERT_TRUE(mediator->InitFromFile());
        ASSERT_TRUE(mediator->SetupDeviceManager());
        mediator->UpdateUserSpecifiedDevices(nullptr);
    }
    const std::string log = folder.Log();
    for (const Text& t : texts)
    {
        const std::string& shown = t.shown;
        const std::string expected[] = {
            shown + " (" + shown + ") found but reported as " + shown + "\n" + shown + " (" + shown +
                ") found but reported as " + shown + "\n",
            shown + " (" + shown + ") found but reported as SimPrinter-Alpha\n" + shown + " found\n",
            shown + " (" + shown + ") found but reported as SimPrinter-Alpha\nDuplicate " + shown + " (" + shown +
                ") found\n",
        };
        for (const std::string& lines : expected)
            EXPECT_NE(std::string::npos, log.find(lines)) << t.proves << ": the update log lacks\n" << lines << "\n" << log;
    }
    EXPECT_EQ(std::vector<std::string>(), LinesStartingWith(log, "Updating")) << "lines of the printers' making";
    KvNetTest::ClearRecords();
}

TEST(DeviceSearchLog, AUsbSearchThatFailsEndsOnTheErrorScreenWithoutANetworkSearch)
{
    KvFakeDiscovery::CFakeDiscoveryLibrary library(
        [](const KvFakeDiscovery::SearchRequest&) { return KvFakeDiscovery::SearchAnswer(); });
    KvFakeDiscovery::CScopedDiscoveryLibrary scoped(&library);
    KvFakeTree::FakeTree tree = KvFakeTree::CompositePrinterTree();
    tree.failures[L"SetupDiGetClassDevs USB"] = ERROR_ACCESS_DENIED;
    // The fakes bring a mock kernel for the device tests' sleeps; the mediator keeps the real one.
    KvWinApi::IKernelApi* const kernel = g_pKernelApi;
    KvFakeTree::CFakeWindows fakes(tree);
    g_pKernelApi = kernel;
    CSearchFolder folder;
    {
        std::unique_ptr<CTessaroMediator> mediator = StartMediator(folder, L"");
        EXPECT_EQ(S_OK, mediator->InitializeDevices());
        // What the start-up screen hands to the error screen: the run then ends with 1359.
        EXPECT_EQ(KvTessaro::kErrorSearchFailed, mediator->GetPendingError());
        EXPECT_TRUE(mediator->GetDeviceList().empty());
    }
    EXPECT_TRUE(library.searches.empty()) << "the network was searched after the USB search had failed";
    const std::string log = folder.Log();
    EXPECT_NE(std::string::npos, log.find("KRV is running in normal mode.\n")) << log;
    EXPECT_EQ(1u, LinesStartingWith(log, "USB device search failed (error 0x").size()) << log;
}

// A user who has pressed Cancel: every report of the search answers "stop".
class CCancellingProgress : public KvUtils::CProgress
{
public:
    bool OnProgress(double, int, va_list) override { return false; }
};

TEST(DeviceSearchLog, AUsbSearchTheUserCancelledIsNoFailedSearch)
{
    KvFakeTree::FakeTree tree = KvFakeTree::CompositePrinterTree();
    KvWinApi::IKernelApi* const kernel = g_pKernelApi;
    KvFakeTree::CFakeWindows fakes(tree);
    g_pKernelApi = kernel;
    CSearchFolder folder;
    {
        std::unique_ptr<CTessaroMediator> mediator = StartMediator(folder, L"");
        ASSERT_TRUE(mediator->SetupDeviceManagerForSearch());
        CCancellingProgress user;
        KvUtils::CProgressAggregator progress(&user, 1);
        EXPECT_EQ(KvErrorCode::Error_Cancelled, mediator->DoLocalDiscovery(&progress));
        // The same search without a cancel finds the printer: the cancel, not the tree, ended it.
        KvUtils::CProgressAggregator going(nullptr, 1);
        EXPECT_EQ(S_OK, mediator->DoLocalDiscovery(&going));
    }
    const std::string log = folder.Log();
    EXPECT_EQ(std::vector<std::string>(), LinesStartingWith(log, "USB device search failed")) << log;
}

} // namespace
