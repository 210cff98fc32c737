/*
 * Implements the list view wrappers over LVM messages. CMFCListCtrl sorts by passing itself
 * through LVM_SORTITEMS to a static thunk, which calls the virtual OnCompareItems and applies the
 * direction. It then marks the header arrow. In custom draw it asks the virtual colour hooks first
 * for the row and then for each cell.
 */
#include "platform/mfc/ListCtrl.h"

int CListCtrl::InsertColumn(int column, const wchar_t* heading, int format, int width)
{
    LVCOLUMNW col{};
    col.mask = LVCF_TEXT | LVCF_FMT | LVCF_SUBITEM;
    col.fmt = format;
    col.pszText = const_cast<wchar_t*>(heading);
    col.iSubItem = column;
    // A negative width leaves LVCF_WIDTH unset, so the control picks its default width.
    if (width >= 0) {
        col.mask |= LVCF_WIDTH;
        col.cx = width;
    }
    return static_cast<int>(SendMessage(LVM_INSERTCOLUMNW, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&col)));
}

int CListCtrl::InsertItem(int item, const wchar_t* text)
{
    LVITEMW lvi{};
    lvi.mask = LVIF_TEXT;
    lvi.iItem = item;
    lvi.pszText = const_cast<wchar_t*>(text);
    // Returns the new item's index, or -1 on failure.
    return static_cast<int>(SendMessage(LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&lvi)));
}

BOOL CListCtrl::SetItemText(int item, int subItem, const wchar_t* text)
{
    LVITEMW lvi{};
    lvi.iSubItem = subItem;
    lvi.pszText = const_cast<wchar_t*>(text);
    // LVM_SETITEMTEXTW reads only iSubItem and pszText, so no mask is needed.
    return static_cast<BOOL>(SendMessage(LVM_SETITEMTEXTW, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&lvi)));
}

std::wstring CListCtrl::GetItemText(int item, int subItem) const
{
    // Text longer than 511 characters is cut off, and a failed request yields an empty string.
    wchar_t buffer[512] = {};
    LVITEMW lvi{};
    lvi.iSubItem = subItem;
    lvi.pszText = buffer;
    lvi.cchTextMax = 512;
    SendMessage(LVM_GETITEMTEXTW, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&lvi));
    return buffer;
}

BOOL CListCtrl::SetItemData(int item, DWORD_PTR data)
{
    LVITEMW lvi{};
    lvi.mask = LVIF_PARAM;
    lvi.iItem = item;
    lvi.lParam = static_cast<LPARAM>(data);
    return static_cast<BOOL>(SendMessage(LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&lvi)));
}

DWORD_PTR CListCtrl::GetItemData(int item) const
{
    LVITEMW lvi{};
    lvi.mask = LVIF_PARAM;
    lvi.iItem = item;
    // A failure returns 0, which is indistinguishable from data stored as 0.
    if (!SendMessage(LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&lvi))) {
        return 0;
    }
    return static_cast<DWORD_PTR>(lvi.lParam);
}

BOOL CListCtrl::GetCheck(int item) const
{
    const UINT state = static_cast<UINT>(SendMessage(LVM_GETITEMSTATE, static_cast<WPARAM>(item), LVIS_STATEIMAGEMASK));
    // The state image index sits in bits 12 to 15; for example, 0x2000 >> 12 is 2, while 1 is the
    // empty box.
    return (state >> 12) == 2;   // state image 2 is the ticked box
}

BOOL CListCtrl::SetCheck(int item, BOOL check)
{
    LVITEMW lvi{};
    lvi.stateMask = LVIS_STATEIMAGEMASK;
    // INDEXTOSTATEIMAGEMASK(2) gives 0x2000 (ticked) and INDEXTOSTATEIMAGEMASK(1) gives 0x1000
    // (unticked); only the state image bits change.
    lvi.state = INDEXTOSTATEIMAGEMASK(check ? 2 : 1);
    return static_cast<BOOL>(SendMessage(LVM_SETITEMSTATE, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&lvi)));
}

BEGIN_MESSAGE_MAP(CMFCListCtrl, CListCtrl)
    ON_NOTIFY_REFLECT(NM_CUSTOMDRAW, OnCustomDraw)
END_MESSAGE_MAP()

int CMFCListCtrl::OnCompareItems(LPARAM, LPARAM, int)
{
    // By default every pair compares equal, so the order after a sort is up to the control.
    return 0;
}

COLORREF CMFCListCtrl::OnGetCellTextColor(int, int)
{
    return GetTextColor();
}

COLORREF CMFCListCtrl::OnGetCellBkColor(int, int)
{
    return GetBkColor();
}

int CALLBACK CMFCListCtrl::CompareThunk(LPARAM item1, LPARAM item2, LPARAM self)
{
    // self is the this pointer that Sort passed as the sort data; item1 and item2 are the items'
    // data values set by SetItemData.
    CMFCListCtrl* list = reinterpret_cast<CMFCListCtrl*>(self);
    const int order = list->OnCompareItems(item1, item2, list->m_sortColumn);
    // A descending sort negates the result; for example, 1 becomes -1.
    return list->m_ascending ? order : -order;
}

void CMFCListCtrl::Sort(int column, BOOL ascending)
{
    m_sortColumn = column;
    m_ascending = ascending != FALSE;
    SortItems(&CMFCListCtrl::CompareThunk, reinterpret_cast<DWORD_PTR>(this));
    // The mark follows the sort, so it reflects the m_sortColumn and m_ascending just stored.
    MarkSortColumn();
}

void CMFCListCtrl::MarkSortColumn()
{
    HWND header = GetHeaderCtrl();
    const int count = header != nullptr ? Header_GetItemCount(header) : 0;
    for (int i = 0; i < count; ++i) {
        HDITEMW item{};
        item.mask = HDI_FORMAT;
        Header_GetItem(header, i, &item);
        // Both arrows are cleared on every column before one is set; a sort column that matches no
        // column leaves the header without a mark.
        item.fmt &= ~(HDF_SORTUP | HDF_SORTDOWN);
        if (i == m_sortColumn) {
            item.fmt |= m_ascending ? HDF_SORTUP : HDF_SORTDOWN;
        }
        Header_SetItem(header, i, &item);
    }
}

void CMFCListCtrl::OnCustomDraw(NMHDR* hdr, LRESULT* result)
{
    NMLVCUSTOMDRAW* draw = reinterpret_cast<NMLVCUSTOMDRAW*>(hdr);
    switch (draw->nmcd.dwDrawStage) {
    case CDDS_PREPAINT:
        *result = CDRF_NOTIFYITEMDRAW;
        break;
    case CDDS_ITEMPREPAINT:
        // Column -1 gives the row's colours, which also apply to cells whose hooks are not
        // consulted.
        draw->clrText = OnGetCellTextColor(static_cast<int>(draw->nmcd.dwItemSpec), -1);
        draw->clrTextBk = OnGetCellBkColor(static_cast<int>(draw->nmcd.dwItemSpec), -1);
        *result = CDRF_NOTIFYSUBITEMDRAW;
        break;
    case CDDS_ITEMPREPAINT | CDDS_SUBITEM:
        draw->clrText = OnGetCellTextColor(static_cast<int>(draw->nmcd.dwItemSpec), draw->iSubItem);
        draw->clrTextBk = OnGetCellBkColor(static_cast<int>(draw->nmcd.dwItemSpec), draw->iSubItem);
        *result = CDRF_DODEFAULT;
        break;
    default:
        *result = CDRF_DODEFAULT;
        break;
    }
}
