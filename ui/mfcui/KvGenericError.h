// CKvGenericError: a configurable message box with a caption, an icon, a message and up to three
// buttons, each with its own text and its own result or action.
#pragma once

#include <string>

#include "ui/mfcui/KvDialog.h"

namespace KvMfcUi {

class CKvGenericError : public CKvDialog {
public:
    enum IconKind { IconNone = 0, IconError = 1, IconInformation = 2, IconWarning = 3, IconQuestion = 4 };
    typedef int (*ButtonAction)(void* argument);

    CKvGenericError(CWnd* parent = nullptr, LANGID langId = 0);

    void SetIconKind(int kind) { m_iconKind = kind; }
    void SetCaptionId(UINT stringId) { m_captionId = stringId; }
    void SetMessageId(UINT stringId) { m_messageId = stringId; }
    void SetMessageText(const std::wstring& text) { m_messageText = text; }
    // button 1..3; a text id of 0 hides the button.
    void SetButton(int button, UINT textId, int result, ButtonAction action = nullptr, void* argument = nullptr);

    BOOL OnInitDialog() override;

protected:
    void OnButton(UINT id);

    struct Button {
        UINT textId = 0;
        ButtonAction action = nullptr;
        void* argument = nullptr;
        int result = 0;
    };

    int m_iconKind = IconError;
    UINT m_captionId = 1006;
    UINT m_messageId = 0;
    std::wstring m_messageText;
    Button m_buttonData[3];
    CButton m_buttons[3];

    void DoDataExchange(CDataExchange* dx) override;

    DECLARE_MESSAGE_MAP()

private:
    void LayOutButtons();
};

} // namespace KvMfcUi
