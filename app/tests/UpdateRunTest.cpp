// The update run as the command thread runs it, against simulated printers on loopback
// (update_fleet.json) with a clock whose long sleeps pass quickly: what validates an update made
// without a target version, which version a download identifier of several folders takes, how a
// printer that could not be asked is listed, that the readiness check pauses between its questions,
// and that the screens waiting for the device initialisation and the update run hear of their end
// whatever was thrown on the way (the headless test UI, loaded in-process, records what it was
// told). Also the update log as two processes append to it at once.
#include <winsock2.h>
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/CommandGuard.h"
#include "app/TessaroMediator.h"
#include "app/tests/AppTestFiles.h"
#include "app/tests/CompressedClock.h"
#include "config/tests/ConfigTestSupport.h"
#include "devices/DeviceManagerLib.h"

using namespace KvTessaro;

namespace
{

const wchar_t kModel[] = L"SimPrinter-Alpha";

std::wstring Environment(const wchar_t* name)
{
    wchar_t buffer[4096];
    const DWORD length = GetEnvironmentVariableW(name, buffer, 4096);
    return length > 0 && length < 4096 ? std::wstring(buffer, length) : std::wstring();
}

// A path of the Linux side as this program under Wine names it.
std::wstring WindowsPath(std::wstring path)
{
    for (wchar_t& c : path)
        if (c == L'/')
            c = L'\\';
    return L"Z:" + path;
}

using KvAppTest::ReadBytes;
using KvAppTest::WriteBytes;

std::string Narrow(const std::wstring& text)
{
    return std::string(text.begin(), text.end());
}

size_t Count(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

// A firmware image that names the version the simulated printer installs from it.
std::string Firmware(const std::wstring& version)
{
    std::string image = "SIMFW-VERSION=" + Narrow(version) + "\n";
    for (int i = 0; image.size() < 64 * 1024; ++i)
        image += static_cast<char>('a' + i % 26);
    return image;
}

// A fresh program folder below the temp folder: configuration, firmware and update log live there,
// and the per-version folders beside them.
class CProgramFolder
{
public:
    CProgramFolder()
    {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        m_path = std::wstring(temp) + L"kvapp" + std::to_wstring(GetCurrentProcessId()) + L"_" +
                 std::to_wstring(s_next++);
        CreateDirectoryW(m_path.c_str(), nullptr);
    }
    ~CProgramFolder() { Remove(m_path); }
    std::wstring operator/(const std::wstring& name) const { return m_path + L"\\" + name; }

private:
    static void Remove(const std::wstring& folder)
    {
        WIN32_FIND_DATAW found;
        HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
        if (search != INVALID_HANDLE_VALUE)
        {
            do
            {
                const std::wstring name = found.cFileName;
                if (name == L"." || name == L"..")
                    continue;
                if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                    Remove(folder + L"\\" + name);
                else
                    DeleteFileW((folder + L"\\" + name).c_str());
            } while (FindNextFileW(search, &found));
            FindClose(search);
        }
        RemoveDirectoryW(folder.c_str());
    }

    static int s_next;
    std::wstring m_path;
};
int CProgramFolder::s_next = 0;

// Points the kernel wrapper at a substitute for the scope of a test.
class CScopedKernel
{
public:
    explicit CScopedKernel(KvWinApi::IKernelApi* kernel) : m_saved(g_pKernelApi) { g_pKernelApi = kernel; }
    ~CScopedKernel() { g_pKernelApi = m_saved; }

private:
    KvWinApi::IKernelApi* m_saved;
};

// What a faulty layer below might throw: nothing the standard library knows.
struct CForeignFault
{
};

// The compressed clock, and one kernel call that throws something foreign: a sleep of a given
// length, thread creation, or opening a file whose name holds a marker.
class CFaultingKernelApi : public KvAppTest::CCompressedClockKernelApi
{
public:
    CFaultingKernelApi() : CCompressedClockKernelApi(10000, 100) {}
    DWORD throwOnSleep = 0;
    bool throwOnCreateThread = false;
    std::wstring throwOnFile;
    DWORD countSleepsOf = 0;
    std::atomic<int> countedSleeps{0};

    void Sleep(DWORD milliseconds) override
    {
        if (throwOnSleep != 0 && milliseconds == throwOnSleep)
            throw CForeignFault();
        if (milliseconds == countSleepsOf)
            ++countedSleeps;
        CCompressedClockKernelApi::Sleep(milliseconds);
    }
    HANDLE CreateThread(LPSECURITY_ATTRIBUTES security, SIZE_T stack, LPTHREAD_START_ROUTINE start, LPVOID parameter,
                        DWORD flags, LPDWORD id) override
    {
        if (throwOnCreateThread)
            throw CForeignFault();
        return CCompressedClockKernelApi::CreateThread(security, stack, start, parameter, flags, id);
    }
    HANDLE CreateFile(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security, DWORD disposition,
                      DWORD attributes, HANDLE templateFile) override
    {
        if (!throwOnFile.empty() && std::wstring(name).find(throwOnFile) != std::wstring::npos)
            throw CForeignFault();
        return CCompressedClockKernelApi::CreateFile(name, access, share, security, disposition, attributes,
                                                     templateFile);
    }
};

// One mediator as the program has it after start-up: the update configuration of a program folder,
// its update log, the test UI, and rows for printers given by address and serial number.
class UpdateRun : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(S_OK, KvDeviceManager::InitDeviceManagerLib());
        ASSERT_EQ(S_OK, KvDeviceManager::OpenDeviceManager(&m_manager));
        m_recordPath = folder / L"ui.txt";
        SetEnvironmentVariableW(L"KV_TESTUI_RECORD", m_recordPath.c_str());
        m_mediator.reset(new CTessaroMediator());
        m_mediator->SetProgramPath(folder / L"UnitRefresh.exe");
        m_mediator->SetInstanceMutexName(L"kv_app_tests_" + std::to_wstring(GetCurrentProcessId()));
        WriteBytes(folder / L"UnitRefresh.ini",
                  "[ModelName]\n1=SimPrinter-Alpha\n[DeviceInfo]\nUpdateFile=fw.bin\nTimeOut=10\n");
        // A version no printer of the fleet had before, also when the fleet outlives one run.
        m_firmwareVersion = L"2.0." + std::to_wstring(GetTickCount64());
        WriteBytes(folder / L"fw.bin", Firmware(m_firmwareVersion));
        ASSERT_TRUE(m_mediator->CreateLog(folder / L"UnitRefresh.log"));
        ASSERT_TRUE(m_mediator->InitFromFile());
        const std::wstring ui = Environment(L"KV_TESTUI_DLL");
        ASSERT_FALSE(ui.empty());
        ASSERT_EQ(S_OK, m_mediator->GetTessaroColleague().LoadUI(L"", WindowsPath(ui), false));
    }
    void TearDown() override
    {
        m_mediator->GetTessaroColleague().UnloadUI();
        m_mediator.reset();
        for (KvDeviceManager::IDevice* device : m_devices)
            m_manager->CloseDevice(device);
        KvDeviceManager::CloseDeviceManager(m_manager);
        KvDeviceManager::TermDeviceManagerLib();
        SetEnvironmentVariableW(L"KV_TESTUI_RECORD", nullptr);
    }

