#include "foundation/winapi/ShellApi.h"

#include "foundation/utils/ZandtConfig.h"

#include <windows.h>
#include <shlobj.h>

#include <vector>

#include "foundation/logging/LogFunction.h"
#include "foundation/logging/LogModules.h"
#include "foundation/utils/PathUtils.h"
#include "foundation/utils/StringUtils.h"

KV_LOG_SOURCE_FILE();

namespace KvUtils {

namespace {

const wchar_t kDeviceInfo[] = L"DeviceInfo";

// Filled on first use and kept for the process; the program fills it from the main thread at
// start-up, so it is not locked.
struct ConfigCache {
    std::wstring productFolder;
    std::wstring filePath;
    std::wstring modelName;
    int deviceGroup = DeviceGroup_NotSet;
    std::wstring supportedModels;
    std::wstring usbId;
    std::wstring hardwareId;
    std::wstring faxNoPnP;
    std::wstring dataFolder;
    CIniFile iniFile;
};

ConfigCache& Cache()
{
    static ConfigCache s_cache;
    return s_cache;
}

// An empty cached value is read again at the next call.
std::wstring CachedDeviceInfo(std::wstring& cached, const wchar_t* key)
{
    if (cached.empty() && !CZandtConfig::_GetIniFile().ReadString(kDeviceInfo, key, cached)) cached.clear();
    return cached;
}

struct GroupName {
    const wchar_t* name;
    int group;
};

// Names the configuration file knows; "Tonarc" (3) only comes from installer packages.
const GroupName kConfigGroupNames[] = {
    {L"Plexor", DeviceGroup_Plexor},         {L"Tonmarc", DeviceGroup_Tonmarc},
    {L"Ink", DeviceGroup_Ink},               {L"InkPDL_KZA", DeviceGroup_InkPDL_KZA},
    {L"InkPDL_KZB", DeviceGroup_InkPDL_KZB}, {L"Tonvela", DeviceGroup_Tonvela},
};

} // namespace

std::wstring CZandtConfig::GetProductFolder()
{
    ConfigCache& cache = Cache();
    if (cache.productFolder.empty()) {
        const std::wstring programFolder = CPathUtils::GetPathOfExecutable();
        if (!programFolder.empty()) cache.productFolder = CPathUtils::StripFilename(programFolder);
    }
    return cache.productFolder;
}

void CZandtConfig::SetProductFolder(const std::wstring& folder)
{
    Cache().productFolder = folder;
    // The file path was derived from the previous folder.
    Cache().filePath.clear();
}

IIniFile& CZandtConfig::_GetIniFile()
{
    KV_LOG_FUNCTION(g_pLogUtils, L"KvUtils::CZandtConfig::_GetIniFile");
    ConfigCache& cache = Cache();
    if (cache.filePath.empty()) cache.filePath = CPathUtils::CombinePath(GetProductFolder(), L"config.ini");
    if (!cache.iniFile.SetFileName(cache.filePath)) {
        KV_LOG_ERROR(L"CZandtConfig failed to set ini file path to %s", cache.filePath.c_str());
    }
    return cache.iniFile;
}

std::wstring CZandtConfig::GetModelName() { return CachedDeviceInfo(Cache().modelName, L"ModelName"); }

std::wstring CZandtConfig::GetUsbId() { return CachedDeviceInfo(Cache().usbId, L"USBID"); }

std::wstring CZandtConfig::GetHardwareId() { return CachedDeviceInfo(Cache().hardwareId, L"HardwareID"); }

std::wstring CZandtConfig::GetFaxNoPnP() { return CachedDeviceInfo(Cache().faxNoPnP, L"FaxNoPnP"); }

int CZandtConfig::GetDeviceGroup()
{
    ConfigCache& cache = Cache();
    if (cache.deviceGroup != DeviceGroup_NotSet) return cache.deviceGroup;
    std::wstring name;
    int group = DeviceGroup_Default;
    if (_GetIniFile().ReadString(kDeviceInfo, L"DeviceGroup", name)) {
        for (const GroupName& known : kConfigGroupNames) {
            if (name == known.name) {
                group = known.group;
                break;
            }
        }
    }
    cache.deviceGroup = group;
    return group;
}

void CZandtConfig::SetDeviceGroup(int group) { Cache().deviceGroup = group; }

bool CZandtConfig::IsSupportedMdl(const std::wstring& modelName)
{
    ConfigCache& cache = Cache();
    if (cache.supportedModels.empty()) {
        std::wstring read;
        if (_GetIniFile().ReadString(kDeviceInfo, L"SupportedMDLs", read)) cache.supportedModels = read;
    }
    if (cache.supportedModels.empty()) return false;
    std::vector<std::wstring> models;
    if (FAILED(CStringUtils::Tokenize(cache.supportedModels, L";", models))) return false;
    for (const std::wstring& model : models) {
        if (model == modelName) return true;
    }
    return false;
}

std::wstring CZandtConfig::GetDataFolder()
{
    KV_LOG_FUNCTION(g_pLogUtils, L"KvUtils::CZandtConfig::GetDataFolder");
    ConfigCache& cache = Cache();
    if (!cache.dataFolder.empty()) return cache.dataFolder;
    if (_GetIniFile().ReadString(L"Directories", L"DataFolder", cache.dataFolder)) return cache.dataFolder;

    wchar_t commonAppData[MAX_PATH + 1] = {};
    if (g_pShellApi->SHGetFolderPath(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, commonAppData) == S_OK) {
        cache.dataFolder = CPathUtils::CombinePath(CPathUtils::CombinePath(commonAppData, L"Orv"),
                                                   CPathUtils::GetFileName(GetProductFolder()));
        KV_LOG_INFO(0, L"CZandtConfig::SetZandtProductFolder, data folder is %s", cache.dataFolder.c_str());
    }
    return cache.dataFolder;
}

void CZandtConfig::ResetCache()
{
    ConfigCache& cache = Cache();
    cache.productFolder.clear();
    cache.filePath.clear();
    cache.modelName.clear();
    cache.usbId.clear();
    cache.hardwareId.clear();
    cache.faxNoPnP.clear();
    cache.dataFolder.clear();
}

std::wstring CPathUtils::GetKvornDataDirectory()
{
    KV_LOG_FUNCTION(g_pLogUtils, L"KvUtils::CPathUtils::GetKvornDataDirectory");
    const std::wstring folder = CZandtConfig::GetDataFolder();
    CreatePathHierarchy(folder, nullptr);
    return folder;
}

} // namespace KvUtils
