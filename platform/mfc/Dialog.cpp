/*
 * Implements CDialog's creation, modal loop and closing. DoModal finds a template, disables the
 * parent, creates the window through CreateFromTemplate and spins RunModalLoop until EndDialog
 * clears m_continueModal. It then restores the parent and destroys the window. Each message goes
 * through WalkPreTranslate, which lets every bound window between the target and the dialog handle
 * it before IsDialogMessage does.
 */
#include "platform/mfc/Dialog.h"

#include "platform/mfc/WinApp.h"

// The OK and Cancel commands go to the overridable OnOK and OnCancel.
BEGIN_MESSAGE_MAP(CDialog, CWnd)
    ON_COMMAND(IDOK, OnOK)
    ON_COMMAND(IDCANCEL, OnCancel)
END_MESSAGE_MAP()

CDialog::CDialog(UINT templateId, CWnd* parent)
    : m_lpszTemplateName(MAKEINTRESOURCEW(templateId)), m_pParentWnd(parent)
{
}

CDialog::~CDialog() = default;

INT_PTR CALLBACK KvDlgProc(HWND hWnd, UINT message, WPARAM, LPARAM)
{
    // Returns FALSE for every other message, leaving it to the dialog manager's default handling.
    if (message != WM_INITDIALOG) {
        return FALSE;
    }
    CDialog* dialog = dynamic_cast<CDialog*>(CWnd::FromHandlePermanent(hWnd));
    if (dialog == nullptr) {
        // With no bound dialog, TRUE lets the system set the default focus.
        return TRUE;
    }
    // An exception must not unwind through the system's window procedure, so any failure in
    // OnInitDialog becomes TRUE.
    try {
        return dialog->OnInitDialog();
    } catch (...) {
        return TRUE;
    }
}

BOOL CDialog::CreateFromTemplate(const DLGTEMPLATE* dialogTemplate, HWND parent)
{
    HWND hWnd = nullptr;
    {
        // The hook's scope ends right after creation, so only windows created inside this call are
        // captured.
        KvMfc::CCreateHook hook(this);
        hWnd = ::CreateDialogIndirectParamW(AfxGetResourceHandle(), dialogTemplate, parent, &KvDlgProc, 0);
    }
    if (hWnd == nullptr) {
        return FALSE;
    }
    // If the window was not bound during creation, it is bound now, so that later lookups find
    // this object.
    if (m_hWnd == nullptr) {
        HookWindowProc(hWnd);
    }
    SetOwnsWindow();
    return TRUE;
}

BOOL CDialog::CreateIndirect(const DLGTEMPLATE* dialogTemplate, CWnd* parent)
{
    // Refuses a second creation while this object already has a window.
    if (dialogTemplate == nullptr || m_hWnd != nullptr) {
        return FALSE;
    }
    m_pParentWnd = parent;
    return CreateFromTemplate(dialogTemplate, parent != nullptr ? parent->m_hWnd : nullptr);
}

INT_PTR CDialog::DoModal()
{
    // Template sources are tried in order: in memory, then the loaded resource, then the named
    // resource.
    const DLGTEMPLATE* dialogTemplate = m_lpDialogTemplate;
    if (dialogTemplate == nullptr && m_hDialogTemplate != nullptr) {
        dialogTemplate = static_cast<const DLGTEMPLATE*>(::LockResource(m_hDialogTemplate));
    }
    if (dialogTemplate == nullptr && m_lpszTemplateName != nullptr) {
        HINSTANCE module = AfxGetResourceHandle();
        HRSRC resource = ::FindResourceW(module, m_lpszTemplateName, MAKEINTRESOURCEW(5) /* RT_DIALOG */);
        HGLOBAL loaded = resource != nullptr ? ::LoadResource(module, resource) : nullptr;
        dialogTemplate = loaded != nullptr ? static_cast<const DLGTEMPLATE*>(::LockResource(loaded)) : nullptr;
    }
    if (dialogTemplate == nullptr) {
        return -1;
    }

    HWND hParent = m_pParentWnd != nullptr ? m_pParentWnd->m_hWnd : nullptr;
    // Only a parent that was enabled is disabled, so it is re-enabled only when this call disabled
    // it.
    const bool disableParent = hParent != nullptr && ::IsWindowEnabled(hParent);
    if (disableParent) {
        ::EnableWindow(hParent, FALSE);
    }
    m_nModalResult = -1;
    m_continueModal = true;
    if (CreateFromTemplate(dialogTemplate, hParent)) {
        // OnInitDialog may already have called EndDialog, in which case the dialog is never shown.
        if (m_continueModal && !(GetStyle() & WS_VISIBLE)) {
            ShowWindow(SW_SHOWNORMAL);
        }
        RunModalLoop();
    }
    m_continueModal = false;
    if (disableParent) {
        ::EnableWindow(hParent, TRUE);
    }
    // Activation goes back to the parent before the dialog is destroyed; otherwise the system
    // could activate some other window.
    if (hParent != nullptr && m_hWnd != nullptr && ::GetActiveWindow() == m_hWnd) {
        ::SetActiveWindow(hParent);
    }
    if (m_hWnd != nullptr) {
        ::DestroyWindow(m_hWnd);
    }
    return m_nModalResult;
}