    DeviceListEntry* AddPrinter(const wchar_t* address, const wchar_t* serial)
    {
        KvDeviceManager::IDevice* device = nullptr;
        EXPECT_EQ(S_OK, m_manager->InitNetworkDeviceManually(address, kModel, serial, &device));
        m_devices.push_back(device);
        DeviceListEntry* row = m_mediator->AddNewDeviceToList();
        m_mediator->UpdateRow(row, [&](DeviceListEntry& r) {
            r.Device = device;
            r.SerialNumber = serial;
            r.PortAddress = address;
            m_mediator->AssignUnverifiedFirmware(r);
        });
        return row;
    }
    // Selects every row and runs the update as the command thread does.
    HRESULT Update()
    {
        for (DeviceListEntry* row : m_mediator->PickRows([](const DeviceListEntry&) { return true; }))
            m_mediator->UpdateRow(row, [](DeviceListEntry& r) { r.Selected = true; });
        m_mediator->StartUpdate();
        return KvBusinessLogic::RunCommandWork(L"update", [this]() { return m_mediator->UnitRefresh(); });
    }
    // The update log so far (the mediator writes each piece in one write).
    std::string Log()
    {
        std::string text = ReadBytes(folder / L"UnitRefresh.log");
        for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 1))
            text.erase(at, 1);
        return text;
    }
    std::string Record() { return ReadBytes(m_recordPath); }
    // The complete firmware streams a simulated printer recorded.
    static size_t FirmwareStreams(const wchar_t* serial)
    {
        const std::wstring records = Environment(L"KV_APP_FLEET_RECORDS");
        return Count(ReadBytes(WindowsPath(records) + L"\\" + serial + L".events.jsonl"), "\"event\": \"firmware\"");
    }

    // Writes a per-version folder: its version, its firmware (which installs that version) and the
    // download identifiers it lists.
    void WriteVersionFolder(const std::wstring& name, const std::wstring& version, const std::string& downloadId)
    {
        CreateDirectoryW((folder / name).c_str(), nullptr);
        WriteBytes(folder / (name + L"\\UnitRefresh.ini"),
                   "[DeviceInfo]\nUpdateFile=fw.bin\nFirmwareVersion=" + Narrow(version) + "\n[DownloadID]\n1=" +
                       downloadId + "\n");
        WriteBytes(folder / (name + L"\\fw.bin"), Firmware(version));
    }
    // Changes the simulated printer through its control channel (JSON of its state's fields); true
    // when it did.
    static bool ChangePrinter(const wchar_t* address, const std::string& change)
    {
        return KvConfigTest::AskPrinterControl(Narrow(address), 80, "POST", "/_sim/state", change).compare(
                   0, 12, "HTTP/1.1 200") == 0;
    }
    // Back to its scenario's start; a printer refuses while it installs, which a test before may have
    // left it doing (a few seconds): far beyond that, it is asked again for up to a minute.
    static bool ResetSimulatedPrinter(const wchar_t* address)
    {
        const ULONGLONG deadline = GetTickCount64() + 60000;
        while (!KvConfigTest::ResetPrinter(Narrow(address), 80))
        {
            if (GetTickCount64() >= deadline)
                return false;
            ::Sleep(200);
        }
        return true;
    }
    // The version the printer runs once it is done with the firmware it took: a printer that already
    // reported the target version may only now install and restart, and answers nothing meanwhile.
    // Asked until it is idle again, for up to a minute.
    static std::string PrinterVersion(const wchar_t* address)
    {
        const ULONGLONG deadline = GetTickCount64() + 60000;
        for (;;)
        {
            const std::string state = KvConfigTest::AskPrinterControl(Narrow(address), 80, "GET", "/_sim/state");
            const std::string version = JsonText(state, "version");
            if (!version.empty() && JsonText(state, "install_state") == "idle")
                return version;
            if (GetTickCount64() >= deadline)
                return std::string();
            ::Sleep(200);
        }
    }
    // The text of a key of the simulated printer's state (JSON), empty when it has none.
    static std::string JsonText(const std::string& json, const std::string& name)
    {
        const std::string key = "\"" + name + "\": \"";
        const size_t at = json.find(key);
        if (at == std::string::npos)
            return std::string();
        const size_t start = at + key.size();
        const size_t end = json.find('"', start);
        return end == std::string::npos ? std::string() : json.substr(start, end - start);
    }

    CProgramFolder folder;
    std::wstring m_firmwareVersion; // the version fw.bin installs
    std::unique_ptr<CTessaroMediator> m_mediator;
    KvDeviceManager::IDeviceManager* m_manager = nullptr;
    std::vector<KvDeviceManager::IDevice*> m_devices;
    std::wstring m_recordPath;
};

