/*
 * Works out the user-interface LANGID. A process-wide LanguageState first tries to detect the
 * installation's device group, from config.ini above a Bin folder and then from an installer
 * package in the current directory, and records whether that group is 4 or 5, 7, or 9. The map
 * from Windows LANGIDs to shown LANGIDs is then filled from the language table, taking the
 * extended rows only when group 7 or 9 was seen by then. GetUILanguage takes the user's display
 * language, lets a langid option replace it, and looks the result up, falling back to 1033. A
 * detected group is also written into CZandtConfig.
 */
#include "foundation/winapi/KernelApi.h"

#include "foundation/utils/UILanguage.h"

#include <msi.h>
#include <msiquery.h>

#include <map>
#include <string>

#include "foundation/utils/CommandLine.h"
#include "foundation/utils/StringUtils.h"
#include "foundation/utils/UILanguageTable.h"
#include "foundation/utils/ZandtConfig.h"

namespace KvUtils {

namespace {

// Fallback for any LANGID missing from the map and for a langid option outside 0 to 65535.
const LANGID kEnglishUS = 1033;

// Process-wide: the map is filled once, on the first call; detection repeats on each call until
// it has found a group that sets one of the markers.
struct LanguageState {
    // Maps a Windows LANGID to the LANGID whose strings are shown. GetUILanguage fills it only
    // while it is empty, so it is filled once and keeps the extended-row choice made at that
    // moment.
    std::map<LANGID, LANGID> map;
    bool defaultOrInkGroup = false;  // groups 4 and 5
    bool kzbGroup = false;           // group 7
    bool tonmarcGroup = false;       // group 9
};

// Function-local static, so the state is built on the first call rather than when the image loads.
LanguageState& State()
{
    static LanguageState s_state;
    return s_state;
}

// 2 and 3 are what the two detectors return when they find no config.ini or package, or cannot
// read the current directory, so both count as no result.
bool NothingDetected(int group) { return group == DeviceGroup_Plexor || group == DeviceGroup_Tonarc; }

// Asks the installer package only when the install folder gave nothing. Group 10 (package
// unreadable, or property TypeNotSet) is not written into CZandtConfig. Groups 6 and 8 are written
// but set no marker, so GetUILanguage detects again on its next call.
void DetectGroup(LanguageState& state)
{
    int group = GetDeviceGroupFromInstallFolder();
    if (NothingDetected(group)) group = GetDeviceGroupFromInstallerPackage();
    if (NothingDetected(group)) return;
    if (group != DeviceGroup_NotSet) CZandtConfig::SetDeviceGroup(group);
    if (group == DeviceGroup_Default || group == DeviceGroup_Ink) state.defaultOrInkGroup = true;
    if (group == DeviceGroup_InkPDL_KZB) state.kzbGroup = true;
    if (group == DeviceGroup_Tonmarc) state.tonmarcGroup = true;
}

// Rows flagged onlyExtendedGroups are skipped unless group 7 or 9 was detected before this call.
// emplace keeps the first mapping of a LANGID, so where two rows list the same source the earlier
// row wins.
void FillMap(LanguageState& state)
{
    const bool extended = state.kzbGroup || state.tonmarcGroup;
    for (size_t row = 0; row < g_uiLanguageRowCount; ++row) {
        const UILanguageRow& language = g_uiLanguageRows[row];
        if (language.onlyExtendedGroups && !extended) continue;
        for (size_t i = 0; i < language.sourceCount; ++i) state.map.emplace(language.sources[i], language.shown);
    }
}

// GetCurrentDirectory returns the length without the terminator on success, or the needed size
// when the buffer is too small. A result of MAX_PATH or more therefore means the path did not fit,
// and 0 means failure.
bool ReadCurrentDirectory(std::wstring& folder)
{
    wchar_t buffer[MAX_PATH] = {};
    const DWORD length = g_pKernelApi->GetCurrentDirectory(MAX_PATH, buffer);
    if (length == 0 || length >= MAX_PATH) return false;
    folder.assign(buffer, length);
    return true;
}

// Closes a FindFirstFileW search through the kernel wrapper.
class CFindSearch {
public:
    // Runs the search at construction; data receives the first match, which the caller reads while
    // this object is alive.
    CFindSearch(const std::wstring& pattern, WIN32_FIND_DATAW& data)
        : m_handle(g_pKernelApi->FindFirstFile(pattern.c_str(), &data))
    {
    }
    // An invalid handle means no match or a failed search, and there is nothing to close.
    ~CFindSearch()
    {
        if (Found()) g_pKernelApi->FindClose(m_handle);
    }
    // Not copyable, so the search handle is closed exactly once.
    CFindSearch(const CFindSearch&) = delete;
    CFindSearch& operator=(const CFindSearch&) = delete;
    bool Found() const { return m_handle != INVALID_HANDLE_VALUE; }

private:
    HANDLE m_handle;
};

// The four installer functions, looked up by name: the ordinals differ between installer
// versions (Wine's msi.dll has MsiGetPropertyW at 74), so a lookup by ordinal could call
// another function.
class CInstallerFunctions {
public:
    typedef INSTALLUILEVEL(WINAPI* SetInternalUIFunction)(INSTALLUILEVEL, HWND*);
    typedef UINT(WINAPI* OpenPackageFunction)(LPCWSTR, MSIHANDLE*);
    typedef UINT(WINAPI* GetPropertyFunction)(MSIHANDLE, LPCWSTR, LPWSTR, DWORD*);
    typedef UINT(WINAPI* CloseHandleFunction)(MSIHANDLE);

