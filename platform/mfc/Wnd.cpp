/*
 * Binds C++ window objects to window handles and routes their messages. Attach, SubclassWindow and
 * CreateEx register objects in a process-wide handle map guarded by one mutex. The last two also
 * put KvWndProc in front of the window's procedure and save the old one in m_pfnSuper. KvWndProc
 * looks the object up, records the current message per thread for Default, calls WindowProc, and
 * on WM_NCDESTROY unbinds through OnNcDestroyed. WindowProc sends commands and notifications
 * through OnCommand and OnNotify, and other messages to DispatchMap, which walks the map chain
 * from the most derived class to CWnd; unhandled messages go to DefWindowProc.
 */
#include "platform/mfc/Wnd.h"

#include <commctrl.h>

#include <mutex>
#include <unordered_map>

namespace {

// One map for the process: the threaded progress dialog lives on a thread of its own, and its
// owner looks it up from other threads.
std::mutex g_mapLock;
// A function-local static, so the map is built on first use whatever the order of static
// initialisation across files.
std::unordered_map<HWND, CWnd*>& HandleMap()
{
    static std::unordered_map<HWND, CWnd*> map;
    return map;
}

void MapAdd(HWND hWnd, CWnd* pWnd)
{
    std::lock_guard<std::mutex> lock(g_mapLock);
    // operator[] overwrites an existing entry, so binding a handle again replaces the earlier
    // object.
    HandleMap()[hWnd] = pWnd;
}

void MapRemove(HWND hWnd)
{
    std::lock_guard<std::mutex> lock(g_mapLock);
    HandleMap().erase(hWnd);
}

struct CurrentMessage {
    HWND hWnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};
// Per thread, because each thread runs its own messages; KvWndProc saves and restores it around
// each call, so a message sent from inside a handler does not leave Default pointing at the inner
// message.
thread_local CurrentMessage t_current{};
// The object that the next window created on this thread is bound to; CCreateHook sets it and the
// first HCBT_CREATEWND takes it and resets it to null.
thread_local CWnd* t_pWndInit = nullptr;

} // namespace

CWnd::CWnd() = default;

CWnd::~CWnd()
{
    // Only a window this object created (m_ownsWindow) is destroyed; an attached or subclassed
    // window is only unbound and its handle stays valid.
    if (m_hWnd != nullptr) {
        if (m_ownsWindow && ::IsWindow(m_hWnd)) {
            ::DestroyWindow(m_hWnd);   // ends in OnNcDestroyed, which unbinds
        }
        // Checked again because DestroyWindow normally clears m_hWnd through OnNcDestroyed; this
        // covers windows that were never owned or are already gone.
        if (m_hWnd != nullptr) {
            Detach();
        }
    }
}

const KvMfc::MsgMap* CWnd::GetThisMessageMap()
{
    // The root of every chain: an empty table and no base, which ends the walks in DispatchMap and
    // OnChildNotify.
    static const KvMfc::MsgEntry entries[] = { { KvMfc::MsgKind::Message, 0, nullptr, 0, 0, nullptr } };
    static const KvMfc::MsgMap map = { nullptr, entries };
    return &map;
}

const KvMfc::MsgMap* CWnd::GetMessageMap() const
{
    return GetThisMessageMap();
}

CWnd* CWnd::FromHandlePermanent(HWND hWnd)
{
    std::lock_guard<std::mutex> lock(g_mapLock);
    auto it = HandleMap().find(hWnd);
    return it == HandleMap().end() ? nullptr : it->second;
}

BOOL CWnd::Attach(HWND hWnd)
{
    // Fails on a null handle or when this object is already bound; it does not check whether
    // another object holds the handle, and MapAdd then replaces that object's entry.
    if (hWnd == nullptr || m_hWnd != nullptr) {
        return FALSE;
    }
    m_hWnd = hWnd;
    MapAdd(hWnd, this);
    return TRUE;
}

HWND CWnd::Detach()
{
    HWND hWnd = m_hWnd;
    if (hWnd != nullptr) {
        // A subclassed window is unbound by UnsubclassWindow, which restores the old procedure and
        // clears the same fields.
        if (m_pfnSuper != nullptr) {
            UnsubclassWindow();
            return hWnd;
        }
        MapRemove(hWnd);
    }
    m_hWnd = nullptr;
    m_ownsWindow = false;
    return hWnd;
}

