// The Windows version, read once per process through RtlGetVersion, which (unlike GetVersionExW)
// is not capped at Windows 8 for programs without a compatibility manifest.

#include "foundation/winapi/KernelApi.h"

#include <windows.h>

#include <mutex>

#include "foundation/utils/ZandtConfig.h"

namespace KvUtils {

namespace {

// Threads of the update ask at once: version and platform id are read and handed out together, under
// one lock, so no thread sees the version of a read whose platform id is not stored yet.
struct OSVersionRead {
    unsigned version = 0;
    unsigned platformId = 0;
};

struct OSVersionCache : OSVersionRead {
    std::mutex lock;
};

OSVersionCache& VersionCache()
{
    static OSVersionCache s_cache;
    return s_cache;
}

typedef LONG(WINAPI* RtlGetVersionFunction)(OSVERSIONINFOEXW*);

void Remember(OSVersionRead& cache, const OSVERSIONINFOEXW& info)
{
    cache.version = info.dwMajorVersion * 100 + info.dwMinorVersion;
    cache.platformId = info.dwPlatformId;
}

void ReadOSVersion(OSVersionCache& cache)
{
    OSVERSIONINFOEXW info = {};
    info.dwOSVersionInfoSize = sizeof(info);
    HMODULE ntdll = g_pKernelApi->LoadLibrary(L"ntdll.dll");
    if (ntdll == nullptr) {
        if (g_pKernelApi->GetVersionEx(reinterpret_cast<OSVERSIONINFOW*>(&info))) Remember(cache, info);
        return;
    }
    const RtlGetVersionFunction rtlGetVersion =
        reinterpret_cast<RtlGetVersionFunction>(reinterpret_cast<void*>(g_pKernelApi->GetProcAddress(ntdll, "RtlGetVersion")));
    if (rtlGetVersion != nullptr) {
        rtlGetVersion(&info);
        Remember(cache, info);
    }
    g_pKernelApi->FreeLibrary(ntdll);
}

// A version that could not be read stays 0 and is asked again next time.
OSVersionRead Read()
{
    OSVersionCache& cache = VersionCache();
    std::lock_guard<std::mutex> guard(cache.lock);
    if (cache.version == 0) ReadOSVersion(cache);
    return cache;
}

} // namespace

unsigned GetOSVersion() { return Read().version; }

unsigned GetOSPlatformId() { return Read().platformId; }

bool IsWindows7OrLater() { return GetOSVersion() > 600; }

bool IsWindows81OrLater() { return GetOSVersion() > 602; }

bool IsWindows81() { return GetOSPlatformId() == VER_PLATFORM_WIN32_NT && GetOSVersion() == 603; }

} // namespace KvUtils
