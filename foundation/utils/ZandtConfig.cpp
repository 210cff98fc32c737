/*
 * Keeps the product's config.ini values in one process-wide ConfigCache guarded by a mutex. Each
 * public getter takes the lock, derives the product folder and file path on demand, and points the
 * shared ini object at that path. It reads the DeviceInfo or Directories section only while its
 * cached entry is empty or unset. SetProductFolder and ResetCache change the folder under the same
 * lock, so the next read follows the new path. The helpers in the anonymous namespace expect the
 * caller to hold the lock already.
 */
#include "foundation/winapi/ShellApi.h"

#include "foundation/utils/ZandtConfig.h"

#include <windows.h>
#include <shlobj.h>

#include <mutex>
#include <vector>

#include "foundation/logging/LogFunction.h"
#include "foundation/logging/LogModules.h"
#include "foundation/utils/PathUtils.h"
#include "foundation/utils/StringUtils.h"

KV_LOG_SOURCE_FILE();

namespace KvUtils {

namespace {

const wchar_t kDeviceInfo[] = L"DeviceInfo";

// Filled on first use and kept for the process. The first use may come from many threads at
// once (one per printer asked), so every entry is read and filled under the lock: a thread that
// copied a value another thread was still filling in got a torn path.
struct ConfigCache {
    std::mutex lock;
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

// Caller holds the lock. The folder is the executable's path with its file name stripped, kept
// until SetProductFolder or ResetCache. An empty executable path leaves it empty, so the next call
// tries again.
std::wstring ProductFolderOf(ConfigCache& cache)
{
    if (cache.productFolder.empty()) {
        const std::wstring programFolder = CPathUtils::GetPathOfExecutable();
        if (!programFolder.empty()) cache.productFolder = CPathUtils::StripFilename(programFolder);
    }
    return cache.productFolder;
}

// Caller holds the lock. A failed SetFileName is logged, and the object is returned just as on
// success.
IIniFile& IniFileOf(ConfigCache& cache)
{
    KV_LOG_FUNCTION(g_pLogUtils, L"KvUtils::CZandtConfig::_GetIniFile");
    if (cache.filePath.empty()) cache.filePath = CPathUtils::CombinePath(ProductFolderOf(cache), L"config.ini");
    // Callers read through the object outside the lock: its name changes only when the path does.
    if (cache.iniFile.GetFileName() == cache.filePath) return cache.iniFile;
    if (!cache.iniFile.SetFileName(cache.filePath)) {
        KV_LOG_ERROR(L"CZandtConfig failed to set ini file path to %s", cache.filePath.c_str());
    }
    return cache.iniFile;
}

// An empty cached value is read again at the next call.
std::wstring CachedDeviceInfo(std::wstring ConfigCache::*entry, const wchar_t* key)
{
    ConfigCache& cache = Cache();
    std::lock_guard<std::mutex> hold(cache.lock);
    // entry selects which string field this call reads, so the four DeviceInfo getters share one
    // locked path.
    std::wstring& cached = cache.*entry;
    // A failed read clears whatever ReadString may have left, so a missing key caches nothing and
    // is read again next time.
    if (cached.empty() && !IniFileOf(cache).ReadString(kDeviceInfo, key, cached)) cached.clear();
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
    std::lock_guard<std::mutex> hold(cache.lock);
    return ProductFolderOf(cache);
}

void CZandtConfig::SetProductFolder(const std::wstring& folder)
{
    ConfigCache& cache = Cache();
    std::lock_guard<std::mutex> hold(cache.lock);
    cache.productFolder = folder;
    // The file path was derived from the previous folder.
    cache.filePath.clear();
}

// The returned reference outlives the lock and always refers to the single ini object in the
// cache.
IIniFile& CZandtConfig::_GetIniFile()
{
    ConfigCache& cache = Cache();
    std::lock_guard<std::mutex> hold(cache.lock);
    return IniFileOf(cache);
}

std::wstring CZandtConfig::GetModelName() { return CachedDeviceInfo(&ConfigCache::modelName, L"ModelName"); }

std::wstring CZandtConfig::GetUsbId() { return CachedDeviceInfo(&ConfigCache::usbId, L"USBID"); }

std::wstring CZandtConfig::GetHardwareId() { return CachedDeviceInfo(&ConfigCache::hardwareId, L"HardwareID"); }

std::wstring CZandtConfig::GetFaxNoPnP() { return CachedDeviceInfo(&ConfigCache::faxNoPnP, L"FaxNoPnP"); }

// A missing key or a name not in kConfigGroupNames gives 4, and either result is cached; the
// comparison is case-sensitive. Example: "Tonarc" in config.ini gives 4, while "Tonmarc" gives 9.
int CZandtConfig::GetDeviceGroup()
{
    ConfigCache& cache = Cache();
    std::lock_guard<std::mutex> hold(cache.lock);
    if (cache.deviceGroup != DeviceGroup_NotSet) return cache.deviceGroup;
    std::wstring name;
    int group = DeviceGroup_Default;
    if (IniFileOf(cache).ReadString(kDeviceInfo, L"DeviceGroup", name)) {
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

// Overrides any cached group; setting 10 makes the next GetDeviceGroup read the file again.
void CZandtConfig::SetDeviceGroup(int group)
{
    ConfigCache& cache = Cache();
    std::lock_guard<std::mutex> hold(cache.lock);
    cache.deviceGroup = group;
}

bool CZandtConfig::IsSupportedMdl(const std::wstring& modelName)
{
    // The list is copied under the lock and split outside it. An empty list matches nothing and is
    // read again on the next call. Example: with "A;B", "B" is supported and "b" is not.
    std::wstring supported;
    {
        ConfigCache& cache = Cache();
        std::lock_guard<std::mutex> hold(cache.lock);
        if (cache.supportedModels.empty()) {
            std::wstring read;
            if (IniFileOf(cache).ReadString(kDeviceInfo, L"SupportedMDLs", read)) cache.supportedModels = read;
        }
        supported = cache.supportedModels;
    }
    if (supported.empty()) return false;
    std::vector<std::wstring> models;
    if (FAILED(CStringUtils::Tokenize(supported, L";", models))) return false;
    for (const std::wstring& model : models) {
        if (model == modelName) return true;
    }
    return false;
}

// The DataFolder entry of [Directories] wins. Otherwise the folder is the common application data
// folder, then Orv, then the last component of the product folder. If SHGetFolderPath fails, the
// empty result is returned and the next call tries again.
std::wstring CZandtConfig::GetDataFolder()
{
    KV_LOG_FUNCTION(g_pLogUtils, L"KvUtils::CZandtConfig::GetDataFolder");
    ConfigCache& cache = Cache();
    std::lock_guard<std::mutex> hold(cache.lock);
    if (!cache.dataFolder.empty()) return cache.dataFolder;
    if (IniFileOf(cache).ReadString(L"Directories", L"DataFolder", cache.dataFolder)) return cache.dataFolder;

    wchar_t commonAppData[MAX_PATH + 1] = {};
    if (g_pShellApi->SHGetFolderPath(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, commonAppData) == S_OK) {
        cache.dataFolder = CPathUtils::CombinePath(CPathUtils::CombinePath(commonAppData, L"Orv"),
                                                   CPathUtils::GetFileName(ProductFolderOf(cache)));
        KV_LOG_INFO(0, L"CZandtConfig::SetZandtProductFolder, data folder is %s", cache.dataFolder.c_str());
    }
    return cache.dataFolder;
}

void CZandtConfig::ResetCache()
{
    ConfigCache& cache = Cache();
    std::lock_guard<std::mutex> hold(cache.lock);
    cache.productFolder.clear();
    cache.filePath.clear();
    cache.modelName.clear();
    cache.usbId.clear();
    cache.hardwareId.clear();
    cache.faxNoPnP.clear();
    cache.dataFolder.clear();
}

// Creates the folder and its parents on every call, then returns the path whatever
// CreatePathHierarchy reports.
std::wstring CPathUtils::GetKvornDataDirectory()
{
    KV_LOG_FUNCTION(g_pLogUtils, L"KvUtils::CPathUtils::GetKvornDataDirectory");
    const std::wstring folder = CZandtConfig::GetDataFolder();
    CreatePathHierarchy(folder, nullptr);
    return folder;
}

} // namespace KvUtils