void CWnd::HookWindowProc(HWND hWnd)
{
    // m_hWnd and the map entry are set before the procedure is swapped, so the first message
    // through KvWndProc already finds this object.
    m_hWnd = hWnd;
    MapAdd(hWnd, this);
    // SetWindowLongPtrW returns the procedure it replaced, which DefWindowProc then chains to.
    m_pfnSuper = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrW(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&KvWndProc)));
}

BOOL CWnd::SubclassWindow(HWND hWnd)
{
    // Refuses a handle that any object is already bound to, so one window never gets two of these
    // procedures stacked.
    if (hWnd == nullptr || m_hWnd != nullptr || FromHandlePermanent(hWnd) != nullptr) {
        return FALSE;
    }
    m_hWnd = hWnd;        // PreSubclassWindow may already use the handle
    PreSubclassWindow();
    HookWindowProc(hWnd);
    return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent)
{
    // No parent, or no child with that id, gives a null handle, which SubclassWindow rejects.
    HWND hWnd = parent != nullptr ? ::GetDlgItem(parent->m_hWnd, static_cast<int>(id)) : nullptr;
    return SubclassWindow(hWnd);
}

HWND CWnd::UnsubclassWindow()
{
    HWND hWnd = m_hWnd;
    if (hWnd == nullptr) {
        return nullptr;
    }
    if (m_pfnSuper != nullptr) {
        ::SetWindowLongPtrW(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
    }
    m_pfnSuper = nullptr;
    MapRemove(hWnd);
    m_hWnd = nullptr;
    m_ownsWindow = false;
    return hWnd;
}

BOOL CWnd::CreateEx(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, const RECT& rect,
                    CWnd* parent, UINT id, LPVOID param)
{
    if (m_hWnd != nullptr) {
        return FALSE;
    }
    HWND hWnd = nullptr;
    {
        // The hook binds the window at HCBT_CREATEWND, before WM_NCCREATE and WM_CREATE, so map
        // handlers see the creation messages; it is removed when this block ends.
        KvMfc::CCreateHook hook(this);
        hWnd = ::CreateWindowExW(exStyle, className, windowName, style, rect.left, rect.top,
                                 rect.right - rect.left, rect.bottom - rect.top,
                                 parent != nullptr ? parent->m_hWnd : nullptr,
                                 reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)),
                                 ::GetModuleHandleW(nullptr), param);
    }
    if (hWnd == nullptr) {
        return FALSE;
    }
    if (m_hWnd == nullptr) {
        // A window class whose creation sent no message through the hook: bind it now.
        PreSubclassWindow();
        HookWindowProc(hWnd);
    }
    // Set after a successful creation, so the destructor destroys this window.
    m_ownsWindow = true;
    return TRUE;
}

BOOL CWnd::DestroyWindow()
{
    if (m_hWnd == nullptr) {
        return FALSE;
    }
    // ::DestroyWindow sends WM_NCDESTROY before it returns, so KvWndProc has already unbound the
    // object by the time this returns.
    return ::DestroyWindow(m_hWnd);
}

