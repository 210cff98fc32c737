// CTessaroMainDlg: the window in which the user sees every printer the program found, selects the
// printers to update, starts the update, refreshes the list or leaves.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/UISeam.h"
#include "platform/mfc/Mfc.h"
#include "ui/DeviceListCtrl.h"
#include "ui/DeviceRows.h"
#include "ui/mfcui/KvTrayDialog.h"

namespace KvTessaroUI {

class CTessaroUI;
class CTessaroProgressDlg;

class CTessaroMainDlg : public KvMfcUi::CKvTrayDialog {
public:
    CTessaroMainDlg(CTessaroUI* ui, CWnd* parent);
    ~CTessaroMainDlg() override;

    BOOL OnInitDialog() override;
    void OnCancel() override;
    BOOL PreTranslateMessage(MSG* msg) override;

    // Called by the printer list when the user ticks or clears a row, and by the selection buttons.
    HRESULT OnEntrySelectionChanged(KvTessaro::DeviceListEntry* entry);
    bool IsAllEntrySelected() const;
    bool IsAnyEntrySelected() const;

    // The registered messages the UI object sends.
    LRESULT OnTessaroMediatorUpdate(WPARAM, LPARAM);
    LRESULT OnTessaroMediatorEnableDeviceList(WPARAM, LPARAM);
    LRESULT CloseOverallProgressBar(WPARAM, LPARAM);

    const RunCounters& GetLastRunCounters() const { return m_lastRun; }
    CDeviceListCtrl& GetDeviceList() { return m_deviceList; }

protected:
    void DoDataExchange(CDataExchange* dx) override;
    void InitDeviceListControl();
    void PopulateDeviceList();
    void BringWindowToTop();
    void FitButtonsToTexts();
    void CreateToolTips();

    void OnButtonSelectAll();
    void OnButtonDeselectAll();
    void OnButtonUpdate();
    void OnButtonRefresh();
    void OnButtonCancel();
    void OnButtonClose();
    void OnTrayMenuExit();
    BOOL OnQueryEndSession();
    void OnSysCommand(UINT id, LPARAM lParam);
    HBRUSH OnCtlColor(HDC dc, HWND control, UINT type);
    void OnShowWindow(BOOL show, UINT status) { CKvTrayDialog::OnShowWindow(show, status); }

    DECLARE_MESSAGE_MAP()

private:
    KvTessaro::ITessaroEXESide* ExeSide() const;
    std::wstring ModelName() const;
    void SetText(int controlId, const std::wstring& text);
    void ShowControl(int controlId, bool show);
    void EnableControl(int controlId, bool enable);
    void HideToTray();
    void LeaveOrHide();
    void RestoreSelectionState();
    void SetAllSelections(bool select);
    static void CopyShownFields(const KvTessaro::DeviceListEntry& source, KvTessaro::DeviceListEntry& copy);
    void SetRowTexts(int row, const KvTessaro::DeviceListEntry& copy, const std::wstring& statusText);
    void DeleteRows();
    void SortRows() { m_deviceList.Sort(4, FALSE); }
    int ShowRunMessage(const std::wstring& text);
    int AskExitQuestion();

    CTessaroUI* m_pUI;
    CFont m_titleFont;
    HICON m_icon = nullptr;
    CMFCButton m_close;
    CMFCButton m_selectAll;
    CMFCButton m_deselectAll;
    CMFCButton m_cancel;
    CMFCButton m_update;
    CMFCButton m_refresh;
    CDeviceListCtrl m_deviceList;
    CToolTipCtrl m_toolTip;
    CTessaroProgressDlg* m_pUpdateProgress = nullptr;
    CWnd* m_pParentWindow;
    RunCounters m_lastRun;
    HBRUSH m_whiteBrush = nullptr;
    // The dialog's copies of the program's rows; each list row points at one as its item data.
    std::vector<std::unique_ptr<KvTessaro::DeviceListEntry>> m_rows;
};

} // namespace KvTessaroUI
