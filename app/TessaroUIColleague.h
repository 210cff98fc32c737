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
    template <class Command>
    HRESULT Schedule(const wchar_t* commandName);

    CTessaroMediator* m_tessaroMediator;
};

// A command of this program: its receiver is the colleague, and its work is one operation of the
// mediator behind it, run through the command catch ladder.
class CTessaroCommand : public KvBusinessLogic::CCommand
{
protected:
    typedef HRESULT (CTessaroMediator::*Work)();
    CTessaroCommand(KvBusinessLogic::CCommandReceiver* receiver, KvBusinessLogic::CCommandInvoker* invoker);
    // Does nothing when the receiver is not the program's colleague.
    void RunOnMediator(const wchar_t* what, Work work);

private:
    CTessaroUIColleague* m_colleague;
};

// Runs the device initialisation of the start-up screen on the command thread.
class CInitializeDevicesCommand : public CTessaroCommand
{
public:
    CInitializeDevicesCommand(KvBusinessLogic::CCommandReceiver* receiver, KvBusinessLogic::CCommandInvoker* invoker);
    void Execute() override;
};

// Runs the update of the selected rows on the command thread.
class CUnitRefreshCommand : public CTessaroCommand
{
public:
    CUnitRefreshCommand(KvBusinessLogic::CCommandReceiver* receiver, KvBusinessLogic::CCommandInvoker* invoker);
    void Execute() override;
};

} // namespace KvTessaro
