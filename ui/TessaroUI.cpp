/*
 * Implements the program's UI object and the two exported functions that create and free it.
 * CreateUIInstance builds a CTessaroUI over the program side and records it. ShowScreen then runs
 * a modal dialog for each screen and makes it the slot's current dialog while it is shown.
 * Progress and the notification methods, called from the program's threads, reach that dialog by
 * borrowing it from the slot. DestroyUIInstance frees only recorded objects, together with the
 * parent window object made for them.
 */
#include "ui/TessaroUI.h"

#include <commctrl.h>

#include <mutex>
#include <new>
#include <set>

#include "ui/TessaroMainDlg.h"
#include "ui/TessaroMessages.h"
#include "ui/TessaroProgressDlg.h"
#include "ui/mfcui/KvGenericError.h"
#include "ui/mfcui/TessaroUILog.h"

KV_LOG_SOURCE_FILE();

namespace KvTessaroUI {

namespace {

// Returned for a screen that was handled, also when its dialog could not be allocated or an
// exception ended it.
const int kScreenResultShown = 1;
const HRESULT kErrorNotSupported = static_cast<HRESULT>(0x83E8FFF6);
const UINT kInvalidConfigurationText = 3201;
const UINT kOkText = 513;

// The library's application object: common controls for every dialog.
class CTessaroMFCApp : public CWinApp {
public:
    // Registers the common control classes before the base initialisation, so the dialogs can
    // create common controls such as progress bars.
    BOOL InitInstance() override
    {
        INITCOMMONCONTROLSEX controls{ sizeof(INITCOMMONCONTROLSEX), 0xFF };
        ::InitCommonControlsEx(&controls);
        return CWinApp::InitInstance();
    }
};

// MFC's single application object for this module; CreateUIInstance reaches it through AfxGetApp.
CTessaroMFCApp g_app;

// Restores the dialog that was current when a screen began, also on an early return.
class CCurrentDialogScope {
public:
    // Makes the dialog current at once and remembers the one it replaced. Each use declares it
    // after the dialog it names, so it is destroyed first and the dialog outlives every worker
    // that still borrows it.
    CCurrentDialogScope(KvMfcUi::CCurrentDialogSlot& slot, KvMfcUi::CKvDialog* dialog)
        : m_slot(slot), m_previous(slot.Exchange(dialog))
    {
    }
    // Exchange returns only once workers have handed the dialog back, so its owner may delete it
    // as soon as this scope ends.
    ~CCurrentDialogScope() { m_slot.Exchange(m_previous); }
    CCurrentDialogScope(const CCurrentDialogScope&) = delete;
    CCurrentDialogScope& operator=(const CCurrentDialogScope&) = delete;

private:
    KvMfcUi::CCurrentDialogSlot& m_slot;
    KvMfcUi::CKvDialog* m_previous;
};

} // namespace

CTessaroUI::CTessaroUI(KvTessaro::ITessaroEXESide* exeSide, CWnd* parent)
    : FrontEnd(exeSide, parent), m_pTessaroExeSide(exeSide)
{
}

CTessaroUI::~CTessaroUI() = default;

void CTessaroUI::BeginProgress(int)
{
}

void CTessaroUI::EndProgress()
{
}

// An unknown screen gives ERROR_INVALID_PARAMETER; an exception from a screen is logged and the
// screen counts as shown.
int CTessaroUI::ShowScreen(KvBusinessLogic::IUIFeatures*, int screen, va_list args)
{
    KV_MODULE_CONTEXT_SCOPE();
    KV_LOG_FUNCTION(g_pLogTessaroUI, L"KvTessaroUI::CTessaroUI::ShowScreen");
    KV_LOG_INFO(2, L"screen %d", screen);
    try {
        switch (screen) {
        case KvBusinessLogic::Screen_PseudoMain:
            return ShowMainScreen(true);
        case KvBusinessLogic::Screen_Main:
            return ShowMainScreen(false);
        case KvBusinessLogic::Screen_Error: {
            // The code is read from a copy, so the caller's va_list is left unchanged.
            va_list copy;
            va_copy(copy, args);
            const HRESULT code = va_arg(copy, HRESULT);
            va_end(copy);
            return ShowErrorScreen(code);
        }
        case KvBusinessLogic::Screen_Startup:
            return ShowStartupScreen();
        default:
            return ERROR_INVALID_PARAMETER;
        }
    } catch (const std::exception& error) {
        KV_LOG_EXCEPTION(L"screen %d: %S", screen, error.what());
        return kScreenResultShown;
    } catch (...) {
        KV_LOG_EXCEPTION(L"screen %d: unknown exception", screen);
        return kScreenResultShown;
    }
}

int CTessaroUI::ShowMainScreen(bool pseudo)
{
    // A failed allocation is not reported to the program: the screen simply counts as shown.
    std::unique_ptr<CTessaroMainDlg> dialog(new (std::nothrow) CTessaroMainDlg(this, m_pParent));
    if (!dialog) {
        return kScreenResultShown;
    }
    if (pseudo) {
        dialog->SetPseudoStrings(true);
    }
    // This scope ends before the unique_ptr deletes the dialog, so workers lose the pointer first.
    CCurrentDialogScope current(m_currentDialog, dialog.get());
    dialog->DoModal();
    return kScreenResultShown;
}

int CTessaroUI::ShowErrorScreen(HRESULT code)
{
    // The mapping for the configuration error is added before the text is looked up, so that code
    // shows the library's own string instead of the system's text.
    KvMfcUi::CKvGenericError dialog(nullptr, 0);
    dialog.MapConfigurationError();
    dialog.SetButton(1, kOkText, IDOK);
    std::wstring text;
    dialog.GetErrorString(code, text, nullptr);
    dialog.SetMessageText(text);
    CCurrentDialogScope current(m_currentDialog, &dialog);
    // The dialog's end result, such as IDOK from its single button, is returned as the screen's
    // result.
    return static_cast<int>(dialog.DoModal());
}

int CTessaroUI::ShowStartupScreen()
{
    const LANGID langId = m_pTessaroExeSide->GetUILanguage();
    // The dialog becomes current before the device set-up is scheduled, so the first reports of
    // that work already find it.
    CTessaroProgressDlg dialog(m_pParent, langId, true);
    CCurrentDialogScope current(m_currentDialog, &dialog);
    // If scheduling fails, the window is never shown and the screen counts as shown.
    if (m_pTessaroExeSide->ScheduleInitializeDevices() != S_OK) {
        return kScreenResultShown;
    }
    return static_cast<int>(dialog.DoModal());
}

// Reports go to the start-up progress dialog while it has a window, otherwise to the current
// dialog. With neither, the answer is true and the work goes on.
bool CTessaroUI::Progress(double percent, int kind, va_list args)
{
    try {
        const wchar_t* text = TextOfProgress(kind, args);
        if (HasWindow(m_startupDlg)) {
            return m_startupDlg.Progress(percent, kind, text);
        }
        // A dialog that is hidden or not yet created is skipped, so it can neither show the report
        // nor cancel the work.
        return m_currentDialog.Borrow(true, [&](KvMfcUi::CKvDialog* dialog) {
            HWND window = dialog->m_hWnd;
            if (window == nullptr || !::IsWindowVisible(window)) {
                return true;
            }
            return dialog->Progress(percent, kind, text);
        });
    } catch (...) {
        return true;   // a report that could not be shown does not cancel the work
    }
}

// SendMessage blocks the worker until the dialog's thread has handled the message. Exchange keeps
// answering sent messages while it waits, so a notification that arrives during a screen change
// still completes.
void CTessaroUI::NotifyCurrentDialog(UINT message)
{
    m_currentDialog.Borrow(0, [&](KvMfcUi::CKvDialog* dialog) {
        HWND window = dialog->m_hWnd;
        if (window != nullptr) {
            ::SendMessageW(window, message, 0, 0);
        }
        return 0;
    });
}

void CTessaroUI::MediatorUpdate()
{
    NotifyCurrentDialog(g_msgMediatorUpdate);
}

void CTessaroUI::CloseOverallProgressBar()
{
    NotifyCurrentDialog(g_msgCloseOverallProgressBar);
}

void CTessaroUI::EnableDeviceList()
{
    NotifyCurrentDialog(g_msgEnableDeviceList);
}

// Works from any thread, even before the window exists, because RequestClose records the request.
// With no current dialog, nothing happens.
void CTessaroUI::CloseScreen()
{
    m_currentDialog.Borrow(0, [](KvMfcUi::CKvDialog* dialog) {
        dialog->RequestClose();
        return 0;
    });
}

namespace {

// The UI objects this library handed out: DestroyUIInstance frees only those, once.
std::mutex g_instancesLock;
// Built on first use; callers hold g_instancesLock while they use it.
std::set<KvBusinessLogic::IUISide*>& Instances()
{
    static std::set<KvBusinessLogic::IUISide*> instances;
    return instances;
}

} // namespace

} // namespace KvTessaroUI

