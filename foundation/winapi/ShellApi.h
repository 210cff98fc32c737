// Shell functions (shell32).
#pragma once

#include "foundation/winapi/WinApiPlatform.h"

namespace KvWinApi {

// One pure virtual operation per Windows function; the order of the
// operations is part of the interface and must not change.
class IShellApi
{
public:
    // The caller's SHELLEXECUTEINFOW is passed as is, so its cbSize must already be set; output
    // fields are written back into the same structure.
    virtual BOOL ShellExecuteEx(SHELLEXECUTEINFOW* pExecInfo) = 0;
    virtual HINSTANCE ShellExecute(HWND hwnd, LPCWSTR lpOperation, LPCWSTR lpFile, LPCWSTR lpParameters, LPCWSTR lpDirectory, INT nShowCmd) = 0;
    // pszPath must point at a buffer of at least MAX_PATH wide characters; success is S_OK.
    virtual HRESULT SHGetFolderPath(HWND hwnd, int csidl, HANDLE hToken, DWORD dwFlags, LPWSTR pszPath) = 0;
    virtual BOOL SHGetSpecialFolderPath(HWND hwnd, LPWSTR pszPath, int csidl, BOOL fCreate) = 0;
    // Under the shell32 contract, nIconIndex -1 asks for the number of icons in the file, and a
    // real icon returned here belongs to the caller, who frees it with DestroyIcon.
    virtual HICON ExtractIcon(HINSTANCE hInst, LPCWSTR pszExeFileName, UINT nIconIndex) = 0;

    // Virtual, so deleting an implementation through an IShellApi pointer runs that
    // implementation's destructor.
    virtual ~IShellApi() {}
};

class CShellApi : public IShellApi
{
public:
    CShellApi();
    // Copy construction and assignment are deleted, so the instance behind g_pShellApi cannot be
    // copied.
    CShellApi(const CShellApi&) = delete;
    CShellApi& operator=(const CShellApi&) = delete;
    ~CShellApi() override;

    BOOL ShellExecuteEx(SHELLEXECUTEINFOW* pExecInfo) override;
    HINSTANCE ShellExecute(HWND hwnd, LPCWSTR lpOperation, LPCWSTR lpFile, LPCWSTR lpParameters, LPCWSTR lpDirectory, INT nShowCmd) override;
    HRESULT SHGetFolderPath(HWND hwnd, int csidl, HANDLE hToken, DWORD dwFlags, LPWSTR pszPath) override;
    BOOL SHGetSpecialFolderPath(HWND hwnd, LPWSTR pszPath, int csidl, BOOL fCreate) override;
    HICON ExtractIcon(HINSTANCE hInst, LPCWSTR pszExeFileName, UINT nIconIndex) override;
};

} // namespace KvWinApi

// Defined in ShellApi.cpp, where it points at the file-scope CShellApi; it is not const, so any
// code may point it at another IShellApi.
extern KvWinApi::IShellApi* g_pShellApi;
