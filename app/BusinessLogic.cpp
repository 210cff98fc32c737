/*
 * Implements the application object as a logged pass-through to the mediator, together with the
 * life-cycle driver. The driver calls those steps in a fixed order and turns the first failing
 * HRESULT into the process result.
 */
#include "app/BusinessLogic.h"

#include "foundation/logging/LogFunction.h"
#include "foundation/logging/LogModules.h"

KV_LOG_SOURCE_FILE();

namespace KvBusinessLogic
{

// Stores the mediator pointer without taking ownership of it.
CBusinessLogic::CBusinessLogic(CMediator* mediator) : m_mediator(mediator) {}

CBusinessLogic::~CBusinessLogic() {}

HRESULT CBusinessLogic::LoadUI(const std::wstring& uiArgument, const std::wstring& libraryPath, bool threaded)
{
    KV_LOG_FUNCTION(g_pLogBusinessLogicLib, L"KvBusinessLogic::CBusinessLogic::LoadUI");
    return KV_LOG_RETURN(m_mediator->LoadUI(uiArgument, libraryPath, threaded));
}

HRESULT CBusinessLogic::Init()
{
    KV_LOG_FUNCTION(g_pLogBusinessLogicLib, L"KvBusinessLogic::CBusinessLogic::Init");
    return KV_LOG_RETURN(m_mediator->Init());
}

HRESULT CBusinessLogic::Run(bool threaded)
{
    KV_LOG_FUNCTION(g_pLogBusinessLogicLib, L"KvBusinessLogic::CBusinessLogic::Run");
    return KV_LOG_RETURN(m_mediator->Run(threaded));
}

HRESULT CBusinessLogic::DeInit()
{
    KV_LOG_FUNCTION(g_pLogBusinessLogicLib, L"KvBusinessLogic::CBusinessLogic::DeInit");
    // The outcome of Deinit is not reported: DeInit always answers S_OK.
    m_mediator->Deinit();
    return S_OK;
}

void CBusinessLogic::SetPseudo(bool pseudo)
{
    m_mediator->SetPseudo(pseudo);
}

void CBusinessLogic::SetCommandLine(const wchar_t* commandLine)
{
    m_mediator->SetCommandLine(commandLine);
}

int RunLifeCycle(CBusinessLogic& businessLogic, const LifeCycleArguments& arguments)
{
    KV_LOG_FUNCTION(g_pLogBusinessLogicLib, L"KvBusinessLogic::RunLifeCycle");
    HRESULT code = businessLogic.Init();
    // Any code other than S_OK, even a success code such as S_FALSE, ends the cycle here, before
    // DeInit.
    if (code != S_OK)
        return KV_LOG_RETURN(static_cast<int>(code));
    businessLogic.SetPseudo(arguments.pseudo);
    // Init has run before the text is set: it reads the process command line itself.
    businessLogic.SetCommandLine(arguments.commandLine);
    // An empty UI argument is passed, and both LoadUI and Run are asked to run threaded.
    code = businessLogic.LoadUI(std::wstring(), arguments.libraryPath, true);
    if (code == S_OK)
        code = businessLogic.Run(true);
    // DeInit runs whether LoadUI or Run failed, and its result never replaces code.
    businessLogic.DeInit();
    return KV_LOG_RETURN(static_cast<int>(code));
}

} // namespace KvBusinessLogic
