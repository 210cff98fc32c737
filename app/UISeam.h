#pragma once
// The seam between the program UnitRefresh and its user-interface library. Both binaries compile these
// declarations; the library is loaded with LoadLibraryW and bound by the exported names below, and
// from then on each side calls the other only through the interfaces declared here. The user
// interface reaches the program's side with dynamic_cast, which MinGW resolves by type name across
// the two binaries.
//
// Binary contract: the virtual operations are declared in their slot order and the records in their
// field order. Append, never reorder.
//
// The library needs none of the program's code to link: it only calls through these interfaces, and
// MinGW emits a class's type information (for dynamic_cast) in every object file that uses it.
#include <windows.h>

#include <cstdarg>
#include <deque>
#include <list>
#include <string>

#include "foundation/utils/Progress.h"

class CWnd; // the library's parent window wrapper; only the library looks inside it

namespace KvDeviceManager
{
class IDevice;
}

namespace KvBusinessLogic
{

class CMediator;
class CCommandReceiver;
class CCommandInvoker;

// ---------------------------------------------------------------------------------------------------
// Commands

// A request queued on a receiver and executed once by the thread that serves it. Execute stores its
// outcome in the result and lets no exception out: the serving thread catches nothing.
class CCommand
{
public:
    CCommand(CCommandReceiver* receiver, CCommandInvoker* invoker);
    virtual ~CCommand();
    virtual void Execute() = 0;

    CCommandReceiver* GetReceiver() const { return m_receiver; }
    CCommandInvoker* GetInvoker() const { return m_invoker; }
    HRESULT GetResult() const { return m_result; }

protected:
    CCommandReceiver* m_receiver;
    CCommandInvoker* m_invoker;
    HRESULT m_result;
};

// The party that frees a command once it has run or been dropped.
class CCommandInvoker
{
public:
    virtual ~CCommandInvoker();
    virtual void Delete(CCommand* command);
};

// A first-in first-out queue of commands with its semaphore and stop event, served by one thread at a
// time through WaitAndProcess.
class CCommandReceiver
{
public:
    // Results of WaitAndProcess.
    static constexpr int kCommandExecuted = 0;
    static constexpr int kQueueWasEmpty = 1;
    static constexpr int kStopped = ERROR_CANCELLED;
    static constexpr int kWaitFailed = -1;

    CCommandReceiver();
    CCommandReceiver(const CCommandReceiver&) = delete;
    CCommandReceiver& operator=(const CCommandReceiver&) = delete;

    virtual ~CCommandReceiver();
    // Appends the command; any thread may call it, also a command that is executing.
    virtual HRESULT Queue(CCommand* command);
    // Serves at most one command or one stop.
    virtual int WaitAndProcess();
    virtual void Stop();
    // Creates the semaphore and the stop event.
    virtual HRESULT Initialize();
    virtual void CloseHandles();

protected:
    HANDLE GetStopEvent() const { return m_stopEvent; }

private:
    int ServeStop();
    int ServeCommand();

    CRITICAL_SECTION m_queueLock;
    CRITICAL_SECTION m_waitLock;
    std::deque<CCommand*> m_queue;
    HANDLE m_semaphore;
    HANDLE m_stopEvent;
};

// A receiver with a serving thread of its own.
class CThreadedCommandReceiver : public CCommandReceiver
{
public:
    CThreadedCommandReceiver();
    ~CThreadedCommandReceiver() override;

    // Creates the handles and starts the serving thread.
    HRESULT Initialize() override;
    // Asked by the serving thread before each wait; true makes it sleep instead.
    virtual bool IsPaused() = 0;
    // Stops the serving thread, waits for it and closes the handles.
    virtual int UnInitialize();
    // The serving loop.
    virtual int TargetReceiverThread();

protected:
    HANDLE GetThread() const { return m_thread; }

private:
    static unsigned __stdcall TargetReceiverThreadStub(void* receiver);

