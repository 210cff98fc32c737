// GoogleMock implementation of the registry family, for tests that substitute it
// through g_pRegistryApi (see ScopedApiOverride.h).
#pragma once

#include "foundation/winapi/RegistryApi.h"

#include <gmock/gmock.h>

namespace KvWinApi {

// Every LONG method returns 0, which is ERROR_SUCCESS, when no expectation matches, and it leaves
// every out-parameter untouched.
class CMockRegistryApi : public IRegistryApi
{
public:
    // Code that opens a key and then uses it reads phkResult, which is argument 3, so the test
    // supplies a handle with SetArgPointee<3>.
    MOCK_METHOD(LONG, OpenKey, (HKEY hKey, LPCWSTR lpSubKey, REGSAM samDesired, PHKEY phkResult), (override));
    MOCK_METHOD(LONG, CloseKey, (HKEY hKey), (override));
    MOCK_METHOD(LONG, CreateKey, (HKEY hKey, LPCWSTR lpSubKey, DWORD dwOptions, REGSAM samDesired, PHKEY phkResult, LPDWORD lpdwDisposition), (override));
    MOCK_METHOD(LONG, DeleteKey, (HKEY hKey, LPCWSTR lpSubKey), (override));
    MOCK_METHOD(LONG, QueryValue, (HKEY hKey, LPCWSTR lpValueName, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData), (override));
    MOCK_METHOD(LONG, SetValue, (HKEY hKey, LPCWSTR lpValueName, DWORD dwType, const BYTE* lpData, DWORD cbData), (override));
    MOCK_METHOD(LONG, DeleteValue, (HKEY hKey, LPCWSTR lpValueName), (override));
    // An enumeration loop that stops on ERROR_NO_MORE_ITEMS never ends under the default
    // ERROR_SUCCESS. For a key with one entry, chain WillOnce(Return(ERROR_SUCCESS)) and then
    // WillOnce(Return(ERROR_NO_MORE_ITEMS)).
    MOCK_METHOD(LONG, EnumKey, (HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName), (override));
    MOCK_METHOD(LONG, EnumValue, (HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, LPDWORD lpcchValueName, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData), (override));
    MOCK_METHOD(LONG, QueryInfoKey, (HKEY hKey, LPDWORD lpcSubKeys, LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcValues, LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen), (override));
};

} // namespace KvWinApi
