// GoogleMock implementation of the shell family, for tests that substitute it
// through g_pShellApi (see ScopedApiOverride.h).
#pragma once

#include "foundation/winapi/ShellApi.h"

#include <gmock/gmock.h>

namespace KvWinApi {

class CMockShellApi : public IShellApi
{
public:
    MOCK_METHOD(BOOL, ShellExecuteEx, (SHELLEXECUTEINFOW* pExecInfo), (override));
    MOCK_METHOD(HINSTANCE, ShellExecute, (HWND hwnd, LPCWSTR lpOperation, LPCWSTR lpFile, LPCWSTR lpParameters, LPCWSTR lpDirectory, INT nShowCmd), (override));
    MOCK_METHOD(HRESULT, SHGetFolderPath, (HWND hwnd, int csidl, HANDLE hToken, DWORD dwFlags, LPWSTR pszPath), (override));
    MOCK_METHOD(BOOL, SHGetSpecialFolderPath, (HWND hwnd, LPWSTR pszPath, int csidl, BOOL fCreate), (override));
    MOCK_METHOD(HICON, ExtractIcon, (HINSTANCE hInst, LPCWSTR pszExeFileName, UINT nIconIndex), (override));
};

} // namespace KvWinApi
