// CDeviceListCtrl: the main dialog's printer list. Its rows carry the dialog's copies of the program's
// device-list entries; it decides which rows the user may tick, colours and sorts the rows, and
// reports the user's ticks to the main dialog.
#pragma once

#include "app/UISeam.h"
#include "platform/mfc/Mfc.h"

namespace KvTessaroUI {

class CDeviceListCtrl : public CMFCListCtrl {
public:
    CDeviceListCtrl() = default;
    ~CDeviceListCtrl() override;

    KvTessaro::DeviceListEntry* GetEntry(int row) const
    {
        return reinterpret_cast<KvTessaro::DeviceListEntry*>(GetItemData(row));
    }

protected:
    void PreSubclassWindow() override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    BOOL PreTranslateMessage(MSG* msg) override;
    int OnCompareItems(LPARAM item1, LPARAM item2, int column) override;
    COLORREF OnGetCellTextColor(int row, int column) override;
    COLORREF OnGetCellBkColor(int row, int column) override;

    void OnTick(NMHDR* hdr, LRESULT* result);
    void OnItemChanging(NMHDR* hdr, LRESULT* result);

    CToolTipCtrl m_toolTip;

    DECLARE_MESSAGE_MAP()

private:
    bool IsLockedRow(int row) const;
    // The check state of the row under the last button press, taken before the list handled it
    // (list views differ in whether the box is already toggled when the click is reported).
    int m_pressedRow = -1;
    BOOL m_pressedRowChecked = FALSE;
};

} // namespace KvTessaroUI
