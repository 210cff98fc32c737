// The product configuration "config.ini" one folder above the program, read through Wine's real
// profile functions, and the Windows version.

// First: the wrapper headers bring winsock2.h before windows.h.
#include "foundation/utils/tests/UtilsTestSupport.h"

#include "foundation/utils/ZandtConfig.h"

#include <shlobj.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/utils/PathUtils.h"
#include "foundation/winapi/ShellApi.h"

using KvUtils::CZandtConfig;

namespace {

// A product folder <scratch>\Prod with the program in <scratch>\Prod\App.
class ZandtConfigTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_product = m_scratch / L"Prod";
        KvUtilsTest::MakeFolder(m_product);
        KvUtilsTest::MakeFolder(m_product + L"\\App");
        m_kernel.moduleFileName = m_product + L"\\App\\UnitRefresh.exe";
        Fresh();
    }
    void TearDown() override { Fresh(); }

    // Forget what the process has cached, as a new process would.
    static void Fresh()
    {
        CZandtConfig::ResetCache();
        CZandtConfig::SetDeviceGroup(KvUtils::DeviceGroup_NotSet);
    }
    void WriteConfig(const std::wstring& text) { KvUtilsTest::WriteUtf16File(m_product + L"\\config.ini", text); }

    KvUtilsTest::ScratchFolder m_scratch;
    std::wstring m_product;
    KvUtilsTest::ScriptedKernelApi m_kernel;
    KvUtilsTest::ScopedApi<KvWinApi::IKernelApi> m_scoped{g_pKernelApi, &m_kernel};
};

TEST_F(ZandtConfigTest, FileLiesInTheParentOfTheProgramFolder)
{
    EXPECT_EQ(CZandtConfig::GetProductFolder(), m_product);
    EXPECT_EQ(CZandtConfig::_GetIniFile().GetFileName(), m_product + L"\\config.ini");
    WriteConfig(L"[DeviceInfo]\r\nModelName=Model 7\u00e4\r\nUSBID=VID_7001\r\nHardwareID=Model123\\7&1\r\n");
    EXPECT_EQ(CZandtConfig::GetModelName(), L"Model 7\u00e4");
    EXPECT_EQ(CZandtConfig::GetUsbId(), L"VID_7001");
    EXPECT_EQ(CZandtConfig::GetHardwareId(), L"Model123\\7&1");
}

TEST_F(ZandtConfigTest, DeviceGroupByName)
{
    struct Case {
        const char* proves;
        const wchar_t* line;
        int group;
    } const cases[] = {
        {"Plexor", L"DeviceGroup=Plexor", 2},   {"Tonmarc", L"DeviceGroup=Tonmarc", 9},
        {"Ink", L"DeviceGroup=Ink", 5},         {"InkPDL_KZA", L"DeviceGroup=InkPDL_KZA", 6},
        {"InkPDL_KZB", L"DeviceGroup=InkPDL_KZB", 7}, {"Tonvela", L"DeviceGroup=Tonvela", 8},
        {"Tonarc is known only from installer packages", L"DeviceGroup=Tonarc", 4},
        {"names are case-sensitive", L"DeviceGroup=ink", 4},
        {"unknown name", L"DeviceGroup=Other", 4},
        {"empty value", L"DeviceGroup=", 4},
        {"missing key", L"ModelName=x", 4},
    };
    for (const Case& c : cases) {
        Fresh();
        WriteConfig(std::wstring(L"[DeviceInfo]\r\n") + c.line + L"\r\n");
        EXPECT_EQ(CZandtConfig::GetDeviceGroup(), c.group) << c.proves;
    }
    WriteConfig(L"[DeviceInfo]\r\nDeviceGroup=Ink\r\n");
    CZandtConfig::ResetCache();
    EXPECT_EQ(CZandtConfig::GetDeviceGroup(), 4) << "the group survives ResetCache";
}

TEST_F(ZandtConfigTest, ValuesAreCachedButEmptyValuesAreReadAgain)
{
    WriteConfig(L"[DeviceInfo]\r\nModelName=\r\nHardwareID=First\r\n");
    EXPECT_EQ(CZandtConfig::GetModelName(), L"");
    EXPECT_EQ(CZandtConfig::GetHardwareId(), L"First");
    WriteConfig(L"[DeviceInfo]\r\nModelName=Later\r\nHardwareID=Second\r\n");
    EXPECT_EQ(CZandtConfig::GetModelName(), L"Later") << "an empty value is read again";
    EXPECT_EQ(CZandtConfig::GetHardwareId(), L"First") << "a value read is kept";
    CZandtConfig::ResetCache();
    EXPECT_EQ(CZandtConfig::GetHardwareId(), L"Second");
}

// The supported models are kept for the whole process once read (ResetCache leaves them), so
// this is the one test that reads them.
TEST_F(ZandtConfigTest, SupportedModelsAndFaxSetting)
{
    EXPECT_FALSE(CZandtConfig::IsSupportedMdl(L"A")) << "no file: no model is supported";
    WriteConfig(L"[DeviceInfo]\r\nSupportedMDLs=A;B;;C\r\nFaxNoPnP=Yes\r\n");
    struct Case {
        const wchar_t* model;
        bool supported;
    } const cases[] = {{L"A", true}, {L"B", true}, {L"C", true}, {L"a", false}, {L"", false}, {L"D", false}, {L"A;B", false}};
    for (const Case& c : cases) EXPECT_EQ(CZandtConfig::IsSupportedMdl(c.model), c.supported) << "model " << c.supported;
    EXPECT_EQ(CZandtConfig::GetFaxNoPnP(), L"Yes");
}

