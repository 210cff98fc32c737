// Message maps of the window classes: a static table per class, chained to its base class's table.
//
// Each entry carries a small thunk (a capture-less lambda made by the ON_... macros) that unpacks
// the message parameters and calls the handler with its natural signature. The lambda is written
// inside a member function of the class, so handlers may be protected or private.
#pragma once

#include <windows.h>

class CWnd;

namespace KvMfc {

enum class MsgKind : unsigned char {
    Message,       // a fixed window message
    Registered,    // a message id registered at run time (the entry points at the variable)
    CtlColor,      // any of WM_CTLCOLORMSGBOX .. WM_CTLCOLORSTATIC
    Command,       // WM_COMMAND with a notification code and a control id range
    Notify,        // WM_NOTIFY from a child, handled by the parent
    NotifyReflect, // WM_NOTIFY handled by the child that sent it
};

using MsgThunk = LRESULT (*)(CWnd* self, UINT message, WPARAM wParam, LPARAM lParam);

struct MsgEntry {
    MsgKind kind;
    UINT message;            // window message, or notification code for Command/Notify kinds
    const UINT* registered;  // Registered: the variable that holds the id
    UINT idFirst;
    UINT idLast;
    MsgThunk thunk;          // null ends the table
};

struct MsgMap {
    const MsgMap* (*base)();
    const MsgEntry* entries;
};

} // namespace KvMfc

#define DECLARE_MESSAGE_MAP()                                \
public:                                                      \
    static const ::KvMfc::MsgMap* GetThisMessageMap();       \
    const ::KvMfc::MsgMap* GetMessageMap() const override;   \
private:

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                        \
    const ::KvMfc::MsgMap* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
    const ::KvMfc::MsgMap* theClass::GetThisMessageMap()                              \
    {                                                                                 \
        using ThisClass = theClass;                                                   \
        using TheBaseClass = baseClass;                                               \
        static const ::KvMfc::MsgEntry entries[] = {

#define END_MESSAGE_MAP()                                                     \
            { ::KvMfc::MsgKind::Message, 0, nullptr, 0, 0, nullptr }           \
        };                                                                    \
        static const ::KvMfc::MsgMap map = { &TheBaseClass::GetThisMessageMap, entries }; \
        return &map;                                                          \
    }

#define KV_THUNK(body) \
    [](CWnd* kvSelf, UINT kvMsg, WPARAM wParam, LPARAM lParam) -> LRESULT { \
        (void)kvMsg; (void)wParam; (void)lParam; ThisClass* self = static_cast<ThisClass*>(kvSelf); body }

// LRESULT fn(WPARAM, LPARAM)
#define ON_MESSAGE(msg, fn) \
    { ::KvMfc::MsgKind::Message, (msg), nullptr, 0, 0, KV_THUNK(return self->fn(wParam, lParam);) },
#define ON_REGISTERED_MESSAGE(idVariable, fn) \
    { ::KvMfc::MsgKind::Registered, 0, &(idVariable), 0, 0, KV_THUNK(return self->fn(wParam, lParam);) },
// void fn()
#define ON_COMMAND(id, fn) \
    { ::KvMfc::MsgKind::Command, 0, nullptr, (id), (id), KV_THUNK(self->fn(); return 0;) },
// void fn(UINT id)
#define ON_COMMAND_RANGE(idFirst, idLast, fn) \
    { ::KvMfc::MsgKind::Command, 0, nullptr, (idFirst), (idLast), KV_THUNK(self->fn(LOWORD(wParam)); return 0;) },
// void fn(NMHDR*, LRESULT*) on the parent
#define ON_NOTIFY(code, id, fn) \
    { ::KvMfc::MsgKind::Notify, (UINT)(code), nullptr, (id), (id), \
      KV_THUNK(LRESULT r = 0; self->fn(reinterpret_cast<NMHDR*>(lParam), &r); return r;) },
// void fn(NMHDR*, LRESULT*) on the control that sent the notification
#define ON_NOTIFY_REFLECT(code, fn) \
    { ::KvMfc::MsgKind::NotifyReflect, (UINT)(code), nullptr, 0, 0, \
      KV_THUNK(LRESULT r = 0; self->fn(reinterpret_cast<NMHDR*>(lParam), &r); return r;) },

// void OnSysCommand(UINT id, LPARAM)
#define ON_WM_SYSCOMMAND() \
    { ::KvMfc::MsgKind::Message, WM_SYSCOMMAND, nullptr, 0, 0, \
      KV_THUNK(self->OnSysCommand(static_cast<UINT>(wParam), lParam); return 0;) },
// HBRUSH OnCtlColor(HDC, HWND control, UINT ctlColorType) (CTLCOLOR_MSGBOX .. CTLCOLOR_STATIC)
#define ON_WM_CTLCOLOR() \
    { ::KvMfc::MsgKind::CtlColor, 0, nullptr, 0, 0, \
      KV_THUNK(return reinterpret_cast<LRESULT>(self->OnCtlColor(reinterpret_cast<HDC>(wParam), \
               reinterpret_cast<HWND>(lParam), kvMsg - WM_CTLCOLORMSGBOX));) },
// void OnShowWindow(BOOL show, UINT status)
#define ON_WM_SHOWWINDOW() \
    { ::KvMfc::MsgKind::Message, WM_SHOWWINDOW, nullptr, 0, 0, \
      KV_THUNK(self->OnShowWindow(static_cast<BOOL>(wParam), static_cast<UINT>(lParam)); return 0;) },
// BOOL OnQueryEndSession()
#define ON_WM_QUERYENDSESSION() \
    { ::KvMfc::MsgKind::Message, WM_QUERYENDSESSION, nullptr, 0, 0, KV_THUNK(return self->OnQueryEndSession();) },
// int OnCreate(CREATESTRUCTW*)
#define ON_WM_CREATE() \
    { ::KvMfc::MsgKind::Message, WM_CREATE, nullptr, 0, 0, \
      KV_THUNK(return self->OnCreate(reinterpret_cast<CREATESTRUCTW*>(lParam));) },
// void OnDestroy()
#define ON_WM_DESTROY() \
    { ::KvMfc::MsgKind::Message, WM_DESTROY, nullptr, 0, 0, KV_THUNK(self->OnDestroy(); return 0;) },
// void OnClose()
#define ON_WM_CLOSE() \
    { ::KvMfc::MsgKind::Message, WM_CLOSE, nullptr, 0, 0, KV_THUNK(self->OnClose(); return 0;) },
// BOOL OnCopyData(HWND from, COPYDATASTRUCT*)
#define ON_WM_COPYDATA() \
    { ::KvMfc::MsgKind::Message, WM_COPYDATA, nullptr, 0, 0, \
      KV_THUNK(return self->OnCopyData(reinterpret_cast<HWND>(wParam), reinterpret_cast<COPYDATASTRUCT*>(lParam));) },
