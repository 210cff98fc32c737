/*
 * Implements the printer list's behaviour. Each row's item data points to a device-list entry, and
 * colouring, sorting and ticking all read it through GetEntry. PreTranslateMessage records a row's
 * check state at the button press, before the list can toggle it. The reflected click (OnTick)
 * turns that recorded state into the entry's Selected value and tells the main dialog.
 * OnItemChanging refuses check-box changes on locked rows, and OnNotify keeps each column's
 * tooltip rectangle under its column after a header divider is dragged.
 */
#include "ui/DeviceListCtrl.h"

#include "ui/DeviceRows.h"
#include "ui/TessaroMainDlg.h"

namespace KvTessaroUI {

namespace {
const COLORREF kWhite = RGB(255, 255, 255);
}

BEGIN_MESSAGE_MAP(CDeviceListCtrl, CMFCListCtrl)
    ON_NOTIFY_REFLECT(NM_CLICK, OnTick)
    ON_NOTIFY_REFLECT(NM_DBLCLK, OnTick)
    ON_NOTIFY_REFLECT(LVN_ITEMCHANGING, OnItemChanging)
END_MESSAGE_MAP()

CDeviceListCtrl::~CDeviceListCtrl() = default;

void CDeviceListCtrl::PreSubclassWindow()
{
    CMFCListCtrl::PreSubclassWindow();
    m_toolTip.Create(this);
}

BOOL CDeviceListCtrl::PreTranslateMessage(MSG* msg)
{
    if (m_toolTip.m_hWnd != nullptr) {
        m_toolTip.RelayEvent(msg);
    }
    if ((msg->message == WM_LBUTTONDOWN || msg->message == WM_LBUTTONDBLCLK) && msg->hwnd == m_hWnd) {
        LVHITTESTINFO hit{};
        // The coordinates go through short so that negative client coordinates keep their sign.
        hit.pt = POINT{ static_cast<short>(LOWORD(msg->lParam)), static_cast<short>(HIWORD(msg->lParam)) };
        m_pressedRow = HitTest(&hit);
        // A press off every row stores -1 and FALSE, so OnTick then reads the box itself.
        m_pressedRowChecked = m_pressedRow >= 0 ? GetCheck(m_pressedRow) : FALSE;
    }
    return CMFCListCtrl::PreTranslateMessage(msg);
}

bool CDeviceListCtrl::IsLockedRow(int row) const
{
    const KvTessaro::DeviceListEntry* entry = GetEntry(row);
    return entry != nullptr && IsRowLocked(*entry);
}

int CDeviceListCtrl::OnCompareItems(LPARAM item1, LPARAM item2, int column)
{
    const auto* a = reinterpret_cast<const KvTessaro::DeviceListEntry*>(item1);
    const auto* b = reinterpret_cast<const KvTessaro::DeviceListEntry*>(item2);
    // Rows without item data compare equal and are never dereferenced.
    if (a == nullptr || b == nullptr) {
        return 0;
    }
    return CompareRows(*a, *b, column);
}

COLORREF CDeviceListCtrl::OnGetCellTextColor(int row, int)
{
    return IsLockedRow(row) ? ::GetSysColor(COLOR_GRAYTEXT) : GetTextColor();
}

COLORREF CDeviceListCtrl::OnGetCellBkColor(int row, int column)
{
    // A column of -1 gets the list's own background, not a per-row colour.
    if (column == -1) {
        return GetBkColor();
    }
    if (GetEntry(row) == nullptr) {
        return kWhite;
    }
    return IsLockedRow(row) ? ::GetSysColor(COLOR_BTNFACE) : kWhite;
}

BOOL CDeviceListCtrl::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    const NMHDR* hdr = reinterpret_cast<const NMHDR*>(lParam);
    // Each column's tool is registered under id column+1. The dragged column's rectangle takes its
    // new width, and every later one shifts by the difference. For example, column 1 going from 80
    // to 100 wide gives a change of 20: its right edge moves 20, and columns 2 onward move 20
    // right.
    if (hdr != nullptr && (hdr->code == HDN_ENDTRACKW || hdr->code == HDN_ENDTRACKA) && m_toolTip.m_hWnd != nullptr) {
        const NMHEADERW* header = reinterpret_cast<const NMHEADERW*>(lParam);
        const int columns = Header_GetItemCount(GetHeaderCtrl());
        int change = 0;
        for (int column = header->iItem; column < columns; ++column) {
            TTTOOLINFOW info{};
            // If the dragged column has no tool, change stays 0 and later columns are not moved.
            if (!m_toolTip.GetToolInfo(info, this, static_cast<UINT_PTR>(column + 1))) {
                continue;
            }
            if (column == header->iItem) {
                const int newWidth = header->pitem != nullptr && (header->pitem->mask & HDI_WIDTH)
                                         ? header->pitem->cxy : (info.rect.right - info.rect.left);
                change = newWidth - (info.rect.right - info.rect.left);
                info.rect.right += change;
            } else {
                ::OffsetRect(&info.rect, change, 0);
            }
            m_toolTip.SetToolInfo(&info);
        }
    }
    return CMFCListCtrl::OnNotify(wParam, lParam, result);
}

void CDeviceListCtrl::OnItemChanging(NMHDR* hdr, LRESULT* result)
{
    const NMLISTVIEW* change = reinterpret_cast<const NMLISTVIEW*>(hdr);
    *result = 0;
    // Notices for the whole list (iItem -1) or without a state change are let through.
    if (change->iItem < 0 || !(change->uChanged & LVIF_STATE)) {
        return;
    }
    // Only the state-image bits, the check box, are refused; selection and focus changes on a
    // locked row still pass.
    const UINT touched = (change->uOldState ^ change->uNewState) & LVIS_STATEIMAGEMASK;
    if (touched != 0 && IsLockedRow(change->iItem)) {
        *result = 1;   // the check box of a locked row stays as it is
    }
}

void CDeviceListCtrl::OnTick(NMHDR* hdr, LRESULT* result)
{
    *result = 0;
    const NMITEMACTIVATE* click = reinterpret_cast<const NMITEMACTIVATE*>(hdr);
    LVHITTESTINFO hit{};
    hit.pt = click->ptAction;
    const int row = HitTest(&hit);
    // A click anywhere but on the check box leaves the entry alone.
    if (row < 0 || !(hit.flags & LVHT_ONITEMSTATEICON)) {
        return;
    }
    // The recorded state counts only when the click lands on the pressed row. Clearing it
    // afterwards makes any later click without a fresh press read the box directly.
    const BOOL current = row == m_pressedRow ? m_pressedRowChecked : GetCheck(row);
    m_pressedRow = -1;
    KvTessaro::DeviceListEntry* entry = GetEntry(row);
    if (entry == nullptr) {
        return;
    }
    // The box of a locked row never changes (OnItemChanging): neither does its selection, so what
    // is selected is always what is shown ticked.
    entry->Selected = IsRowLocked(*entry) ? false : !current;
    try {
        // If the parent is not the main dialog, the cast gives null and no one is told.
        if (CTessaroMainDlg* dialog = dynamic_cast<CTessaroMainDlg*>(GetParent())) {
            dialog->OnEntrySelectionChanged(entry);
        }
    } catch (...) {
        // A failing notification must not take the list down.
    }
}

} // namespace KvTessaroUI
