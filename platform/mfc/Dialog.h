// CDialog: a dialog from a template, run modally by a message loop of our own (so that every window
// of the dialog gets PreTranslateMessage before IsDialogMessage) or created modeless.
#pragma once

#include "platform/mfc/Wnd.h"

class CDataExchange;

class CDialog : public CWnd {
public:
    explicit CDialog(UINT templateId, CWnd* parent = nullptr);
    ~CDialog() override;

    virtual INT_PTR DoModal();
    virtual BOOL CreateIndirect(const DLGTEMPLATE* dialogTemplate, CWnd* parent);
    virtual BOOL OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();
    void EndDialog(int result);
    BOOL UpdateData(BOOL saveAndValidate = TRUE);
    BOOL PreTranslateMessage(MSG* msg) override;

    bool IsModalLoopRunning() const { return m_continueModal; }

protected:
    virtual void DoDataExchange(CDataExchange*) {}

    // Where the template comes from, in this order of precedence.
    const DLGTEMPLATE* m_lpDialogTemplate = nullptr;  // in memory
    HGLOBAL m_hDialogTemplate = nullptr;              // a loaded resource
    LPCWSTR m_lpszTemplateName = nullptr;             // a resource of the resource module
    CWnd* m_pParentWnd = nullptr;
    int m_nModalResult = -1;

    DECLARE_MESSAGE_MAP()

private:
    friend INT_PTR CALLBACK KvDlgProc(HWND, UINT, WPARAM, LPARAM);
    BOOL CreateFromTemplate(const DLGTEMPLATE* dialogTemplate, HWND parent);
    void RunModalLoop();
    BOOL WalkPreTranslate(MSG* msg);

    bool m_continueModal = false;
};

// Binds dialog controls to their wrapper objects while the dialog initialises.
class CDataExchange {
public:
    CDataExchange(CDialog* dialog, BOOL saveAndValidate) : m_pDlgWnd(dialog), m_bSaveAndValidate(saveAndValidate) {}
    CDialog* m_pDlgWnd;
    BOOL m_bSaveAndValidate;
};

// Subclasses control id of the dialog into control (once; later calls keep the binding).
void DDX_Control(CDataExchange* dx, int id, CWnd& control);

INT_PTR CALLBACK KvDlgProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
