// List view wrappers: CListCtrl for the plain operations, CMFCListCtrl adding per-cell colours
// (custom draw), sorting through a comparison hook and a sort mark in the header.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <string>

#include "platform/mfc/Wnd.h"

// Each method sends one list view message to the bound window and casts the result.
class CListCtrl : public CWnd {
public:
    DWORD SetExtendedStyle(DWORD styles)
    {
        return static_cast<DWORD>(SendMessage(LVM_SETEXTENDEDLISTVIEWSTYLE, 0, static_cast<LPARAM>(styles)));
    }
    DWORD GetExtendedStyle() const { return static_cast<DWORD>(SendMessage(LVM_GETEXTENDEDLISTVIEWSTYLE)); }
    int InsertColumn(int column, const wchar_t* heading, int format = LVCFMT_LEFT, int width = -1);
    BOOL SetColumnWidth(int column, int width)
    {
        // The low word carries width, so the negative LVSCW_AUTOSIZE values also pass through.
        return static_cast<BOOL>(SendMessage(LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(column), MAKELPARAM(width, 0)));
    }
    int GetColumnWidth(int column) const
    {
        return static_cast<int>(SendMessage(LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(column)));
    }
    int GetItemCount() const { return static_cast<int>(SendMessage(LVM_GETITEMCOUNT)); }
    int InsertItem(int item, const wchar_t* text);
    BOOL SetItemText(int item, int subItem, const wchar_t* text);
    std::wstring GetItemText(int item, int subItem) const;
    BOOL SetItemData(int item, DWORD_PTR data);
    DWORD_PTR GetItemData(int item) const;
    BOOL GetCheck(int item) const;
    BOOL SetCheck(int item, BOOL check = TRUE);
    BOOL DeleteAllItems() { return static_cast<BOOL>(SendMessage(LVM_DELETEALLITEMS)); }
    int HitTest(LVHITTESTINFO* info) const
    {
        return static_cast<int>(SendMessage(LVM_HITTEST, 0, reinterpret_cast<LPARAM>(info)));
    }
    BOOL SortItems(PFNLVCOMPARE compare, DWORD_PTR data)
    {
        // The control calls compare with each pair of items' data values and passes data as the
        // third argument.
        return static_cast<BOOL>(SendMessage(LVM_SORTITEMS, data, reinterpret_cast<LPARAM>(compare)));
    }
    HWND GetHeaderCtrl() const { return reinterpret_cast<HWND>(SendMessage(LVM_GETHEADER)); }
    COLORREF GetTextColor() const { return static_cast<COLORREF>(SendMessage(LVM_GETTEXTCOLOR)); }
    COLORREF GetBkColor() const { return static_cast<COLORREF>(SendMessage(LVM_GETBKCOLOR)); }
};

class CMFCListCtrl : public CListCtrl {
public:
    // Sorts by one column; a descending sort negates OnCompareItems. The header marks the column.
    void Sort(int column, BOOL ascending = TRUE);
    // Returns -1 until the first Sort.
    int GetSortColumn() const { return m_sortColumn; }
    bool IsAscending() const { return m_ascending; }

    // Returns a negative, zero or positive order for two items' data values; Sort negates it for
    // descending order.
    virtual int OnCompareItems(LPARAM item1, LPARAM item2, int column);
    // Colours of one cell; column -1 asks for the row as a whole.
    virtual COLORREF OnGetCellTextColor(int row, int column);
    // The defaults return the control's own text and background colours.
    virtual COLORREF OnGetCellBkColor(int row, int column);

protected:
    // Handles NM_CUSTOMDRAW reflected back from the parent; it sets the colours for each row and
    // each cell.
    void OnCustomDraw(NMHDR* hdr, LRESULT* result);

    DECLARE_MESSAGE_MAP()

private:
    // Static because the control needs a plain function; the object arrives through the sort data.
    static int CALLBACK CompareThunk(LPARAM item1, LPARAM item2, LPARAM self);
    void MarkSortColumn();

    // -1 means no sort yet, so MarkSortColumn marks no column.
    int m_sortColumn = -1;
    bool m_ascending = true;
};
