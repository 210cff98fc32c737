// Wrappers of the standard and common controls, and of the GDI and menu objects the dialogs hold.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <string>

#include "platform/mfc/Wnd.h"

class CButton : public CWnd {
public:
    // The size the button needs for its text and image (BCM_GETIDEALSIZE; false when unsupported).
    BOOL GetIdealSize(SIZE* size) const;
    int GetCheck() const { return static_cast<int>(SendMessage(BM_GETCHECK)); }
    void SetCheck(int check) { SendMessage(BM_SETCHECK, static_cast<WPARAM>(check)); }
};

// The button the dialogs bind; it draws like the system's own button (themed when enabled).
class CMFCButton : public CButton {
public:
    static void EnableWindowsTheming(BOOL enable = TRUE) { s_themed = enable != FALSE; }
    static bool IsWindowsThemingEnabled() { return s_themed; }

private:
    static bool s_themed;
};

class CStatic : public CWnd {
public:
    HICON SetIcon(HICON icon) { return reinterpret_cast<HICON>(SendMessage(STM_SETICON, reinterpret_cast<WPARAM>(icon))); }
    HICON GetIcon() const { return reinterpret_cast<HICON>(SendMessage(STM_GETICON)); }
};

class CProgressCtrl : public CWnd {
public:
    int SetPos(int pos) { return static_cast<int>(SendMessage(PBM_SETPOS, static_cast<WPARAM>(pos))); }
    int GetPos() const { return static_cast<int>(SendMessage(PBM_GETPOS)); }
    void SetRange32(int lower, int upper) { SendMessage(PBM_SETRANGE32, static_cast<WPARAM>(lower), upper); }
    BOOL SetMarquee(BOOL on, int intervalMs) { return static_cast<BOOL>(SendMessage(PBM_SETMARQUEE, on, intervalMs)); }
};

class CToolTipCtrl : public CWnd {
public:
    BOOL Create(CWnd* parent, DWORD style = 0);
    // A tool for a child window: the tip shows while the mouse rests on it (the owner relays events).
    BOOL AddTool(CWnd* tool, const wchar_t* text, const RECT* rect = nullptr, UINT_PTR toolId = 0);
    void RelayEvent(MSG* msg) { SendMessage(TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(msg)); }
    int SetMaxTipWidth(int width) { return static_cast<int>(SendMessage(TTM_SETMAXTIPWIDTH, 0, width)); }
    void Activate(BOOL activate) { SendMessage(TTM_ACTIVATE, activate); }
    BOOL GetToolInfo(TTTOOLINFOW& info, CWnd* owner, UINT_PTR toolId) const;
    void SetToolInfo(TTTOOLINFOW* info) { SendMessage(TTM_SETTOOLINFOW, 0, reinterpret_cast<LPARAM>(info)); }
    int GetToolCount() const { return static_cast<int>(SendMessage(TTM_GETTOOLCOUNT)); }
};

class CFont {
public:
    CFont() = default;
    ~CFont() { DeleteObject(); }
    CFont(const CFont&) = delete;
    CFont& operator=(const CFont&) = delete;

    BOOL CreateFontIndirect(const LOGFONTW* font);
    // pointSize in tenths of a point, measured on the screen's resolution.
    BOOL CreatePointFont(int pointSize, const wchar_t* faceName, LONG weight = FW_NORMAL);
    void DeleteObject();
    operator HFONT() const { return m_hObject; }
    HFONT m_hObject = nullptr;
};

class CMenu {
public:
    CMenu() = default;
    ~CMenu() { DestroyMenu(); }
    CMenu(const CMenu&) = delete;
    CMenu& operator=(const CMenu&) = delete;

    BOOL LoadMenu(UINT id);
    // The copy of the menu in one language; the system's default choice when that copy is missing.
    BOOL LoadMenu(UINT id, LANGID language);
    void DestroyMenu();
    HMENU GetSubMenu(int position) const { return m_hMenu != nullptr ? ::GetSubMenu(m_hMenu, position) : nullptr; }
    operator HMENU() const { return m_hMenu; }
    HMENU m_hMenu = nullptr;
};
