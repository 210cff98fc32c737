// Registry functions (advapi32); the operations leave out what Windows reserves.
#pragma once

#include "foundation/winapi/WinApiPlatform.h"

namespace KvWinApi {

// One pure virtual operation per Windows function; the order of the
// operations is part of the interface and must not change.
class IRegistryApi
{
public:
    // Registry operations pass Windows' reserved, class, security and time
    // parameters as 0 or null themselves.
    virtual LONG OpenKey(HKEY hKey, LPCWSTR lpSubKey, REGSAM samDesired, PHKEY phkResult) = 0;
    // Every HKEY obtained from OpenKey or CreateKey must be closed here exactly once.
    virtual LONG CloseKey(HKEY hKey) = 0;
    // Opens the key instead when it already exists; lpdwDisposition, if given, tells
    // REG_CREATED_NEW_KEY apart from REG_OPENED_EXISTING_KEY.
    virtual LONG CreateKey(HKEY hKey, LPCWSTR lpSubKey, DWORD dwOptions, REGSAM samDesired, PHKEY phkResult, LPDWORD lpdwDisposition) = 0;
    // Removes only a subkey that has no subkeys of its own.
    virtual LONG DeleteKey(HKEY hKey, LPCWSTR lpSubKey) = 0;
    // lpcbData counts bytes in both directions. With lpData null the call only reports the size
    // needed, and a buffer that is too small gives ERROR_MORE_DATA.
    virtual LONG QueryValue(HKEY hKey, LPCWSTR lpValueName, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) = 0;
    virtual LONG SetValue(HKEY hKey, LPCWSTR lpValueName, DWORD dwType, const BYTE* lpData, DWORD cbData) = 0;
    virtual LONG DeleteValue(HKEY hKey, LPCWSTR lpValueName) = 0;
    // To enumerate, count dwIndex up from 0 until ERROR_NO_MORE_ITEMS. lpcchName counts
    // characters, not bytes, as does lpcchValueName in EnumValue.
    virtual LONG EnumKey(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName) = 0;
    virtual LONG EnumValue(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, LPDWORD lpcchValueName, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) = 0;
    // The maximum name lengths come back in characters without the terminating null, despite the
    // cb prefix; only the maximum value length is in bytes.
    virtual LONG QueryInfoKey(HKEY hKey, LPDWORD lpcSubKeys, LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcValues, LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen) = 0;

    // The public virtual destructor allows an implementation to be deleted through an IRegistryApi
    // pointer.
    virtual ~IRegistryApi() {}
};

class CRegistryApi : public IRegistryApi
{
public:
    CRegistryApi();
    CRegistryApi(const CRegistryApi&) = delete;
    CRegistryApi& operator=(const CRegistryApi&) = delete;
    ~CRegistryApi() override;

    LONG OpenKey(HKEY hKey, LPCWSTR lpSubKey, REGSAM samDesired, PHKEY phkResult) override;
    LONG CloseKey(HKEY hKey) override;
    LONG CreateKey(HKEY hKey, LPCWSTR lpSubKey, DWORD dwOptions, REGSAM samDesired, PHKEY phkResult, LPDWORD lpdwDisposition) override;
    LONG DeleteKey(HKEY hKey, LPCWSTR lpSubKey) override;
    LONG QueryValue(HKEY hKey, LPCWSTR lpValueName, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) override;
    LONG SetValue(HKEY hKey, LPCWSTR lpValueName, DWORD dwType, const BYTE* lpData, DWORD cbData) override;
    LONG DeleteValue(HKEY hKey, LPCWSTR lpValueName) override;
    LONG EnumKey(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName) override;
    LONG EnumValue(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, LPDWORD lpcchValueName, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) override;
    LONG QueryInfoKey(HKEY hKey, LPDWORD lpcSubKeys, LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcValues, LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen) override;
};

} // namespace KvWinApi

extern KvWinApi::IRegistryApi* g_pRegistryApi;
