// The wrapper header brings winsock2.h, which must come before windows.h.
#include "foundation/winapi/ComApi.h"

#include "app/Mediator.h"

#include "app/CommandGuard.h"

#include <comdef.h>
#include <process.h>

#include <exception>

#include "foundation/logging/LogFunction.h"
#include "foundation/logging/LogModules.h"
#include "foundation/utils/Win32Exception.h"

KV_LOG_SOURCE_FILE();

namespace KvBusinessLogic
{

namespace
{
// The low 16 bits of an HRESULT: the Win32 code inside it, which becomes the exit code.
HRESULT LowWord(HRESULT hr)
{
    return static_cast<HRESULT>(static_cast<DWORD>(hr) & 0xFFFF);
}
} // namespace

CUIFeatures::CUIFeatures() {}

CUIFeatures::~CUIFeatures() {}

bool CUIFeatures::IsFeatureSupported(int feature)
{
    return m_features.count(feature) != 0;
}

// ---------------------------------------------------------------------------------------------------

CMediator::CMediator(CUIColleague* colleague)
    : m_colleague(colleague), m_commandThread(nullptr), m_pseudoMode(false), m_commandLine(nullptr)
{
}

CMediator::~CMediator()
{
    KV_LOG_FUNCTION(g_pLogBusinessLogicLib, L"KvBusinessLogic::CMediator::~CMediator");
}

HRESULT CMediator::Main(void* argument)
{
    KV_LOG_FUNCTION(g_pLogBusinessLogicLib, L"KvBusinessLogic::CMediator::Main");
    const HRESULT hr = m_colleague->BeginStartup();
    if (hr != S_OK)
    {
        m_colleague->EndStartup();
        Stop();
        return KV_LOG_RETURN(hr);
    }
    return GetFeatures(argument);
}

HRESULT CMediator::GetFeatures(void*)
{
    return S_OK;
}

bool CMediator::GetPseudo()
{
    return m_pseudoMode;
}

void CMediator::SetPseudo(bool pseudo)
{
    m_pseudoMode = pseudo;
}

const wchar_t* CMediator::GetCommandLine()
{
    return m_commandLine;
}

void CMediator::SetCommandLine(const wchar_t* commandLine)
{
    m_commandLine = commandLine;
}

HRESULT CMediator::Run(bool threaded)
{
    KV_LOG_FUNCTION(g_pLogBusinessLogicLib, L"KvBusinessLogic::CMediator::Run");
    KvUtils::CSeTranslatorScope translate; // restores the previous translator on every way out
    HRESULT result = S_OK;
    try
    {
        result = RunGuarded(threaded);
    }
    catch (const _com_error& e)
    {
        KV_LOG_ERROR(L"CMediator::Run() threw _com_error %X", static_cast<unsigned>(e.Error()));
        result = LowWord(e.Error());
    }
    catch (const KvUtils::CWin32Exception& e)
    {
        KV_LOG_ERROR(L"CMediator::Run() threw CWin32Exception %X", static_cast<unsigned>(e.GetCode()));
        result = static_cast<HRESULT>(e.GetCode());
    }
    catch (const std::exception& e)
    {
        KV_LOG_ERROR(L"CMediator::Run() threw std::exception(%S)", e.what());
        result = kUnhandledExceptionResult;
    }
    catch (...)
    {
        // Anything else would end the program through std::terminate, with an exit code that
        // says nothing; it is as unexpected as a standard exception.
        KV_LOG_ERROR(L"CMediator::Run() threw an unknown exception");
        result = kUnhandledExceptionResult;
    }
    return KV_LOG_RETURN(result);
}

HRESULT CMediator::RunGuarded(bool threaded)
{
    HRESULT result = Initialize();
    if (result != S_OK)
    {
        KV_LOG_FUNCTION(g_pLogBusinessLogicLib, L"KvBusinessLogic::CMediator::RunGuarded");
        KV_LOG_ERROR(L"%s failed", L"IEXESide::Initialize()");
        return KV_LOG_RETURN(result);
    }
    // The queue handles close and the user interface unloads on every way out, a throw included.
    struct EndRun
    {
        CMediator* mediator;
        ~EndRun()
        {
            mediator->CloseHandles();
            mediator->m_colleague->UnloadUI();
        }
    } endRun{this};
    return threaded ? RunMainWithCommandThread() : RunMainInApartment();
}

HRESULT CMediator::RunMainWithCommandThread()
{
    KV_LOG_FUNCTION(g_pLogBusinessLogicLib, L"KvBusinessLogic::CMediator::RunMainWithCommandThread");
    m_commandThread = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, &CommandThreadStub, this, 0, nullptr));
    if (m_commandThread == nullptr)
    {
        const DWORD error = GetLastError();
        KV_LOG_ERROR(L"_beginthreadex(..&CMediator::CommandThreadStub...) returned %d", static_cast<int>(error));
        return KV_LOG_RETURN(static_cast<HRESULT>(error));
    }
    // The command thread must end even when the main loop throws.
    struct JoinCommandThread
    {
        CMediator* mediator;
        ~JoinCommandThread()
        {
            mediator->Stop();
            WaitForSingleObject(mediator->m_commandThread, INFINITE);
            CloseHandle(mediator->m_commandThread);
            mediator->m_commandThread = nullptr;
        }
    } join{this};
    return Main();
}

HRESULT CMediator::RunMainInApartment()
{
    const HRESULT com = g_pComApi->CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (FAILED(com))
        return LowWord(com);
    struct LeaveApartment
    {
        ~LeaveApartment() { g_pComApi->CoUninitialize(); }
    } leave;
    return Main();
}

unsigned __stdcall CMediator::CommandThreadStub(void* argument)
{
    KvUtils::CSeTranslatorScope translate;
    CMediator* mediator = static_cast<CMediator*>(argument);
    // Commands catch their own exceptions: nothing is caught here.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (SUCCEEDED(com))
    {
        // A failed wait fails again at once: serving on would only spin.
        for (;;)
        {
            const int served = mediator->WaitAndProcess();
            if (served == CCommandReceiver::kStopped || served == CCommandReceiver::kWaitFailed)
                break;
        }
        CoUninitialize();
    }
    return 0;
}

} // namespace KvBusinessLogic