// Called by KvWndProc after the object's own WM_NCDESTROY handling. It restores the previous
// procedure and drops the map entry and the foreign wrappers, and calls PostNcDestroy as the very
// last step, touching no field after it.
void CWnd::OnNcDestroyed()
{
    HWND hWnd = m_hWnd;
    if (m_pfnSuper != nullptr) {
        ::SetWindowLongPtrW(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
    }
    m_pfnSuper = nullptr;
    MapRemove(hWnd);
    m_hWnd = nullptr;
    m_ownsWindow = false;
    m_foreignWrappers.clear();
    PostNcDestroy();
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Chains to the procedure that was replaced; a window bound only by Attach has none and gets
    // the system default.
    if (m_pfnSuper != nullptr) {
        return ::CallWindowProcW(m_pfnSuper, m_hWnd, message, wParam, lParam);
    }
    return ::DefWindowProcW(m_hWnd, message, wParam, lParam);
}

LRESULT CWnd::Default()
{
    // Uses the message KvWndProc recorded for this thread, so it forwards the right message only
    // while a handler is running.
    return DefWindowProc(t_current.message, t_current.wParam, t_current.lParam);
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    if (!OnWndMsg(message, wParam, lParam, &result)) {
        result = DefWindowProc(message, wParam, lParam);
    }
    return result;
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    // OnCommand may be overridden and reports only handled or not handled, so a handled WM_COMMAND
    // always yields 0.
    if (message == WM_COMMAND) {
        if (OnCommand(wParam, lParam)) {
            *result = 0;
            return TRUE;
        }
        return FALSE;
    }
    if (message == WM_NOTIFY) {
        LRESULT notifyResult = 0;
        if (OnNotify(wParam, lParam, &notifyResult)) {
            *result = notifyResult;
            return TRUE;
        }
        return FALSE;
    }
    return DispatchMap(message, wParam, lParam, result);
}

BOOL CWnd::DispatchMap(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    // Walks from the most derived class's map to CWnd's; entries are tried in order and the first
    // match wins, so a derived entry hides a base entry for the same message.
    for (const KvMfc::MsgMap* map = GetMessageMap(); map != nullptr; map = map->base ? map->base() : nullptr) {
        for (const KvMfc::MsgEntry* e = map->entries; e->thunk != nullptr; ++e) {
            bool match = false;
            switch (e->kind) {
            case KvMfc::MsgKind::Message:
                match = e->message == message;
                break;
            case KvMfc::MsgKind::Registered:
                // A registered id of 0, meaning registration has not happened or failed, matches
                // nothing instead of matching message 0.
                match = *e->registered != 0 && *e->registered == message;
                break;
            case KvMfc::MsgKind::CtlColor:
                // One entry covers all seven WM_CTLCOLOR messages; the thunk derives the type from
                // the message, e.g. WM_CTLCOLORSTATIC minus WM_CTLCOLORMSGBOX gives
                // CTLCOLOR_STATIC.
                match = message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC;
                break;
            case KvMfc::MsgKind::Command: {
                const UINT id = LOWORD(wParam);
                // The notification code must equal e->message, which ON_COMMAND sets to 0. For
                // example, MAKEWPARAM(301, BN_CLICKED) matches a 300..302 range, while EN_CHANGE
                // for id 300 does not.
                match = message == WM_COMMAND && HIWORD(wParam) == e->message && id >= e->idFirst && id <= e->idLast;
                break;
            }
            case KvMfc::MsgKind::Notify: {
                const NMHDR* hdr = reinterpret_cast<const NMHDR*>(lParam);
                // The control id is taken from the header's idFrom, not from wParam.
                match = message == WM_NOTIFY && hdr != nullptr && hdr->code == e->message &&
                        hdr->idFrom >= e->idFirst && hdr->idFrom <= e->idLast;
                break;
            }
            case KvMfc::MsgKind::NotifyReflect:
                break;   // only through OnChildNotify
            }
            if (match) {
                *result = e->thunk(this, message, wParam, lParam);
                return TRUE;
            }
        }
    }
    return FALSE;
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam)
{
    LRESULT ignored = 0;
    // The thunk's return value is dropped; WM_COMMAND handled through the map always yields 0.
    return DispatchMap(WM_COMMAND, wParam, lParam, &ignored);
}

BOOL CWnd::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    const NMHDR* hdr = reinterpret_cast<const NMHDR*>(lParam);
    if (hdr == nullptr) {
        return FALSE;
    }
    // A child bound to one of these objects sees its own notification first; if one of its reflect
    // entries matches, the parent's ON_NOTIFY entries never see it.
    if (ReflectToChild(hdr->hwndFrom, WM_NOTIFY, wParam, lParam, result)) {
        return TRUE;
    }
    return DispatchMap(WM_NOTIFY, wParam, lParam, result);
}

BOOL CWnd::ReflectToChild(HWND child, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    // A header that names no window, or this window itself, is not reflected.
    if (child == nullptr || child == m_hWnd) {
        return FALSE;
    }
    CWnd* pChild = FromHandlePermanent(child);
    return pChild != nullptr && pChild->OnChildNotify(message, wParam, lParam, result);
}

