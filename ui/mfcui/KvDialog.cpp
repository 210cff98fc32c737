// The wrapper headers bring winsock2.h, which must come before windows.h.
#include "foundation/winapi/UserApi.h"
#include "ui/mfcui/KvDialog.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "foundation/utils/ZandtConfig.h"
#include "ui/mfcui/ShutdownHelper.h"
#include "ui/mfcui/TessaroUILog.h"
#include "ui/mfcui/UIHelper.h"

KV_LOG_SOURCE_FILE();

namespace KvMfcUi {

namespace {

// Window property read by SetDlgItemTextFromId and removed from every child when the dialog is
// destroyed.
const wchar_t kFontFlagsProperty[] = L"FONTFLAGS";
// Used when an error code yields no text; it serves as a format that takes the code as an unsigned
// number.
const UINT kGenericErrorString = 507;

struct ErrorMapRow {
    HRESULT code;
    UINT stringId;
};

// Default mappings from error codes to library strings. The constructor copies them into each
// dialog's own map, which MapConfigurationError and SetErrorMapEntry can extend.
const ErrorMapRow kErrorMap[] = {
    { static_cast<HRESULT>(0x83E8FFFE), 504 },   // Error_Cancelled
    { static_cast<HRESULT>(0x83E8FFFD), 502 },   // Error_JobCanceledAtDevice
    { static_cast<HRESULT>(0x83E8FFFC), 503 },   // Error_DeviceBusy
    { static_cast<HRESULT>(0x83E8FFFB), 505 },   // Error_NetworkCommFailed
    { static_cast<HRESULT>(0x83E8FFFA), 506 },   // Error_UsbCommFailed
    { static_cast<HRESULT>(0x83E8FFF9), 509 },   // Error_JobDoesNotExist
    { 0, 508 },                                  // S_OK
    { static_cast<HRESULT>(0x83E8FFF8), 511 },   // Error_NoDevicesFound
};

const HRESULT kErrorNotSupported = static_cast<HRESULT>(0x83E8FFF6);
const UINT kInvalidConfigurationString = 3201;

// Formats into a fixed buffer of 1024 characters. Longer results are cut at 1023 characters, and
// the zeroed last character keeps the string terminated.
std::wstring Format(const wchar_t* format, ...)
{
    wchar_t buffer[1024] = {};
    va_list args;
    va_start(args, format);
    _vsnwprintf(buffer, 1023, format, args);
    va_end(args);
    return buffer;
}

// The entry of a string table block: block (id / 16) + 1 holds 16 counted strings.
bool FindStringInBlock(const wchar_t* block, DWORD blockBytes, UINT index, std::wstring& text)
{
    // Each entry is a length word followed by that many characters with no terminator, so each
    // earlier entry is skipped by 1 + its length. For id 513 the block is 33 and the index is 1:
    // the first entry is skipped and the second is read.
    const wchar_t* cursor = block;
    const wchar_t* end = block + blockBytes / sizeof(wchar_t);
    for (UINT i = 0; i < index; ++i) {
        if (cursor >= end) {
            return false;
        }
        cursor += 1 + *cursor;
    }
    // An empty entry counts as missing, and an entry whose length runs past the end of the block
    // is rejected.
    if (cursor >= end || *cursor == 0 || cursor + 1 + *cursor > end) {
        return false;
    }
    text.assign(cursor + 1, *cursor);
    return true;
}

// Runs for each child window, so the property does not outlive the controls.
BOOL CALLBACK RemoveFontFlags(HWND child, LPARAM)
{
    ::RemovePropW(child, kFontFlagsProperty);
    return TRUE;
}

} // namespace

UINT CKvDialog::s_shutdownMessage = 0;
UINT CKvDialog::s_pingMessage = 0;

BEGIN_MESSAGE_MAP(CKvDialog, CDialog)
    ON_REGISTERED_MESSAGE(s_shutdownMessage, OnShutdownRequest)
    ON_REGISTERED_MESSAGE(s_pingMessage, OnPing)
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CKvDialog::CKvDialog(UINT templateId, CWnd* parent, LANGID langId)
    : CDialog(templateId, parent), m_langId(langId)
{
    // Every dialog starts from the same defaults, so a change to one dialog's map leaves other
    // dialogs unchanged.
    for (const ErrorMapRow& row : kErrorMap) {
        m_errorMap[row.code] = row.stringId;
    }
    // Reads the testing and pseudo flags for the dialog's language; SetPseudoStrings can still
    // change the pseudo flag later.
    KvUtils::CUIHelper::GetUIFlags(m_testing, m_pseudo, m_langId);
    RegisterProcessMessages();
}

CKvDialog::~CKvDialog()
{
    // The atom exists only after a ping has been answered.
    if (m_pingAtom != 0) {
        ::GlobalDeleteAtom(m_pingAtom);
    }
    m_errorMap.clear();
}

void CKvDialog::RegisterProcessMessages()
{
    // Dialogs are built on more than one thread (the threaded progress dialog has its own).
    static std::once_flag once;
    // call_once lets only the first caller register the messages, and makes other threads wait
    // until both ids are set.
    std::call_once(once, [] {
        s_shutdownMessage = KvUtils::CShutdownHelper::GetWmShutdownMessage(KvUtils::CZandtConfig::GetModelName());
        s_pingMessage = g_pUserApi->RegisterWindowMessage(L"WM_KvDIALOG_PING");
    });
}

bool CKvDialog::IsRightToLeftLanguage(LANGID langId)
{
    // The mask keeps the primary language of the LANGID, so every Arabic or Hebrew sublanguage
    // counts as right-to-left.
    const WORD primary = langId & 0x3FF;
    return primary == LANG_ARABIC || primary == LANG_HEBREW;
}

void CKvDialog::LoadDialogString(UINT stringId, std::wstring& text) const
{
    HINSTANCE module = AfxGetResourceHandle();
    // The table is searched in the dialog's language only, with no fallback to another language. A
    // missing block, missing string or missing language gives the Unknown String ID text.
    HRSRC resource = ::FindResourceExW(module, MAKEINTRESOURCEW(6) /* RT_STRING */,
                                       MAKEINTRESOURCEW((stringId >> 4) + 1), m_langId);
    HGLOBAL loaded = resource != nullptr ? ::LoadResource(module, resource) : nullptr;
    const wchar_t* block = loaded != nullptr ? static_cast<const wchar_t*>(::LockResource(loaded)) : nullptr;
    if (block == nullptr || !FindStringInBlock(block, ::SizeofResource(module, resource), stringId & 15, text)) {
        text = Format(L"Unknown String ID: %d", static_cast<int>(stringId));
        return;
    }
    // Pseudo strings are made only from strings that were found, so the fallback text stays
    // unchanged.
    if (m_pseudo) {
        text = ToPseudo(text);
    }
}

std::wstring CKvDialog::LoadDialogString(UINT stringId) const
{
    std::wstring text;
    LoadDialogString(stringId, text);
    return text;
}

void CKvDialog::SetDlgItemTextFromId(UINT stringId, int controlId)
{
    std::wstring text;
    LoadDialogString(stringId, text);
    HWND control = GetDlgItemHandle(controlId);
    if (control == nullptr) {
        return;
    }
    // When bit 1 of the property is set, the text gets a leading space.
    const UINT_PTR fontFlags = reinterpret_cast<UINT_PTR>(::GetPropW(control, kFontFlagsProperty));
    if (fontFlags & 1) {
        text.insert(text.begin(), L' ');
    }
    ::SetWindowTextW(control, text.c_str());
}

void CKvDialog::MapConfigurationError()
{
    m_errorMap[kErrorNotSupported] = kInvalidConfigurationString;
}

std::wstring CKvDialog::GetSystemErrorText(LANGID langId, HRESULT code)
{
    // Language 0 stands for the user's UI language. If the system has no text in the chosen
    // language, the neutral language is tried next.
    const LANGID language = langId != 0 ? langId : ::GetUserDefaultUILanguage();
    const DWORD flags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER;
    wchar_t* buffer = nullptr;
    DWORD length = ::FormatMessageW(flags, nullptr, static_cast<DWORD>(code), language,
                                    reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
    if (length == 0) {
        length = ::FormatMessageW(flags, nullptr, static_cast<DWORD>(code), MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                                  reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
    }
    std::wstring text;
    // FORMAT_MESSAGE_ALLOCATE_BUFFER makes the system allocate the text, so it is freed with
    // LocalFree once copied.
    if (length != 0 && buffer != nullptr) {
        text.assign(buffer, length);
        ::LocalFree(buffer);
    } else {
        wchar_t fallback[50] = {};
        // Without a system text, the code is printed in decimal and in hex: code 5 gives "5
        // (0x00000005) error".
        _snwprintf(fallback, 49, L"%u (0x%08X) error", static_cast<unsigned>(code), static_cast<unsigned>(code));
        text = fallback;
    }
    // Only the first line is kept, which also drops the line break that system messages end with.
    const size_t lineEnd = text.find_first_of(L"\r\n");
    if (lineEnd != std::wstring::npos) {
        text.resize(lineEnd);
    }
    return text;
}

bool CKvDialog::GetErrorString(HRESULT code, std::wstring& text, const wchar_t* insert)
{
    KV_LOG_FUNCTION(g_pLogTessaroUI, L"KvMfcUi::CKvDialog::GetErrorString");
    // A mapped code gives a library string, which is used as a format when insert is given and
    // must then take one string argument. Any other code gives the system's text.
    const auto found = m_errorMap.find(code);
    if (found == m_errorMap.end()) {
        text = GetSystemErrorText(m_langId, code);
    } else {
        const std::wstring mapped = LoadDialogString(found->second);
        text = insert != nullptr ? Format(mapped.c_str(), insert) : mapped;
    }
    // Reached only when the chosen text is empty; the generic string then shows the code itself.
    if (text.empty()) {
        text = Format(LoadDialogString(kGenericErrorString).c_str(), static_cast<unsigned>(code));
    }
    return !text.empty();
}

// The base dialog shows no progress and never asks the program to cancel.
bool CKvDialog::Progress(double, int, const wchar_t*)
{
    return true;
}

int CKvDialog::MessageBox(const wchar_t* text, const wchar_t* caption, UINT type)
{
    // Dialogs in a right-to-left language show message boxes right-aligned, in right-to-left
    // reading order.
    if (IsRightToLeft()) {
        type |= MB_RTLREADING | MB_RIGHT;
    }
    return CWnd::MessageBox(text, caption, type);
}

void CKvDialog::LoadDialogTexts()
{
}

LRESULT CKvDialog::OnShutdownRequest(WPARAM, LPARAM)
{
    // A dialog that does not accept shutdown answers 0 and stays open. One that does ends with
    // result 101 and answers with its process id.
    if (!m_acceptsShutdown) {
        return 0;
    }
    EndDialog(101);
    return static_cast<LRESULT>(::GetCurrentProcessId());
}

LRESULT CKvDialog::OnPing(WPARAM replyWindow, LPARAM replyMessage)
{
    KV_LOG_FUNCTION(g_pLogTessaroUI, L"KvMfcUi::CKvDialog::OnPing");
    HWND reply = reinterpret_cast<HWND>(replyWindow);
    const UINT message = static_cast<UINT>(replyMessage);
    // Any process may ping, so the answer goes only to a real window and only as a registered
    // message: a sender cannot make the dialog post WM_CLOSE, WM_COMMAND or the like anywhere.
    if (reply == nullptr || !::IsWindow(reply) || message < 0xC000 || message > 0xFFFF) {
        KV_LOG_WARNING(L"ping ignored: reply window %p, message 0x%X", reply, message);
        return 0;
    }
    // The reply carries the dialog's window in wParam; lParam carries the atom in its high word
    // and the language in its low word.
    if (m_pingAtom == 0) {
        m_pingAtom = ::GlobalAddAtomW(L"");
    }
    ::PostMessageW(reply, message, reinterpret_cast<WPARAM>(m_hWnd),
                   static_cast<LPARAM>((static_cast<DWORD>(m_pingAtom) << 16) | m_langId));
    return 0;
}

HICON CKvDialog::LoadIcon(UINT iconId)
{
    return ::LoadIconW(AfxGetResourceHandle(), MAKEINTRESOURCEW(iconId));
}

BOOL CKvDialog::OnInitDialog()
{
    const BOOL result = CDialog::OnInitDialog();
    // Puts the dialog at the top of the z-order without moving or resizing it, then fills in its
    // texts.
    SetWindowPos(HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    LoadDialogTexts();
    // FLASHW_TIMERNOFG keeps the caption and taskbar button flashing until the dialog comes to the
    // foreground.
    FLASHWINFO flash{ sizeof(FLASHWINFO), m_hWnd, FLASHW_ALL | FLASHW_TIMERNOFG, 0, 0 };
    ::FlashWindowEx(&flash);
    // A RequestClose that arrived before the window existed takes effect here. Posting the message
    // lets initialisation finish first.
    if (m_closeRequested) {
        PostMessage(WM_CLOSE);
    }
    return result;
}

void CKvDialog::RequestClose()
{
    // The flag is set before the handle is read, so a window created in between still sees it in
    // OnInitDialog.
    m_closeRequested = true;
    HWND window = m_hWnd;
    if (window != nullptr) {
        ::SendMessageW(window, WM_CLOSE, 0, 0);
    }
}

void CKvDialog::OnDestroy()
{
    ::EnumChildWindows(m_hWnd, &RemoveFontFlags, 0);
    CDialog::OnDestroy();
}

// Left-to-right dialogs use MFC's DoModal unchanged; right-to-left dialogs run with a mirrored
// template.
INT_PTR CKvDialog::DoModal()
{
    if (!IsRightToLeft()) {
        return CDialog::DoModal();
    }
    return DoModalMirrored();
}

INT_PTR CKvDialog::DoModalMirrored()
{
    KV_LOG_FUNCTION(g_pLogTessaroUI, L"KvMfcUi::CKvDialog::DoModal");
    const DLGTEMPLATE* const savedTemplate = m_lpDialogTemplate;
    HGLOBAL copy = nullptr;
    // A template given in memory is used directly. One taken from the resources is copied first,
    // so that WS_EX_LAYOUTRTL can be set in it.
    if (m_lpDialogTemplate == nullptr) {
        // Resources are read-only: the style bit is set in a copy.
        HINSTANCE module = AfxGetResourceHandle();
        HRSRC resource = ::FindResourceW(module, m_lpszTemplateName, MAKEINTRESOURCEW(5) /* RT_DIALOG */);
        HGLOBAL loaded = resource != nullptr ? ::LoadResource(module, resource) : nullptr;
        const void* source = loaded != nullptr ? ::LockResource(loaded) : nullptr;
        const DWORD size = resource != nullptr ? ::SizeofResource(module, resource) : 0;
        // A template too small for a DLGTEMPLATE counts as missing. Either failure returns -1, as
        // a failed DoModal does.
        if (source == nullptr || size < sizeof(DLGTEMPLATE)) {
            KV_LOG_ERROR(L"dialog template not found");
            return -1;
        }
        copy = ::GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, size);
        if (copy == nullptr) {
            return -1;
        }
        std::memcpy(copy, source, size);
        m_lpDialogTemplate = static_cast<const DLGTEMPLATE*>(copy);
    }
    // An extended template starts with the words 1, 0xFFFF; its extended style follows the help id.
    WORD* words = reinterpret_cast<WORD*>(const_cast<DLGTEMPLATE*>(m_lpDialogTemplate));
    // Words 2 and 3 hold the help id, so the extended style starts at word 4. A classic template
    // keeps dwExtendedStyle right after its style.
    if (words[1] == 0xFFFF) {
        DWORD* exStyle = reinterpret_cast<DWORD*>(words + 4);
        *exStyle |= WS_EX_LAYOUTRTL;
    } else {
        const_cast<DLGTEMPLATE*>(m_lpDialogTemplate)->dwExtendedStyle |= WS_EX_LAYOUTRTL;
    }
    const INT_PTR result = CDialog::DoModal();
    // The saved pointer is restored before the copy is freed, so the dialog keeps no pointer to
    // freed memory and the next DoModal loads the resource again.
    m_lpDialogTemplate = savedTemplate;
    if (copy != nullptr) {
        ::GlobalFree(copy);
    }
    return result;
}

BOOL CKvDialog::CreateIndirect(const DLGTEMPLATE* dialogTemplate, CWnd* parent)
{
    // Modeless dialogs are mirrored the same way, in the template the caller passes.
    if (dialogTemplate != nullptr && IsRightToLeft()) {
        WORD* words = reinterpret_cast<WORD*>(const_cast<DLGTEMPLATE*>(dialogTemplate));
        if (words[1] == 0xFFFF) {
            *reinterpret_cast<DWORD*>(words + 4) |= WS_EX_LAYOUTRTL;
        } else {
            const_cast<DLGTEMPLATE*>(dialogTemplate)->dwExtendedStyle |= WS_EX_LAYOUTRTL;
        }
    }
    return CDialog::CreateIndirect(dialogTemplate, parent);
}

std::wstring CKvDialog::MakePseudoLine(const std::wstring& line, bool padded)
{
    std::wstring pad;
    if (padded) {
        // The pad is about a fifth of the line's length, rounded, and at least 1: 10 characters
        // give 2, 25 give 5, an empty line gives 1. Every seventh pad character is a space.
        size_t count = ((line.size() * 4 / 10) + 1) / 2;
        if (count < 1) {
            count = 1;
        }
        for (size_t i = 0; i < count; ++i) {
            pad += (i % 7 == 6) ? L' ' : L'_';
        }
    }
    // For example, "Save" without padding becomes "{ Save }".
    return L"{" + pad + L" " + line + L" " + pad + L"}";
}

std::wstring CKvDialog::MakePseudoString(const std::wstring& text, bool padded)
{
    if (text.empty()) {
        return text;
    }
    // Lines with the break that follows each ("\r\n" or "\n"; the last line may have none).
    std::wstring body;
    std::wstring finalBreak;
    size_t lines = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t lf = text.find(L'\n', pos);
        if (lf == std::wstring::npos) {
            body += MakePseudoLine(text.substr(pos), padded);
            ++lines;
            break;
        }
        // A \r just before the \n belongs to the break, not to the line, so both kinds of break
        // are kept as they were.
        const size_t lineEnd = (lf > pos && text[lf - 1] == L'\r') ? lf - 1 : lf;
        const std::wstring line = text.substr(pos, lineEnd - pos);
        const std::wstring lineBreak = text.substr(lineEnd, lf + 1 - lineEnd);
        // Empty lines become {} with no padding.
        body += line.empty() ? std::wstring(L"{}") : MakePseudoLine(line, padded);
        ++lines;
        pos = lf + 1;
        if (pos == text.size()) {
            finalBreak = lineBreak;   // the closing brace goes before it
        } else {
            body += lineBreak;
        }
    }
    // Text of several lines gets an outer pair of braces. Without padding, ab\r\ncd becomes {{ ab
    // }\r\n{ cd }}, while ab\n becomes { ab }\n, with its break after the closing brace.
    return (lines > 1 ? L"{" + body + L"}" : body) + finalBreak;
}

} // namespace KvMfcUi
