/*
 * Implements the registry operations by calling the wide-character advapi32 functions directly,
 * and publishes one process-wide instance through g_pRegistryApi. Each method returns the Windows
 * LONG status unchanged, ERROR_SUCCESS on success, instead of setting the thread's last error.
 */
#include "foundation/winapi/RegistryApi.h"
#include "foundation/winapi/WinApiInstance.h"

namespace KvWinApi {

CRegistryApi::CRegistryApi() = default;

CRegistryApi::~CRegistryApi() = default;

LONG CRegistryApi::OpenKey(HKEY hKey, LPCWSTR lpSubKey, REGSAM samDesired, PHKEY phkResult)
{
    return ::RegOpenKeyExW(hKey, lpSubKey, 0, samDesired, phkResult);
}

LONG CRegistryApi::CloseKey(HKEY hKey)
{
    return ::RegCloseKey(hKey);
}

LONG CRegistryApi::CreateKey(HKEY hKey, LPCWSTR lpSubKey, DWORD dwOptions, REGSAM samDesired, PHKEY phkResult, LPDWORD lpdwDisposition)
{
    // Class and security attributes are null, so the key gets default security and a handle that
    // child processes do not inherit.
    return ::RegCreateKeyExW(hKey, lpSubKey, 0, nullptr, dwOptions, samDesired, nullptr, phkResult, lpdwDisposition);
}

LONG CRegistryApi::DeleteKey(HKEY hKey, LPCWSTR lpSubKey)
{
    return ::RegDeleteKeyW(hKey, lpSubKey);
}

LONG CRegistryApi::QueryValue(HKEY hKey, LPCWSTR lpValueName, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData)
{
    return ::RegQueryValueExW(hKey, lpValueName, nullptr, lpType, lpData, lpcbData);
}

LONG CRegistryApi::SetValue(HKEY hKey, LPCWSTR lpValueName, DWORD dwType, const BYTE* lpData, DWORD cbData)
{
    return ::RegSetValueExW(hKey, lpValueName, 0, dwType, lpData, cbData);
}

LONG CRegistryApi::DeleteValue(HKEY hKey, LPCWSTR lpValueName)
{
    return ::RegDeleteValueW(hKey, lpValueName);
}

LONG CRegistryApi::EnumKey(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName)
{
    return ::RegEnumKeyExW(hKey, dwIndex, lpName, lpcchName, nullptr, nullptr, nullptr, nullptr);
}

LONG CRegistryApi::EnumValue(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, LPDWORD lpcchValueName, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData)
{
    return ::RegEnumValueW(hKey, dwIndex, lpValueName, lpcchValueName, nullptr, lpType, lpData, lpcbData);
}

LONG CRegistryApi::QueryInfoKey(HKEY hKey, LPDWORD lpcSubKeys, LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcValues, LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen)
{
    // Only the counts and maximum lengths are requested; class, security-descriptor size and
    // last-write time are skipped by passing null.
    return ::RegQueryInfoKeyW(hKey, nullptr, nullptr, nullptr, lpcSubKeys, lpcbMaxSubKeyLen, nullptr, lpcValues, lpcbMaxValueNameLen, lpcbMaxValueLen, nullptr, nullptr);
}

} // namespace KvWinApi

namespace {
// The anonymous namespace leaves g_pRegistryApi as the only way to reach this instance.
KvWinApi::CRegistryApi s_registryApi KV_WINAPI_INSTANCE;
}

KvWinApi::IRegistryApi* g_pRegistryApi = &s_registryApi;