BOOL CWnd::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    if (message != WM_NOTIFY) {
        return FALSE;
    }
    const NMHDR* hdr = reinterpret_cast<const NMHDR*>(lParam);
    // Only NotifyReflect entries with a matching code count; control ids are not checked, because
    // the notification is from this control.
    for (const KvMfc::MsgMap* map = GetMessageMap(); map != nullptr; map = map->base ? map->base() : nullptr) {
        for (const KvMfc::MsgEntry* e = map->entries; e->thunk != nullptr; ++e) {
            if (e->kind == KvMfc::MsgKind::NotifyReflect && e->message == hdr->code) {
                *result = e->thunk(this, message, wParam, lParam);
                return TRUE;
            }
        }
    }
    return FALSE;
}

std::wstring CWnd::GetWindowText() const
{
    const int length = ::GetWindowTextLengthW(m_hWnd);
    // Sized for the length plus the terminator that GetWindowTextW writes, then cut to what was
    // copied, which leaves the text empty when the call returns 0.
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    const int copied = ::GetWindowTextW(m_hWnd, &text[0], length + 1);
    text.resize(static_cast<size_t>(copied > 0 ? copied : 0));
    return text;
}

CWnd* CWnd::WrapperFor(HWND hWnd) const
{
    if (hWnd == nullptr) {
        return nullptr;
    }
    if (CWnd* bound = FromHandlePermanent(hWnd)) {
        return bound;
    }
    // The entry is created on first use and lives until this window is destroyed (OnNcDestroyed
    // clears the map) or this object is, so callers must not keep returned pointers past that.
    std::unique_ptr<CWnd>& wrapper = m_foreignWrappers[hWnd];
    if (!wrapper) {
        wrapper.reset(new CWnd);
        wrapper->m_hWnd = hWnd;   // a plain handle holder: not in the map, not subclassed
    }
    return wrapper.get();
}

CWnd* CWnd::GetDlgItem(int id) const
{
    return WrapperFor(::GetDlgItem(m_hWnd, id));
}

CWnd* CWnd::GetParent() const
{
    return WrapperFor(::GetParent(m_hWnd));
}

// A RECT is two POINTs in a row, so both corners are mapped in one call.
void CWnd::ScreenToClient(RECT* rect) const
{
    ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(rect), 2);
}

void CWnd::ClientToScreen(RECT* rect) const
{
    ::MapWindowPoints(m_hWnd, nullptr, reinterpret_cast<POINT*>(rect), 2);
}

void CWnd::MoveWindow(const RECT& rect, BOOL repaint)
{
    ::MoveWindow(m_hWnd, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, repaint);
}

BOOL CWnd::SetWindowPos(HWND insertAfter, int x, int y, int cx, int cy, UINT flags)
{
    return ::SetWindowPos(m_hWnd, insertAfter, x, y, cx, cy, flags);
}

namespace {

BOOL ModifyWindowLong(HWND hWnd, int index, DWORD remove, DWORD add, UINT swpFlags)
{
    // Read through the pointer-sized accessor and cut to the 32 bits that hold the styles.
    const DWORD style = static_cast<DWORD>(::GetWindowLongPtrW(hWnd, index));
    const DWORD newStyle = (style & ~remove) | add;
    // Returns FALSE without writing when nothing changes, e.g. when removing a bit that is already
    // clear.
    if (style == newStyle) {
        return FALSE;
    }
    ::SetWindowLongPtrW(hWnd, index, static_cast<LONG_PTR>(newStyle));
    // With flags such as SWP_FRAMECHANGED the change is applied at once; position, size, z-order
    // and activation are left as they are.
    if (swpFlags != 0) {
        ::SetWindowPos(hWnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | swpFlags);
    }
    return TRUE;
}

} // namespace

BOOL CWnd::ModifyStyle(DWORD remove, DWORD add, UINT swpFlags)
{
    return ModifyWindowLong(m_hWnd, GWL_STYLE, remove, add, swpFlags);
}

BOOL CWnd::ModifyStyleEx(DWORD remove, DWORD add, UINT swpFlags)
{
    return ModifyWindowLong(m_hWnd, GWL_EXSTYLE, remove, add, swpFlags);
}

HICON CWnd::SetIcon(HICON icon, BOOL big)
{
    return reinterpret_cast<HICON>(SendMessage(WM_SETICON, big ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(icon)));
}