// Returns null when the program side is not an ITessaroEXESide, when the UI object cannot be
// allocated, or when a standard exception is thrown. A returned object is recorded so that
// DestroyUIInstance accepts it.
extern "C" KvBusinessLogic::IUISide* CreateUIInstance(KvBusinessLogic::IEXESide* exeSide)
{
    using namespace KvTessaroUI;
    KV_MODULE_CONTEXT_SCOPE();
    KV_LOG_FUNCTION(g_pLogTessaroUI, L"CreateUIInstance");
    try {
        if (CWinApp* app = AfxGetApp()) {
            app->EnsureInitialized();
        }
        // A program side of another type would leave the UI without its program: refused.
        KvTessaro::ITessaroEXESide* tessaroSide = dynamic_cast<KvTessaro::ITessaroEXESide*>(exeSide);
        if (tessaroSide == nullptr) {
            KV_LOG_ERROR(L"the program side is not an ITessaroEXESide");
            return nullptr;
        }
        // The parent object wraps the console window when the process has one, and otherwise holds
        // no window. The unique_ptr frees it if the UI object is not made.
        std::unique_ptr<CWnd> parent(new CWnd);
        if (HWND console = ::GetConsoleWindow()) {
            parent->Attach(console);
        }
        CTessaroUI* ui = new (std::nothrow) CTessaroUI(tessaroSide, parent.get());
        if (ui == nullptr) {
            return nullptr;
        }
        // From here on the UI object holds the parent, and DestroyUIInstance frees both.
        parent.release();
        KvBusinessLogic::IUISide* uiSide = ui;
        std::lock_guard<std::mutex> lock(g_instancesLock);
        Instances().insert(uiSide);
        return uiSide;
    } catch (const std::exception& error) {
        KV_LOG_EXCEPTION(L"%S", error.what());
        return nullptr;
    }
}

extern "C" void DestroyUIInstance(KvBusinessLogic::IUISide* uiSide)
{
    using namespace KvTessaroUI;
    KV_MODULE_CONTEXT_SCOPE();
    KV_LOG_FUNCTION(g_pLogTessaroUI, L"DestroyUIInstance");
    {
        std::lock_guard<std::mutex> lock(g_instancesLock);
        // Erasing under the lock turns a second call with the same pointer, or a pointer this
        // library never returned, into a logged warning only.
        if (uiSide == nullptr || Instances().erase(uiSide) == 0) {
            KV_LOG_WARNING(L"not a UI object of this library: %p", uiSide);
            return;
        }
    }
    try {
        CTessaroUI* ui = dynamic_cast<CTessaroUI*>(uiSide);
        if (ui == nullptr) {
            return;
        }
        // The parent is freed here because CreateUIInstance made it; the UI object only holds it.
        CWnd* parent = ui->GetParentWnd();
        if (parent != nullptr) {
            parent->Detach();   // the console window is never destroyed
            delete parent;
        }
        delete ui;
    } catch (const std::exception& error) {
        KV_LOG_EXCEPTION(L"%S", error.what());
    }
}
