/*
 * Connects the user interface to the mediator. Each ITessaroEXESide call is passed straight on to
 * CTessaroMediator. The Notify methods go the other way, to the UI object, and only when that
 * object implements ITessaroUISide. Long operations are queued instead of run: Schedule builds a
 * command that has this colleague as both its receiver and its invoker, and hands it to the
 * mediator's Queue. When the command executes, CTessaroCommand reaches the mediator again through
 * the colleague and runs one mediator member through RunCommandWork, keeping the HRESULT as the
 * command's result.
 */
#include "app/TessaroUIColleague.h"

#include <new>

#include "app/CommandGuard.h"
#include "app/TessaroMediator.h"
#include "foundation/logging/LogFunction.h"
#include "foundation/logging/LogModules.h"

KV_LOG_SOURCE_FILE();

namespace KvTessaro
{

// The mediator is kept as its concrete type besides being passed to the base, so the forwarding
// methods need no cast. Each of them dereferences it without a null check.
CTessaroUIColleague::CTessaroUIColleague(CTessaroMediator* mediator)
    : ITessaroEXESide(mediator), m_tessaroMediator(mediator)
{
}

CTessaroUIColleague::~CTessaroUIColleague() {}

bool CTessaroUIColleague::Shutdown(bool force)
{
    return m_tessaroMediator->Shutdown(force);
}

void CTessaroUIColleague::SetRefresh(bool refresh)
{
    m_tessaroMediator->SetRefresh(refresh);
}

DeviceListEntry* CTessaroUIColleague::AddNewDeviceToList()
{
    return m_tessaroMediator->AddNewDeviceToList();
}

HRESULT CTessaroUIColleague::Select(DeviceListEntry* entry)
{
    return m_tessaroMediator->Select(entry);
}

void CTessaroUIColleague::StartUpdate()
{
    m_tessaroMediator->StartUpdate();
}

void CTessaroUIColleague::CancelUpdate()
{
    m_tessaroMediator->CancelUpdate();
}

template <class Command>
HRESULT CTessaroUIColleague::Schedule(const wchar_t* commandName)
{
    KV_LOG_FUNCTION_PARAMS(g_pLogTessaro, L"KvTessaro::CTessaroUIColleague::Schedule", L"%s", commandName);
    // Both constructor arguments are this: the colleague is the receiver whose mediator the
    // command will run on, and it is also the invoker.
    Command* command = new (std::nothrow) Command(this, this);
    if (command == nullptr)
    {
        KV_LOG_EXCEPTION(L"Unable to alloc memory for %s: %S", commandName, "bad allocation");
        return KV_LOG_RETURN(static_cast<HRESULT>(ERROR_OUTOFMEMORY));
    }
    // What is returned is Queue's HRESULT, not the command's own result, which is set later when
    // Execute runs.
    return KV_LOG_RETURN(m_tessaroMediator->Queue(command));
}

HRESULT CTessaroUIColleague::ScheduleInitializeDevices()
{
    return Schedule<CInitializeDevicesCommand>(L"CInitializeDevicesCommand");
}

HRESULT CTessaroUIColleague::ScheduleUnitRefresh()
{
    return Schedule<CUnitRefreshCommand>(L"CUnitRefreshCommand");
}

LANGID CTessaroUIColleague::GetUILanguage()
{
    return m_tessaroMediator->GetUILanguage();
}

DeviceList& CTessaroUIColleague::GetDeviceList()
{
    return m_tessaroMediator->GetDeviceList();
}

const std::wstring& CTessaroUIColleague::GetModelName()
{
    return m_tessaroMediator->GetModelName();
}

const std::wstring& CTessaroUIColleague::GetFirmwareVersion()
{
    return m_tessaroMediator->GetFirmwareVersion();
}

const std::wstring& CTessaroUIColleague::GetUpdateFile()
{
    return m_tessaroMediator->GetUpdateFile();
}

void CTessaroUIColleague::GetDeviceListCopy(DeviceListCopy& rows)
{
    m_tessaroMediator->GetDeviceListCopy(rows);
}

// Null when there is no UI object or when it does not implement ITessaroUISide, so each Notify
// method then does nothing.
ITessaroUISide* CTessaroUIColleague::GetTessaroUI()
{
    KvBusinessLogic::IUISide* ui = GetUI();
    return ui != nullptr ? dynamic_cast<ITessaroUISide*>(ui) : nullptr;
}

void CTessaroUIColleague::NotifyMediatorUpdate()
{
    if (ITessaroUISide* ui = GetTessaroUI())
        ui->MediatorUpdate();
}

void CTessaroUIColleague::NotifyCloseOverallProgressBar()
{
    if (ITessaroUISide* ui = GetTessaroUI())
        ui->CloseOverallProgressBar();
}

void CTessaroUIColleague::NotifyEnableDeviceList()
{
    if (ITessaroUISide* ui = GetTessaroUI())
        ui->EnableDeviceList();
}

void CTessaroUIColleague::NotifyCloseScreen()
{
    if (ITessaroUISide* ui = GetTessaroUI())
        ui->CloseScreen();
}

// ---------------------------------------------------------------------------------------------------

CTessaroCommand::CTessaroCommand(KvBusinessLogic::CCommandReceiver* receiver, KvBusinessLogic::CCommandInvoker* invoker)
    : CCommand(receiver, invoker), m_colleague(dynamic_cast<CTessaroUIColleague*>(receiver))
{
}

// m_result receives the operation's HRESULT, or keeps its previous value when no mediator is
// found.
void CTessaroCommand::RunOnMediator(const wchar_t* what, Work work)
{
    KV_LOG_FUNCTION_PARAMS(g_pLogTessaro, L"KvTessaro::CTessaroCommand::RunOnMediator", L"%s", what);
    // Both casts must succeed. A receiver that is not a CTessaroUIColleague, or a mediator that is
    // not a CTessaroMediator, ends the call with nothing run.
    CTessaroMediator* mediator =
        m_colleague != nullptr ? dynamic_cast<CTessaroMediator*>(m_colleague->GetMediator()) : nullptr;
    if (mediator == nullptr)
        return;
    // The ->* operator calls the chosen member on the captured mediator, for example
    // InitializeDevices for CInitializeDevicesCommand.
    m_result = KvBusinessLogic::RunCommandWork(what, [mediator, work] { return (mediator->*work)(); });
    // The result is also attached to this function's log entry.
    kvLogFunction.SetResult(static_cast<DWORD>(m_result));
}

CInitializeDevicesCommand::CInitializeDevicesCommand(KvBusinessLogic::CCommandReceiver* receiver,
                                                     KvBusinessLogic::CCommandInvoker* invoker)
    : CTessaroCommand(receiver, invoker)
{
}

void CInitializeDevicesCommand::Execute()
{
    RunOnMediator(L"InitializeDevices", &CTessaroMediator::InitializeDevices);
}

CUnitRefreshCommand::CUnitRefreshCommand(KvBusinessLogic::CCommandReceiver* receiver,
                                         KvBusinessLogic::CCommandInvoker* invoker)
    : CTessaroCommand(receiver, invoker)
{
}

void CUnitRefreshCommand::Execute()
{
    RunOnMediator(L"UnitRefresh", &CTessaroMediator::UnitRefresh);
}

} // namespace KvTessaro