void CWnd::CenterWindow(CWnd* alternateOwner)
{
    // Centres over the given window, or else over the owner; a hidden or minimised one falls back
    // to the work area of the window's monitor, or of the primary monitor if none.
    HWND hCenter = alternateOwner != nullptr ? alternateOwner->m_hWnd : ::GetWindow(m_hWnd, GW_OWNER);
    if (hCenter != nullptr && (!::IsWindowVisible(hCenter) || ::IsIconic(hCenter))) {
        hCenter = nullptr;
    }
    RECT area{};
    if (hCenter != nullptr) {
        ::GetWindowRect(hCenter, &area);
    } else {
        MONITORINFO info{};
        info.cbSize = sizeof(info);
        ::GetMonitorInfoW(::MonitorFromWindow(m_hWnd, MONITOR_DEFAULTTOPRIMARY), &info);
        area = info.rcWork;
    }
    RECT self{};
    ::GetWindowRect(m_hWnd, &self);
    const int width = self.right - self.left;
    const int height = self.bottom - self.top;
    // Example: a work area from 0 to 1000 and a 300-wide window give x = 0 + (1000 - 300) / 2 =
    // 350; negative results are clamped to 0.
    const int x = area.left + ((area.right - area.left) - width) / 2;
    const int y = area.top + ((area.bottom - area.top) - height) / 2;
    ::SetWindowPos(m_hWnd, nullptr, x < 0 ? 0 : x, y < 0 ? 0 : y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

int CWnd::MessageBox(const wchar_t* text, const wchar_t* caption, UINT type)
{
    return ::MessageBoxW(m_hWnd, text, caption, type);
}

LRESULT CALLBACK KvWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Messages for a handle that no object is bound to, such as one already unbound, get the
    // system default.
    CWnd* pWnd = CWnd::FromHandlePermanent(hWnd);
    if (pWnd == nullptr) {
        return ::DefWindowProcW(hWnd, message, wParam, lParam);
    }
    // Saved and restored so that nested messages, such as SendMessage from a handler, keep Default
    // correct for the outer handler.
    const CurrentMessage saved = t_current;
    t_current = CurrentMessage{ hWnd, message, wParam, lParam };
    LRESULT result = 0;
    try {
        result = pWnd->WindowProc(message, wParam, lParam);
    } catch (...) {
        // Nothing may unwind through the system's dispatch code.
        result = 0;
    }
    // Checked after WindowProc so that handlers still see WM_NCDESTROY while bound; the handle
    // test skips an object that a handler has already unbound or rebound.
    if (message == WM_NCDESTROY && pWnd->m_hWnd == hWnd) {
        pWnd->OnNcDestroyed();
    }
    t_current = saved;
    return result;
}

LRESULT CALLBACK KvCbtHook(int code, WPARAM wParam, LPARAM lParam)
{
    // Only the first window created after CCreateHook is bound; windows created during that
    // creation pass through untouched.
    if (code == HCBT_CREATEWND && t_pWndInit != nullptr) {
        CWnd* pWnd = t_pWndInit;
        t_pWndInit = nullptr;
        HWND hWnd = reinterpret_cast<HWND>(wParam);
        pWnd->m_hWnd = hWnd;
        pWnd->PreSubclassWindow();
        pWnd->HookWindowProc(hWnd);
    }
    // CallNextHookEx ignores its hook-handle argument, so nullptr is passed.
    return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

namespace KvMfc {

CCreateHook::CCreateHook(CWnd* pWnd)
{
    // The previous target is kept so that a nested creation on the same thread restores the outer
    // one when it ends.
    m_previous = t_pWndInit;
    t_pWndInit = pWnd;
    // A thread-local hook: only window creations on this thread reach KvCbtHook.
    m_hook = ::SetWindowsHookExW(WH_CBT, &KvCbtHook, nullptr, ::GetCurrentThreadId());
}

CCreateHook::~CCreateHook()
{
    // If the hook could not be installed, CreateEx binds the window itself after creation.
    if (m_hook != nullptr) {
        ::UnhookWindowsHookEx(m_hook);
    }
    t_pWndInit = m_previous;
}

} // namespace KvMfc