void CDialog::RunModalLoop()
{
    MSG msg{};
    while (m_continueModal && m_hWnd != nullptr) {
        const BOOL got = ::GetMessageW(&msg, nullptr, 0, 0);
        // WM_QUIT (GetMessage returning 0) is posted again so that the outer message loop also
        // ends.
        if (got == 0) {
            ::PostQuitMessage(static_cast<int>(msg.wParam));   // keep WM_QUIT for the outer loop
            break;
        }
        // A return of -1 is a GetMessage failure, and the loop stops rather than spinning.
        if (got < 0) {
            break;
        }
        if (!WalkPreTranslate(&msg)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
    }
}

BOOL CDialog::WalkPreTranslate(MSG* msg)
{
    // From the target window up to this dialog: each bound window may take the message.
    for (HWND hWnd = msg->hwnd; hWnd != nullptr; hWnd = ::GetParent(hWnd)) {
        if (CWnd* pWnd = FromHandlePermanent(hWnd)) {
            if (pWnd->PreTranslateMessage(msg)) {
                return TRUE;
            }
        }
        // The walk stops at the dialog, so its owner and other ancestors never see the message.
        if (hWnd == m_hWnd) {
            break;
        }
    }
    return FALSE;
}

BOOL CDialog::PreTranslateMessage(MSG* msg)
{
    return m_hWnd != nullptr && ::IsDialogMessageW(m_hWnd, msg);
}

BOOL CDialog::OnInitDialog()
{
    UpdateData(FALSE);
    return TRUE;
}

BOOL CDialog::UpdateData(BOOL saveAndValidate)
{
    CDataExchange dx(this, saveAndValidate);
    DoDataExchange(&dx);
    return TRUE;
}

void CDialog::OnOK()
{
    // UpdateData always returns TRUE, so OK always closes after the save.
    UpdateData(TRUE);
    EndDialog(IDOK);
}

void CDialog::OnCancel()
{
    EndDialog(IDCANCEL);
}

void CDialog::EndDialog(int result)
{
    m_nModalResult = result;
    // In a modal run, this flag ends RunModalLoop.
    if (m_continueModal) {
        m_continueModal = false;
        if (m_hWnd != nullptr) {
            // GetMessage blocks until a message arrives, so a posted WM_NULL wakes the loop to see
            // the cleared flag.
            PostMessage(WM_NULL);   // wakes the modal loop
        }
    } else if (m_hWnd != nullptr) {
        ShowWindow(SW_HIDE);        // a modeless dialog is hidden; its owner destroys it
    }
}

void DDX_Control(CDataExchange* dx, int id, CWnd& control)
{
    // A control that already has a window keeps its first binding, so repeated UpdateData calls
    // don't subclass it again.
    if (control.m_hWnd != nullptr || dx == nullptr || dx->m_pDlgWnd == nullptr) {
        return;
    }
    control.SubclassDlgItem(static_cast<UINT>(id), dx->m_pDlgWnd);
}
