/*
 * Drives and checks windows for UI tests. Top-level windows are found by enumerating the visible
 * ones, keeping either this process's windows or, when m_foreign is set, other processes' windows,
 * and then matching them by class, title, control or message text. The wait helpers poll those
 * finders every 30 ms until a timeout, then pause so the window can paint. Controls and list views
 * are read with window messages, and clicks are posted so the driving thread never blocks on the
 * dialog's handling. CChecks counts results, prints one CHECK line per expectation and turns the
 * failure count into an exit code.
 */
#include "ui/tests/host/WindowDriver.h"

#include <commctrl.h>

#include <cstdio>
#include <vector>

namespace KvUiTest {

namespace {

// Carries the matcher and the process filter into the EnumWindows callback through its LPARAM, and
// receives the first match; found stays null when nothing matches.
struct Search {
    std::function<bool(HWND)> match;
    bool foreign;
    HWND found = nullptr;
};

// A window is skipped when its process side differs from the request: with foreign false only this
// process's windows pass, and with foreign true only other processes' windows pass. Hidden windows
// are skipped too. Returning FALSE stops at the first match, so the result follows EnumWindows
// order.
BOOL CALLBACK VisitTopWindow(HWND window, LPARAM parameter)
{
    Search* search = reinterpret_cast<Search*>(parameter);
    DWORD process = 0;
    ::GetWindowThreadProcessId(window, &process);
    const bool ours = process == ::GetCurrentProcessId();
    if (ours == search->foreign || !::IsWindowVisible(window)) {
        return TRUE;
    }
    if (search->match(window)) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

HWND FindTop(const std::function<bool(HWND)>& match, bool foreign)
{
    Search search{ match, foreign };
    ::EnumWindows(&VisitTopWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

bool IsDialogClass(HWND window)
{
    wchar_t name[64] = {};
    ::GetClassNameW(window, name, 64);
    return wcscmp(name, L"#32770") == 0;
}

std::string ToUtf8(const std::wstring& text)
{
    // Returns early because WideCharToMultiByte fails and reports 0 for a zero-length input.
    if (text.empty()) {
        return std::string();
    }
    // The first call only measures the size. Passing the explicit length means no terminating null
    // is counted, so out holds exactly the converted bytes.
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), &out[0], size, nullptr, nullptr);
    return out;
}

} // namespace

// Every call adds to m_count and each failure also adds to m_failures. Flushing makes each line
// appear at once, even if the host stops later.
void CChecks::Expect(bool ok, const std::string& name, const std::string& detail)
{
    ++m_count;
    if (ok) {
        std::printf("CHECK %s: ok\n", name.c_str());
    } else {
        ++m_failures;
        std::printf("CHECK %s: FAIL %s\n", name.c_str(), detail.c_str());
    }
    std::fflush(stdout);
}

void CChecks::ExpectText(const std::wstring& actual, const std::wstring& expected, const std::string& name)
{
    Expect(actual == expected, name, "got \"" + ToUtf8(actual) + "\", expected \"" + ToUtf8(expected) + "\"");
}

// MapDialogRect turns the dialog-unit size into pixels using the dialog's font. The client area
// must match those pixels exactly, with no tolerance.
void CChecks::ExpectDialogSize(HWND dialog, int widthDlu, int heightDlu, const std::string& name)
{
    RECT expected{ 0, 0, widthDlu, heightDlu };
    ::MapDialogRect(dialog, &expected);
    RECT client{};
    ::GetClientRect(dialog, &client);
    Expect(client.right == expected.right && client.bottom == expected.bottom, name,
           "client " + std::to_string(client.right) + "x" + std::to_string(client.bottom) + ", template " +
               std::to_string(expected.right) + "x" + std::to_string(expected.bottom));
}

int CChecks::Finish()
{
    std::printf("%d checks, %d failed\n", m_count, m_failures);
    std::fflush(stdout);
    // The exit code is 0 when no check failed and 1 otherwise.
    return m_failures == 0 ? 0 : 1;
}

bool CWindowDriver::WaitUntil(const std::function<bool()>& condition, DWORD timeoutMs) const
{
    const DWORD start = ::GetTickCount();
    while (!condition()) {
        // The unsigned subtraction keeps the elapsed time right across a GetTickCount wrap. The
        // condition is tested before the clock, so a condition that is already true returns true
        // even with timeoutMs 0.
        if (::GetTickCount() - start >= timeoutMs) {
            return false;
        }
        ::Sleep(30);
    }
    return true;
}

HWND CWindowDriver::FindDialog(const std::wstring& titlePrefix) const
{
    return FindTop([&](HWND window) {
        const std::wstring title = WindowText(window);
        // An empty titlePrefix matches every dialog title. Dialogs that hold control 0xFFFF are
        // left to FindMessageBox.
        return IsDialogClass(window) && title.compare(0, titlePrefix.size(), titlePrefix) == 0 &&
               ::GetDlgItem(window, 0xFFFF) == nullptr;   // not a system message box
    }, m_foreign);
}

HWND CWindowDriver::WaitForDialog(const std::wstring& titlePrefix, DWORD timeoutMs) const
{
    HWND found = nullptr;
    // The lambda stores each attempt, so found is null after a timeout. The 150 ms pause runs even
    // then.
    WaitUntil([&] { return (found = FindDialog(titlePrefix)) != nullptr; }, timeoutMs);
    ::Sleep(150);   // let the dialog finish its first paint
    return found;
}

HWND CWindowDriver::FindDialogWithControl(int controlId) const
{
    return FindTop([&](HWND window) { return IsDialogClass(window) && ::GetDlgItem(window, controlId) != nullptr; },
                   m_foreign);
}

HWND CWindowDriver::WaitForDialogWithControl(int controlId, DWORD timeoutMs) const
{
    HWND found = nullptr;
    WaitUntil([&] { return (found = FindDialogWithControl(controlId)) != nullptr; }, timeoutMs);
    ::Sleep(150);
    return found;
}

std::wstring CWindowDriver::MessageBoxText(HWND box) const
{
    return WindowText(::GetDlgItem(box, 0xFFFF));
}

HWND CWindowDriver::FindMessageBox(const std::wstring& textPrefix) const
{
    return FindTop([&](HWND window) {
        // Only dialogs that have control 0xFFFF qualify, and the text that MessageBoxText reads
        // from it must start with textPrefix.
        if (!IsDialogClass(window) || ::GetDlgItem(window, 0xFFFF) == nullptr) {
            return false;
        }
        const std::wstring text = MessageBoxText(window);
        return text.compare(0, textPrefix.size(), textPrefix) == 0;
    }, m_foreign);
}

HWND CWindowDriver::WaitForMessageBox(const std::wstring& textPrefix, DWORD timeoutMs) const
{
    HWND found = nullptr;
    WaitUntil([&] { return (found = FindMessageBox(textPrefix)) != nullptr; }, timeoutMs);
    ::Sleep(150);
    return found;
}

// The click is posted without waiting, so the box closes asynchronously. A null box, as left by a
// timed-out wait, is ignored.
void CWindowDriver::AnswerMessageBox(HWND box, int answer) const
{
    if (box != nullptr) {
        ::PostMessageW(box, WM_COMMAND, MAKEWPARAM(answer, BN_CLICKED), 0);
    }
}

std::wstring CWindowDriver::WindowText(HWND window) const
{
    if (window == nullptr) {
        // A visible marker makes a missing window show up in a failed check's detail instead of as
        // empty text.
        return L"<no window>";
    }
    wchar_t text[1024] = {};
    // WM_GETTEXT through SendMessage: the window belongs to another thread of this process.
    ::SendMessageTimeoutW(window, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text), SMTO_BLOCK, 5000, nullptr);
    // If the call fails or passes its 5 second limit, the zeroed buffer gives an empty string.
    // Text beyond 1023 characters is cut off.
    return text;
}

bool CWindowDriver::IsCentredHorizontally(HWND dialog, int id) const
{
    RECT client{};
    RECT button{};
    ::GetClientRect(dialog, &client);
    ::GetWindowRect(::GetDlgItem(dialog, id), &button);
    ::MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&button), 2);
    // Sorting the two edges keeps the result right if mapping leaves left greater than right, as
    // it can for a mirrored dialog.
    const int left = button.left < button.right ? button.left : button.right;
    const int right = button.left < button.right ? button.right : button.left;
    // The margin is the left gap minus the right gap. For example, a client width of 300 and a
    // button from 100 to 196 give 100 - 104 = -4, which fails the ±2 pixel tolerance.
    const int margin = left - (client.right - right);
    return margin >= -2 && margin <= 2;
}