    // If msi.dll cannot be loaded, every pointer stays null and Complete reports false.
    CInstallerFunctions() : m_module(g_pKernelApi->LoadLibrary(L"msi.dll"))
    {
        if (m_module == nullptr) return;
        SetInternalUI = Lookup<SetInternalUIFunction>("MsiSetInternalUI");
        OpenPackage = Lookup<OpenPackageFunction>("MsiOpenPackageW");
        GetProperty = Lookup<GetPropertyFunction>("MsiGetPropertyW");
        CloseHandle = Lookup<CloseHandleFunction>("MsiCloseHandle");
    }
    ~CInstallerFunctions()
    {
        if (m_module != nullptr) g_pKernelApi->FreeLibrary(m_module);
    }
    CInstallerFunctions(const CInstallerFunctions&) = delete;
    CInstallerFunctions& operator=(const CInstallerFunctions&) = delete;

    // GroupOfPackage calls none of the four unless all of them were found.
    bool Complete() const { return SetInternalUI && OpenPackage && GetProperty && CloseHandle; }

    SetInternalUIFunction SetInternalUI = nullptr;
    OpenPackageFunction OpenPackage = nullptr;
    GetPropertyFunction GetProperty = nullptr;
    CloseHandleFunction CloseHandle = nullptr;

private:
    // GetProcAddress yields a FARPROC; the cast through void* turns it into the requested
    // function-pointer type.
    template <typename Function>
    Function Lookup(const char* name)
    {
        return reinterpret_cast<Function>(reinterpret_cast<void*>(g_pKernelApi->GetProcAddress(m_module, name)));
    }

