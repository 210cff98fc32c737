// The Windows version, read once per process through RtlGetVersion, which (unlike GetVersionExW)
// is not capped at Windows 8 for programs without a compatibility manifest.

#include "foundation/winapi/KernelApi.h"

#include <windows.h>

#include "foundation/utils/ZandtConfig.h"

namespace KvUtils {

namespace {

struct OSVersionCache {
    unsigned version = 0;
    unsigned platformId = 0;
};

OSVersionCache& VersionCache()
{
    static OSVersionCache s_cache;
    return s_cache;
}

typedef LONG(WINAPI* RtlGetVersionFunction)(OSVERSIONINFOEXW*);

void Remember(const OSVERSIONINFOEXW& info)
{
    VersionCache().version = info.dwMajorVersion * 100 + info.dwMinorVersion;
    VersionCache().platformId = info.dwPlatformId;
}

bool ReadOSVersion()
{
    OSVERSIONINFOEXW info = {};
    info.dwOSVersionInfoSize = sizeof(info);
    HMODULE ntdll = g_pKernelApi->LoadLibrary(L"ntdll.dll");
    if (ntdll == nullptr) {
        if (!g_pKernelApi->GetVersionEx(reinterpret_cast<OSVERSIONINFOW*>(&info))) return false;
        Remember(info);
        return true;
    }
    const RtlGetVersionFunction rtlGetVersion =
        reinterpret_cast<RtlGetVersionFunction>(reinterpret_cast<void*>(g_pKernelApi->GetProcAddress(ntdll, "RtlGetVersion")));
    if (rtlGetVersion != nullptr) {
        rtlGetVersion(&info);
        Remember(info);
    }
    g_pKernelApi->FreeLibrary(ntdll);
    return rtlGetVersion != nullptr;
}

} // namespace

unsigned GetOSVersion()
{
    if (VersionCache().version == 0) ReadOSVersion();
    return VersionCache().version;
}

unsigned GetOSPlatformId()
{
    if (VersionCache().version == 0) ReadOSVersion();
    return VersionCache().platformId;
}

bool IsWindows7OrLater() { return GetOSVersion() > 600; }

bool IsWindows81OrLater() { return GetOSVersion() > 602; }

bool IsWindows81() { return GetOSPlatformId() == VER_PLATFORM_WIN32_NT && GetOSVersion() == 603; }

} // namespace KvUtils