int CWindowDriver::ProgressPos(HWND dialog, int id) const
{
    return static_cast<int>(::SendMessageW(::GetDlgItem(dialog, id), PBM_GETPOS, 0, 0));
}

int CWindowDriver::ListRowCount(HWND list) const
{
    return static_cast<int>(::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
}

std::wstring CWindowDriver::ListCell(HWND list, int row, int column) const
{
    wchar_t text[256] = {};
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = text;
    item.cchTextMax = 256;
    ::SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    return text;
}

std::wstring CWindowDriver::ListCellBySerial(HWND list, const std::wstring& serial, int column) const
{
    // Column 0 is compared with serial and the first matching row wins. The row count is asked for
    // again on each pass.
    for (int row = 0; row < ListRowCount(list); ++row) {
        if (ListCell(list, row, 0) == serial) {
            return ListCell(list, row, column);
        }
    }
    return L"<no row " + serial + L">";
}

std::wstring CWindowDriver::ListHeading(HWND list, int column) const
{
    wchar_t text[256] = {};
    LVCOLUMNW info{};
    info.mask = LVCF_TEXT;
    info.pszText = text;
    info.cchTextMax = 256;
    ::SendMessageW(list, LVM_GETCOLUMNW, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&info));
    return text;
}

int CWindowDriver::ListColumnWidth(HWND list, int column) const
{
    return static_cast<int>(::SendMessageW(list, LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(column), 0));
}

