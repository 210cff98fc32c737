// GoogleMock implementation of the user family, for tests that substitute it
// through g_pUserApi (see ScopedApiOverride.h).
#pragma once

#include "foundation/winapi/UserApi.h"

#include <gmock/gmock.h>

namespace KvWinApi {

// With no expectation, BOOL and integer methods return 0, and the methods returning HWINSTA, HDESK
// or HICON return nullptr. No output buffer is filled.
class CMockUserApi : public IUserApi
{
public:
    MOCK_METHOD(HWINSTA, OpenWindowStation, (LPCWSTR lpszWinSta, BOOL fInherit, ACCESS_MASK dwDesiredAccess), (override));
    MOCK_METHOD(BOOL, CloseWindowStation, (HWINSTA hWinSta), (override));
    MOCK_METHOD(HWINSTA, GetProcessWindowStation, (), (override));
    MOCK_METHOD(BOOL, SetProcessWindowStation, (HWINSTA hWinSta), (override));
    MOCK_METHOD(HDESK, GetThreadDesktop, (DWORD dwThreadId), (override));
    MOCK_METHOD(BOOL, SetThreadDesktop, (HDESK hDesktop), (override));
    MOCK_METHOD(HDESK, OpenDesktop, (LPCWSTR lpszDesktop, DWORD dwFlags, BOOL fInherit, ACCESS_MASK dwDesiredAccess), (override));
    MOCK_METHOD(BOOL, CloseDesktop, (HDESK hDesktop), (override));
    MOCK_METHOD(BOOL, ExitWindowsEx, (UINT uFlags, DWORD dwReason), (override));
    MOCK_METHOD(BOOL, AllowSetForegroundWindow, (DWORD dwProcessId), (override));
    // pcbBuffer, argument 1, is both the buffer size going in and the required size coming out. A
    // test models a too-small buffer by returning FALSE after SetArgPointee<1> with the needed
    // length.
    MOCK_METHOD(BOOL, GetUserName, (LPWSTR lpBuffer, LPDWORD pcbBuffer), (override));
    MOCK_METHOD(BOOL, GetUserNameEx, (EXTENDED_NAME_FORMAT NameFormat, LPWSTR lpNameBuffer, PULONG nSize), (override));
    MOCK_METHOD(BOOL, PeekMessage, (LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg), (override));
    // The DWORD default is 0, which is WAIT_OBJECT_0, meaning the first handle is reported as
    // signalled.
    MOCK_METHOD(DWORD, MsgWaitForMultipleObjects, (DWORD nCount, const HANDLE* pHandles, BOOL fWaitAll, DWORD dwMilliseconds, DWORD dwWakeMask), (override));
    MOCK_METHOD(int, GetSystemMetrics, (int nIndex), (override));
    MOCK_METHOD(BOOL, SystemParametersInfo, (UINT uiAction, UINT uiParam, PVOID pvParam, UINT fWinIni), (override));
    MOCK_METHOD(HICON, LoadIcon, (HINSTANCE hInstance, LPCWSTR lpIconName), (override));
    MOCK_METHOD(BOOL, DestroyIcon, (HICON hIcon), (override));
    MOCK_METHOD(UINT, RegisterWindowMessage, (LPCWSTR lpString), (override));
    // The default 0 is the value SetTimer returns on failure, so code that checks the timer id
    // sees no timer.
    MOCK_METHOD(UINT_PTR, SetTimer, (HWND hWnd, UINT_PTR nIDEvent, UINT uElapse, TIMERPROC lpTimerFunc), (override));
    // The default FALSE is what GetMessage returns for WM_QUIT. A loop that runs while GetMessage
    // returns nonzero therefore exits on its first pass.
    MOCK_METHOD(BOOL, GetMessage, (LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax), (override));
    MOCK_METHOD(BOOL, SendMessageCallback, (HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam, SENDASYNCPROC lpResultCallBack, ULONG_PTR dwData), (override));
    // The SHORT default 0 reads as a key that is up and not toggled.
    MOCK_METHOD(SHORT, GetKeyState, (int nVirtKey), (override));
};

} // namespace KvWinApi
