/*
 * Implements the non-inline members of the control, font and menu wrappers, mostly by filling the
 * Win32 structure and sending the matching message. CFont and CMenu free their current handle
 * before they load a new one, so each object owns at most one handle at a time.
 */
#include "platform/mfc/Controls.h"

#include "platform/mfc/WinApp.h"

// Theming stays off until EnableWindowsTheming turns it on.
bool CMFCButton::s_themed = false;

BOOL CButton::GetIdealSize(SIZE* size) const
{
    // A zero cx asks the control for its unconstrained ideal width rather than a height for a
    // given width.
    size->cx = 0;
    size->cy = 0;
    return static_cast<BOOL>(SendMessage(BCM_GETIDEALSIZE, 0, reinterpret_cast<LPARAM>(size)));
}

BOOL CToolTipCtrl::Create(CWnd* parent, DWORD style)
{
    RECT none{ CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT };
    if (!CreateEx(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | style, none, parent, 0)) {
        return FALSE;
    }
    ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    return TRUE;
}

BOOL CToolTipCtrl::AddTool(CWnd* tool, const wchar_t* text, const RECT* rect, UINT_PTR toolId)
{
    if (tool == nullptr || tool->m_hWnd == nullptr) {
        return FALSE;
    }
    TTTOOLINFOW info{};
    info.cbSize = sizeof(info);
    // With no text, the control asks its owner for the text each time it shows the tip.
    info.lpszText = const_cast<wchar_t*>(text != nullptr ? text : LPSTR_TEXTCALLBACKW);
    if (rect == nullptr) {
        // TTF_IDISHWND: uId holds the child's handle and hwnd its parent, so the whole child
        // window is the tool.
        info.uFlags = TTF_IDISHWND;
        info.hwnd = ::GetParent(tool->m_hWnd);
        info.uId = reinterpret_cast<UINT_PTR>(tool->m_hWnd);
    } else {
        // With a rectangle, the tool is that area of the window's client area, told apart from
        // others by toolId.
        info.hwnd = tool->m_hWnd;
        info.uId = toolId;
        info.rect = *rect;
    }
    return static_cast<BOOL>(SendMessage(TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info)));
}

BOOL CToolTipCtrl::GetToolInfo(TTTOOLINFOW& info, CWnd* owner, UINT_PTR toolId) const
{
    info = TTTOOLINFOW{};
    info.cbSize = sizeof(info);
    info.hwnd = owner != nullptr ? owner->m_hWnd : nullptr;
    info.uId = toolId;
    return static_cast<BOOL>(SendMessage(TTM_GETTOOLINFOW, 0, reinterpret_cast<LPARAM>(&info)));
}

BOOL CFont::CreateFontIndirect(const LOGFONTW* font)
{
    // Frees the previous font first, so that repeated calls don't leak GDI objects.
    DeleteObject();
    m_hObject = ::CreateFontIndirectW(font);
    return m_hObject != nullptr;
}

BOOL CFont::CreatePointFont(int pointSize, const wchar_t* faceName, LONG weight)
{
    HDC screen = ::GetDC(nullptr);
    const int dpi = ::GetDeviceCaps(screen, LOGPIXELSY);
    ::ReleaseDC(nullptr, screen);
    LOGFONTW font{};
    // pointSize is in tenths of a point, hence 720 (72 points per inch times 10). For example, 90
    // at 96 dpi gives -12, and the negative height asks for a 12-pixel character height.
    font.lfHeight = -::MulDiv(pointSize, dpi, 720);
    font.lfWeight = weight;
    font.lfCharSet = DEFAULT_CHARSET;
    // Truncates the face name to fit LF_FACESIZE, terminator included.
    lstrcpynW(font.lfFaceName, faceName, LF_FACESIZE);
    return CreateFontIndirect(&font);
}

void CFont::DeleteObject()
{
    if (m_hObject != nullptr) {
        ::DeleteObject(m_hObject);
        m_hObject = nullptr;
    }
}

BOOL CMenu::LoadMenu(UINT id)
{
    DestroyMenu();
    m_hMenu = ::LoadMenuW(AfxGetResourceHandle(), MAKEINTRESOURCEW(id));
    return m_hMenu != nullptr;
}

BOOL CMenu::LoadMenu(UINT id, LANGID language)
{
    HINSTANCE module = AfxGetResourceHandle();
    HRSRC resource = ::FindResourceExW(module, MAKEINTRESOURCEW(4) /* RT_MENU */, MAKEINTRESOURCEW(id), language);
    HGLOBAL loaded = resource != nullptr ? ::LoadResource(module, resource) : nullptr;
    const void* data = loaded != nullptr ? ::LockResource(loaded) : nullptr;
    if (data == nullptr) {
        // Without a menu in that language, falls back to the plain load, which lets the system
        // pick the language.
        return LoadMenu(id);
    }
    DestroyMenu();
    m_hMenu = ::LoadMenuIndirectW(static_cast<const MENUTEMPLATEW*>(data));
    return m_hMenu != nullptr;
}

void CMenu::DestroyMenu()
{
    if (m_hMenu != nullptr) {
        ::DestroyMenu(m_hMenu);
        m_hMenu = nullptr;
    }
}
