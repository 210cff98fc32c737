#pragma once
// The update mediator: the update configuration, the device list shown to the user, the device
// manager it opened and the update log; it runs the update from start-up to the end.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <list>
#include <map>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "app/AddressLookups.h"
#include "app/Mediator.h"
#include "app/TessaroUIColleague.h"
#include "app/UpdateLogFile.h"
#include "devices/DeviceModel.h"
#include "foundation/logging/LogFunction.h"
#include "foundation/utils/IniFile.h"
#include "foundation/utils/StringUtils.h"

namespace KvTessaro
{

typedef std::list<std::wstring> StringList;

inline bool Contains(const StringList& values, const std::wstring& value)
{
    return std::find(values.begin(), values.end(), value) != values.end();
}

// How long a query or an update waits to open a session on a printer's configuration service.
constexpr DWORD kSessionTimeoutMs = 1500;

// printf rules for wide strings, any length.
std::wstring FormatText(const wchar_t* format, ...);

// The arguments of an update-log line. A text is data: whatever a printer reported (model, serial
// number, version, host name, address) goes in as one line, its control characters and line breaks
// shown as blanks, so it can never end the line and write one of its own; only the program's own
// format breaks lines. Numbers go in as they are; anything else is refused when compiling.
class CLogText
{
public:
    explicit CLogText(const wchar_t* text) : m_text(KvUtils::CStringUtils::OneLine(text != nullptr ? text : L"")) {}
    const wchar_t* Value() const { return m_text.c_str(); }

private:
    std::wstring m_text;
};

template <typename T>
struct CLogNumber
{
    static_assert(std::is_arithmetic<T>::value || std::is_enum<T>::value,
                  "an update-log argument is a wide text (const wchar_t*) or a number");
    T value;
    T Value() const { return value; }
};

inline CLogText LogArgument(const wchar_t* text)
{
    return CLogText(text);
}
inline CLogText LogArgument(wchar_t* text)
{
    return CLogText(text);
}
template <typename T>
CLogNumber<T> LogArgument(T value)
{
    return CLogNumber<T>{value};
}

// An update-log text: the program's format with its arguments as data.
template <typename... Args>
std::wstring LogText(const wchar_t* format, Args... args)
{
    return FormatText(format, LogArgument(args).Value()...);
}

// The name of the single-instance mutex.
extern const wchar_t kInstanceMutexName[];

// The error the start-up screen reports for a configuration that cannot be used.
constexpr HRESULT kErrorNotSupported = static_cast<HRESULT>(0x83E8FFF6u);
// The error the start-up screen reports for a printer search that failed or threw.
constexpr HRESULT kErrorSearchFailed = E_UNEXPECTED;

// The program's exit codes besides 0 (the run did what it was asked) and 183 (another instance is
// running): the codes Windows installers give for the same outcomes, which deployment tools know.
constexpr HRESULT kExitConfigurationUnusable = ERROR_BAD_CONFIGURATION; // 1610
constexpr HRESULT kExitInitializationFailed = ERROR_INTERNAL_ERROR;     // 1359
constexpr HRESULT kExitUpdateFailed = ERROR_INSTALL_FAILURE;            // 1603, silent mode only

class CTessaroMediator : public KvBusinessLogic::CMediatorTemplate<CTessaroUIColleague, CTessaroMediator>
{
public:
    // States of the main loop.
    enum State
    {
        State_Initialize = 0,
        State_MainScreen = 2,
        State_End = 4,
    };

    CTessaroMediator();
    ~CTessaroMediator() override;

    HRESULT Init() override;
    void Deinit() override;
    using CMediator::Main;
    HRESULT Main() override;

    virtual int ShowScreen(int screen, ...);
    virtual HRESULT RunStateMachine();
    virtual DeviceListEntry* AddNewDeviceToList();
    virtual bool Shutdown(bool force);
    virtual void SetRefresh(bool refresh);
    virtual HRESULT Select(DeviceListEntry* entry);
    virtual void StartUpdate();
    virtual void CancelUpdate();
    virtual LANGID GetUILanguage();
    virtual DeviceList& GetDeviceList();
    virtual const std::wstring& GetModelName();
    virtual const std::wstring& GetFirmwareVersion();
    virtual const std::wstring& GetUpdateFile();

    // Every row copied under the row lock, in list order.
    void GetDeviceListCopy(DeviceListCopy& rows);
    // Changes one row under the row lock. Query and worker threads write their rows only this way;
    // never notify the user interface from inside the change (the notification is synchronous).
    void UpdateRow(DeviceListEntry* row, const std::function<void(DeviceListEntry&)>& change);
    DeviceListEntry CopyRow(const DeviceListEntry* row);
    // The rows that the condition picks, in list order, chosen under the row lock.
    std::vector<DeviceListEntry*> PickRows(const std::function<bool(const DeviceListEntry&)>& condition);

    // Update configuration (the program's path with ".ini").
    bool InitFromFile();
    bool PopulateFirmwareDownloadIDsmapping();

