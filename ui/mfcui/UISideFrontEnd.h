// CUISideFrontEnd: the generic half of a user-interface object. It keeps the program side, the parent
// window, a progress dialog and a start-up dialog (each on a thread of its own while shown) and the
// dialog that is current, and implements the IUISide operations that need no screen of the product.
#pragma once

#include <cstdarg>
#include <string>

#include "app/UISeam.h"
#include "platform/mfc/Mfc.h"
#include "ui/mfcui/CurrentDialogSlot.h"
#include "ui/mfcui/KvDialog.h"

namespace KvMfcUi {

template <class TInterface, class TProgressDlg>
class CUISideFrontEnd : public TInterface {
public:
    static const int kStartupMode = 1;   // a progress window with a Cancel button

    CUISideFrontEnd(KvBusinessLogic::IEXESide* exeSide, CWnd* parent)
        : m_pExeSide(exeSide), m_pParent(parent)
    {
    }
    ~CUISideFrontEnd() override
    {
        KV_MODULE_CONTEXT_SCOPE();
        m_startupDlg.End();
        m_progressDlg.End();
    }

    std::wstring& GetString() override { return this->m_string; }

    void BeginProgress(int mode) override
    {
        KV_MODULE_CONTEXT_SCOPE();
        m_progressDlg.Begin(m_pParent, mode);
    }

    void EndProgress() override
    {
        KV_MODULE_CONTEXT_SCOPE();
        m_progressDlg.End();
    }

    HRESULT BeginStartup() override
    {
        KV_MODULE_CONTEXT_SCOPE();
        m_progressDlg.End();
        m_startupDlg.Begin(m_pParent, kStartupMode);
        return S_OK;
    }

    HRESULT EndStartup() override
    {
        KV_MODULE_CONTEXT_SCOPE();
        m_startupDlg.End();
        return S_OK;
    }

    int HandleRequest(int, va_list) override { return ERROR_INVALID_PARAMETER; }

    bool Progress(double percent, int kind, va_list args) override
    {
        const wchar_t* text = TextOfProgress(kind, args);
        if (HasWindow(m_startupDlg)) {
            return m_startupDlg.Progress(percent, kind, text);
        }
        if (HasWindow(m_progressDlg)) {
            return m_progressDlg.Progress(percent, kind, text);
        }
        return true;
    }

    CWnd* GetParentWnd() override { return m_pParent; }

    KvBusinessLogic::IEXESide* GetExeSide() const { return m_pExeSide; }
    TProgressDlg& GetProgressDialog() { return m_progressDlg; }
    TProgressDlg& GetStartupDialog() { return m_startupDlg; }
    CCurrentDialogSlot& GetCurrentDialogSlot() { return m_currentDialog; }

protected:
    // Kind 1 carries the message to show as its first variadic argument.
    static const wchar_t* TextOfProgress(int kind, va_list args)
    {
        if (kind != 1) {
            return nullptr;
        }
        va_list copy;
        va_copy(copy, args);
        const wchar_t* text = va_arg(copy, const wchar_t*);
        va_end(copy);
        return text;
    }
    static bool HasWindow(const CWnd& dialog)
    {
        HWND window = dialog.m_hWnd;
        return window != nullptr && ::IsWindow(window);
    }

    KvBusinessLogic::IEXESide* m_pExeSide;
    CWnd* m_pParent;
    TProgressDlg m_progressDlg;
    TProgressDlg m_startupDlg;
    CCurrentDialogSlot m_currentDialog;
};

} // namespace KvMfcUi