TEST_F(UpdateRun, WithoutATargetOnlyAChangedVersionValidates)
{
    CFaultingKernelApi clock;
    CScopedKernel kernel(&clock);
    struct Case
    {
        const wchar_t* address;
        const wchar_t* serial;
        bool firmwareOfItsOwnVersion; // the file names the version the printer reports now
        std::string changeAfterSearch; // what the printer becomes between the search and the update
        const char* line;             // the row's line of the update log, after "Updating <address>: "
        DeviceStatus status;
        int streams; // firmware streams the printer took
    } cases[] = {
        {L"127.72.5.16", L"APPNEW", false, "", "Sent successful, Device update successful\n", UpdateSuccessful, 1},
        // Takes the file, restarts, comes back with the version it had: it rejected the file.
        {L"127.72.5.17", L"APPOLD", false, "", "Sent successful, FW validation timeout!\nDevice update failed\n",
         UpdateFailed, 1},
        {L"127.72.5.18", L"APPSAME", true, "", "Sent successful, FW validation timeout!\nDevice update failed\n",
         UpdateFailed, 1},
        // Its version cannot be read: nothing could tell an update from a rejected file.
        {L"127.72.5.19", L"APPNOVER", false, "", "Sent failed: Firmware version unknown!\n", UpdateFailed, 0},
        // The version from before is the one read just before the transfer, not the search's. An
        // earlier update ended after its time-out: the printer already runs what the file installs,
        // and coming back with it again is no update.
        {L"127.72.5.22", L"APPMOVED", false, "{\"version\": \"" + Narrow(m_firmwareVersion) + "\"}",
         "Sent successful, FW validation timeout!\nDevice update failed\n", UpdateFailed, 1},
        // Its version can no longer be read: the search's tells nothing about now.
        {L"127.72.5.23", L"APPGOESMUTE", false, "{\"profile\": \"malformed-xml\"}",
         "Sent failed: Firmware version unknown!\n", UpdateFailed, 0},
    };
    std::vector<DeviceListEntry*> rows;
    std::vector<size_t> streamsBefore;
    for (const Case& c : cases)
    {
        if (!c.changeAfterSearch.empty())
            ASSERT_TRUE(ResetSimulatedPrinter(c.address)) << c.serial;
        rows.push_back(AddPrinter(c.address, c.serial));
        streamsBefore.push_back(FirmwareStreams(c.serial));
    }
    m_mediator->SpawnVEDRAQueries();
    for (size_t i = 0; i < rows.size(); ++i)
    {
        const Case& c = cases[i];
        const DeviceListEntry row = m_mediator->CopyRow(rows[i]);
        if (!c.changeAfterSearch.empty())
        {
            EXPECT_EQ(L"1.0.0", row.FirmwareVersion) << c.serial;
            ASSERT_TRUE(ChangePrinter(c.address, c.changeAfterSearch)) << c.serial;
        }
        if (!c.firmwareOfItsOwnVersion)
            continue;
        ASSERT_FALSE(row.FirmwareVersion.empty()) << c.serial;
        WriteBytes(folder / L"same.bin", Firmware(row.FirmwareVersion));
        m_mediator->UpdateRow(rows[i], [this](DeviceListEntry& r) { r.FirmwareFile = folder / L"same.bin"; });
    }

    EXPECT_EQ(S_OK, Update());

    const std::string log = Log();
    for (size_t i = 0; i < rows.size(); ++i)
    {
        const Case& c = cases[i];
        EXPECT_EQ(1u, Count(log, "Updating " + Narrow(c.address) + ": " + c.line)) << c.serial << "\n" << log;
        EXPECT_EQ(c.status, m_mediator->CopyRow(rows[i]).Status) << c.serial;
        EXPECT_EQ(streamsBefore[i] + c.streams, FirmwareStreams(c.serial)) << c.serial;
        if (!c.changeAfterSearch.empty())
            EXPECT_TRUE(ResetSimulatedPrinter(c.address)) << c.serial;
    }
    const std::string record = Record();
    EXPECT_EQ(1u, Count(record, "CloseOverallProgressBar\nEnableDeviceList\n")) << record;
}

