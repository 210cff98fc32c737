/*
 * Runs the main printer dialog: it merges snapshots of the program's device list into a checkbox
 * list, passes each change of selection to ITessaroEXESide::Select, starts an update run and
 * reacts to the registered messages that report list changes and the end of a run. Each list row's
 * item data points at a DeviceListEntry copy owned by m_rows, so DeleteRows clears the list and
 * m_rows together. OnButtonUpdate disables every control and blocks in a modal progress window.
 * CloseOverallProgressBar ends that window, and OnTessaroMediatorEnableDeviceList then counts the
 * run into m_lastRun, shows a message and sets the buttons for the next step. Leaving first tries
 * Shutdown(false); when that refuses, the dialog hides to the tray or asks before exiting.
 */
#include "ui/TessaroMainDlg.h"

#include <cstdio>

#include "ui/TessaroMessages.h"
#include "ui/TessaroProgressDlg.h"
#include "ui/TessaroUI.h"
#include "ui/mfcui/TessaroUILog.h"
#include "ui/resources/ResourceIds.h"

KV_LOG_SOURCE_FILE();

namespace KvTessaroUI {

namespace {

const UINT kWelcomeText = 1008;
const UINT kInstructionText = 1009;
const UINT kUpdatingModelText = 1010;
const UINT kUpdateCompletedText = 1011;
const UINT kTitlePrefixText = 2015;
const UINT kFirmwareVersionText = 2018;
const UINT kLeaveQuestionText = 2019;
const UINT kExitText = 2004;
const UINT kExitQuestionText = 3101;
// From this many rows on, PopulateDeviceList narrows the serial column: 17 rows keep 135 pixels,
// and 18 rows get 118.
const int kRowsForNarrowColumn = 18;
const int kSerialColumnWide = 135;
const int kSerialColumnNarrow = 118;
// A fixed width estimate per character; FitButtonsToTexts multiplies the text length by it, so a
// 12-character caption needs 84 pixels.
const int kPixelsPerButtonCharacter = 7;
// CreatePointFont takes tenths of a point, so 100 gives a 10-point font.
const int kWelcomeFontTenthsOfPoint = 100;

struct ControlText {
    int controlId;
    UINT stringId;
};

// Texts set once in OnInitDialog; the Close caption may later be replaced by
// OnTessaroMediatorEnableDeviceList after a run.
const ControlText kControlTexts[] = {
    { IDC_MAIN_WELCOME, kWelcomeText },
    { IDC_MAIN_INSTRUCTION, kInstructionText },
    { IDC_MAIN_SELECT_ALL, 2001 },
    { IDC_MAIN_DESELECT_ALL, 2002 },
    { IDC_MAIN_REFRESH, 2024 },
    { IDC_MAIN_UPDATE, 2016 },
    { IDC_MAIN_CANCEL, 2003 },
    { IDC_MAIN_CLOSE, kExitText },
};

const ControlText kToolTips[] = {
    { IDC_MAIN_SELECT_ALL, 2000 },
    { IDC_MAIN_DESELECT_ALL, 2011 },
    { IDC_MAIN_CLOSE, 2012 },
    { IDC_MAIN_CANCEL, 2014 },
    { IDC_MAIN_UPDATE, 2017 },
    { IDC_MAIN_REFRESH, 2025 },
};

struct Column {
    UINT headingId;
    int width;
};

// Columns in list order: the array index is the subitem that SetRowTexts writes, and column 0
// holds the serial given to InsertItem. PopulateDeviceList later resets column 0's width.
const Column kColumns[] = {
    { 2005, kSerialColumnWide },   // serial number
    { 2010, 120 },                 // host name
    { 2006, 100 },                 // port or address
    { 2008, 110 },                 // firmware version
    { 2007, 190 },                 // status
};

// At most 2047 characters are written into a zeroed 2048-element buffer, so the last element
// always ends the string, and longer results are cut.
std::wstring Format(const std::wstring& format, ...)
{
    wchar_t buffer[2048] = {};
    va_list args;
    va_start(args, format);
    _vsnwprintf(buffer, 2047, format.c_str(), args);
    va_end(args);
    return buffer;
}

} // namespace

// Both the Close and Cancel buttons end in LeaveOrHide; the three registered messages carry the
// program's reports.
BEGIN_MESSAGE_MAP(CTessaroMainDlg, KvMfcUi::CKvTrayDialog)
    ON_WM_SYSCOMMAND()
    ON_WM_CTLCOLOR()
    ON_WM_SHOWWINDOW()
    ON_WM_QUERYENDSESSION()
    ON_COMMAND(ID_TRAY_EXIT, OnTrayMenuExit)
    ON_COMMAND(IDC_MAIN_CLOSE, OnButtonClose)
    ON_COMMAND(IDC_MAIN_SELECT_ALL, OnButtonSelectAll)
    ON_COMMAND(IDC_MAIN_DESELECT_ALL, OnButtonDeselectAll)
    ON_COMMAND(IDC_MAIN_CANCEL, OnButtonCancel)
    ON_COMMAND(IDC_MAIN_UPDATE, OnButtonUpdate)
    ON_COMMAND(IDC_MAIN_REFRESH, OnButtonRefresh)
    ON_REGISTERED_MESSAGE(g_msgMediatorUpdate, OnTessaroMediatorUpdate)
    ON_REGISTERED_MESSAGE(g_msgEnableDeviceList, OnTessaroMediatorEnableDeviceList)
    ON_REGISTERED_MESSAGE(g_msgCloseOverallProgressBar, CloseOverallProgressBar)
END_MESSAGE_MAP()

CTessaroMainDlg::CTessaroMainDlg(CTessaroUI* ui, CWnd* parent)
    : CKvTrayDialog(parent), m_pUI(ui), m_pParentWindow(parent)
{
    m_icon = LoadIcon(IDI_TESSARO);
    // Returned by OnCtlColor for every paint, so it is created once here and deleted only in the
    // destructor.
    m_whiteBrush = ::CreateSolidBrush(RGB(255, 255, 255));
}

CTessaroMainDlg::~CTessaroMainDlg()
{
    // Normally null here, because OnButtonUpdate frees the progress window as soon as DoModal
    // returns.
    delete m_pUpdateProgress;
    if (m_whiteBrush != nullptr) {
        ::DeleteObject(m_whiteBrush);
    }
}

KvTessaro::ITessaroEXESide* CTessaroMainDlg::ExeSide() const
{
    // Every call to the program side goes through here, so each caller handles null when the
    // dialog has no UI object.
    return m_pUI != nullptr ? m_pUI->GetTessaroExeSide() : nullptr;
}

std::wstring CTessaroMainDlg::ModelName() const
{
    KvTessaro::ITessaroEXESide* side = ExeSide();
    // With no program side the name is empty, and the title and message captions show only their
    // fixed part.
    return side != nullptr ? side->GetModelName() : std::wstring();
}

void CTessaroMainDlg::DoDataExchange(CDataExchange* dx)
{
    CKvTrayDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_MAIN_CLOSE, m_close);
    DDX_Control(dx, IDC_MAIN_SELECT_ALL, m_selectAll);
    DDX_Control(dx, IDC_MAIN_DESELECT_ALL, m_deselectAll);
    DDX_Control(dx, IDC_MAIN_CANCEL, m_cancel);
    DDX_Control(dx, IDC_MAIN_UPDATE, m_update);
    DDX_Control(dx, IDC_MAIN_REFRESH, m_refresh);
    DDX_Control(dx, IDC_MAIN_DEVICE_LIST, m_deviceList);
}