    // The version a printer of this download identifier takes: the newest of the versions whose
    // folders list it (versions compared as a person reads them); false when no folder lists it.
    bool FindTargetVersion(const std::wstring& downloadId, std::wstring& version) const;

    // Without download identifiers every printer takes the configured firmware file; with them the
    // query assigns the file of the matching version.
    void AssignUnverifiedFirmware(DeviceListEntry& row);
    // Whether the version a printer reports after the transfer completes the update: the target
    // version when the row has one, else any version other than the one it had before. A printer
    // that restarts and comes back with its old version rejected the file (or got the one it had):
    // that is never a success, and without the version from before nothing can be.
    static bool IsUpdateValidated(const std::wstring& targetVersion, const std::wstring& versionBefore,
                                  const std::wstring& reportedVersion);

    // The update log beside the program. Every argument of a line is data (see LogText): a printer's
    // text cannot write a line of its own.
    bool CreateLog(const std::wstring& path);
    template <typename... Args>
    void Log(const wchar_t* format, Args... args)
    {
        if (format != nullptr)
            WriteLogText(LogText(format, args...));
    }
    void CloseLog();
    bool IsLogOpen() const { return m_updateLog.IsOpen(); }

    // The device initialisation of the start-up screen and the update run, executed by the commands.
    HRESULT InitializeDevices();
    HRESULT UnitRefresh();

    // Device initialisation.
    bool SetupDeviceManager();
    // SetupDeviceManager for a search, whose failure the update log names.
    bool SetupDeviceManagerForSearch();
    // The USB printers of this computer; a failure is logged, and answered so that the run can end
    // with it.
    HRESULT DoLocalDiscovery(KvUtils::CProgressAggregator* progress);
    void DoNetworkDiscovery();
    void UpdateUserSpecifiedDevices(KvUtils::CProgressAggregator* progress);
    int CountMatchingDevices();
    void UpdateDevicesToListCtrl(KvUtils::CProgressAggregator* progress);
    void UpdateNewDevice(KvDeviceManager::IDevice* device);
    HRESULT GetFriendlyName(KvDeviceManager::IDevice* device, std::wstring& name);
    bool GetUSBPortName(const std::wstring& printerName, std::wstring& port);
    // Selects the ready and busy printers; answers how many others are left out because their query
    // failed (nothing is known of them, so they may well need the update).
    unsigned SelectUSBDevicesToFlash();

    // Device queries: one thread per listed printer.
    void SpawnVEDRAQueries();
    static DWORD WINAPI QueryThread(LPVOID data);
    bool QueryVEDRA(DeviceListEntry* row);
    // Whether the row's query failed in the last search.
    bool IsQueryFailed(const DeviceListEntry* row);
    // The update log's line for a printer whose query failed and that cannot be set to flash.
    void LogQueryFailed(const DeviceListEntry& row);

    // Firmware transfer and validation: one worker thread per selected printer.
    enum FlashResult
    {
        Flash_Sent = 0,
        Flash_Failed,
        Flash_NoFirmware, // missing or empty file: nothing was sent
    };
    static DWORD WINAPI WorkerThread(LPVOID data);
    bool IsDeviceReady(DeviceListEntry* row);
    FlashResult FlashDevice(KvDeviceManager::IDevice* device, const std::wstring& firmwareFile);
    bool ValidateFlashing(DeviceListEntry* row, const std::wstring& versionBefore, bool* timedOut = nullptr);
    bool SkipFWFlashing() const;

    // Where the configuration files and the update log live: the program's own path unless set.
    void SetProgramPath(const std::wstring& path) { m_programPath = path; }
    const std::wstring& GetProgramPath() const { return m_programPath; }
    // The single-instance mutex's name: tests that run beside the program take names of their own.
    void SetInstanceMutexName(const std::wstring& name) { m_instanceMutexName = name; }

    // Read-only views of the configuration.
    bool IsUserMode() const { return m_userMode; }
    bool IsSilentMode() const { return m_silentMode; }
    const std::wstring& GetTimeOut() const { return m_timeOut; }
    const std::wstring& GetVerifyDownloadId() const { return m_verifyDownloadId; }
    const std::wstring& GetSkipFwVerification() const { return m_skipFwVerification; }
    const StringList& GetModelNames() const { return m_modelNames; }
    const StringList& GetFolders() const { return m_folders; }
    const std::map<std::wstring, StringList>& GetDownloadIdsByVersion() const { return m_downloadIdsByVersion; }
    const std::map<std::wstring, std::wstring>& GetFirmwareFileByVersion() const { return m_firmwareFileByVersion; }
    const StringList& GetUserAddresses() const { return m_userAddresses; }
    const StringList& GetUserHostNames() const { return m_userHostNames; }
    HRESULT GetPendingError() const { return m_pendingError; }
    unsigned GetSelectedCount() const { return m_selectedCount; }
    bool GetRefresh() const { return m_refresh; }
    const std::wstring& GetDeviceListFile() const { return m_deviceListPath; }