TEST_F(UpdateRun, AnIdentifierInTwoFoldersTakesTheNewestVersion)
{
    CFaultingKernelApi clock;
    CScopedKernel kernel(&clock);
    const wchar_t address[] = L"127.72.5.21"; // runs 2.10.0
    ASSERT_TRUE(ResetSimulatedPrinter(address));
    // 2.9.0 is the folder listed last and the version last in text order: neither may decide.
    WriteVersionFolder(L"v210", L"2.10.0", "5EED000000000021");
    WriteVersionFolder(L"v29", L"2.9.0", "5EED000000000021");
    WriteBytes(folder / L"UnitRefresh.ini", "[ModelName]\n1=SimPrinter-Alpha\n[DeviceInfo]\nUpdateFile=fw.bin\n"
                                            "TimeOut=10\nVerifyDownloadID=1\n[FolderList]\n1=v210\n2=v29\n");
    ASSERT_TRUE(m_mediator->InitFromFile());
    DeviceListEntry* row = AddPrinter(address, L"APPTWOFOLDERS");
    m_mediator->SpawnVEDRAQueries();
    const DeviceListEntry queried = m_mediator->CopyRow(row);
    EXPECT_EQ(L"2.10.0", queried.TargetFirmwareVersion);
    EXPECT_EQ(folder / L"v210\\fw.bin", queried.FirmwareFile);
    EXPECT_EQ(Ready, queried.Status);

    EXPECT_EQ(S_OK, Update());
    EXPECT_EQ(1u, Count(Log(), "Updating 127.72.5.21: Sent successful, Device update successful\n")) << Log();
    // Sent its own version again, never taken back to 2.9.0.
    EXPECT_EQ("2.10.0", PrinterVersion(address));
}

TEST_F(UpdateRun, WithDownloadIdsAPrinterThatCouldNotBeAskedIsListedSoAndLogged)
{
    CFaultingKernelApi clock;
    CScopedKernel kernel(&clock);
    WriteVersionFolder(L"v3", L"3.0.0", "5EED000000000021");
    WriteBytes(folder / L"UnitRefresh.ini", "[ModelName]\n1=SimPrinter-Alpha\n[DeviceInfo]\nUpdateFile=fw.bin\n"
                                            "TimeOut=10\nVerifyDownloadID=1\n[FolderList]\n1=v3\n");
    ASSERT_TRUE(m_mediator->InitFromFile());
    struct Case
    {
        const wchar_t* address;
        const wchar_t* serial;
        DeviceStatus status;
        bool queryFailed; // the row's query failed: the update log names it
    } cases[] = {
        // Its configuration document is garbled: neither its version nor its identifier is known.
        {L"127.72.5.19", L"APPNOVER", Disconnected, true},
        // Nothing answers there at all.
        {L"127.72.5.31", L"APPGONE", Disconnected, true},
        // It answered, with an identifier that no folder lists: it takes none of these versions.
        {L"127.72.5.16", L"APPNEW", NotApplicable, false},
        {L"127.72.5.21", L"APPTWOFOLDERS", Ready, false},
    };
    std::vector<DeviceListEntry*> rows;
    for (const Case& c : cases)
    {
        if (c.status != Disconnected)
            ASSERT_TRUE(ResetSimulatedPrinter(c.address)) << c.serial;
        rows.push_back(AddPrinter(c.address, c.serial));
    }
    m_mediator->SpawnVEDRAQueries();

    const std::string log = Log();
    for (size_t i = 0; i < rows.size(); ++i)
    {
        const Case& c = cases[i];
        EXPECT_EQ(c.status, m_mediator->CopyRow(rows[i]).Status) << c.serial;
        const std::string named = c.queryFailed ? " (FW version:) cannot be set to flash: query failed!\n"
                                                : " (FW version:";
        EXPECT_EQ(c.queryFailed ? 1u : 0u, Count(log, Narrow(c.address) + named)) << c.serial << "\n" << log;
    }
}

