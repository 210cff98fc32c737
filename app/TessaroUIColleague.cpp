#include "app/TessaroUIColleague.h"

#include <new>

#include "app/CommandGuard.h"
#include "app/TessaroMediator.h"
#include "foundation/logging/LogFunction.h"
#include "foundation/logging/LogModules.h"

KV_LOG_SOURCE_FILE();

namespace KvTessaro
{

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

HRESULT CTessaroUIColleague::ScheduleInitializeDevices()
{
    KV_LOG_FUNCTION(g_pLogTessaro, L"KvTessaro::CTessaroUIColleague::ScheduleInitializeDevices");
    CInitializeDevicesCommand* command = new (std::nothrow) CInitializeDevicesCommand(this, this);
    if (command == nullptr)
    {
        KV_LOG_EXCEPTION(L"Unable to alloc memory for CInitializeDevicesCommand: %S", "bad allocation");
        return KV_LOG_RETURN(static_cast<HRESULT>(ERROR_OUTOFMEMORY));
    }
    return KV_LOG_RETURN(m_tessaroMediator->Queue(command));
}

HRESULT CTessaroUIColleague::ScheduleUnitRefresh()
{
    KV_LOG_FUNCTION(g_pLogTessaro, L"KvTessaro::CTessaroUIColleague::ScheduleUnitRefresh");
    CUnitRefreshCommand* command = new (std::nothrow) CUnitRefreshCommand(this, this);
    if (command == nullptr)
    {
        KV_LOG_EXCEPTION(L"Unable to alloc memory for CUnitRefreshCommand: %S", "bad allocation");
        return KV_LOG_RETURN(static_cast<HRESULT>(ERROR_OUTOFMEMORY));
    }
    return KV_LOG_RETURN(m_tessaroMediator->Queue(command));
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

namespace
{
CTessaroMediator* MediatorOf(CTessaroUIColleague* colleague)
{
    return colleague != nullptr ? dynamic_cast<CTessaroMediator*>(colleague->GetMediator()) : nullptr;
}
} // namespace

CInitializeDevicesCommand::CInitializeDevicesCommand(KvBusinessLogic::CCommandReceiver* receiver,
                                                     KvBusinessLogic::CCommandInvoker* invoker)
    : CCommand(receiver, invoker), m_colleague(dynamic_cast<CTessaroUIColleague*>(receiver))
{
}

void CInitializeDevicesCommand::Execute()
{
    KV_LOG_FUNCTION(g_pLogTessaro, L"KvTessaro::CInitializeDevicesCommand::Execute");
    CTessaroMediator* mediator = MediatorOf(m_colleague);
    if (mediator == nullptr)
        return;
    m_result = KvBusinessLogic::RunCommandWork(L"InitializeDevices", [mediator] { return mediator->InitializeDevices(); });
    kvLogFunction.SetResult(static_cast<DWORD>(m_result));
}

CUnitRefreshCommand::CUnitRefreshCommand(KvBusinessLogic::CCommandReceiver* receiver,
                                         KvBusinessLogic::CCommandInvoker* invoker)
    : CCommand(receiver, invoker), m_colleague(dynamic_cast<CTessaroUIColleague*>(receiver))
{
}

void CUnitRefreshCommand::Execute()
{
    KV_LOG_FUNCTION(g_pLogTessaro, L"KvTessaro::CUnitRefreshCommand::Execute");
    CTessaroMediator* mediator = MediatorOf(m_colleague);
    if (mediator == nullptr)
        return;
    m_result = KvBusinessLogic::RunCommandWork(L"UnitRefresh", [mediator] { return mediator->UnitRefresh(); });
    kvLogFunction.SetResult(static_cast<DWORD>(m_result));
}

} // namespace KvTessaro