    HANDLE m_thread;
};

// ---------------------------------------------------------------------------------------------------
// The user interface's view of the program

// The features object passed to every ShowScreen; this program supports none.
class IUIFeatures
{
public:
    virtual bool IsFeatureSupported(int feature) = 0;

protected:
    ~IUIFeatures() {}
};

// The program side handed to CreateUIInstance.
class IEXESide : public CCommandInvoker
{
public:
    // The UI argument given to LoadUI (empty in this program).
    virtual const std::wstring& GetUIArgument() = 0;
    // The value of command-line option "app", empty when absent.
    virtual const std::wstring& GetAppOption() = 0;
};

class IProgressLifeTime
{
public:
    virtual void BeginProgress(int ownerId, int argument) = 0;
    virtual void EndProgress(int ownerId) = 0;

protected:
    ~IProgressLifeTime() {}
};

// Screen numbers of IUISide::ShowScreen.
enum UIScreen : int
{
    Screen_PseudoMain = 0,   // the main screen with pseudo-localised strings
    Screen_Main = 1,         // the main screen, modal; returns when it closes
    Screen_Error = 2,        // an error message for the HRESULT given as first variadic argument
    Screen_Startup = 3,      // the start-up screen that initialises the devices
};

// Answers of the start-up screen.
constexpr int kStartupCompleted = 1;
constexpr int kStartupCancelled = 2;

// The library's user-interface object, seen from the program. It is owned by the library and freed
// by DestroyUIInstance, never deleted through this interface.
class IUISide
{
public:
    virtual std::wstring& GetString() = 0;
    virtual void BeginProgress(int argument) = 0;
    virtual void EndProgress() = 0;
    virtual HRESULT BeginStartup() = 0;
    virtual HRESULT EndStartup() = 0;
    virtual int ShowScreen(IUIFeatures* features, int screen, va_list args) = 0;
    virtual int HandleRequest(int request, va_list args) = 0;
    // False means the user cancelled.
    virtual bool Progress(double percent, int messageId, va_list args) = 0;
    virtual CWnd* GetParentWnd() = 0;

protected:
    ~IUISide() {}
    std::wstring m_string;
};

// The exported functions of the user-interface library, bound by these names.
typedef IUISide* (*CreateUIInstanceFunction)(IEXESide* exeSide);
typedef void (*DestroyUIInstanceFunction)(IUISide* ui);
constexpr const char* kCreateUIInstanceName = "CreateUIInstance";
constexpr const char* kDestroyUIInstanceName = "DestroyUIInstance";

// ---------------------------------------------------------------------------------------------------
// The program's generic UI colleague: loads the library, forwards screens, start-up and progress to
// its UI object, and runs a serving thread of its own.
class CUIColleague : public CThreadedCommandReceiver,
                     public IEXESide,
                     public KvUtils::CProgress,
                     public IProgressLifeTime
{
public:
    // Result of every UI call made while no UI object exists.
    static constexpr int kNoUserInterface = ERROR_INVALID_ADDRESS;

    explicit CUIColleague(CMediator* mediator);
    ~CUIColleague() override;

    using CThreadedCommandReceiver::Initialize;

    bool IsPaused() override;
    virtual HRESULT LoadUI(const std::wstring& uiArgument, const std::wstring& libraryPath, bool threaded);
    virtual void UnloadUI();
    virtual IUISide* GetUI();
    virtual CMediator* GetMediator();
    virtual HRESULT BeginStartup();
    virtual HRESULT EndStartup();
    virtual int ShowScreen(IUIFeatures* features, int screen, ...);
    virtual int ShowScreenV(IUIFeatures* features, int screen, va_list args);
    virtual int HandleRequest(int request, ...);
    virtual HRESULT Initialize(bool threaded);

    // IEXESide
    void Delete(CCommand* command) override;
    const std::wstring& GetUIArgument() override;
    const std::wstring& GetAppOption() override;

    // KvUtils::CProgress: the progress sink of the start-up work.
    bool OnProgress(double percent, int messageId, va_list args) override;

    // IProgressLifeTime: only the owner that began a progress can end it.
    void BeginProgress(int ownerId, int argument) override;
    void EndProgress(int ownerId) override;

    bool IsLibraryLoaded() const { return m_library != nullptr; }

private:
    void ReadAppOption();
    void ForgetLibrary();

    CMediator* m_mediator;
    HMODULE m_library;
    std::wstring m_uiArgument;
    std::wstring m_appOption;
    IUISide* m_ui;
    CreateUIInstanceFunction m_createUIInstance;
    DestroyUIInstanceFunction m_destroyUIInstance;
    bool m_initialized;
    bool m_startupShown;
    int m_progressOwner;
    bool m_threaded;
};

} // namespace KvBusinessLogic