// Answers every request on port 80 of one address at once with 404 and an empty body: every
// question of the readiness check fails without delay. Counts the requests.
class CNotFoundPeer
{
public:
    explicit CNotFoundPeer(const char* address)
    {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
        m_listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in at = {};
        at.sin_family = AF_INET;
        at.sin_port = htons(80);
        at.sin_addr.s_addr = inet_addr(address);
        m_listening = bind(m_listener, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0 && listen(m_listener, 16) == 0;
        // Each connection is served on a thread of its own: a connection the client still holds
        // never keeps the next question waiting.
        if (m_listening)
            m_thread = std::thread([this]() {
                SOCKET peer;
                while ((peer = accept(m_listener, nullptr, nullptr)) != INVALID_SOCKET)
                {
                    std::lock_guard<std::mutex> lock(m_peersLock);
                    m_peers.push_back(peer);
                    m_servers.emplace_back([this, peer]() { Serve(peer); });
                }
            });
    }
    ~CNotFoundPeer()
    {
        closesocket(m_listener);
        if (m_thread.joinable())
            m_thread.join();
        for (SOCKET peer : m_peers)
            shutdown(peer, SD_BOTH);
        for (std::thread& server : m_servers)
            server.join();
        for (SOCKET peer : m_peers)
            closesocket(peer);
        WSACleanup();
    }
    bool IsListening() const { return m_listening; }
    int Requests() const { return m_requests.load(); }

private:
    void Serve(SOCKET peer)
    {
        static const char kAnswer[] = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n";
        std::string pending;
        char block[4096];
        int got;
        while ((got = recv(peer, block, sizeof block, 0)) > 0)
        {
            pending.append(block, static_cast<size_t>(got));
            for (size_t end; (end = pending.find("\r\n\r\n")) != std::string::npos;)
            {
                pending.erase(0, end + 4);
                ++m_requests;
                send(peer, kAnswer, sizeof kAnswer - 1, 0);
            }
        }
    }

    SOCKET m_listener = INVALID_SOCKET;
    bool m_listening = false;
    std::atomic<int> m_requests{0};
    std::thread m_thread;
    std::mutex m_peersLock;
    std::vector<SOCKET> m_peers;
    std::vector<std::thread> m_servers;
};

// A tick count that the sleeps of the code under test move in full and real time only at a tenth of
// its pace: the pauses of a window then decide how many questions it holds, not how long a loaded
// machine takes to answer each, while a wait for a time-out (a quiet connection's) still ends.
class CSleepDrivenClock : public KvWinApi::CKernelApi
{
public:
    explicit CSleepDrivenClock(DWORD countSleepsOf) : m_countSleepsOf(countSleepsOf) {}
    int CountedSleeps() const { return m_countedSleeps.load(); }

