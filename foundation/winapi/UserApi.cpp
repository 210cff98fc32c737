/*
 * Implements IUserApi by forwarding each call to the matching user32, advapi32 or secur32
 * function, and changes only the type of GetUserNameEx's result. The file-scope CUserApi backs the
 * exported g_pUserApi.
 */
#include "foundation/winapi/UserApi.h"
#include "foundation/winapi/WinApiInstance.h"

namespace KvWinApi {

CUserApi::CUserApi() = default;

CUserApi::~CUserApi() = default;

HWINSTA CUserApi::OpenWindowStation(LPCWSTR lpszWinSta, BOOL fInherit, ACCESS_MASK dwDesiredAccess)
{
    return ::OpenWindowStationW(lpszWinSta, fInherit, dwDesiredAccess);
}

BOOL CUserApi::CloseWindowStation(HWINSTA hWinSta)
{
    return ::CloseWindowStation(hWinSta);
}

HWINSTA CUserApi::GetProcessWindowStation()
{
    return ::GetProcessWindowStation();
}

BOOL CUserApi::SetProcessWindowStation(HWINSTA hWinSta)
{
    return ::SetProcessWindowStation(hWinSta);
}

HDESK CUserApi::GetThreadDesktop(DWORD dwThreadId)
{
    return ::GetThreadDesktop(dwThreadId);
}

// Fails if the calling thread already owns windows or hooks on its current desktop, so it must
// come before the thread creates any window.
BOOL CUserApi::SetThreadDesktop(HDESK hDesktop)
{
    return ::SetThreadDesktop(hDesktop);
}

HDESK CUserApi::OpenDesktop(LPCWSTR lpszDesktop, DWORD dwFlags, BOOL fInherit, ACCESS_MASK dwDesiredAccess)
{
    return ::OpenDesktopW(lpszDesktop, dwFlags, fInherit, dwDesiredAccess);
}

BOOL CUserApi::CloseDesktop(HDESK hDesktop)
{
    return ::CloseDesktop(hDesktop);
}

// For shutdown or restart flags to succeed, the calling process needs the shutdown privilege
// enabled.
BOOL CUserApi::ExitWindowsEx(UINT uFlags, DWORD dwReason)
{
    return ::ExitWindowsEx(uFlags, dwReason);
}

BOOL CUserApi::AllowSetForegroundWindow(DWORD dwProcessId)
{
    return ::AllowSetForegroundWindow(dwProcessId);
}

// *pcbBuffer counts characters, not bytes, including the terminator, and receives the needed count
// when the buffer is too small.
BOOL CUserApi::GetUserName(LPWSTR lpBuffer, LPDWORD pcbBuffer)
{
    return ::GetUserNameW(lpBuffer, pcbBuffer);
}

BOOL CUserApi::GetUserNameEx(EXTENDED_NAME_FORMAT NameFormat, LPWSTR lpNameBuffer, PULONG nSize)
{
    // GetUserNameExW returns BOOLEAN; the conditional turns any nonzero value into TRUE, so
    // comparing the result with TRUE works.
    return ::GetUserNameExW(NameFormat, lpNameBuffer, nSize) ? TRUE : FALSE;
}

BOOL CUserApi::PeekMessage(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg)
{
    return ::PeekMessageW(lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax, wRemoveMsg);
}

DWORD CUserApi::MsgWaitForMultipleObjects(DWORD nCount, const HANDLE* pHandles, BOOL fWaitAll, DWORD dwMilliseconds, DWORD dwWakeMask)
{
    // Returns WAIT_OBJECT_0 plus the index of a signalled handle, or WAIT_OBJECT_0 + nCount when
    // input matching dwWakeMask arrives; for example, with nCount 2 a result of WAIT_OBJECT_0 + 2
    // means a message is waiting.
    return ::MsgWaitForMultipleObjects(nCount, pHandles, fWaitAll, dwMilliseconds, dwWakeMask);
}

int CUserApi::GetSystemMetrics(int nIndex)
{
    return ::GetSystemMetrics(nIndex);
}

BOOL CUserApi::SystemParametersInfo(UINT uiAction, UINT uiParam, PVOID pvParam, UINT fWinIni)
{
    return ::SystemParametersInfoW(uiAction, uiParam, pvParam, fWinIni);
}

HICON CUserApi::LoadIcon(HINSTANCE hInstance, LPCWSTR lpIconName)
{
    return ::LoadIconW(hInstance, lpIconName);
}

BOOL CUserApi::DestroyIcon(HICON hIcon)
{
    return ::DestroyIcon(hIcon);
}

UINT CUserApi::RegisterWindowMessage(LPCWSTR lpString)
{
    return ::RegisterWindowMessageW(lpString);
}

UINT_PTR CUserApi::SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse, TIMERPROC lpTimerFunc)
{
    // Returns the timer id, or 0 on failure; with a null hWnd and no existing timer of that id, a
    // new id is generated and returned.
    return ::SetTimer(hWnd, nIDEvent, uElapse, lpTimerFunc);
}

BOOL CUserApi::GetMessage(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax)
{
    return ::GetMessageW(lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax);
}

BOOL CUserApi::SendMessageCallback(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam, SENDASYNCPROC lpResultCallBack, ULONG_PTR dwData)
{
    return ::SendMessageCallbackW(hWnd, Msg, wParam, lParam, lpResultCallBack, dwData);
}

SHORT CUserApi::GetKeyState(int nVirtKey)
{
    return ::GetKeyState(nVirtKey);
}

} // namespace KvWinApi

namespace {
KvWinApi::CUserApi s_userApi KV_WINAPI_INSTANCE;
}

KvWinApi::IUserApi* g_pUserApi = &s_userApi;