namespace KvTessaro
{

// Status of one row of the device list; the user interface has a text for every value.
enum DeviceStatus : int
{
    Ready = 0,
    Busy = 1,
    Updating = 2,
    Disconnected = 3,
    UpdateFailed = 4,
    UpdateSuccessful = 5,
    SendingFailed = 6,
    SendingSuccessful = 7,
    UpToDate = 8,
    NotApplicable = 9,
    NotFound = 10,
};

constexpr int kDeviceStatusCount = 11;

// One row of the device list. The user interface reads the program's rows and makes copies of its
// own, so the field order and types are part of the binary contract.
struct DeviceListEntry
{
    std::wstring HostName;
    std::wstring SerialNumber;      // the row's key
    std::wstring FirmwareVersion;
    std::wstring PortAddress;
    DeviceStatus Status = Ready;
    bool Selected = false;
    int Reserved1 = 0;
    int Reserved2 = 0;
    int Reserved3 = 0;
    KvDeviceManager::IDevice* Device = nullptr; // not owned by the row
    std::wstring TargetFirmwareVersion;
    std::wstring FirmwareFile;
};

typedef std::list<DeviceListEntry*> DeviceList;
typedef std::list<DeviceListEntry> DeviceListCopy;

// The user-interface object's notifications. Each is synchronous: the caller waits until the current
// dialog has handled it, so a caller must hold no lock the dialog might take.
class ITessaroUISide : public virtual KvBusinessLogic::IUISide
{
public:
    virtual void MediatorUpdate() = 0;
    virtual void CloseOverallProgressBar() = 0;
    virtual void EnableDeviceList() = 0;
    virtual void CloseScreen() = 0;
    virtual ~ITessaroUISide() {}
};

// The operations the user interface calls on the program, always on the thread of its dialogs.
class ITessaroEXESide : public KvBusinessLogic::CUIColleague
{
public:
    explicit ITessaroEXESide(KvBusinessLogic::CMediator* mediator) : CUIColleague(mediator) {}

    virtual bool Shutdown(bool force) = 0;
    virtual void SetRefresh(bool refresh) = 0;
    virtual DeviceListEntry* AddNewDeviceToList() = 0;
    // Copies the given row's Selected flag to the program's row with the same serial number.
    virtual HRESULT Select(DeviceListEntry* entry) = 0;
    virtual void StartUpdate() = 0;
    virtual void CancelUpdate() = 0;
    virtual HRESULT ScheduleInitializeDevices() = 0;
    virtual HRESULT ScheduleUnitRefresh() = 0;
    virtual LANGID GetUILanguage() = 0;
    // The program's own rows: worker threads change their fields while the user interface reads them.
    // Prefer GetDeviceListCopy, which copies every row under the program's row lock.
    virtual DeviceList& GetDeviceList() = 0;
    virtual const std::wstring& GetModelName() = 0;
    virtual const std::wstring& GetFirmwareVersion() = 0;
    virtual const std::wstring& GetUpdateFile() = 0;
    // Appended after the fixed slots: a consistent snapshot of every row, in list order.
    virtual void GetDeviceListCopy(DeviceListCopy& rows) = 0;
};

} // namespace KvTessaro
