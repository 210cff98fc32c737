// The program's generic UI colleague: binds the user-interface library and forwards to its UI object.
#include <windows.h>

#include "app/Mediator.h"
#include "app/UISeam.h"
#include "foundation/logging/LogFunction.h"
#include "foundation/logging/LogModules.h"
#include "foundation/utils/CommandLine.h"

KV_LOG_SOURCE_FILE();

namespace KvBusinessLogic
{

CUIColleague::CUIColleague(CMediator* mediator)
    : m_mediator(mediator),
      m_library(nullptr),
      m_ui(nullptr),
      m_createUIInstance(nullptr),
      m_destroyUIInstance(nullptr),
      m_initialized(false),
      m_startupShown(true),
      m_progressOwner(0),
      m_threaded(true)
{
}

CUIColleague::~CUIColleague()
{
    CUIColleague::UnloadUI();
}

// Never reports paused, so the serving thread keeps serving. The only side effect is to close the
// start-up screen on the first call after construction, or after a BeginStartup that succeeded.
bool CUIColleague::IsPaused()
{
    // The serving thread's first look ends the start-up marker set at construction.
    if (m_startupShown)
    {
        m_startupShown = false;
        EndStartup();
    }
    return false;
}

void CUIColleague::ReadAppOption()
{
    const wchar_t* text = m_mediator != nullptr ? m_mediator->GetCommandLine() : nullptr;
    KvUtils::CCommandLine commandLine(text);
    std::wstring value;
    // An option given with an empty value counts as absent, so GetAppOption answers empty in both
    // cases.
    if (commandLine.GetOption(L"app", value) && !value.empty())
        m_appOption = value;
    else
        m_appOption.clear();
}

// Used both by UnloadUI and by a LoadUI that fails part way.
void CUIColleague::ForgetLibrary()
{
    if (m_library != nullptr)
        FreeLibrary(m_library);
    m_library = nullptr;
    // Both entry points point into the module just freed. Leaving them set would let a later
    // UnloadUI call DestroyUIInstance in unloaded code.
    m_createUIInstance = nullptr;
    m_destroyUIInstance = nullptr;
}

HRESULT CUIColleague::LoadUI(const std::wstring& uiArgument, const std::wstring& libraryPath, bool threaded)
{
    KV_LOG_FUNCTION_PARAMS(g_pLogBusinessLogicLib, L"KvBusinessLogic::CUIColleague::LoadUI", L"%s",
                           libraryPath.c_str());
    // Both strings are set before CreateUIInstance, because the library receives this object as
    // its IEXESide and may ask for them while it builds its UI object.
    m_uiArgument = uiArgument;
    ReadAppOption();

    m_library = LoadLibraryW(libraryPath.c_str());
    if (m_library == nullptr)
    {
        const DWORD error = GetLastError();
        KV_LOG_ERROR(L"LoadLibrary(%s) failed, err =%u", libraryPath.c_str(), error);
        return KV_LOG_RETURN(static_cast<HRESULT>(error));
    }
    m_createUIInstance =
        reinterpret_cast<CreateUIInstanceFunction>(GetProcAddress(m_library, kCreateUIInstanceName));
    m_destroyUIInstance =
        reinterpret_cast<DestroyUIInstanceFunction>(GetProcAddress(m_library, kDestroyUIInstanceName));
    if (m_createUIInstance == nullptr || m_destroyUIInstance == nullptr)
    {
        DWORD error = GetLastError();
        // A failed lookup may leave the last error at zero. The fallback keeps this path from
        // returning 0, which callers would read as S_OK.
        if (error == 0)
            error = ERROR_PROC_NOT_FOUND;
        KV_LOG_ERROR(L"GetProcAddress failed, err =%u", error);
        // Freed on failure, so IsLibraryLoaded reports false and a later LoadUI starts from an
        // empty state.
        ForgetLibrary();
        return KV_LOG_RETURN(static_cast<HRESULT>(error));
    }
    // A library without a UI object is not an error: every screen then answers 487.
    m_ui = m_createUIInstance(this);
    if (m_ui == nullptr)
        KV_LOG_WARNING(L"CreateUIInstance returned no UI object");

    // Runs even when no UI object was made. On failure the library stays loaded until UnloadUI.
    const HRESULT hr = Initialize(threaded);
    if (hr != S_OK)
        KV_LOG_ERROR(L"%s failed", L"CUIColleague::Initialize ();");
    return KV_LOG_RETURN(hr);
}

HRESULT CUIColleague::Initialize(bool threaded)
{
    KV_LOG_FUNCTION(g_pLogBusinessLogicLib, L"KvBusinessLogic::CUIColleague::Initialize");
    m_threaded = threaded;
    // With threaded false, no serving thread or handles are created, and UnloadUI then skips
    // UnInitialize.
    if (threaded)
    {
        const HRESULT hr = CThreadedCommandReceiver::Initialize();
        if (hr != S_OK)
        {
            KV_LOG_ERROR(L"%s failed", L"CThreadedCommandReceiver::Initialize ()");
            return KV_LOG_RETURN(hr);
        }
    }
    m_initialized = true;
    return S_OK;
}

void CUIColleague::UnloadUI()
{
    KV_LOG_FUNCTION(g_pLogBusinessLogicLib, L"KvBusinessLogic::CUIColleague::UnloadUI");
    // The serving thread is stopped before the UI object is destroyed and the library freed,
    // because that thread calls IsPaused, which can call into m_ui.
    if (m_threaded)
        UnInitialize();
    if (m_destroyUIInstance != nullptr && m_ui != nullptr)
        m_destroyUIInstance(m_ui);
    m_ui = nullptr;
    ForgetLibrary();
    m_initialized = false;
    // Cleared so that a later IsPaused does not call EndStartup, and BeginProgress is no longer
    // refused.
    m_startupShown = false;
}

IUISide* CUIColleague::GetUI()
{
    return m_ui;
}

CMediator* CUIColleague::GetMediator()
{
    return m_mediator;
}

HRESULT CUIColleague::BeginStartup()
{
    KV_LOG_FUNCTION(g_pLogBusinessLogicLib, L"KvBusinessLogic::CUIColleague::BeginStartup");
    if (m_ui == nullptr)
        return KV_LOG_RETURN(static_cast<HRESULT>(kNoUserInterface));
    const HRESULT hr = m_ui->BeginStartup();
    // Only a successful BeginStartup marks the start-up screen as shown. While it is,
    // BeginProgress is ignored.
    m_startupShown = hr == S_OK;
    return KV_LOG_RETURN(hr);
}

HRESULT CUIColleague::EndStartup()
{
    KV_LOG_FUNCTION(g_pLogBusinessLogicLib, L"KvBusinessLogic::CUIColleague::EndStartup");
    // Cleared before the null check, so the marker ends even when there is no UI object.
    m_startupShown = false;
    if (m_ui == nullptr)
        return KV_LOG_RETURN(static_cast<HRESULT>(kNoUserInterface));
    return KV_LOG_RETURN(m_ui->EndStartup());
}

int CUIColleague::ShowScreen(IUIFeatures* features, int screen, ...)
{
    va_list args;
    va_start(args, screen);
    // The variadic form only packs its arguments, so an override of ShowScreenV changes both entry
    // points.
    const int result = ShowScreenV(features, screen, args);
    va_end(args);
    return result;
}

int CUIColleague::ShowScreenV(IUIFeatures* features, int screen, va_list args)
{
    KV_LOG_FUNCTION_PARAMS(g_pLogBusinessLogicLib, L"KvBusinessLogic::CUIColleague::ShowScreenV", L"%d", screen);
    if (m_ui == nullptr)
        return kNoUserInterface;
    return m_ui->ShowScreen(features, screen, args);
}

int CUIColleague::HandleRequest(int request, ...)
{
    KV_LOG_FUNCTION(g_pLogBusinessLogicLib, L"KvBusinessLogic::CUIColleague::HandleRequest");
    if (m_ui == nullptr)
        return kNoUserInterface;
    va_list args;
    va_start(args, request);
    const int result = m_ui->HandleRequest(request, args);
    va_end(args);
    return result;
}

void CUIColleague::Delete(CCommand* command)
{
    CCommandInvoker::Delete(command);
}

const std::wstring& CUIColleague::GetUIArgument()
{
    return m_uiArgument;
}

const std::wstring& CUIColleague::GetAppOption()
{
    return m_appOption;
}

bool CUIColleague::OnProgress(double percent, int messageId, va_list args)
{
    // With no UI object, progress answers true, so the work is never treated as cancelled.
    if (m_ui == nullptr)
        return true;
    return m_ui->Progress(percent, messageId, args);
}

void CUIColleague::BeginProgress(int ownerId, int argument)
{
    // One progress at a time. If owner 7 begins and owner 9 then begins, owner 9 is ignored;
    // EndProgress(9) does nothing, and EndProgress(7) closes the progress. Owner id 0 never claims
    // the slot, because 0 means free.
    if (m_ui == nullptr || m_progressOwner != 0 || m_startupShown)
        return;
    m_progressOwner = ownerId;
    m_ui->BeginProgress(argument);
}

void CUIColleague::EndProgress(int ownerId)
{
    if (m_ui == nullptr || ownerId != m_progressOwner)
        return;
    m_ui->EndProgress();
    // Resetting to 0 frees the slot for the next BeginProgress.
    m_progressOwner = 0;
}

} // namespace KvBusinessLogic