bool CWindowDriver::ListChecked(HWND list, int row) const
{
    const UINT state = static_cast<UINT>(::SendMessageW(list, LVM_GETITEMSTATE, static_cast<WPARAM>(row), LVIS_STATEIMAGEMASK));
    // The state image index sits in bits 12 and up. With the standard check box images, index 2
    // means checked and 1 means unchecked.
    return (state >> 12) == 2;
}

void CWindowDriver::ClickListCheckBox(HWND list, int row) const
{
    RECT bounds{};
    // LVM_GETITEMRECT reads which rectangle to return from the left field before it fills the
    // RECT.
    bounds.left = LVIR_BOUNDS;
    ::SendMessageW(list, LVM_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&bounds));
    RECT icon{};
    icon.left = LVIR_ICON;
    ::SendMessageW(list, LVM_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&icon));
    // The state image (the check box) sits left of the item's icon area.
    const int x = icon.left > bounds.left + 10 ? (bounds.left + icon.left) / 2 : bounds.left + 8;
    // For example, bounds.left 0 and icon.left 20 give x = 10. The posted down and up pair is then
    // given 300 ms to be handled before the caller reads the new state.
    const int y = (bounds.top + bounds.bottom) / 2;
    const LPARAM point = MAKELPARAM(x, y);
    ::PostMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON, point);
    ::PostMessageW(list, WM_LBUTTONUP, 0, point);
    ::Sleep(300);
}

// lParam carries the control's handle, as a real button click would.
void CWindowDriver::PressButton(HWND dialog, int id) const
{
    ::PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(::GetDlgItem(dialog, id)));
}

// Unlike PressButton, this sends notification code 0 with no control handle, the form a menu or
// accelerator command takes.
void CWindowDriver::PostCommand(HWND dialog, int id) const
{
    ::PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, 0), 0);
}

void CWindowDriver::Screenshot(HWND window, const std::string& name) const
{
    ::RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_FRAME);
    ::Sleep(400);
    RECT rect{};
    ::GetWindowRect(window, &rect);
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    // If GetWindowRect fails, rect stays zero and nothing is captured or written.
    if (width <= 0 || height <= 0) {
        return;
    }
    HDC screen = ::GetDC(nullptr);
    HDC memory = ::CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    // A positive height makes the DIB bottom-up, the row order a BMP file stores, so bits can be
    // written unchanged.
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = ::CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ previous = ::SelectObject(memory, bitmap);
    ::BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
    ::GdiFlush();
    // Rows are padded to 4 bytes: a width of 101 gives 303 bytes, rounded up to 304. GdiFlush
    // above ensures the BitBlt has finished before bits is read.
    const DWORD stride = ((static_cast<DWORD>(width) * 3 + 3) & ~3u);
    const DWORD imageSize = stride * static_cast<DWORD>(height);
    BITMAPFILEHEADER file{};
    file.bfType = 0x4D42;
    file.bfOffBits = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER);
    file.bfSize = file.bfOffBits + imageSize;
    // Each byte of name becomes one wide character.
    const std::wstring path = m_output + L"\\" + std::wstring(name.begin(), name.end()) + L".bmp";
    // If the file cannot be opened nothing is saved, but the GDI objects below are still released.
    FILE* out = _wfopen(path.c_str(), L"wb");
    if (out != nullptr) {
        std::fwrite(&file, sizeof(file), 1, out);
        std::fwrite(&info.bmiHeader, sizeof(BITMAPINFOHEADER), 1, out);
        std::fwrite(bits, 1, imageSize, out);
        std::fclose(out);
    }
    ::SelectObject(memory, previous);
    ::DeleteObject(bitmap);
    ::DeleteDC(memory);
    ::ReleaseDC(nullptr, screen);
}

std::string CWindowDriver::Narrow(const std::wstring& text) const
{
    return ToUtf8(text);
}

} // namespace KvUiTest
