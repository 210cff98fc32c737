/*
 * Finds the texts in a dialog that do not fit their controls. ClippedTexts walks the dialog's
 * direct children, skips hidden ones and hands each static, button or list view to a check of its
 * own. Each check measures the text in the control's own font and adds the room the control keeps
 * around it. When the result is wider or taller than the client area, the check appends a line
 * made by Describe to the caller's vector. Nothing is kept between calls.
 */
#include "ui/tests/host/TextFit.h"

#include <commctrl.h>

namespace KvUiTest {

namespace {

// Room that the controls keep free around a text: a push button's edge and focus frame on each side,
// a list heading's margins, the list's cell padding.
const int kButtonFrame = 8;
// The heading margins and cell padding are added only to widths; heading and cell heights are
// never compared.
const int kHeadingMargins = 12;
// Cells in column 0 also get the check box indent that CheckList measures.
const int kCellPadding = 12;

// Converts text to UTF-8 for the report. The first call passes -1, so the count includes the
// terminating null and the string gets size - 1 characters: L"Ab" gives size 3 and two bytes.
// Empty text (size 1) or a failed conversion (size 0) yields an empty string without a second
// call.
std::string Utf8(const std::wstring& text)
{
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string out(size > 0 ? size - 1 : 0, '\0');
    if (size > 1) {
        ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, &out[0], size, nullptr, nullptr);
    }
    return out;
}

std::wstring ClassName(HWND window)
{
    // Class names longer than 63 characters are cut. The caller only compares the result with the
    // static, button and list view classes.
    wchar_t name[64] = {};
    ::GetClassNameW(window, name, 64);
    return name;
}

std::wstring Text(HWND window)
{
    // Allocates one extra character for the terminator, then trims to the count GetWindowTextW
    // actually copied.
    std::wstring text(static_cast<size_t>(::GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<size_t>(::GetWindowTextW(window, &text[0], static_cast<int>(text.size()))));
    return text;
}

// The text's extent in the window's font; with DT_WORDBREAK it is wrapped at the given width.
SIZE Extent(HWND window, const std::wstring& text, UINT format, int wrapWidth)
{
    HDC dc = ::GetDC(window);
    // WM_GETFONT returns null for a control that draws with the system font; the default GUI font
    // is selected in that case.
    HFONT font = reinterpret_cast<HFONT>(::SendMessageW(window, WM_GETFONT, 0, 0));
    HGDIOBJ old = ::SelectObject(dc, font != nullptr ? font : ::GetStockObject(DEFAULT_GUI_FONT));
    // With width 0 and DT_SINGLELINE, DT_CALCRECT widens the rectangle to hold the whole line.
    // With DT_WORDBREAK it keeps the given width and grows the height as the lines wrap.
    RECT rect = { 0, 0, wrapWidth, 0 };
    ::DrawTextW(dc, text.c_str(), -1, &rect, format | DT_CALCRECT);
    ::SelectObject(dc, old);
    ::ReleaseDC(window, dc);
    return SIZE{ rect.right - rect.left, rect.bottom - rect.top };
}

// Builds one report line, for example: button 1005 "&Update" needs 58x16 px, has 50x14.
std::string Describe(const std::string& what, const std::wstring& text, SIZE needed, SIZE room)
{
    return what + " \"" + Utf8(text) + "\" needs " + std::to_string(needed.cx) + "x" + std::to_string(needed.cy) +
           " px, has " + std::to_string(room.cx) + "x" + std::to_string(room.cy);
}

void CheckStatic(HWND control, std::vector<std::string>& clipped)
{
    const LONG style = ::GetWindowLongW(control, GWL_STYLE);
    const LONG type = style & SS_TYPEMASK;
    const bool wraps = type == SS_LEFT || type == SS_CENTER || type == SS_RIGHT;
    // Only text styles are measured. SS_LEFTNOWORDWRAP and SS_SIMPLE are measured on a single
    // line, and the three aligned styles wrap at word breaks.
    if (!wraps && type != SS_LEFTNOWORDWRAP && type != SS_SIMPLE) {
        return;   // icons, bitmaps, frames
    }
    const std::wstring text = Text(control);
    RECT client = {};
    ::GetClientRect(control, &client);
    // With SS_NOPREFIX an ampersand is an ordinary character and is measured. Otherwise it marks a
    // mnemonic and takes no room.
    const UINT format = (wraps ? DT_WORDBREAK : DT_SINGLELINE) | DT_EXPANDTABS | ((style & SS_NOPREFIX) ? DT_NOPREFIX : 0);
    // The client width is the wrap width, so a wrapping text is reported when its wrapped lines
    // are taller than the control.
    const SIZE needed = Extent(control, text, format, client.right);
    // Empty texts are never reported, whatever their measured size.
    if (!text.empty() && (needed.cx > client.right || needed.cy > client.bottom)) {
        clipped.push_back(Describe("static " + std::to_string(::GetDlgCtrlID(control)), text, needed,
                                   SIZE{ client.right, client.bottom }));
    }
}

void CheckButton(HWND control, std::vector<std::string>& clipped)
{
    const LONG type = ::GetWindowLongW(control, GWL_STYLE) & BS_TYPEMASK;
    // Check boxes, radio buttons and group boxes are skipped; only push buttons are measured.
    if (type != BS_PUSHBUTTON && type != BS_DEFPUSHBUTTON) {
        return;
    }
    const std::wstring text = Text(control);
    RECT client = {};
    ::GetClientRect(control, &client);
    // The text is measured unwrapped and without DT_NOPREFIX, so a mnemonic ampersand adds no
    // width.
    const SIZE needed = Extent(control, text, DT_SINGLELINE, 0);
    // The frame counts towards the width only. For example, 44 px of text needs 52, so a 50 px
    // button is reported.
    if (needed.cx + kButtonFrame > client.right || needed.cy > client.bottom) {
        clipped.push_back(Describe("button " + std::to_string(::GetDlgCtrlID(control)), text,
                                   SIZE{ needed.cx + kButtonFrame, needed.cy }, SIZE{ client.right, client.bottom }));
    }
}

void CheckList(HWND list, std::vector<std::string>& clipped)
{
    // A list without a header yields zero columns, and nothing in it is checked.
    HWND header = reinterpret_cast<HWND>(::SendMessageW(list, LVM_GETHEADER, 0, 0));
    const int columns = header != nullptr ? static_cast<int>(::SendMessageW(header, HDM_GETITEMCOUNT, 0, 0)) : 0;
    const int rows = static_cast<int>(::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    // The first column's text starts after the check box (and any icon).
    RECT bounds = {};
    RECT label = {};
    // LVM_GETITEMRECT reads which part of the item to measure from the rectangle's left member
    // before it fills in the result.
    bounds.left = LVIR_BOUNDS;
    label.left = LVIR_LABEL;
    ::SendMessageW(list, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&bounds));
    ::SendMessageW(list, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&label));
    // Both rectangles belong to row 0, so the indent is only known when a row exists. A label at
    // 20 and bounds at 0 give a 20 px indent.
    const int checkBoxWidth = rows > 0 ? label.left - bounds.left : 0;
    for (int column = 0; column < columns; ++column) {
        const int width = static_cast<int>(::SendMessageW(list, LVM_GETCOLUMNWIDTH, column, 0));
        wchar_t heading[260] = {};
        HDITEMW item = {};
        item.mask = HDI_TEXT;
        item.pszText = heading;
        item.cchTextMax = 260;
        ::SendMessageW(header, HDM_GETITEMW, column, reinterpret_cast<LPARAM>(&item));
        // The heading is measured in the header's font. Only its width is compared, so the report
        // uses its height on both sides.
        const SIZE needed = Extent(header, heading, DT_SINGLELINE, 0);
        if (needed.cx + kHeadingMargins > width) {
            clipped.push_back(Describe("heading " + std::to_string(column), heading,
                                       SIZE{ needed.cx + kHeadingMargins, needed.cy }, SIZE{ width, needed.cy }));
        }
        for (int row = 0; row < rows; ++row) {
            // Cell texts longer than 259 characters are cut before they are measured.
            wchar_t cell[260] = {};
            LVITEMW request = {};
            request.iSubItem = column;
            request.pszText = cell;
            request.cchTextMax = 260;
            ::SendMessageW(list, LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(&request));
            // LVM_GETSTRINGWIDTHW measures the text in the list's font.
            const int textWidth = static_cast<int>(::SendMessageW(list, LVM_GETSTRINGWIDTHW, 0, reinterpret_cast<LPARAM>(cell)));
            // For example, a 100 px serial in column 0 with a 20 px indent needs 100 + 12 + 20 =
            // 132 and is reported in a 118 px column.
            const int neededWidth = textWidth + kCellPadding + (column == 0 ? checkBoxWidth : 0);
            // Empty cells are skipped, so a column narrower than its padding is only reported
            // through its heading.
            if (cell[0] != L'\0' && neededWidth > width) {
                clipped.push_back(Describe("cell " + std::to_string(row) + "," + std::to_string(column), cell,
                                           SIZE{ neededWidth, 0 }, SIZE{ width, 0 }));
            }
        }
    }
}

} // namespace

std::vector<std::string> ClippedTexts(HWND dialog)
{
    std::vector<std::string> clipped;
    // Only direct children are visited; controls inside a child window are not.
    for (HWND child = ::GetWindow(dialog, GW_CHILD); child != nullptr; child = ::GetWindow(child, GW_HWNDNEXT)) {
        // Hidden controls are not measured, such as the one of two alternate buttons that is
        // currently hidden.
        if (!::IsWindowVisible(child)) {
            continue;
        }
        const std::wstring kind = ClassName(child);
        // Class names match regardless of case.
        if (_wcsicmp(kind.c_str(), L"Static") == 0) {
            CheckStatic(child, clipped);
        } else if (_wcsicmp(kind.c_str(), L"Button") == 0) {
            CheckButton(child, clipped);
        } else if (_wcsicmp(kind.c_str(), WC_LISTVIEWW) == 0) {
            CheckList(child, clipped);
        }
    }
    // An empty vector means every visible text fits.
    return clipped;
}

} // namespace KvUiTest
