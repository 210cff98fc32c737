/*
 * Implements IShellApi by forwarding every call, with arguments and result unchanged, to the
 * wide-character shell32 function of the same name. One file-scope CShellApi backs the exported
 * g_pShellApi, and callers reach these functions through that pointer.
 */
#include "foundation/winapi/ShellApi.h"
#include "foundation/winapi/WinApiInstance.h"

namespace KvWinApi {

CShellApi::CShellApi() = default;

CShellApi::~CShellApi() = default;

BOOL CShellApi::ShellExecuteEx(SHELLEXECUTEINFOW* pExecInfo)
{
    return ::ShellExecuteExW(pExecInfo);
}

// ShellExecuteW reports success with a value above 32; a value of 32 or less is an error code cast
// to HINSTANCE.
HINSTANCE CShellApi::ShellExecute(HWND hwnd, LPCWSTR lpOperation, LPCWSTR lpFile, LPCWSTR lpParameters, LPCWSTR lpDirectory, INT nShowCmd)
{
    return ::ShellExecuteW(hwnd, lpOperation, lpFile, lpParameters, lpDirectory, nShowCmd);
}

HRESULT CShellApi::SHGetFolderPath(HWND hwnd, int csidl, HANDLE hToken, DWORD dwFlags, LPWSTR pszPath)
{
    return ::SHGetFolderPathW(hwnd, csidl, hToken, dwFlags, pszPath);
}

BOOL CShellApi::SHGetSpecialFolderPath(HWND hwnd, LPWSTR pszPath, int csidl, BOOL fCreate)
{
    return ::SHGetSpecialFolderPathW(hwnd, pszPath, csidl, fCreate);
}

HICON CShellApi::ExtractIcon(HINSTANCE hInst, LPCWSTR pszExeFileName, UINT nIconIndex)
{
    return ::ExtractIconW(hInst, pszExeFileName, nIconIndex);
}

} // namespace KvWinApi

namespace {
KvWinApi::CShellApi s_shellApi KV_WINAPI_INSTANCE;
}

// The address of a static object is a constant expression, so this pointer is set during constant
// initialization, before any dynamic initializer runs.
KvWinApi::IShellApi* g_pShellApi = &s_shellApi;