void CTessaroMainDlg::SetText(int controlId, const std::wstring& text)
{
    SetDlgItemText(controlId, text.c_str());
}

void CTessaroMainDlg::ShowControl(int controlId, bool show)
{
    ::ShowWindow(GetDlgItemHandle(controlId), show ? SW_SHOW : SW_HIDE);
}

void CTessaroMainDlg::EnableControl(int controlId, bool enable)
{
    ::EnableWindow(GetDlgItemHandle(controlId), enable ? TRUE : FALSE);
}

BOOL CTessaroMainDlg::OnInitDialog()
{
    KV_LOG_FUNCTION(g_pLogTessaroUI, L"KvTessaroUI::CTessaroMainDlg::OnInitDialog");
    // The flag is set or cleared explicitly, so the layout follows the language's direction
    // whatever style the resource template held.
    if (IsRightToLeft()) {
        ModifyStyleEx(0, WS_EX_LAYOUTRTL);
    } else {
        ModifyStyleEx(WS_EX_LAYOUTRTL, 0);
    }
    // A failure is only logged; setup goes on so the dialog still opens.
    if (!CKvTrayDialog::OnInitDialog()) {
        KV_LOG_ERROR(L"CTessaroMainDlg::OnInitDialog - CKvTrayDialog::OnInitDialog failed.");
    }
    CMFCButton::EnableWindowsTheming(TRUE);
    try {
        BringWindowToTop();
    } catch (...) {
        // Placing the window is a courtesy; the dialog works without it.
    }

    // The title; the target firmware version is read for it but, as before, not shown.
    LoadDialogString(kFirmwareVersionText);
    if (KvTessaro::ITessaroEXESide* side = ExeSide()) {
        side->GetFirmwareVersion();
    }
    // Prefix and model are joined by one space, so a prefix "Update" and a model "X1" give "Update
    // X1".
    SetWindowText(Format(L"%s %s", LoadDialogString(kTitlePrefixText).c_str(), ModelName().c_str()));

    // The font is a member because the control keeps using it after WM_SETFONT; TRUE makes the
    // control redraw at once.
    m_titleFont.CreatePointFont(kWelcomeFontTenthsOfPoint, L"MS Shell Dlg", FW_BOLD);
    ::SendMessageW(GetDlgItemHandle(IDC_MAIN_WELCOME), WM_SETFONT, reinterpret_cast<WPARAM>(m_titleFont.m_hObject), TRUE);
    for (const ControlText& item : kControlTexts) {
        SetDlgItemTextFromId(item.stringId, item.controlId);
    }
    // Must follow the text loop, since widths are measured from the captions just set.
    FitButtonsToTexts();
    CreateToolTips();
    InitDeviceListControl();
    // Runs after the columns exist, because rows are filled by column index.
    PopulateDeviceList();

    SetIcon(m_icon, TRUE);
    SetIcon(m_icon, FALSE);
    // The tray icon is prepared here, while HideToTray adds it only when the dialog is hidden.
    SetTrayIcon(m_icon);
    m_trayMenu.LoadMenu(IDR_TRAY_MENU, GetLangId());

    // Update stays disabled until OnEntrySelectionChanged or SetAllSelections finds a selected
    // row.
    EnableControl(IDC_MAIN_CANCEL, true);
    EnableControl(IDC_MAIN_UPDATE, false);
    return TRUE;
}