TEST_F(ZandtConfigTest, MissingFileReadsAsMissingKeys)
{
    EXPECT_EQ(CZandtConfig::GetModelName(), L"");
    EXPECT_EQ(CZandtConfig::GetUsbId(), L"");
    EXPECT_EQ(CZandtConfig::GetDeviceGroup(), 4);
}

TEST_F(ZandtConfigTest, DataFolder)
{
    const std::wstring configured = m_scratch / L"Data\u00e9\\deeper";
    WriteConfig(L"[Directories]\r\nDataFolder=" + configured + L"\r\n");
    EXPECT_EQ(CZandtConfig::GetDataFolder(), configured) << "used as written";
    EXPECT_EQ(KvUtils::CPathUtils::GetKvornDataDirectory(), configured);
    EXPECT_TRUE(KvUtils::CPathUtils::DirectoryExists(configured)) << "created on demand";

    Fresh();
    WriteConfig(L"[Directories]\r\nDataFolder=\r\n");
    wchar_t common[MAX_PATH] = {};
    ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, common), S_OK);
    EXPECT_EQ(CZandtConfig::GetDataFolder(), std::wstring(common) + L"\\Orv\\Prod")
        << "default: common application data, Orv and the product folder's name";
}

// The real shell family, counting the queries of the common application-data folder.
class CountingShellApi : public KvWinApi::CShellApi {
public:
    std::atomic<int> folderQueries{0};

    HRESULT SHGetFolderPath(HWND hwnd, int csidl, HANDLE token, DWORD flags, LPWSTR path) override
    {
        ++folderQueries;
        return CShellApi::SHGetFolderPath(hwnd, csidl, token, flags, path);
    }
};

// The program asks many printers at once, one thread each, and each thread's first use of the
// data folder may be the process's first: every thread must get the whole folder, never a value
// another thread is still filling in (one thread fills it, the others wait for it), and a folder
// that another thread creates meanwhile is there.
TEST_F(ZandtConfigTest, ThreadsAskingForTheDataFolderAtOnceAllGetIt)
{
    // Long names widen the moment in which a copy can meet a value being filled in.
    const std::wstring parent = m_scratch / (L"Fleet data folder" + std::wstring(100, L'x'));
    const std::wstring configured = parent + L"\\cache";
    wchar_t common[MAX_PATH] = {};
    ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, common), S_OK);
    struct Case {
        const char* proves;
        std::wstring config;
        std::wstring folder;
        bool create;  // the default folder lies outside the scratch folder: only named there
    } const cases[] = {
        {"configured folder, created", L"[Directories]\r\nDataFolder=" + configured + L"\r\n", configured, true},
        {"default folder", L"[DeviceInfo]\r\nModelName=x\r\n", std::wstring(common) + L"\\Orv\\Prod", false},
    };
    const int kThreads = 32;
    const int kRounds = 25;
    CountingShellApi shell;
    KvUtilsTest::ScopedApi<KvWinApi::IShellApi> scopedShell{g_pShellApi, &shell};
    for (const Case& c : cases) {
        WriteConfig(c.config);
        int wrong = 0;
        std::wstring example;
        for (int round = 0; round < kRounds; ++round) {
            Fresh();
            RemoveDirectoryW(configured.c_str());
            RemoveDirectoryW(parent.c_str());
            // Released together once all are waiting, so that the first uses overlap.
            const std::unique_ptr<void, decltype(&CloseHandle)> start(CreateEventW(nullptr, TRUE, FALSE, nullptr),
                                                                      &CloseHandle);
            ASSERT_NE(start.get(), nullptr);
            std::atomic<int> waiting{0};
            std::vector<std::wstring> seen(kThreads);
            std::vector<std::thread> threads;
            for (int i = 0; i < kThreads; ++i) {
                threads.emplace_back([&, i] {
                    ++waiting;
                    WaitForSingleObject(start.get(), INFINITE);
                    seen[i] = c.create ? KvUtils::CPathUtils::GetKvornDataDirectory() : CZandtConfig::GetDataFolder();
                });
            }
            while (waiting.load() < kThreads) std::this_thread::yield();
            SetEvent(start.get());
            for (std::thread& thread : threads) thread.join();
            for (const std::wstring& folder : seen) {
                if (folder == c.folder) continue;
                ++wrong;
                example = folder;
            }
            if (c.create) EXPECT_TRUE(KvUtils::CPathUtils::DirectoryExists(c.folder)) << c.proves;
        }
        EXPECT_EQ(wrong, 0) << c.proves << ": threads that got another folder, such as " << ::testing::PrintToString(example);
    }
    EXPECT_EQ(shell.folderQueries.load(), kRounds) << "the default folder is made once per fresh cache, by one thread";
}

TEST_F(ZandtConfigTest, WindowsVersionHelpersAgreeWithTheVersionRead)
{
    const unsigned version = KvUtils::GetOSVersion();
    ASSERT_GE(version, 500u);
    EXPECT_EQ(KvUtils::GetOSPlatformId(), static_cast<unsigned>(VER_PLATFORM_WIN32_NT));
    EXPECT_EQ(KvUtils::IsWindows7OrLater(), version > 600);
    EXPECT_EQ(KvUtils::IsWindows81OrLater(), version > 602);
    EXPECT_EQ(KvUtils::IsWindows81(), version == 603);

    // RtlGetVersion is not capped by a missing compatibility manifest as GetVersionExW is.
    typedef LONG(WINAPI * RtlGetVersionFunction)(OSVERSIONINFOEXW*);
    OSVERSIONINFOEXW info = {};
    info.dwOSVersionInfoSize = sizeof(info);
    reinterpret_cast<RtlGetVersionFunction>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion")))(&info);
    EXPECT_EQ(version, info.dwMajorVersion * 100 + info.dwMinorVersion);
}

} // namespace