    DWORD GetTickCount() override
    {
        const ULONGLONG real = ::GetTickCount64() - m_realStart;
        return static_cast<DWORD>(m_start + m_slept.load() + real / kRealTimeSlowdown);
    }
    void Sleep(DWORD milliseconds) override
    {
        if (milliseconds == m_countSleepsOf)
            ++m_countedSleeps;
        m_slept += milliseconds;
        ::Sleep(1);
    }

private:
    static constexpr ULONGLONG kRealTimeSlowdown = 10;
    const DWORD m_countSleepsOf;
    const ULONGLONG m_realStart = ::GetTickCount64();
    const DWORD m_start = ::GetTickCount();
    std::atomic<ULONGLONG> m_slept{0};
    std::atomic<int> m_countedSleeps{0};
};

TEST_F(UpdateRun, TheReadinessCheckPausesBetweenQuestionsThatFailAtOnce)
{
    CSleepDrivenClock clock(250);
    CScopedKernel kernel(&clock);
    CNotFoundPeer peer("127.72.5.30");
    ASSERT_TRUE(peer.IsListening());
    DeviceListEntry* row = AddPrinter(L"127.72.5.30", L"APPNOTFOUND");
    EXPECT_FALSE(m_mediator->IsDeviceReady(row));
    // The window of 1000 ms is asked more than once (a question would have to take seconds to fill
    // it), every question after the first follows a pause of 250 ms, and four pauses end it.
    EXPECT_GE(peer.Requests(), 2);
    EXPECT_EQ(peer.Requests(), clock.CountedSleeps() + 1);
    EXPECT_LE(peer.Requests(), 5);
}

TEST_F(UpdateRun, WhatAThreadThrowsEndsItsRowNotTheProcess)
{
    CFaultingKernelApi clock;
    CScopedKernel kernel(&clock);
    struct Case
    {
        const char* name;
        std::function<void()> arm;
        const char* line;
    } cases[] = {
        {"the worker meets a foreign exception opening the firmware file",
         [&clock]() { clock.throwOnFile = L"fw.bin"; },
         "Updating 127.72.5.20: Device update failed: internal error\n"},
        {"starting a worker throws", [&clock]() { clock.throwOnCreateThread = true; },
         "Updating 127.72.5.20: Device update failed: the update run ended early\n"},
    };
    DeviceListEntry* row = AddPrinter(L"127.72.5.20", L"APPTHROW");
    m_mediator->SpawnVEDRAQueries();
    for (const Case& c : cases)
    {
        c.arm();
        const std::string recordBefore = Record();
        Update();
        clock.throwOnFile.clear();
        clock.throwOnCreateThread = false;
        EXPECT_EQ(1u, Count(Log(), c.line)) << c.name << "\n" << Log();
        EXPECT_EQ(UpdateFailed, m_mediator->CopyRow(row).Status) << c.name;
        // The updating screen heard of the end, and nothing keeps the program from closing.
        EXPECT_EQ(1u, Count(Record().substr(recordBefore.size()), "CloseOverallProgressBar\nEnableDeviceList\n"))
            << c.name;
        EXPECT_TRUE(m_mediator->Shutdown(false)) << c.name;
    }
}

TEST_F(UpdateRun, AQueryThatThrowsCountsAsFailed)
{
    CFaultingKernelApi clock;
    CScopedKernel kernel(&clock);
    // Nothing listens there: the service cannot be opened, and the query pauses to ask again.
    DeviceListEntry* row = AddPrinter(L"127.72.5.31", L"APPGONE");
    clock.throwOnSleep = 300;
    m_mediator->SpawnVEDRAQueries();
    EXPECT_EQ(Ready, m_mediator->CopyRow(row).Status);
    EXPECT_TRUE(m_mediator->CopyRow(row).FirmwareVersion.empty());
}

TEST_F(UpdateRun, TheStartupScreenClosesWhenTheInitialisationThrows)
{
    CFaultingKernelApi clock;
    CScopedKernel kernel(&clock);
    // User mode with an empty device list file: the configuration check pauses 10 ms, which throws.
    WriteBytes(folder / L"devices.ini", "[IPAddress]\n");
    const std::wstring commandLine = L"UnitRefresh.exe /c " + (folder / L"devices.ini");
    m_mediator->SetCommandLine(commandLine.c_str());
    m_mediator->Init();
    clock.throwOnSleep = 10;
    const std::string recordBefore = Record();
    EXPECT_NE(S_OK, KvBusinessLogic::RunCommandWork(L"start-up", [this]() { return m_mediator->InitializeDevices(); }));
    EXPECT_EQ(1u, Count(Record().substr(recordBefore.size()), "CloseScreen\n")) << Record();
    // The error screen follows instead of a main screen with half a list.
    EXPECT_NE(S_OK, m_mediator->GetPendingError()) << Log();
}

// The texts of printers in the lines of the selection and the update: an address as the printer gave
// it (the row's port or address), the version a simulated printer reports (update_fleet.json,
// APPTEXTS). Each shows on its own line, whatever it holds; no line of the printers' making appears.
TEST_F(UpdateRun, EveryLineThatNamesAPrinterShowsItsTextsOnThatLine)
{
    CFaultingKernelApi clock;
    CScopedKernel kernel(&clock);
    const std::wstring forged = L"Updating 127.72.5.99: Sent successful, Device update successful";
    const std::string forgedShown(forged.begin(), forged.end());
    struct Text
    {
        const char* proves;
        std::wstring text;
        std::string shown;
    } const texts[] = {
        {"CR LF", L"a\r\n" + forged + L"\r\n", "a  " + forgedShown + "  "},
        {"LF alone", L"b\n" + forged, "b " + forgedShown},
        {"CR alone", L"c\r" + forged, "c " + forgedShown},
        {"tab, vertical tab and form feed", L"d\t\x0B\x0C" + forged, "d   " + forgedShown},
        {"NEL and another C1 control", L"e\x85" + forged + L"\x9B", "e " + forgedShown + " "},
        {"the line and paragraph separators", L"f\x2028" + forged + L"\x2029", "f " + forgedShown + " "},
        {"escape and DEL", L"g\x1B[1A\x7F" + forged, "g [1A " + forgedShown},
    };
    // Per text a printer whose version cannot be read (it is asked, and updated without sending
    // anything) and a row without a printer; and the printer that reports the version with texts
    // of its own, which is asked and not updated.
    std::vector<DeviceListEntry*> unread, unbacked;
    for (const Text& t : texts)
    {
        unread.push_back(AddPrinter(L"127.72.5.19", L"APPNOVER"));
        unbacked.push_back(m_mediator->AddNewDeviceToList());
        for (DeviceListEntry* row : {unread.back(), unbacked.back()})
            m_mediator->UpdateRow(row, [&t](DeviceListEntry& r) { r.PortAddress = t.text; });
    }
    DeviceListEntry* reporter = AddPrinter(L"127.72.5.24", L"APPTEXTS");
    m_mediator->UpdateRow(reporter, [](DeviceListEntry& r) { r.PortAddress = L"USB009"; });
    ASSERT_TRUE(m_mediator->SetupDeviceManager());
    ASSERT_EQ(S_OK, m_mediator->DoLocalDiscovery(nullptr));
    m_mediator->SpawnVEDRAQueries();
    m_mediator->SelectUSBDevicesToFlash();
    for (DeviceListEntry* row : m_mediator->PickRows([](const DeviceListEntry&) { return true; }))
        m_mediator->UpdateRow(row, [reporter, row](DeviceListEntry& r) { r.Selected = row != reporter; });
    m_mediator->StartUpdate();
    EXPECT_EQ(S_OK, KvBusinessLogic::RunCommandWork(L"update", [this]() { return m_mediator->UnitRefresh(); }));

    const std::string log = Log();
    // "1.0.0", CR LF, the forged line, CR LF, NEL, the line separator and a tab (the document layer
    // may drop white space at the end): blanks up to the line's own text.
    const std::string versionLine = "\nUSB009 (FW version:1.0.0  " + forgedShown;
    const size_t version = log.find(versionLine);
    EXPECT_NE(std::string::npos, version) << "the version as the printer reported it\n" << log;
    if (version != std::string::npos)
        EXPECT_EQ(") is set to flash\n", log.substr(log.find_first_not_of(' ', version + versionLine.size()), 18))
            << log;
    for (const Text& t : texts)
    {
        EXPECT_EQ(2u, Count(log, "\n" + t.shown + " (FW version:) ")) << t.proves << "\n" << log;
        EXPECT_EQ(1u, Count(log, "\nUpdating " + t.shown + ": Sent failed: Firmware version unknown!\n"))
            << t.proves << "\n" << log;
        EXPECT_EQ(1u, Count(log, "\nUpdating " + t.shown + ": Device update failed: no device\n")) << t.proves << "\n"
                                                                                                     << log;
    }
    EXPECT_EQ(0u, Count(log, "\n" + forgedShown)) << "a line of the printers' making\n" << log;
}

// The update log as two instances of the program in different logon sessions write it at the same
// time: two processes (kv_app_log_writer, the program's own mediator) append many lines to one log,
// and every line of each arrives whole, once, in its order, after what the log held before.
constexpr long kLinesPerWriter = 3000;
// Far beyond the writers' time on a loaded machine (both together took well under a second).
constexpr DWORD kWritersLimitMs = 120000;

class CWriterProcess
{
public:
    CWriterProcess(const std::wstring& program, const std::wstring& arguments)
    {
        std::wstring commandLine = L"\"" + program + L"\" " + arguments;
        STARTUPINFOW startup = {};
        startup.cb = sizeof startup;
        m_started = CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                                   &m_process) != FALSE;
    }
    ~CWriterProcess()
    {
        if (!m_started)
            return;
        // A writer still running when the test gives up is this test's own: end it.
        if (WaitForSingleObject(m_process.hProcess, 0) == WAIT_TIMEOUT)
            TerminateProcess(m_process.hProcess, 1);
        CloseHandle(m_process.hThread);
        CloseHandle(m_process.hProcess);
    }
    bool Started() const { return m_started; }
    HANDLE Handle() const { return m_process.hProcess; }
    DWORD ExitCode() const
    {
        DWORD code = 0;
        GetExitCodeProcess(m_process.hProcess, &code);
        return code;
    }

private:
    PROCESS_INFORMATION m_process = {};
    bool m_started = false;
};