void CTessaroMainDlg::BringWindowToTop()
{
    ShowWindow(SW_SHOWNORMAL);
    // HWND_TOP followed by HWND_NOTOPMOST raises the dialog above the others without leaving it
    // topmost.
    SetWindowPos(HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    SetWindowPos(HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    ::SetActiveWindow(m_hWnd);
    CenterWindow();
}

// Buttons only grow, and every later button shifts right by the growth so far. For example,
// Deselect All with 16 characters needs 112 pixels; in a 90-pixel button it grows by 22, Select
// All gets the same rectangle because the two share one place, and Refresh is moved 22 pixels
// right before its own width is checked.
void CTessaroMainDlg::FitButtonsToTexts()
{
    struct FitEntry {
        int controlId;
        int sharesPlaceWith;   // 0: none
    };
    static const FitEntry kEntries[] = {
        { IDC_MAIN_DESELECT_ALL, IDC_MAIN_SELECT_ALL },
        { IDC_MAIN_REFRESH, 0 },
    };
    int growth = 0;
    for (const FitEntry& entry : kEntries) {
        HWND control = GetDlgItemHandle(entry.controlId);
        if (control == nullptr) {
            continue;
        }
        RECT rect{};
        ::GetWindowRect(control, &rect);
        // MoveWindow expects the parent's client coordinates, while GetWindowRect gives screen
        // ones.
        ScreenToClient(&rect);
        ::OffsetRect(&rect, growth, 0);
        const int width = rect.right - rect.left;
        const int needed = ::GetWindowTextLengthW(control) * kPixelsPerButtonCharacter;
        if (needed > width) {
            rect.right = rect.left + needed;
            growth += needed - width;
        }
        ::MoveWindow(control, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, TRUE);
        if (entry.sharesPlaceWith != 0) {
            ::MoveWindow(GetDlgItemHandle(entry.sharesPlaceWith), rect.left, rect.top, rect.right - rect.left,
                         rect.bottom - rect.top, TRUE);
        }
    }
}

void CTessaroMainDlg::CreateToolTips()
{
    // Without a tooltip window no tools are added, and PreTranslateMessage skips relaying because
    // m_hWnd stays null.
    if (!m_toolTip.Create(this)) {
        return;
    }
    // A maximum width makes the tooltip break long texts onto several lines.
    m_toolTip.SetMaxTipWidth(8192);
    for (const ControlText& tip : kToolTips) {
        const std::wstring text = LoadDialogString(tip.stringId);
        m_toolTip.AddTool(GetDlgItem(tip.controlId), text.c_str());
    }
    m_toolTip.Activate(TRUE);
}

void CTessaroMainDlg::InitDeviceListControl()
{
    m_deviceList.SetExtendedStyle(LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
    // Label editing is removed and only one row can be highlighted; the checkboxes, not the
    // highlight, mark the printers to update.
    m_deviceList.ModifyStyle(LVS_EDITLABELS, LVS_SINGLESEL);
    for (int column = 0; column < static_cast<int>(sizeof(kColumns) / sizeof(kColumns[0])); ++column) {
        const std::wstring heading = LoadDialogString(kColumns[column].headingId);
        m_deviceList.InsertColumn(column, heading.c_str(), LVCFMT_LEFT, kColumns[column].width);
    }
}

// SerialNumber is left out because it is the key by which rows are matched.
void CTessaroMainDlg::CopyShownFields(const KvTessaro::DeviceListEntry& source, KvTessaro::DeviceListEntry& copy)
{
    // Everything the row shows or keeps, but not the user's selection.
    copy.FirmwareVersion = source.FirmwareVersion;
    copy.PortAddress = source.PortAddress;
    copy.Status = source.Status;
    copy.HostName = source.HostName;
    copy.Reserved1 = source.Reserved1;
    copy.Reserved2 = source.Reserved2;
    copy.Reserved3 = source.Reserved3;
}

// Column 0 is left alone: it holds the serial number given to InsertItem.
void CTessaroMainDlg::SetRowTexts(int row, const KvTessaro::DeviceListEntry& copy, const std::wstring& statusText)
{
    m_deviceList.SetItemText(row, 1, copy.HostName.c_str());
    m_deviceList.SetItemText(row, 2, copy.PortAddress.c_str());
    m_deviceList.SetItemText(row, 3, copy.FirmwareVersion.c_str());
    m_deviceList.SetItemText(row, 4, statusText.c_str());
}

// Rows are merged by serial number: a matching row is updated in place, and a new serial gets a
// new row whose copy is owned by m_rows. Rows whose serial is missing from the snapshot stay.
// Select All ends enabled when a matched row is Ready, Busy or UpdateFailed, or a new row is Ready
// or Busy.
void CTessaroMainDlg::PopulateDeviceList()
{
    KV_LOG_FUNCTION(g_pLogTessaroUI, L"KvTessaroUI::CTessaroMainDlg::PopulateDeviceList");
    // Disabled first so it ends enabled only when a row qualifies; with no program side it stays
    // disabled.
    EnableControl(IDC_MAIN_SELECT_ALL, false);
    KvTessaro::ITessaroEXESide* side = ExeSide();
    if (side == nullptr) {
        return;
    }
    // One consistent snapshot: the program's workers change their rows while we read.
    KvTessaro::DeviceListCopy snapshot;
    side->GetDeviceListCopy(snapshot);
    for (const KvTessaro::DeviceListEntry& source : snapshot) {
        const UINT statusId = StatusStringId(source.Status);
        // A status without a string id (0) leaves the status cell empty.
        const std::wstring statusText = statusId != 0 ? LoadDialogString(statusId) : std::wstring();
        bool found = false;
        // The scan goes on after a match, so every row with that serial is updated.
        for (int row = 0; row < m_deviceList.GetItemCount(); ++row) {
            KvTessaro::DeviceListEntry* copy = m_deviceList.GetEntry(row);
            if (copy == nullptr || copy->SerialNumber != source.SerialNumber) {
                continue;
            }
            found = true;
            CopyShownFields(source, *copy);
            if (source.Status == KvTessaro::Ready || source.Status == KvTessaro::Busy ||
                source.Status == KvTessaro::UpdateFailed) {
                EnableControl(IDC_MAIN_SELECT_ALL, true);
            }
            SetRowTexts(row, *copy, statusText);
            // The tick follows the program's flag, while copy->Selected keeps the dialog's own
            // value.
            m_deviceList.SetCheck(row, source.Selected);
        }
        if (found) {
            SortRows();   // after the search: sorting moves the rows it walks
            continue;
        }
        std::unique_ptr<KvTessaro::DeviceListEntry> copy(new KvTessaro::DeviceListEntry);
        copy->SerialNumber = source.SerialNumber;
        CopyShownFields(source, *copy);
        // The copy starts unselected even when the program's flag is set; only the checkbox below
        // reflects that flag.
        copy->Selected = false;
        if (source.Status == KvTessaro::Ready || source.Status == KvTessaro::Busy) {
            EnableControl(IDC_MAIN_SELECT_ALL, true);
        }
        const int row = m_deviceList.InsertItem(m_deviceList.GetItemCount(), copy->SerialNumber.c_str());
        // On failure the unique_ptr frees the copy when the loop moves on, so no row points at it.
        if (row < 0) {
            KV_LOG_ERROR(L"InsertItem failed for %s", copy->SerialNumber.c_str());
            continue;
        }
        SetRowTexts(row, *copy, statusText);
        // The row only borrows this pointer while m_rows owns the object, which is why DeleteRows
        // empties the list before m_rows.
        m_deviceList.SetItemData(row, reinterpret_cast<DWORD_PTR>(copy.get()));
        m_rows.push_back(std::move(copy));
        m_deviceList.SetCheck(row, source.Selected);
        SortRows();
        // A new printer brings the dialog back from the tray.
        ShowWindow(SW_SHOW);
        RemoveTrayIcon();
        m_deviceList.SetColumnWidth(0, m_deviceList.GetItemCount() >= kRowsForNarrowColumn ? kSerialColumnNarrow
                                                                                             : kSerialColumnWide);
    }
}

bool CTessaroMainDlg::IsAnyEntrySelected() const
{
    for (int row = 0; row < m_deviceList.GetItemCount(); ++row) {
        const KvTessaro::DeviceListEntry* copy = m_deviceList.GetEntry(row);
        if (copy != nullptr && copy->Selected) {
            return true;
        }
    }
    return false;
}

// True only when at least one row is Ready and every Ready row is selected; other states are
// ignored. Two selected Ready rows and an unselected Busy row give true, while no Ready rows give
// false.
bool CTessaroMainDlg::IsAllEntrySelected() const
{
    int ready = 0;
    for (int row = 0; row < m_deviceList.GetItemCount(); ++row) {
        const KvTessaro::DeviceListEntry* copy = m_deviceList.GetEntry(row);
        if (copy == nullptr || copy->Status != KvTessaro::Ready) {
            continue;
        }
        ++ready;
        if (!copy->Selected) {
            return false;
        }
    }
    return ready > 0;
}

// The buttons are refreshed from the copies before the entry goes to the program side; E_POINTER
// is returned when there is none. Select All and Deselect All share one place, so exactly one of
// them is shown.
HRESULT CTessaroMainDlg::OnEntrySelectionChanged(KvTessaro::DeviceListEntry* entry)
{
    KV_LOG_FUNCTION(g_pLogTessaroUI, L"KvTessaroUI::CTessaroMainDlg::OnEntrySelectionChanged");
    EnableControl(IDC_MAIN_CANCEL, true);
    EnableControl(IDC_MAIN_UPDATE, IsAnyEntrySelected());
    const bool all = IsAllEntrySelected();
    ShowControl(IDC_MAIN_SELECT_ALL, !all);
    ShowControl(IDC_MAIN_DESELECT_ALL, all);
    KvTessaro::ITessaroEXESide* side = ExeSide();
    return side != nullptr ? side->Select(entry) : E_POINTER;
}

void CTessaroMainDlg::SetAllSelections(bool select)
{
    KvTessaro::ITessaroEXESide* side = ExeSide();
    for (int row = 0; row < m_deviceList.GetItemCount(); ++row) {
        KvTessaro::DeviceListEntry* copy = m_deviceList.GetEntry(row);
        if (copy == nullptr) {
            continue;
        }
        // A row shown locked keeps its empty box, so it is never selected either.
        copy->Selected = select && !IsRowLocked(*copy);
        m_deviceList.SetCheck(row, select ? TRUE : FALSE);   // refused by the list on locked rows
        if (side != nullptr) {
            // Every row is reported, including locked or unchanged ones.
            side->Select(copy);
        }
    }
    ShowControl(IDC_MAIN_SELECT_ALL, !select);
    ShowControl(IDC_MAIN_DESELECT_ALL, select);
    EnableControl(IDC_MAIN_CANCEL, true);
    EnableControl(IDC_MAIN_UPDATE, IsAnyEntrySelected());
}

void CTessaroMainDlg::OnButtonSelectAll()
{
    KV_LOG_FUNCTION(g_pLogTessaroUI, L"KvTessaroUI::CTessaroMainDlg::OnButtonSelectAll");
    SetAllSelections(true);
}

void CTessaroMainDlg::OnButtonDeselectAll()
{
    KV_LOG_FUNCTION(g_pLogTessaroUI, L"KvTessaroUI::CTessaroMainDlg::OnButtonDeselectAll");
    SetAllSelections(false);
}

// Locks the dialog, shows the updating text, starts the run and blocks in the modal progress
// window. The controls are enabled again only by the later handlers,
// OnTessaroMediatorEnableDeviceList and RestoreSelectionState.
void CTessaroMainDlg::OnButtonUpdate()
{
    KV_LOG_FUNCTION(g_pLogTessaroUI, L"KvTessaroUI::CTessaroMainDlg::OnButtonUpdate");
    KvTessaro::ITessaroEXESide* side = ExeSide();
    if (side == nullptr) {
        return;
    }
    for (int id : { IDC_MAIN_CLOSE, IDC_MAIN_CANCEL, IDC_MAIN_UPDATE, IDC_MAIN_SELECT_ALL, IDC_MAIN_DESELECT_ALL,
                    IDC_MAIN_REFRESH, IDC_MAIN_DEVICE_LIST }) {
        EnableControl(id, false);
    }
    const std::wstring model = ModelName();
    if (!model.empty()) {
        // Formatted first, then (for testing) turned into a pseudo string as a whole.
        const bool pseudo = UsesPseudoStrings();
        // Switching off keeps the loaded format plain, so Format finds its placeholder for the
        // model name.
        SetPseudoStrings(false);
        std::wstring text = Format(LoadDialogString(kUpdatingModelText), model.c_str());
        SetPseudoStrings(pseudo);
        SetText(IDC_MAIN_INSTRUCTION, pseudo ? ToPseudo(text) : text);
    }
    // The updating window exists before the run is scheduled, so that an end of run reported at
    // once finds it (and closes it as soon as it is up). One window per run, freed when closed.
    delete m_pUpdateProgress;
    m_pUpdateProgress = new CTessaroProgressDlg(m_pParentWindow, side->GetUILanguage(), false);
    side->StartUpdate();
    // A failed refresh is only logged; the progress window is still shown and waits for the end of
    // the run.
    if (side->ScheduleUnitRefresh() != S_OK) {
        KV_LOG_ERROR(L"Error in ScheduleUnitRefresh()!");
    }
    // DoModal runs its own message loop, so the registered messages still reach this dialog and
    // CloseOverallProgressBar can end the window while this call is on the stack.
    m_pUpdateProgress->DoModal();
    delete m_pUpdateProgress;
    m_pUpdateProgress = nullptr;
}

// When the window is up, kEndMessage with result 1 ends DoModal in OnButtonUpdate; before it
// exists, RequestClose asks it to close once it is up. Without a progress window the message does
// nothing.
LRESULT CTessaroMainDlg::CloseOverallProgressBar(WPARAM, LPARAM)
{
    KV_LOG_FUNCTION(g_pLogTessaroUI, L"KvTessaroUI::CTessaroMainDlg::CloseOverallProgressBar");
    if (m_pUpdateProgress != nullptr) {
        HWND window = m_pUpdateProgress->m_hWnd;
        if (window != nullptr) {
            ::PostMessageW(window, CTessaroProgressDlg::kEndMessage, 1, 0);
            ::ShowWindow(window, SW_HIDE);   // gone before the run's result is shown
        } else {
            m_pUpdateProgress->RequestClose();
        }
    }
    return 0;
}

LRESULT CTessaroMainDlg::OnTessaroMediatorUpdate(WPARAM, LPARAM)
{
    PopulateDeviceList();
    return 0;
}

// Used when the outcome asks for selection again: Cancel replaces Close, the usual instruction
// returns and both selection buttons are enabled.
void CTessaroMainDlg::RestoreSelectionState()
{
    ShowControl(IDC_MAIN_CLOSE, false);
    ShowControl(IDC_MAIN_CANCEL, true);
    EnableControl(IDC_MAIN_CANCEL, true);
    EnableControl(IDC_MAIN_UPDATE, true);
    SetDlgItemTextFromId(kInstructionText, IDC_MAIN_INSTRUCTION);
    ShowControl(IDC_MAIN_SELECT_ALL, true);
    EnableControl(IDC_MAIN_SELECT_ALL, true);
    EnableControl(IDC_MAIN_DESELECT_ALL, true);
}

int CTessaroMainDlg::ShowRunMessage(const std::wstring& text)
{
    const std::wstring caption = ModelName();
    // The model name is the caption, so it is empty when there is no program side.
    return MessageBox(text.c_str(), caption.c_str(), MB_ICONINFORMATION);
}

// Counts the finished run: selected rows, failed ones among them, and rows in an updatable state.
// Successful rows are unselected, while failed ones stay selected. For example, three selected
// rows with one failed and two successful give failed 1 and selected 3, and leave one row
// selected.
LRESULT CTessaroMainDlg::OnTessaroMediatorEnableDeviceList(WPARAM, LPARAM)
{
    KV_LOG_FUNCTION(g_pLogTessaroUI, L"KvTessaroUI::CTessaroMainDlg::OnTessaroMediatorEnableDeviceList");
    RunCounters counters;
    for (int row = 0; row < m_deviceList.GetItemCount(); ++row) {
        KvTessaro::DeviceListEntry* copy = m_deviceList.GetEntry(row);
        if (copy == nullptr) {
            continue;
        }
        if (copy->Selected) {
            OnEntrySelectionChanged(copy);
            if (copy->Status == KvTessaro::UpdateFailed) {
                OnEntrySelectionChanged(copy);
                ++counters.failed;
            } else if (copy->Status == KvTessaro::UpdateSuccessful) {
                copy->Selected = false;
                OnEntrySelectionChanged(copy);
            }
            ++counters.selected;
        }
        if (copy->Status == KvTessaro::Ready || copy->Status == KvTessaro::Busy ||
            copy->Status == KvTessaro::UpdateFailed || copy->Status == KvTessaro::UpdateSuccessful) {
            ++counters.updatable;
        }
    }
    // OnCancel reads these counts to decide whether to ask before leaving.
    m_lastRun = counters;
    const RunOutcome outcome = DecideRunOutcome(counters);
    KV_LOG_INFO(2, L"run ended: failed %d, selected %d, updatable %d", counters.failed, counters.selected,
                counters.updatable);

    if (outcome.restoreSelection) {
        // The count message is always formatted, in the dialog's own language like every other text.
        const std::wstring text = outcome.messageId == 2021
            ? Format(LoadDialogString(outcome.messageId), counters.failed)
            : LoadDialogString(outcome.messageId);
        ShowRunMessage(text);
        RestoreSelectionState();
    } else {
        ShowRunMessage(LoadDialogString(outcome.messageId));
        ShowControl(IDC_MAIN_CANCEL, false);
        SetDlgItemTextFromId(outcome.closeTextId, IDC_MAIN_CLOSE);
        ShowControl(IDC_MAIN_CLOSE, true);
        EnableControl(IDC_MAIN_CLOSE, true);
        if (outcome.allDone) {
            SetDlgItemTextFromId(kUpdateCompletedText, IDC_MAIN_INSTRUCTION);
            ShowControl(IDC_MAIN_SELECT_ALL, true);
            EnableControl(IDC_MAIN_SELECT_ALL, false);
            EnableControl(IDC_MAIN_DESELECT_ALL, false);
        } else {
            SetDlgItemTextFromId(kInstructionText, IDC_MAIN_INSTRUCTION);
            ShowControl(IDC_MAIN_SELECT_ALL, true);
            EnableControl(IDC_MAIN_SELECT_ALL, true);
            EnableControl(IDC_MAIN_DESELECT_ALL, true);
        }
    }
    // Enabled in both branches, undoing the lock set by OnButtonUpdate.
    EnableControl(IDC_MAIN_DEVICE_LIST, true);
    return 0;
}

void CTessaroMainDlg::DeleteRows()
{
    // The list goes first because its rows point into m_rows.
    m_deviceList.DeleteAllItems();
    m_rows.clear();
}

void CTessaroMainDlg::OnCancel()
{
    KV_LOG_FUNCTION(g_pLogTessaroUI, L"KvTessaroUI::CTessaroMainDlg::OnCancel");
    const std::wstring caption = LoadDialogString(kTitlePrefixText) + ModelName();
    const std::wstring question = LoadDialogString(kLeaveQuestionText);
    bool pending = false;
    for (int row = 0; row < m_deviceList.GetItemCount(); ++row) {
        const KvTessaro::DeviceListEntry* copy = m_deviceList.GetEntry(row);
        if (copy != nullptr && IsPendingStatus(copy->Status)) {
            pending = true;
        }
    }
    // Asks only when some row is pending and the last run either selected nothing or had a
    // failure; after a run with 2 selected and 0 failed, pending rows close without a question.
    // Answering No keeps the dialog open.
    if (pending && (m_lastRun.selected == 0 || m_lastRun.failed != 0)) {
        if (MessageBox(question.c_str(), caption.c_str(), MB_YESNO | MB_ICONWARNING) != IDYES) {
            return;
        }
    }
    DeleteRows();
    EndDialog(IDCANCEL);
}

void CTessaroMainDlg::HideToTray()
{
    // Hides only after an icon was added, so the window is not hidden without a tray icon to bring
    // it back.
    if (!IsInTray() && AddTrayIcon()) {
        ShowWindow(SW_HIDE);
    }
}

// With no program side, or when Shutdown(false) agrees, the dialog goes through OnCancel;
// otherwise it stays alive in the tray.
void CTessaroMainDlg::LeaveOrHide()
{
    KvTessaro::ITessaroEXESide* side = ExeSide();
    if (side == nullptr || side->Shutdown(false)) {
        OnCancel();
        return;
    }
    HideToTray();
}

void CTessaroMainDlg::OnButtonCancel()
{
    KV_LOG_FUNCTION(g_pLogTessaroUI, L"KvTessaroUI::CTessaroMainDlg::OnButtonCancel");
    LeaveOrHide();
}

void CTessaroMainDlg::OnButtonClose()
{
    KV_LOG_FUNCTION(g_pLogTessaroUI, L"KvTessaroUI::CTessaroMainDlg::OnButtonClose");
    LeaveOrHide();
}

void CTessaroMainDlg::OnSysCommand(UINT id, LPARAM lParam)
{
    // The low four bits of the command are used by the system, so they are masked before
    // comparing.
    const UINT command = id & 0xFFF0;
    if (command == SC_CLOSE) {
        OnButtonCancel();
        return;
    }
    if (command == SC_MINIMIZE && IsTrayEnabled()) {
        HideToTray();
        return;
    }
    CKvDialog::OnSysCommand(id, lParam);
}

int CTessaroMainDlg::AskExitQuestion()
{
    const std::wstring caption = GetWindowText();
    const std::wstring question = LoadDialogString(kExitQuestionText);
    return MessageBox(question.c_str(), caption.c_str(), MB_YESNO);
}

// When Shutdown(false) refuses, the user is asked; Yes tries Shutdown(true) and leaves only if it
// agrees, while No shows the dialog again and removes the tray icon.
void CTessaroMainDlg::OnTrayMenuExit()
{
    KV_LOG_FUNCTION(g_pLogTessaroUI, L"KvTessaroUI::CTessaroMainDlg::OnTrayMenuExit");
    KvTessaro::ITessaroEXESide* side = ExeSide();
    if (side == nullptr || side->Shutdown(false)) {
        OnCancel();
        return;
    }
    if (AskExitQuestion() == IDYES) {
        if (side->Shutdown(true)) {
            OnCancel();
        }
        return;
    }
    ShowWindow(SW_SHOW);
    RemoveTrayIcon();
}

BOOL CTessaroMainDlg::OnQueryEndSession()
{
    KV_LOG_FUNCTION(g_pLogTessaroUI, L"KvTessaroUI::CTessaroMainDlg::OnQueryEndSession");
    KvTessaro::ITessaroEXESide* side = ExeSide();
    if (side == nullptr || side->Shutdown(false)) {
        return TRUE;
    }
    if (AskExitQuestion() == IDYES) {
        // The session is allowed to end even when Shutdown(true) refuses; that case is only
        // logged.
        if (!side->Shutdown(true)) {
            KV_LOG_ERROR(L"Not safe to perform Shutdown()!");
        }
        return TRUE;
    }
    ShowWindow(SW_SHOW);
    RemoveTrayIcon();
    return FALSE;
}

// Sets the program's refresh flag and ends at once with IDCANCEL, skipping the question in
// OnCancel.
void CTessaroMainDlg::OnButtonRefresh()
{
    KV_LOG_FUNCTION(g_pLogTessaroUI, L"KvTessaroUI::CTessaroMainDlg::OnButtonRefresh");
    if (KvTessaro::ITessaroEXESide* side = ExeSide()) {
        side->SetRefresh(true);
    }
    DeleteRows();
    EndDialog(IDCANCEL);
}

HBRUSH CTessaroMainDlg::OnCtlColor(HDC dc, HWND, UINT type)
{
    // The system does not free the returned brush, so m_whiteBrush must stay alive as long as the
    // dialog.
    if (type == CTLCOLOR_DLG || type == CTLCOLOR_STATIC) {
        ::SetBkColor(dc, RGB(255, 255, 255));
        return m_whiteBrush;
    }
    return reinterpret_cast<HBRUSH>(Default());
}

BOOL CTessaroMainDlg::PreTranslateMessage(MSG* msg)
{
    if (m_toolTip.m_hWnd != nullptr) {
        // Tooltips only see mouse messages that are relayed to them here.
        m_toolTip.RelayEvent(msg);
    }
    return CKvTrayDialog::PreTranslateMessage(msg);
}

} // namespace KvTessaroUI