    CTessaroUIColleague& GetTessaroColleague() { return GetColleagueObject(); }

private:
    State ProcessInitialize();
    State ProcessMainScreen();
    HRESULT RunSilently();
    void UpdateSelectedRow(DeviceListEntry* row);
    void EndUpdateRun();
    // One pass of the readiness check: whether the printer reports a ready status now.
    bool IsDeviceReadyOnce(KvDeviceManager::IDevice* device, const std::wstring& serial);
    void InitializeDeviceSteps();
    // The firmware version the printer reports now; empty when it cannot be read.
    std::wstring ReadVersionNow(KvDeviceManager::IDevice* device);
    // Gives a collection back before a new search; false when the device manager is not open.
    bool GiveBackDevices(KvDeviceManager::IDevices*& devices, const wchar_t* failure,
                         KvLogging::CLogFunction& kvLogFunction);
    // The rows of the device list file: one for an address nobody answered at, one for a printer of
    // a configured model that is not listed yet (false: the caller gives the printer back).
    void AddNotFoundRow(const std::wstring& entry, unsigned number, HRESULT result,
                        KvLogging::CLogFunction& kvLogFunction);
    bool AddFoundRow(const std::wstring& entry, const AddressLookupResult& found);
    void FillDeviceRow(DeviceListEntry* row, KvDeviceManager::IDevice* device, const std::wstring& serial,
                       const std::wstring& address, const std::wstring& hostName);
    // A row's device goes back through the manager of the look-up that found it.
    void GiveBackRowDevice(KvDeviceManager::IDevice* device, KvLogging::CLogFunction& kvLogFunction);
    void FailRowWithoutWorker(DeviceListEntry* row, const wchar_t* reason);
    void ReadDeviceListFile(const std::wstring& option);
    // A per-version folder whose version counts (the first folder that names it).
    struct FolderVersion
    {
        std::wstring folder;
        std::wstring version;
    };
    // Names in the update log every download identifier that more than one of these folders list.
    void LogDownloadIdsOfSeveralFolders(const std::vector<FolderVersion>& countedFolders);
    // A list under the keys "1", "2", ... of a section; the keys of the section it did not read are
    // named in the update log, since a gap in the numbering silently ends the list.
    StringList ReadListNamingSkippedKeys(KvUtils::CIniFile& ini, const wchar_t* section);
    // Creates the single-instance mutex on the first call; the answer is kept, since a second
    // CreateMutex would find the mutex this instance made.
    bool IsAnotherInstanceRunning();
    // The exit code of a run whose start-up screen ended with an error.
    static HRESULT ExitCodeOfStartupError(HRESULT pendingError);
    void ReadUpdateConfiguration();
    bool CheckFirmwareFile();
    void LogConfigurationFailure();
    void DeleteRows();
    std::wstring ProgramFolder() const;
    std::wstring ProgramPathWithExtension(const wchar_t* extension) const;
    void WriteLogText(const std::wstring& text);
    static void LocalDateAndTime(std::wstring& date, std::wstring& time);

    KvDeviceManager::IDevices* m_networkDevices;
    KvDeviceManager::IDevices* m_localDevices;
    KvDeviceManager::IDeviceManager* m_deviceManager;
    bool m_deviceManagerOpen;
    HANDLE m_instanceMutex;
    bool m_instanceChecked;
    bool m_otherInstance;
    HRESULT m_exitCode;
    LANGID m_uiLanguage;
    DeviceList m_deviceList;
    std::wstring m_timeOut;
    std::wstring m_firmwareVersion;
    std::wstring m_verifyDownloadId;
    std::wstring m_modelName;
    StringList m_modelNames;
    std::wstring m_firmwareFile;       // the configured file, then the per-version folders' in turn
    std::wstring m_configFirmwareFile; // UnitRefresh.ini's own, kept while its key is deleted
    std::wstring m_skipFwVerification;
    StringList m_folders;
    std::map<std::wstring, StringList> m_downloadIdsByVersion;
    std::map<std::wstring, std::wstring> m_firmwareFileByVersion;
    StringList m_userAddresses;
    StringList m_userHostNames;
    HRESULT m_pendingError;
    unsigned m_selectedCount;
    bool m_refresh;
    bool m_userMode;
    bool m_silentMode;
    CUpdateLogFile m_updateLog;
    KvDeviceManager::DeviceFunctionKinds m_functionKinds;
    // The printers found for rows of the device list file, each with the manager that owns it.
    std::vector<AddressLookupResult> m_lookupOwners;
    // The rows whose query failed in the last search, under the row lock.
    std::set<const DeviceListEntry*> m_queryFailedRows;

    // The row lock keeps query and worker threads from tearing a row the user interface copies; the
    // log lock keeps one thread's update-log text whole; the two readers and the paths say where the
    // configuration, the device list file and the update log are.
    CRITICAL_SECTION m_rowLock;
    CRITICAL_SECTION m_logLock;
    KvUtils::CIniFile m_configReader;
    KvUtils::CIniFile m_deviceListReader;
    std::wstring m_deviceListPath;
    std::wstring m_programPath;
    std::wstring m_instanceMutexName;
};

} // namespace KvTessaro
