// The test host's program side: a device list, the selections the user made, and scripted answers
// to the requests of the user interface (initialisation and update runs on threads of their own).
#pragma once

#include <windows.h>

#include <condition_variable>
#include <list>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/UISeam.h"

namespace KvUiTest {

// Tests call it with kind 1 and a message text, or with kind 0 and nullptr. ScenarioProgress
// expects the answer to be false once the progress window was cancelled, and true when no window
// is shown.
bool CallProgress(KvBusinessLogic::IUISide* ui, double percent, int kind, ...);

// A gate that a scripted thread waits at until the driver opens it (30 s at most).
class CGate {
public:
    void Close();
    void Open();
    void Wait();

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    // The gate starts open, so Wait passes until a scenario calls Close. Open lets any thread
    // waiting at Wait go on.
    bool m_open = true;
};

class CFakeProgram : public KvTessaro::ITessaroEXESide {
public:
    explicit CFakeProgram(const std::wstring& modelName);
    ~CFakeProgram() override;

    void SetUI(KvTessaro::ITessaroUISide* ui) { m_ui = ui; }
    KvTessaro::ITessaroUISide* GetUI() const { return m_ui; }
    void SetModelName(const std::wstring& name) { m_modelName = name; }
    void AddRow(const std::wstring& serial, const std::wstring& host, KvTessaro::DeviceStatus status,
                const std::wstring& version);
    // ScenarioMainStatuses expects twelve rows from this call, sorted by status. Among them are
    // SN-10, ready; SN-02, up to date; and SN-99, busy without a version.
    void AddRowPerStatus();
    void AddReadyRows(int count);
    // Serials without an entry here are expected to end their run successful. ScenarioRun relies
    // on this for SN-A and SN-C.
    void SetRunResult(const std::wstring& serial, KvTessaro::DeviceStatus status);
    // Call this before the start-up screen is shown. StartInitialization opens only the start gate
    // and ReleaseInitialization only the other, so a scenario can inspect the window between the
    // two.
    void HoldInitialization() { m_initGate.Close(); m_initStartGate.Close(); }
    void StartInitialization() { m_initStartGate.Open(); }
    void ReleaseInitialization() { m_initGate.Open(); }
    void HoldRun() { m_runGate.Close(); }
    void ReleaseRun() { m_runGate.Open(); }
    // ScenarioStartupScheduleFails expects the start-up screen to return 1 at once afterwards,
    // without showing a window.
    void FailScheduling() { m_failScheduling = true; }
    // The scenarios pass serials with their leading spaces removed, the way the list cells show
    // them after trimming.
    bool IsSelected(const std::wstring& serial);
    bool RefreshRequested() const { return m_refresh; }
    bool InitializationCancelled() const { return m_initCancelled; }
    // wmain calls this after DestroyUIInstance and before FreeLibrary.
    void JoinThreads();

    // ITessaroEXESide
    bool Shutdown(bool force) override;
    void SetRefresh(bool refresh) override { m_refresh = refresh; }
    // No device is ever added from the UI side, and cancelling an update does nothing: a held run
    // ends only through ReleaseRun.
    KvTessaro::DeviceListEntry* AddNewDeviceToList() override { return nullptr; }
    HRESULT Select(KvTessaro::DeviceListEntry* entry) override;
    void StartUpdate() override;
    void CancelUpdate() override {}
    HRESULT ScheduleInitializeDevices() override;
    HRESULT ScheduleUnitRefresh() override;
    // 0x0409 is US English. Scenarios choose other languages through the testing switches in the
    // registry instead.
    LANGID GetUILanguage() override { return 0x0409; }
    KvTessaro::DeviceList& GetDeviceList() override { return m_list; }
    const std::wstring& GetModelName() override { return m_modelName; }
    const std::wstring& GetFirmwareVersion() override { return m_firmwareVersion; }
    const std::wstring& GetUpdateFile() override { return m_updateFile; }
    void GetDeviceListCopy(KvTessaro::DeviceListCopy& rows) override;

private:
    void RunUpdate();

    std::mutex m_rowsLock;
    // std::list keeps each entry at a fixed address while more rows are appended.
    std::list<KvTessaro::DeviceListEntry> m_rows;
    KvTessaro::DeviceList m_list;
    // Maps a serial to the status its run should end with; filled by SetRunResult.
    std::map<std::wstring, KvTessaro::DeviceStatus> m_runResults;
    std::wstring m_modelName;
    std::wstring m_firmwareVersion = L"2.4.1";
    std::wstring m_updateFile = L"firmware.bin";
    KvTessaro::ITessaroUISide* m_ui = nullptr;
    CGate m_initStartGate;
    CGate m_initGate;
    CGate m_runGate;
    bool m_failScheduling = false;
    bool m_refresh = false;
    bool m_initCancelled = false;
    // The threads that run initialisation and updates; JoinThreads waits for them.
    std::vector<std::thread> m_threads;
};

// A program side that is not a Tessaro program: the library refuses it.
class CNotTessaroSide : public KvBusinessLogic::IEXESide {
public:
    const std::wstring& GetUIArgument() override { return m_empty; }
    const std::wstring& GetAppOption() override { return m_empty; }

private:
    std::wstring m_empty;
};

// A UI object the library did not make: DestroyUIInstance ignores it.
class CForeignUI : public KvBusinessLogic::IUISide {
public:
    std::wstring& GetString() override { return m_string; }
    void BeginProgress(int) override {}
    void EndProgress() override {}
    HRESULT BeginStartup() override { return S_OK; }
    HRESULT EndStartup() override { return S_OK; }
    int ShowScreen(KvBusinessLogic::IUIFeatures*, int, va_list) override { return 0; }
    int HandleRequest(int, va_list) override { return 0; }
    bool Progress(double, int, va_list) override { return true; }
    CWnd* GetParentWnd() override { return nullptr; }
};

} // namespace KvUiTest
