#pragma once
// The product configuration "config.ini" in the product folder (the parent of the program's
// folder), read through one process-wide ini object; every value read is cached for the process.
// Any thread may be the first to ask (the printers' threads often are): the cache is locked.

#include <string>

#include "foundation/utils/IniFile.h"

namespace KvUtils {

// Device groups of an installation (by name in "config.ini" and in installer packages).
enum DeviceGroup {
    DeviceGroup_Plexor = 2,
    DeviceGroup_Tonarc = 3,
    DeviceGroup_Default = 4,
    DeviceGroup_Ink = 5,
    DeviceGroup_InkPDL_KZA = 6,
    DeviceGroup_InkPDL_KZB = 7,
    DeviceGroup_Tonvela = 8,
    DeviceGroup_Tonmarc = 9,
    DeviceGroup_NotSet = 10  // also: not read yet
};

class CZandtConfig {
public:
    static std::wstring GetProductFolder();
    // Points the configuration at another installation (the language detection does); the file
    // path follows the folder.
    static void SetProductFolder(const std::wstring& folder);
    static IIniFile& _GetIniFile();

    static std::wstring GetModelName();
    static std::wstring GetUsbId();
    static std::wstring GetHardwareId();
    static std::wstring GetFaxNoPnP();
    static int GetDeviceGroup();
    static void SetDeviceGroup(int group);
    // Exact (case-sensitive) match against the ";"-separated SupportedMDLs.
    static bool IsSupportedMdl(const std::wstring& modelName);
    static std::wstring GetDataFolder();
    // Empties product folder, file path, model name, USB and hardware identifiers and data folder;
    // device group, supported models and fax setting stay.
    static void ResetCache();
};

// Windows version: major * 100 + minor (601 Windows 7, 603 Windows 8.1, 1000 Windows 10); 0 when
// it cannot be read.
unsigned GetOSVersion();
unsigned GetOSPlatformId();
bool IsWindows7OrLater();
bool IsWindows81OrLater();
bool IsWindows81();

} // namespace KvUtils
