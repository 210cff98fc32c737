// CKvTrayDialog: a dialog that can hide itself behind an icon in the notification area, come back
// on a double click and show a context menu from the icon.
#pragma once

#include <windows.h>
#include <shellapi.h>

#include <string>

#include "ui/mfcui/KvDialog.h"

namespace KvMfcUi {

class CKvTrayDialog : public CKvDialog {
public:
    static const UINT kTrayCallbackMessage = WM_USER + 1;
    static const UINT kTrayIconId = 1;

    explicit CKvTrayDialog(CWnd* parent);
    ~CKvTrayDialog() override;

    virtual void OnTrayLButtonDown(int x, int y);
    virtual void OnTrayLButtonDblClk(int x, int y);
    virtual void OnTrayRButtonDown(int x, int y);
    virtual void OnTrayRButtonDblClk(int x, int y);
    virtual void OnTrayMouseMove(int x, int y);
    virtual bool ShowBalloon(const wchar_t* title, const wchar_t* text, UINT seconds, DWORD iconFlags);
    virtual bool ShowBalloon(const std::wstring& title, const std::wstring& text, UINT seconds, DWORD iconFlags);

    bool AddTrayIcon();
    bool RemoveTrayIcon();
    bool IsInTray() const { return m_inTray; }
    bool IsTrayEnabled() const { return m_trayEnabled; }
    void SetTrayIcon(HICON icon);
    void SetDefaultMenuItem(int position) { m_defaultMenuItem = position; }

protected:
    int OnCreate(CREATESTRUCTW* create);
    void OnDestroy();
    void OnSysCommand(UINT id, LPARAM lParam);
    LRESULT OnTrayNotification(WPARAM wParam, LPARAM lParam);

    bool m_trayEnabled = true;
    bool m_inTray = false;
    NOTIFYICONDATAW m_iconData;
    CMenu m_trayMenu;
    int m_defaultMenuItem = -1;

    DECLARE_MESSAGE_MAP()
};

} // namespace KvMfcUi
