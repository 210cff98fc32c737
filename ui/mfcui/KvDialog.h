// CKvDialog: the base of every dialog of the user-interface library. It takes all its strings from
// the library's string tables in its own language, can show pseudo strings, maps error codes to
// messages, mirrors itself for right-to-left languages and answers the process-wide ping and
// shutdown messages.
#pragma once

#include <windows.h>

#include <atomic>
#include <map>
#include <string>

#include "platform/mfc/Mfc.h"

namespace KvMfcUi {

class CKvDialog : public CDialog {
public:
    CKvDialog(UINT templateId, CWnd* parent, LANGID langId);
    ~CKvDialog() override;

    // The virtual operations this class adds, in their order.
    virtual bool GetErrorString(HRESULT code, std::wstring& text, const wchar_t* insert);
    // Called from the program's threads; false asks the program to cancel.
    virtual bool Progress(double percent, int kind, const wchar_t* text);
    virtual int MessageBox(const wchar_t* text, const wchar_t* caption, UINT type);
    virtual void LoadDialogTexts();
    virtual LRESULT OnShutdownRequest(WPARAM wParam, LPARAM lParam);
    virtual LRESULT OnPing(WPARAM replyWindow, LPARAM replyMessage);
    virtual HICON LoadIcon(UINT iconId);

    INT_PTR DoModal() override;
    BOOL CreateIndirect(const DLGTEMPLATE* dialogTemplate, CWnd* parent) override;
    BOOL OnInitDialog() override;

    // The string in the dialog's language only; "Unknown String ID: <id>" when the table lacks it.
    void LoadDialogString(UINT stringId, std::wstring& text) const;
    std::wstring LoadDialogString(UINT stringId) const;
    void SetDlgItemTextFromId(UINT stringId, int controlId);
    // Adds or replaces the entry for the code that reports an invalid update configuration.
    void MapConfigurationError();
    void SetErrorMapEntry(HRESULT code, UINT stringId) { m_errorMap[code] = stringId; }

    // Asks the dialog to close (WM_CLOSE) from any thread, also before its window exists: a
    // dialog still being created closes as soon as it has initialised.
    void RequestClose();

    LANGID GetLangId() const { return m_langId; }
    bool IsRightToLeft() const { return IsRightToLeftLanguage(m_langId); }
    void SetPseudoStrings(bool pseudo) { m_pseudo = pseudo; }
    bool UsesPseudoStrings() const { return m_pseudo; }
    bool IsTesting() const { return m_testing; }
    // The dialog's pseudo form of a text (padded only for English).
    std::wstring ToPseudo(const std::wstring& text) const { return MakePseudoString(text, m_langId == 0x0409); }

    static bool IsRightToLeftLanguage(LANGID langId);
    static std::wstring MakePseudoString(const std::wstring& text, bool padded);
    static std::wstring MakePseudoLine(const std::wstring& line, bool padded);
    // The system's text for a code in a language (0: the user's), "<code> (0x<hex>) error" without one.
    static std::wstring GetSystemErrorText(LANGID langId, HRESULT code);
    static UINT GetPingMessage() { return s_pingMessage; }
    static UINT GetShutdownMessage() { return s_shutdownMessage; }

protected:
    void OnDestroy();

    std::map<HRESULT, UINT> m_errorMap;
    bool m_pseudo = false;
    LANGID m_langId = 0;
    bool m_testing = false;
    ATOM m_pingAtom = 0;
    bool m_acceptsShutdown = false;
    std::atomic<bool> m_closeRequested{ false };

    static UINT s_shutdownMessage;
    static UINT s_pingMessage;

    DECLARE_MESSAGE_MAP()

private:
    static void RegisterProcessMessages();
    INT_PTR DoModalMirrored();
};

} // namespace KvMfcUi