    HMODULE m_module;
};

struct PackageGroup {
    const wchar_t* name;
    int group;
};

// Compared in this order, exactly (case-sensitive); anything else is the default group.
const PackageGroup kPackageGroups[] = {
    {L"InkPDL_KZA", DeviceGroup_InkPDL_KZA}, {L"InkPDL_KZB", DeviceGroup_InkPDL_KZB},
    {L"Ink", DeviceGroup_Ink},               {L"Plexor", DeviceGroup_Plexor},
    {L"Tonarc", DeviceGroup_Tonarc},         {L"Tonvela", DeviceGroup_Tonvela},
    {L"Tonmarc", DeviceGroup_Tonmarc},       {L"TypeNotSet", DeviceGroup_NotSet},
};

// Returns 10 when msi.dll or one of its functions is missing, when the package cannot be opened,
// or when the DeviceGroup property cannot be read. A readable value that matches no name gives 4.
// Example: "InkPDL_KZB" gives 7, while "inkpdl_kzb" gives 4.
int GroupOfPackage(const std::wstring& package)
{
    const CInstallerFunctions msi;
    if (!msi.Complete()) return DeviceGroup_NotSet;
    // Turns off the installer's own user interface before the package is opened.
    msi.SetInternalUI(INSTALLUILEVEL_NONE, nullptr);
    MSIHANDLE handle = 0;
    if (msi.OpenPackage(package.c_str(), &handle) != ERROR_SUCCESS) return DeviceGroup_NotSet;
    wchar_t value[MAX_PATH] = {};
    // The length is in characters, including room for the terminator. A longer value makes
    // MsiGetPropertyW fail with ERROR_MORE_DATA, which leaves the group at 10.
    DWORD length = MAX_PATH;
    int group = DeviceGroup_NotSet;
    if (msi.GetProperty(handle, L"DeviceGroup", value, &length) == ERROR_SUCCESS) {
        group = DeviceGroup_Default;
        for (const PackageGroup& known : kPackageGroups) {
            if (wcscmp(value, known.name) == 0) {
                group = known.group;
                break;
            }
        }
    }
    // Reached on every path that opened the package; the early returns all come before a handle
    // exists.
    msi.CloseHandle(handle);
    return group;
}

} // namespace

// Detection runs only while no marker is set, so a process that never finds group 4, 5, 7 or 9
// repeats the folder and package probes on every call.
LANGID GetUILanguage()
{
    LanguageState& state = State();
    if (!state.defaultOrInkGroup && !state.kzbGroup && !state.tonmarcGroup) DetectGroup(state);
    if (state.map.empty()) FillMap(state);

    LANGID language = g_pKernelApi->GetUserDefaultUILanguage();
    const CCommandLine commandLine;
    std::wstring option;
    // The option replaces the display language only when it is present. Example: langid 3079
    // (0x0C07) is found among the German sources and gives 1031.
    if (commandLine.GetOption(L"langid", option)) {
        // A number beyond a LANGID's 16 bits names no language; cut to them it would name another one.
        const CStringUtils::DecimalNumber number = CStringUtils::ReadDecimal(option, 0, 0xFFFF);
        // Returns at once, without consulting the map.
        if (!number.inRange) return kEnglishUS;
        language = static_cast<LANGID>(number.value);
    }

    // A LANGID from no row, or from an extended row that was skipped, falls back to 1033.
    const std::map<LANGID, LANGID>::const_iterator found = state.map.find(language);
    return found != state.map.end() ? found->second : kEnglishUS;
}

// Returns 3 when the current directory cannot be read and 2 when no config.ini is found. Otherwise
// it returns CZandtConfig's group, which is an already cached group if one is set, without reading
// the file.
int GetDeviceGroupFromInstallFolder()
{
    std::wstring current;
    if (!ReadCurrentDirectory(current)) return DeviceGroup_Tonarc;
    // The programs sit in a "Bin" folder below the installation folder.
    const size_t bin = current.find(L"Bin");
    // Cuts at the first "Bin" anywhere in the path, even inside a longer name, and drops the
    // character before it: C:\Prod\Bin gives C:\Prod. A path that starts with Bin, or has none, is
    // used whole.
    const std::wstring installFolder = bin == std::wstring::npos || bin == 0 ? current : current.substr(0, bin - 1);

    WIN32_FIND_DATAW data = {};
    int group = DeviceGroup_Plexor;
    {
        const CFindSearch search(installFolder + L"\\config.ini", data);
        if (!search.Found()) return DeviceGroup_Plexor;
        // Points CZandtConfig at this folder, so GetDeviceGroup reads the config.ini that was just
        // found.
        CZandtConfig::SetProductFolder(installFolder);
        group = CZandtConfig::GetDeviceGroup();
    }
    // Later reads use the program's own folder again; the group stays cached.
    CZandtConfig::ResetCache();
    return group;
}

// Tries the x64 pattern before the x86 one and opens the first match. Returns 3 when the current
// directory cannot be read and 2 when neither pattern matches.
int GetDeviceGroupFromInstallerPackage()
{
    std::wstring current;
    if (!ReadCurrentDirectory(current)) return DeviceGroup_Tonarc;
    for (const wchar_t* pattern : {L"\\/*x64.msi", L"\\/*x86.msi"}) {
        WIN32_FIND_DATAW data = {};
        std::wstring name;
        {
            const CFindSearch search(current + pattern, data);
            if (search.Found()) name = data.cFileName;
        }
        // The search handle is already closed here; name stays empty when there was no match.
        if (!name.empty()) return GroupOfPackage(current + L"\\" + name);
    }
    return DeviceGroup_Plexor;
}

} // namespace KvUtils
