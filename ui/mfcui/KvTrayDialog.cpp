/*
 * Puts the dialog behind an icon in the notification area when it is minimized and brings it back
 * when that icon is double-clicked. m_iconData is filled in the constructor and OnCreate, then
 * reused by every Shell_NotifyIconW call. m_inTray records whether the icon is currently added and
 * guards adding, removing, balloons and teardown. Notifications from the icon arrive as
 * kTrayCallbackMessage and are passed to virtual handlers that subclasses may override; here only
 * the double click and the right-button menu act. SetTrayIcon must run before AddTrayIcon for the
 * added icon to carry an image.
 */
#include "ui/mfcui/KvTrayDialog.h"

#include <cstring>

#include "ui/resources/ResourceIds.h"

namespace KvMfcUi {

BEGIN_MESSAGE_MAP(CKvTrayDialog, CKvDialog)
    ON_WM_CREATE()
    ON_WM_DESTROY()
    ON_WM_SYSCOMMAND()
    ON_MESSAGE(CKvTrayDialog::kTrayCallbackMessage, OnTrayNotification)
END_MESSAGE_MAP()

CKvTrayDialog::CKvTrayDialog(CWnd* parent)
    : CKvDialog(IDD_TESSARO_MAIN, parent, 0)
{
    // Zeroing the whole structure leaves every optional field empty, so only the flags set below
    // take effect.
    std::memset(&m_iconData, 0, sizeof(m_iconData));
    m_iconData.cbSize = sizeof(NOTIFYICONDATAW);
    m_iconData.uID = kTrayIconId;
    // At first only the callback message is valid; SetTrayIcon adds NIF_ICON and ShowBalloon adds
    // NIF_INFO.
    m_iconData.uFlags = NIF_MESSAGE;
    m_iconData.uCallbackMessage = kTrayCallbackMessage;
}

CKvTrayDialog::~CKvTrayDialog() = default;

void CKvTrayDialog::SetTrayIcon(HICON icon)
{
    m_iconData.hIcon = icon;
    m_iconData.uFlags |= NIF_ICON;
}

bool CKvTrayDialog::AddTrayIcon()
{
    // A second minimize while the icon is shown adds no duplicate.
    if (m_inTray) {
        return false;
    }
    // Refreshed on each add, since the shell sends the icon's notifications to this hWnd.
    m_iconData.hWnd = m_hWnd;
    m_inTray = ::Shell_NotifyIconW(NIM_ADD, &m_iconData) != FALSE;
    return m_inTray;
}

bool CKvTrayDialog::RemoveTrayIcon()
{
    if (!m_inTray) {
        return false;
    }
    // When the delete fails, m_inTray stays true and the double-click handler leaves the window
    // hidden.
    if (!::Shell_NotifyIconW(NIM_DELETE, &m_iconData)) {
        return false;
    }
    m_inTray = false;
    return true;
}

int CKvTrayDialog::OnCreate(CREATESTRUCTW* create)
{
    if (CKvDialog::OnCreate(create) == -1) {
        return -1;
    }
    m_iconData.hWnd = m_hWnd;
    m_iconData.uID = kTrayIconId;
    return 0;
}

void CKvTrayDialog::OnDestroy()
{
    CKvDialog::OnDestroy();
    // An icon that was never added, or was already removed, is not deleted again.
    if (m_iconData.hWnd != nullptr && m_iconData.uID != 0 && m_inTray) {
        ::Shell_NotifyIconW(NIM_DELETE, &m_iconData);
        m_inTray = false;
    }
}

void CKvTrayDialog::OnSysCommand(UINT id, LPARAM lParam)
{
    // The system uses the low four bits of a command id, so the mask compares only the command
    // itself: 0xF022 masks to SC_MINIMIZE, 0xF020. The minimize is swallowed even when the icon
    // can't be added.
    if (m_trayEnabled && (id & 0xFFF0) == SC_MINIMIZE) {
        if (AddTrayIcon()) {
            ShowWindow(SW_HIDE);
        }
        return;
    }
    CKvDialog::OnSysCommand(id, lParam);
}

LRESULT CKvTrayDialog::OnTrayNotification(WPARAM wParam, LPARAM lParam)
{
    // Only this dialog's one icon is handled; other ids return 0 untouched.
    if (wParam != kTrayIconId) {
        return 0;
    }
    // lParam carries the mouse message rather than a position, so the point comes from the cursor.
    POINT cursor{};
    ::GetCursorPos(&cursor);
    switch (LOWORD(lParam)) {
    case WM_CONTEXTMENU:
    case WM_RBUTTONDOWN:
        OnTrayRButtonDown(cursor.x, cursor.y);
        break;
    case WM_MOUSEMOVE:
        OnTrayMouseMove(cursor.x, cursor.y);
        break;
    case WM_LBUTTONDOWN:
        OnTrayLButtonDown(cursor.x, cursor.y);
        break;
    case WM_LBUTTONDBLCLK:
        OnTrayLButtonDblClk(cursor.x, cursor.y);
        break;
    case WM_RBUTTONDBLCLK:
        OnTrayRButtonDblClk(cursor.x, cursor.y);
        break;
    default:
        break;
    }
    return 0;
}

void CKvTrayDialog::OnTrayLButtonDown(int, int) {}
void CKvTrayDialog::OnTrayRButtonDblClk(int, int) {}
void CKvTrayDialog::OnTrayMouseMove(int, int) {}

void CKvTrayDialog::OnTrayLButtonDblClk(int, int)
{
    // The window is shown only when the icon was really removed.
    if (m_trayEnabled && RemoveTrayIcon()) {
        ShowWindow(SW_SHOW);
    }
}

void CKvTrayDialog::OnTrayRButtonDown(int x, int y)
{
    // Without a first submenu in m_trayMenu, no menu is shown.
    HMENU popup = m_trayMenu.GetSubMenu(0);
    if (popup == nullptr) {
        return;
    }
    ::SetMenuDefaultItem(popup, m_defaultMenuItem < 0 ? static_cast<UINT>(-1) : static_cast<UINT>(m_defaultMenuItem), TRUE);
    // Without TPM_RETURNCMD, the chosen command is sent to m_hWnd as WM_COMMAND.
    SetForegroundWindow();
    ::TrackPopupMenu(popup, TPM_BOTTOMALIGN | TPM_RIGHTBUTTON, x, y, 0, m_hWnd, nullptr);
    PostMessage(WM_NULL);   // lets the menu close when the user clicks elsewhere
}

bool CKvTrayDialog::ShowBalloon(const wchar_t* title, const wchar_t* text, UINT seconds, DWORD iconFlags)
{
    // A balloon needs the icon to be present; otherwise nothing changes.
    if (!m_inTray) {
        return false;
    }
    // The larger size makes the shell read szInfo, szInfoTitle, uTimeout and dwInfoFlags.
    m_iconData.cbSize = NOTIFYICONDATAW_V2_SIZE;
    // lstrcpynW counts the terminator, so a title is cut at 63 characters and a text at 255,
    // matching the array sizes.
    lstrcpynW(m_iconData.szInfoTitle, title != nullptr ? title : L"", 64);
    lstrcpynW(m_iconData.szInfo, text != nullptr ? text : L"", 256);
    m_iconData.uFlags |= NIF_INFO;
    // For example, 5 seconds gives 5000 ms.
    m_iconData.uTimeout = seconds * 1000;
    m_iconData.dwInfoFlags = iconFlags;
    const bool shown = ::Shell_NotifyIconW(NIM_MODIFY, &m_iconData) != FALSE;
    if (shown) {
        m_iconData.dwInfoFlags = 0;
    }
    // Emptied whether or not the balloon was shown, so later changes to the icon carry no text
    // from this one.
    m_iconData.szInfo[0] = L'\0';
    return shown;
}

bool CKvTrayDialog::ShowBalloon(const std::wstring& title, const std::wstring& text, UINT seconds, DWORD iconFlags)
{
    return ShowBalloon(title.c_str(), text.c_str(), seconds, iconFlags);
}

} // namespace KvMfcUi
