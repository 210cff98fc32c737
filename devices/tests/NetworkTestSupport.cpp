#include "devices/tests/NetworkTestSupport.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <new>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

#include "devices/NetworkDevice.h"
#include "foundation/utils/FileUtils.h"
#include "foundation/utils/ZandtConfig.h"

namespace
{

std::atomic<long> g_liveBlocks(0);

} // namespace

void* operator new(size_t size)
{
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block == nullptr)
        throw std::bad_alloc();
    ++g_liveBlocks;
    return block;
}

void* operator new[](size_t size)
{
    return operator new(size);
}

void operator delete(void* block) noexcept
{
    if (block == nullptr)
        return;
    --g_liveBlocks;
    std::free(block);
}

void operator delete[](void* block) noexcept
{
    operator delete(block);
}

void operator delete(void* block, size_t) noexcept
{
    operator delete(block);
}

void operator delete[](void* block, size_t) noexcept
{
    operator delete(block);
}

namespace KvNetTest
{

long LiveHeapBlocks()
{
    return g_liveBlocks.load();
}

std::wstring ScratchFolder()
{
    static const std::wstring folder = []() {
        wchar_t temp[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, temp);
        std::wstring path = std::wstring(temp) + L"kv_netdev_" + std::to_wstring(GetCurrentProcessId());
        CreateDirectoryW(path.c_str(), nullptr);
        CreateDirectoryW((path + L"\\data").c_str(), nullptr);
        return path;
    }();
    return folder;
}

void WriteConfig(const std::wstring& modelName, const std::wstring& supportedModels)
{
    const std::wstring ini = ScratchFolder() + L"\\config.ini";
    DeleteFileW(ini.c_str());
    WritePrivateProfileStringW(L"Directories", L"DataFolder", (ScratchFolder() + L"\\data").c_str(), ini.c_str());
    WritePrivateProfileStringW(L"DeviceInfo", L"ModelName", modelName.c_str(), ini.c_str());
    WritePrivateProfileStringW(L"DeviceInfo", L"SupportedMDLs", supportedModels.c_str(), ini.c_str());
    KvUtils::CZandtConfig::ResetCache();
    KvUtils::CZandtConfig::SetProductFolder(ScratchFolder());
}

void ClearRecords()
{
    const std::wstring folder = KvDeviceManager::CNetworkDevice::GetNetworkDevicesDirectory();
    std::vector<std::wstring> files;
    KvUtils::CFileUtils::EnumerateFiles(folder, L"*", files);
    for (const std::wstring& file : files)
        DeleteFileW(file.c_str());
}

size_t CountFiles(const std::wstring& folder)
{
    std::vector<std::wstring> files;
    KvUtils::CFileUtils::EnumerateFiles(folder, L"*", files);
    return files.size();
}

std::wstring ReadText(const std::wstring& path)
{
    std::ifstream in(path.c_str(), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    const std::string raw = bytes.str();
    if (raw.size() >= 2 && static_cast<unsigned char>(raw[0]) == 0xFF && static_cast<unsigned char>(raw[1]) == 0xFE)
        return std::wstring(reinterpret_cast<const wchar_t*>(raw.data() + 2), (raw.size() - 2) / 2);
    return std::wstring(raw.begin(), raw.end());
}

void WriteText(const std::wstring& path, const std::string& text)
{
    std::ofstream out(path.c_str(), std::ios::binary | std::ios::trunc);
    out << text;
}

namespace
{

class CEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        WriteConfig(L"", L"");
        CreateDirectoryW(KvDeviceManager::CNetworkDevice::GetNetworkDevicesDirectory().c_str(), nullptr);
    }
};

testing::Environment* const g_environment = testing::AddGlobalTestEnvironment(new CEnvironment());

} // namespace

} // namespace KvNetTest
