// The printer search of the update mediator against the device-manager tests' discovery library and
// fake device tree (no network, no multicast): a USB search that fails ends the start-up with the
// error screen instead of a list that only looks empty.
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
#include "foundation/winapi/KernelApi.h"

using KvFakeDiscovery::Event;
using KvTessaro::CTessaroMediator;

namespace
{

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

} // namespace