TEST(UpdateLog, TwoProcessesAppendEveryLineWholeAfterTheEarlierText)
{
    const std::wstring writer = WindowsPath(Environment(L"KV_APP_LOG_WRITER"));
    ASSERT_NE(L"Z:", writer);
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::wstring folder = std::wstring(temp) + L"kv_app_shared_log_" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(folder.c_str(), nullptr);
    const std::wstring logPath = folder + L"\\UnitRefresh.log";
    const std::string earlier = "an earlier run\r\n";
    FILE* stream = _wfopen(logPath.c_str(), L"wb");
    ASSERT_NE(nullptr, stream);
    fputs(earlier.c_str(), stream);
    fclose(stream);

    const std::wstring prefix = L"kv_app_shared_log_" + std::to_wstring(GetCurrentProcessId());
    HANDLE start = CreateEventW(nullptr, TRUE, FALSE, (prefix + L"_start").c_str());
    HANDLE ready = CreateSemaphoreW(nullptr, 0, 2, (prefix + L"_ready").c_str());
    ASSERT_NE(nullptr, start);
    ASSERT_NE(nullptr, ready);
    const std::vector<std::string> tags = {"first", "second"};
    std::vector<std::unique_ptr<CWriterProcess>> writers;
    for (const std::string& tag : tags)
        writers.emplace_back(new CWriterProcess(writer, L"\"" + logPath + L"\" " + std::wstring(tag.begin(), tag.end()) +
                                                            L" " + std::to_wstring(kLinesPerWriter) + L" " + prefix));
    for (const auto& process : writers)
        ASSERT_TRUE(process->Started());
    // Both have opened the log before either writes a line.
    for (const auto& process : writers)
    {
        const HANDLE either[] = {ready, process->Handle()};
        ASSERT_EQ(WAIT_OBJECT_0, WaitForMultipleObjects(2, either, FALSE, kWritersLimitMs));
    }
    const DWORD started = GetTickCount();
    SetEvent(start);
    const HANDLE handles[] = {writers[0]->Handle(), writers[1]->Handle()};
    ASSERT_EQ(WAIT_OBJECT_0, WaitForMultipleObjects(2, handles, TRUE, kWritersLimitMs));
    std::printf("the two writers took %lu ms (limit %lu ms)\n", GetTickCount() - started, kWritersLimitMs);
    CloseHandle(start);
    CloseHandle(ready);
    for (const auto& process : writers)
        EXPECT_EQ(0u, process->ExitCode());

    const std::string log = ReadBytes(logPath);
    ASSERT_EQ(0u, log.find(earlier)) << "the earlier text was overwritten";
    // Every line of the log: the earlier one, the writers' started lines and blank lines, and each
    // writer's lines whole, in order, none lost or repeated.
    const std::string filler(80, '.');
    std::map<std::string, long> next;
    std::map<std::string, long> whole;
    size_t faults = 0;
    auto report = [&faults](std::string what) {
        for (size_t at = 0; (at = what.find_first_of("\r\n", at)) != std::string::npos;)
            what.replace(at, 1, what[at] == '\r' ? "\\r" : "\\n");
        if (faults++ < 5)
            ADD_FAILURE() << what;
    };
    long alternations = 0;
    std::string previous;
    size_t at = 0;
    while (at < log.size())
    {
        const size_t end = log.find("\r\n", at);
        ASSERT_NE(std::string::npos, end) << "the log ends inside a line";
        const std::string line = log.substr(at, end - at);
        at = end + 2;
        if (line.empty() || line == "an earlier run" || line.compare(0, 19, "Logging started on ") == 0)
            continue;
        char tag[16] = {};
        long number = -1;
        char text[16] = {};
        const bool parsed = std::sscanf(line.c_str(), "%15s %ld", tag, &number) == 2 &&
                            std::snprintf(text, sizeof text, "%05ld", number) > 0 &&
                            line == std::string(tag) + " " + text + " " + filler;
        if (!parsed)
        {
            report("a torn line: \"" + line + "\"");
            continue;
        }
        if (number != next[tag])
            report("line " + std::string(text) + " of " + tag + " follows line " + std::to_string(next[tag] - 1));
        next[tag] = number + 1;
        ++whole[tag];
        alternations += previous != tag && !previous.empty() ? 1 : 0;
        previous = tag;
    }
    // How often the writers took turns (none: the run did not show that their writes met).
    std::printf("the writers' lines alternate %ld times\n", alternations);
    EXPECT_EQ(0u, faults);
    for (const std::string& tag : tags)
        EXPECT_EQ(kLinesPerWriter, whole[tag]) << "whole lines of " << tag;
    DeleteFileW(logPath.c_str());
    RemoveDirectoryW(folder.c_str());
}

} // namespace
