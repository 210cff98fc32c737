// Window-station, desktop, message and user-name functions (user32, with GetUserNameW
// of advapi32 and GetUserNameExW of secur32).
#pragma once

#include "foundation/winapi/WinApiPlatform.h"

namespace KvWinApi {

// One pure virtual operation per Windows function; the order of the
// operations is part of the interface and must not change.
class IUserApi
{
public:
    // Returns null on failure; a handle opened here is released with CloseWindowStation.
    virtual HWINSTA OpenWindowStation(LPCWSTR lpszWinSta, BOOL fInherit, ACCESS_MASK dwDesiredAccess) = 0;
    virtual BOOL CloseWindowStation(HWINSTA hWinSta) = 0;
    // The returned handle belongs to the process and is not closed by the caller.
    virtual HWINSTA GetProcessWindowStation() = 0;
    virtual BOOL SetProcessWindowStation(HWINSTA hWinSta) = 0;
    // As with GetProcessWindowStation, the returned handle does not need CloseDesktop.
    virtual HDESK GetThreadDesktop(DWORD dwThreadId) = 0;
    virtual BOOL SetThreadDesktop(HDESK hDesktop) = 0;
    // Returns null on failure. The handle is closed with CloseDesktop, which fails while a thread
    // of this process is still using that desktop.
    virtual HDESK OpenDesktop(LPCWSTR lpszDesktop, DWORD dwFlags, BOOL fInherit, ACCESS_MASK dwDesiredAccess) = 0;
    virtual BOOL CloseDesktop(HDESK hDesktop) = 0;
    virtual BOOL ExitWindowsEx(UINT uFlags, DWORD dwReason) = 0;
    // Passing ASFW_ANY lets any process take the foreground, and only a process that could set the
    // foreground itself can grant this.
    virtual BOOL AllowSetForegroundWindow(DWORD dwProcessId) = 0;
    virtual BOOL GetUserName(LPWSTR lpBuffer, LPDWORD pcbBuffer) = 0;
    // GetUserName is advapi32's; GetUserNameEx is secur32's, its BOOLEAN answered as 0 or 1.
    virtual BOOL GetUserNameEx(EXTENDED_NAME_FORMAT NameFormat, LPWSTR lpNameBuffer, PULONG nSize) = 0;
    // PM_REMOVE in wRemoveMsg takes the message off the queue, while PM_NOREMOVE leaves it there;
    // the result only says whether a message was available.
    virtual BOOL PeekMessage(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg) = 0;
    virtual DWORD MsgWaitForMultipleObjects(DWORD nCount, const HANDLE* pHandles, BOOL fWaitAll, DWORD dwMilliseconds, DWORD dwWakeMask) = 0;
    virtual int GetSystemMetrics(int nIndex) = 0;
    // The meaning and size of pvParam depend on uiAction, and fWinIni flags such as
    // SPIF_SENDCHANGE decide whether a change is saved and broadcast.
    virtual BOOL SystemParametersInfo(UINT uiAction, UINT uiParam, PVOID pvParam, UINT fWinIni) = 0;
    // Icons from LoadIcon are shared, so they are never passed to DestroyIcon.
    virtual HICON LoadIcon(HINSTANCE hInstance, LPCWSTR lpIconName) = 0;
    // Meant for icons the caller owns, such as those from ExtractIcon.
    virtual BOOL DestroyIcon(HICON hIcon) = 0;
    // Every caller that registers the same string gets the same value, in the range 0xC000 to
    // 0xFFFF; 0 means failure.
    virtual UINT RegisterWindowMessage(LPCWSTR lpString) = 0;
    virtual UINT_PTR SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse, TIMERPROC lpTimerFunc) = 0;
    // Returns nonzero for a message, 0 for WM_QUIT and -1 on error, so a plain truth test treats
    // an error as a message.
    virtual BOOL GetMessage(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax) = 0;
    // Returns at once; the callback runs in the calling thread after the target has processed the
    // message, once this thread retrieves messages.
    virtual BOOL SendMessageCallback(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam, SENDASYNCPROC lpResultCallBack, ULONG_PTR dwData) = 0;
    // When the high-order bit is set the key is down; when the low-order bit is set a toggle key
    // such as Caps Lock is on.
    virtual SHORT GetKeyState(int nVirtKey) = 0;

    virtual ~IUserApi() {}
};

class CUserApi : public IUserApi
{
public:
    CUserApi();
    // Copying is deleted, so the instance behind g_pUserApi cannot be copied.
    CUserApi(const CUserApi&) = delete;
    CUserApi& operator=(const CUserApi&) = delete;
    ~CUserApi() override;

    HWINSTA OpenWindowStation(LPCWSTR lpszWinSta, BOOL fInherit, ACCESS_MASK dwDesiredAccess) override;
    BOOL CloseWindowStation(HWINSTA hWinSta) override;
    HWINSTA GetProcessWindowStation() override;
    BOOL SetProcessWindowStation(HWINSTA hWinSta) override;
    HDESK GetThreadDesktop(DWORD dwThreadId) override;
    BOOL SetThreadDesktop(HDESK hDesktop) override;
    HDESK OpenDesktop(LPCWSTR lpszDesktop, DWORD dwFlags, BOOL fInherit, ACCESS_MASK dwDesiredAccess) override;
    BOOL CloseDesktop(HDESK hDesktop) override;
    BOOL ExitWindowsEx(UINT uFlags, DWORD dwReason) override;
    BOOL AllowSetForegroundWindow(DWORD dwProcessId) override;
    BOOL GetUserName(LPWSTR lpBuffer, LPDWORD pcbBuffer) override;
    BOOL GetUserNameEx(EXTENDED_NAME_FORMAT NameFormat, LPWSTR lpNameBuffer, PULONG nSize) override;
    BOOL PeekMessage(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg) override;
    DWORD MsgWaitForMultipleObjects(DWORD nCount, const HANDLE* pHandles, BOOL fWaitAll, DWORD dwMilliseconds, DWORD dwWakeMask) override;
    int GetSystemMetrics(int nIndex) override;
    BOOL SystemParametersInfo(UINT uiAction, UINT uiParam, PVOID pvParam, UINT fWinIni) override;
    HICON LoadIcon(HINSTANCE hInstance, LPCWSTR lpIconName) override;
    BOOL DestroyIcon(HICON hIcon) override;
    UINT RegisterWindowMessage(LPCWSTR lpString) override;
    UINT_PTR SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse, TIMERPROC lpTimerFunc) override;
    BOOL GetMessage(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax) override;
    BOOL SendMessageCallback(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam, SENDASYNCPROC lpResultCallBack, ULONG_PTR dwData) override;
    SHORT GetKeyState(int nVirtKey) override;
};

} // namespace KvWinApi

// Points at the file-scope CUserApi in UserApi.cpp until some code assigns another IUserApi.
extern KvWinApi::IUserApi* g_pUserApi;
