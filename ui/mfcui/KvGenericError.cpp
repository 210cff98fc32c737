/*
 * Runs a generic message dialog with up to three buttons. Callers set the message and the buttons
 * before DoModal. OnInitDialog fills in the texts, shows the icon or gives its space to the
 * message, and LayOutButtons sizes, shows and places the buttons. A click either calls the
 * button's action, which leaves the dialog open, or ends the dialog with the button's result.
 */
#include "ui/mfcui/KvGenericError.h"

#include "ui/mfcui/TessaroUILog.h"
#include "ui/resources/ResourceIds.h"

KV_LOG_SOURCE_FILE();

namespace KvMfcUi {

namespace {
// Button n of SetButton and index n - 1 of the button arrays both refer to these controls.
const int kButtonIds[3] = { IDC_KV_MESSAGE_BUTTON1, IDC_KV_MESSAGE_BUTTON2, IDC_KV_MESSAGE_BUTTON3 };
}

BEGIN_MESSAGE_MAP(CKvGenericError, CKvDialog)
    ON_COMMAND_RANGE(IDC_KV_MESSAGE_BUTTON1, IDC_KV_MESSAGE_BUTTON3, OnButton)
END_MESSAGE_MAP()

CKvGenericError::CKvGenericError(CWnd* parent, LANGID langId)
    : CKvDialog(IDD_KV_GENERIC_ERROR, parent, langId)
{
}

void CKvGenericError::SetButton(int button, UINT textId, int result, ButtonAction action, void* argument)
{
    // Button numbers outside 1 to 3 are ignored.
    if (button < 1 || button > 3) {
        return;
    }
    Button& data = m_buttonData[button - 1];
    data.textId = textId;
    data.result = result;
    data.action = action;
    data.argument = argument;
}

void CKvGenericError::DoDataExchange(CDataExchange* dx)
{
    CKvDialog::DoDataExchange(dx);
    for (int i = 0; i < 3; ++i) {
        DDX_Control(dx, kButtonIds[i], m_buttons[i]);
    }
}

void CKvGenericError::OnButton(UINT id)
{
    // Only ids outside the button range end the dialog with IDCANCEL.
    if (id < IDC_KV_MESSAGE_BUTTON1 || id > IDC_KV_MESSAGE_BUTTON3) {
        EndDialog(IDCANCEL);
        return;
    }
    const Button& data = m_buttonData[id - IDC_KV_MESSAGE_BUTTON1];
    // With an action the dialog stays open, and ending it is left to the action.
    if (data.action != nullptr) {
        data.action(data.argument);
        return;
    }
    EndDialog(data.result);
}

BOOL CKvGenericError::OnInitDialog()
{
    KV_LOG_FUNCTION(g_pLogTessaroUI, L"KvMfcUi::CKvGenericError::OnInitDialog");
    CKvDialog::OnInitDialog();
    // A caption id of 0 keeps the template's caption. A message id of 0 shows the text that was
    // set directly instead.
    if (m_captionId != 0) {
        SetWindowText(LoadDialogString(m_captionId));
    }
    if (m_messageId != 0) {
        SetDlgItemTextFromId(m_messageId, IDC_KV_MESSAGE_TEXT);
    } else {
        SetDlgItemText(IDC_KV_MESSAGE_TEXT, m_messageText.c_str());
    }

    static const LPCWSTR kIcons[] = { nullptr, IDI_HAND, IDI_ASTERISK, IDI_EXCLAMATION, IDI_QUESTION };
    HWND iconControl = GetDlgItemHandle(IDC_KV_MESSAGE_ICON);
    // Kinds from IconError to IconQuestion select a system icon. Icons loaded with LR_SHARED are
    // managed by the system.
    if (m_iconKind >= IconError && m_iconKind <= IconQuestion) {
        HICON icon = static_cast<HICON>(::LoadImageW(nullptr, kIcons[m_iconKind], IMAGE_ICON, 32, 32, LR_SHARED));
        ::SendMessageW(iconControl, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
    } else if (iconControl != nullptr) {
        // Without an icon the message starts where the icon would be.
        RECT iconRect{};
        RECT textRect{};
        ::GetWindowRect(iconControl, &iconRect);
        ::GetWindowRect(GetDlgItemHandle(IDC_KV_MESSAGE_TEXT), &textRect);
        ScreenToClient(&iconRect);
        ScreenToClient(&textRect);
        // Only the left edge of the text moves, so the text widens by the width of the icon and
        // its gap.
        textRect.left = iconRect.left;
        ::MoveWindow(GetDlgItemHandle(IDC_KV_MESSAGE_TEXT), textRect.left, textRect.top,
                     textRect.right - textRect.left, textRect.bottom - textRect.top, TRUE);
        ::ShowWindow(iconControl, SW_HIDE);
    }

    LayOutButtons();
    // Making the dialog topmost and then not topmost brings it above other windows without leaving
    // it always on top.
    SetWindowPos(HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_ASYNCWINDOWPOS);
    SetWindowPos(HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_ASYNCWINDOWPOS);
    return TRUE;
}

void CKvGenericError::LayOutButtons()
{
    const int edge = ::GetSystemMetrics(SM_CXEDGE);
    int shown = 0;
    int lastShown = -1;
    for (int i = 0; i < 3; ++i) {
        CButton& button = m_buttons[i];
        if (button.m_hWnd == nullptr) {
            continue;
        }
        // A button with text id 0 is hidden and is not counted.
        const bool hasText = m_buttonData[i].textId != 0;
        if (hasText) {
            SetDlgItemTextFromId(m_buttonData[i].textId, kButtonIds[i]);
            SIZE ideal{};
            RECT rect{};
            button.GetWindowRect(&rect);
            ScreenToClient(&rect);
            if (button.GetIdealSize(&ideal)) {
                // The wanted width is the ideal width plus two edge widths. An ideal width of 70
                // and an edge of 2 give 74, so a button 60 wide grows by 14.
                const int wanted = ideal.cx + 2 * edge;
                const int growth = wanted - (rect.right - rect.left);
                if (growth > 0) {
                    // The button keeps its right edge; the buttons before it make room.
                    rect.left -= growth;
                    button.MoveWindow(rect);
                    // Earlier shown buttons move left by the same amount, 14 in that example,
                    // which keeps their gaps unchanged.
                    for (int j = 0; j < i; ++j) {
                        if (m_buttonData[j].textId == 0 || m_buttons[j].m_hWnd == nullptr) {
                            continue;
                        }
                        RECT earlier{};
                        m_buttons[j].GetWindowRect(&earlier);
                        ScreenToClient(&earlier);
                        ::OffsetRect(&earlier, -growth, 0);
                        m_buttons[j].MoveWindow(earlier);
                    }
                }
            }
            ++shown;
            lastShown = i;
        }
        button.ShowWindow(hasText ? SW_SHOW : SW_HIDE);
    }
    // A single shown button is centred: a client width of 300 and a button width of 80 give a left
    // edge of 110.
    if (shown == 1) {
        RECT client{};
        RECT rect{};
        GetClientRect(&client);
        m_buttons[lastShown].GetWindowRect(&rect);
        ScreenToClient(&rect);
        const int width = rect.right - rect.left;
        rect.left = (client.right - width) / 2;
        rect.right = rect.left + width;
        m_buttons[lastShown].MoveWindow(rect);
    }
}

} // namespace KvMfcUi
