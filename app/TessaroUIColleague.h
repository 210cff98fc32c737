#pragma once
// The program's UI colleague (the operations the user interface calls) and its two commands.
#include "app/UISeam.h"

namespace KvTessaro
{

class CTessaroMediator;

class CTessaroUIColleague : public ITessaroEXESide
{
public:
    explicit CTessaroUIColleague(CTessaroMediator* mediator);
    ~CTessaroUIColleague() override;

    bool Shutdown(bool force) override;
    void SetRefresh(bool refresh) override;
    DeviceListEntry* AddNewDeviceToList() override;
    HRESULT Select(DeviceListEntry* entry) override;
    void StartUpdate() override;
    void CancelUpdate() override;
    HRESULT ScheduleInitializeDevices() override;
    HRESULT ScheduleUnitRefresh() override;
    LANGID GetUILanguage() override;
    DeviceList& GetDeviceList() override;
    const std::wstring& GetModelName() override;
    const std::wstring& GetFirmwareVersion() override;
    const std::wstring& GetUpdateFile() override;
    void GetDeviceListCopy(DeviceListCopy& rows) override;

    // The user interface's notifications, skipped when there is no UI object or it lacks them.
    void NotifyMediatorUpdate();
    void NotifyCloseOverallProgressBar();
    void NotifyEnableDeviceList();
    void NotifyCloseScreen();

private:
    ITessaroUISide* GetTessaroUI();

    CTessaroMediator* m_tessaroMediator;
};

// Runs the device initialisation of the start-up screen on the command thread.
class CInitializeDevicesCommand : public KvBusinessLogic::CCommand
{
public:
    CInitializeDevicesCommand(KvBusinessLogic::CCommandReceiver* receiver, KvBusinessLogic::CCommandInvoker* invoker);
    void Execute() override;

private:
    CTessaroUIColleague* m_colleague;
};

// Runs the update of the selected rows on the command thread.
class CUnitRefreshCommand : public KvBusinessLogic::CCommand
{
public:
    CUnitRefreshCommand(KvBusinessLogic::CCommandReceiver* receiver, KvBusinessLogic::CCommandInvoker* invoker);
    void Execute() override;

private:
    CTessaroUIColleague* m_colleague;
};

} // namespace KvTessaro
