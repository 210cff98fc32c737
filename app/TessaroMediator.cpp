// The wrapper header brings winsock2.h, which must come before windows.h.
#include "foundation/winapi/KernelApi.h"

#include "app/TessaroMediator.h"

#include <algorithm>
#include <ctime>
#include <cwchar>
#include <new>
#include <vector>

#include "foundation/logging/LogFunction.h"
#include "foundation/logging/LogModules.h"
#include "foundation/utils/CommandLine.h"
#include "foundation/utils/CriticalSectionLock.h"
#include "foundation/utils/PathUtils.h"
#include "foundation/utils/StringUtils.h"
#include "foundation/utils/UILanguage.h"

KV_LOG_SOURCE_FILE();

namespace KvTessaro
{

// Every instance creates a mutex with this name in IsAnotherInstanceRunning, and that is how a
// running instance is recognised.
const wchar_t kInstanceMutexName[] = L"MZR_B84CAE09-D148-4d00-A72B-D002481E27C4";

namespace
{

// These are the bounds, in minutes, that ReadUpdateConfiguration clamps the TimeOut value to.
constexpr int kMinTimeOutMinutes = 5;
constexpr int kMaxTimeOutMinutes = 60;

// A list of values under the keys "1", "2", ... of a section, ending at the first missing or empty key.
StringList ReadList(KvUtils::IIniFile& ini, const wchar_t* section)
{
    StringList values;
    for (unsigned key = 1;; ++key)
    {
        std::wstring value;
        // The list stops at the first key GetString cannot give. For example, with keys 1, 2 and
        // 4, only the values of 1 and 2 are returned.
        if (!ini.GetString(section, std::to_wstring(key).c_str(), value))
            break;
        values.push_back(value);
    }
    return values;
}

std::wstring ModulePath()
{
    wchar_t path[512] = {};
    const DWORD length = GetModuleFileNameW(GetModuleHandleW(nullptr), path, 512);
    // The path is empty when the call fails or fills the whole buffer, which means it was
    // truncated.
    return length > 0 && length < 512 ? std::wstring(path, length) : std::wstring();
}

} // namespace

std::wstring FormatText(const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list measure;
    // The copy is consumed by the measuring call, which leaves args unused for the real write.
    va_copy(measure, args);
    // _vscwprintf counts characters without the terminator, so the buffer gets one more. A format
    // error or an empty result gives an empty string.
    const int length = _vscwprintf(format, measure);
    va_end(measure);
    std::wstring text;
    if (length > 0)
    {
        std::vector<wchar_t> buffer(static_cast<size_t>(length) + 1);
        _vsnwprintf(buffer.data(), buffer.size(), format, args);
        text.assign(buffer.data(), static_cast<size_t>(length));
    }
    va_end(args);
    return text;
}

CTessaroMediator::CTessaroMediator()
    : m_networkDevices(nullptr),
      m_localDevices(nullptr),
      m_deviceManager(nullptr),
      m_deviceManagerOpen(false),
      m_instanceMutex(nullptr),
      m_instanceChecked(false),
      m_otherInstance(false),
      m_exitCode(S_OK),
      m_uiLanguage(KvUtils::GetUILanguage()),
      m_pendingError(S_OK),
      m_selectedCount(0),
      m_refresh(false),
      m_userMode(false),
      m_silentMode(false),
      m_functionKinds{KvDeviceManager::DeviceFunction_Management, KvDeviceManager::DeviceFunction_Fax,
                      KvDeviceManager::DeviceFunction_Scan, KvDeviceManager::DeviceFunction_Print},
      m_programPath(ModulePath()),
      m_instanceMutexName(kInstanceMutexName)
{
    // Both locks live as long as the object and are deleted last in the destructor, after Deinit
    // and the log have used them.
    InitializeCriticalSection(&m_rowLock);
    InitializeCriticalSection(&m_logLock);
}

CTessaroMediator::~CTessaroMediator()
{
    KV_LOG_FUNCTION(g_pLogTessaro, L"KvTessaro::CTessaroMediator::~CTessaroMediator");
    // The qualified call names this class's Deinit. After an earlier Deinit it only empties the
    // rows and the owners again, then stops at the closed manager.
    CTessaroMediator::Deinit();
    // The mutex handle is held for the whole life of the object, so an instance started later
    // still finds the name.
    if (m_instanceMutex != nullptr)
        g_pKernelApi->CloseHandle(m_instanceMutex);
    // A run that never opened the device manager ends without the closing line; its lines went to
    // disk as they were written.
    m_updateLog.Close();
    DeleteCriticalSection(&m_logLock);
    DeleteCriticalSection(&m_rowLock);
}

// ---------------------------------------------------------------------------------------------------
// Paths

std::wstring CTessaroMediator::ProgramFolder() const
{
    return KvUtils::CPathUtils::StripFilename(m_programPath);
}

std::wstring CTessaroMediator::ProgramPathWithExtension(const wchar_t* extension) const
{
    return KvUtils::CPathUtils::StripExtension(m_programPath) + extension;
}

// ---------------------------------------------------------------------------------------------------
// Mode, update log and device list file

HRESULT CTessaroMediator::Init()
{
    KV_LOG_FUNCTION(g_pLogTessaro, L"KvTessaro::CTessaroMediator::Init");
    KvUtils::CCommandLine commandLine(GetCommandLine());
    std::wstring deviceListOption;
    // The -c option takes precedence: with both -c and -silent, the program runs in user mode.
    const bool hasDeviceList = commandLine.GetOption(L"c", deviceListOption);
    const bool silent = commandLine.HasOption(L"silent");

    // Before the update log is opened: the running instance's log is no place for this one's lines.
    if (IsAnotherInstanceRunning())
    {
        KV_LOG_WARNING(L"Another instance is running: this one leaves the update log alone");
        // Init still returns S_OK; Main then ends the run on the same cached check.
        return S_OK;
    }
    CreateLog(ProgramPathWithExtension(L".log"));
    if (hasDeviceList)
    {
        Log(L"KRV is running in user mode\n");
        m_userMode = true;
        ReadDeviceListFile(deviceListOption);
    }
    else if (silent)
    {
        Log(L"KRV is running in silent mode.\n");
        m_silentMode = true;
    }
    else
    {
        Log(L"KRV is running in normal mode.\n");
    }
    return S_OK;
}

void CTessaroMediator::ReadDeviceListFile(const std::wstring& option)
{
    KV_LOG_FUNCTION(g_pLogTessaro, L"KvTessaro::CTessaroMediator::ReadDeviceListFile");
    // A bare file name is looked for beside the program, never in the current directory.
    m_deviceListPath = KvUtils::CPathUtils::StripFilename(option).empty() ? ProgramFolder() + L"\\" + option : option;
    // A failure is only logged; the sections are still read through the reader.
    if (m_deviceListReader.SetFileName(m_deviceListPath))
    {
        Log(L"User-specified file path is captured as %s\n", m_deviceListPath.c_str());
    }
    else
    {
        KV_LOG_ERROR(L"Failed to set user-specified file path to %s", m_deviceListPath.c_str());
        Log(L"Failed to set user-specified file path to %s\n", m_deviceListPath.c_str());
    }

    // Both lists are cleared, so a second read does not add to the first.
    m_userAddresses.clear();
    m_userHostNames.clear();
    Log(L"Reading IP addreses from user-specified file\n");
    Log(L"%s\n", std::wstring(44, L'*').c_str());
    // IP addresses come first and host names after them, both in m_userAddresses. Repeats within a
    // section are dropped, so an address listed twice is searched once.
    for (const std::wstring& address : ReadListNamingSkippedKeys(m_deviceListReader, L"IPAddress"))
    {
        if (Contains(m_userAddresses, address))
            continue;
        m_userAddresses.push_back(address);
        Log(L"%s\n", address.c_str());
    }
    Log(L"Reading hostnames from user-specified file\n");
    Log(L"%s\n", std::wstring(42, L'*').c_str());
    for (const std::wstring& hostName : ReadListNamingSkippedKeys(m_deviceListReader, L"Hostname"))
    {
        if (Contains(m_userHostNames, hostName))
            continue;
        m_userAddresses.push_back(hostName);
        // Host names are also kept on their own, so AddNotFoundRow can tell which column an entry
        // belongs in.
        m_userHostNames.push_back(hostName);
        Log(L"%s\n", hostName.c_str());
    }
}

StringList CTessaroMediator::ReadListNamingSkippedKeys(KvUtils::CIniFile& ini, const wchar_t* section)
{
    StringList values = ReadList(ini, section);
    std::wstring skipped;
    for (const std::wstring& key : ini.GetKeyNames(section))
    {
        // A key counts as read only if it is the plain number of a position the list reached. With
        // values 1 and 2 and key 3 empty, keys 1, 2 and 3 count as read, while keys 5 and 01 are
        // named as skipped.
        const unsigned number = static_cast<unsigned>(KvUtils::CStringUtils::LeadingDigits(key));
        // The key that ended the list (present but empty) lost nothing.
        const bool read = number >= 1 && number <= values.size() + 1 && key == std::to_wstring(number);
        if (!read)
            skipped += (skipped.empty() ? L"" : L", ") + key;
    }
    if (!skipped.empty())
    {
        // The function log is made only when something was skipped, so clean lists leave no trace
        // in it.
        KV_LOG_FUNCTION(g_pLogTessaro, L"KvTessaro::CTessaroMediator::ReadListNamingSkippedKeys");
        KV_LOG_WARNING(L"[%s] of %s: keys %s not read", section, ini.GetFileName().c_str(), skipped.c_str());
        Log(L"List [%s] in %s ends at missing or empty key %u! Keys not read: %s\n", section,
            ini.GetFileName().c_str(), static_cast<unsigned>(values.size() + 1), skipped.c_str());
    }
    return values;
}

void CTessaroMediator::LocalDateAndTime(std::wstring& date, std::wstring& time)
{
    date.clear();
    time.clear();
    const std::time_t now = std::time(nullptr);
    const std::tm* local = std::localtime(&now);
    // When localtime fails, both texts stay empty and the log lines just lack the date and time.
    if (local == nullptr)
        return;
    wchar_t buffer[64];
    if (wcsftime(buffer, 64, L"%Y/%m/%d ", local) > 0)
        date = buffer;
    if (wcsftime(buffer, 64, L"%H:%M:%S ", local) > 0)
        time = buffer;
}

bool CTessaroMediator::CreateLog(const std::wstring& path)
{
    KV_LOG_FUNCTION(g_pLogTessaro, L"KvTessaro::CTessaroMediator::CreateLog");
    if (path.empty())
    {
        KV_LOG_WARNING(L"Log file name not specified.");
        return false;
    }
    std::wstring date, time;
    LocalDateAndTime(date, time);
    bool open = false;
    {
        KvUtils::CCriticalSectionLock lock(m_logLock);
        // The lock keeps the open from racing a write by another thread.
        open = m_updateLog.Open(path); // appending only: the log is never truncated
    }
    if (!open)
        KV_LOG_WARNING(L"Failed to open install log file: %s", path.c_str());
    else
        Log(L"\n\nLogging started on %s at %s\n\n", date.c_str(), time.c_str());
    // The result is true even when the file could not be opened; only an empty path gives false.
    return true;
}

void CTessaroMediator::WriteLogText(const std::wstring& text)
{
    // The lock is held across the open check and the write, so CloseLog cannot close the file
    // between them.
    KvUtils::CCriticalSectionLock lock(m_logLock);
    if (!m_updateLog.IsOpen())
    {
        KV_LOG_FUNCTION(g_pLogTessaro, L"KvTessaro::CTessaroMediator::Log");
        KV_LOG_WARNING(L"Attempt to log comment when the log file is not opened");
        return;
    }
    // One write per call, so lines of different threads and processes interleave only whole; on
    // disk at once, so a run that ends abruptly keeps its lines.
    if (!m_updateLog.Append(text))
    {
        KV_LOG_FUNCTION(g_pLogTessaro, L"KvTessaro::CTessaroMediator::Log");
        KV_LOG_WARNING(L"Writing to the update log failed (error %u)", static_cast<unsigned>(GetLastError()));
    }
}

void CTessaroMediator::CloseLog()
{
    KV_LOG_FUNCTION(g_pLogTessaro, L"KvTessaro::CTessaroMediator::CloseLog");
    if (!m_updateLog.IsOpen())
        return;
    std::wstring date, time;
    LocalDateAndTime(date, time);
    // The closing line is written first, and the file is then closed under the lock.
    Log(L"\nLogging ended succesfully on %s at %s\n\n", date.c_str(), time.c_str());
    KvUtils::CCriticalSectionLock lock(m_logLock);
    m_updateLog.Close();
}

// ---------------------------------------------------------------------------------------------------
// Update configuration

void CTessaroMediator::LogConfigurationFailure()
{
    Log(L"Invalid firmware file specified.\n");
    Log(L"Failed to read configuration!\n");
    Log(L"Please check the configuration file.\n");
}

bool CTessaroMediator::CheckFirmwareFile()
{
    // A folder is no firmware file either.
    const DWORD attributes = GetFileAttributesW(m_firmwareFile.c_str());
    // The empty check comes after the GetFileAttributesW call and overrides whatever that call
    // returned.
    return !m_firmwareFile.empty() && attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool CTessaroMediator::InitFromFile()
{
    KV_LOG_FUNCTION_BOOL(g_pLogTessaro, L"KvTessaro::CTessaroMediator::InitFromFile");
    const std::wstring configPath = ProgramPathWithExtension(L".ini");
    // The reader goes back to the program's own .ini file, because
    // PopulateFirmwareDownloadIDsmapping on an earlier pass left it on a folder's file.
    m_configReader.SetFileName(configPath);
    // A missing configuration is only logged; the reads below then find nothing and the model
    // check ends the pass.
    if (GetFileAttributesW(configPath.c_str()) == INVALID_FILE_ATTRIBUTES)
        KV_LOG_ERROR(L"Update configuration %s cannot be read (error %u)", configPath.c_str(), GetLastError());

    // Maps from an earlier pass must not outlive a configuration that no longer verifies identifiers.
    m_downloadIdsByVersion.clear();
    m_firmwareFileByVersion.clear();

    m_modelNames = ReadListNamingSkippedKeys(m_configReader, L"ModelName");
    if (m_modelNames.empty())
    {
        KV_LOG_ERROR(L"Missing printer modelname!");
        Log(L"Missing printer modelname! Please check the configuration file\n");
        return KV_LOG_RETURN(false);
    }
    // The displayed model is the first one listed, taken before sorting. For example, B, A, B
    // gives the model B and the search list {A, B}.
    m_modelName = m_modelNames.front();
    Log(L"Printer model: %s\n", m_modelName.c_str());
    m_modelNames.sort();
    m_modelNames.unique();

    // The configuration is read before the folder check because it sets m_verifyDownloadId.
    ReadUpdateConfiguration();

    // Only the exact text 1 turns verification on.
    if (m_verifyDownloadId == L"1")
    {
        m_folders = ReadListNamingSkippedKeys(m_configReader, L"FolderList");
        if (m_folders.empty())
        {
            KV_LOG_ERROR(L"Empty folder list!");
            Log(L"Empty folder list! Please check the configuration file\n");
            return KV_LOG_RETURN(false);
        }
        if (!PopulateFirmwareDownloadIDsmapping())
            return KV_LOG_RETURN(false);
    }

    // After the folders have been read, this checks the last folder's UpdateFile, or else the base
    // configuration's own file.
    if (!CheckFirmwareFile())
    {
        KV_LOG_ERROR(L"Invalid firmware file specified!");
        LogConfigurationFailure();
        return KV_LOG_RETURN(false);
    }

    if (m_userMode && m_userAddresses.empty())
    {
        KV_LOG_ERROR(L"Invalid user-specified file!\n");
        Log(L"Failed to read user-specified file!\n");
        Log(L"Please check the user-specified file.\n");
        Log(L"Remember to enclose the full path that contains space with double quote, for e.g -c "
            L"\"C:\\My Document\\printer.txt\"\n");
        g_pKernelApi->Sleep(10);
        return KV_LOG_RETURN(false);
    }
    return KV_LOG_RETURN(true);
}

void CTessaroMediator::ReadUpdateConfiguration()
{
    std::wstring value;
    if (m_configReader.GetString(L"DeviceInfo", L"TimeOut", value))
    {
        m_timeOut = value;
        // The clamp works on the number read from the text. When that number is in range, the
        // original text is kept. For example, 3 becomes "5", 90 becomes "60" and 15 stays "15".
        const int minutes = KvUtils::CStringUtils::LeadingDigits(value);
        Log(L"Timeout: %d\n", minutes);
        if (minutes < kMinTimeOutMinutes)
        {
            m_timeOut = L"5";
            Log(L"Timeout is set too low! Adjusted to 5 mins (min timeout value)\n");
        }
        else if (minutes > kMaxTimeOutMinutes)
        {
            m_timeOut = L"60";
            Log(L"Timeout is set too high! Adjust to 60 mins (max timeout value)\n");
        }
    }
    else
    {
        // Without a time-out the validation would give up at its first poll, while the printer is
        // still installing, and the end message would ask for a power cycle in the middle of it.
        m_timeOut = L"5";
        Log(L"Timeout is not set! Adjusted to 5 mins (min timeout value)\n");
    }
    if (m_configReader.GetString(L"DeviceInfo", L"VerifyDownloadID", value))
    {
        m_verifyDownloadId = value;
        Log(L"VerifyDownloadID: %s\n", value == L"1" ? L"true" : L"false");
    }
    if (m_configReader.GetString(L"DeviceInfo", L"UpdateFile", value))
        m_configFirmwareFile = ProgramFolder() + L"\\" + value;
    // The folders of an earlier pass wrote their files here: a deleted key keeps this file's own.
    m_firmwareFile = m_configFirmwareFile;
    if (m_configReader.GetString(L"DeviceInfo", L"SkipFWVerification", value))
    {
        m_skipFwVerification = value;
        Log(L"Skip Firmware verificaton: %s\n", value == L"1" ? L"true" : L"false");
    }
}

bool CTessaroMediator::PopulateFirmwareDownloadIDsmapping()
{
    KV_LOG_FUNCTION_BOOL(g_pLogTessaro, L"KvTessaro::CTessaroMediator::PopulateFirmwareDownloadIDsmapping");
    // Each folder's configuration has the same file name as the program's own .ini.
    const std::wstring fileName = KvUtils::CPathUtils::GetFileName(ProgramPathWithExtension(L".ini"));
    const std::wstring baseFolder = ProgramFolder();
    m_downloadIdsByVersion.clear();
    m_firmwareFileByVersion.clear();
    std::vector<FolderVersion> countedFolders;
    for (const std::wstring& folder : m_folders)
    {
        // The reader is pointed at each folder's file in turn and stays on the last one when the
        // loop ends.
        m_configReader.SetFileName(baseFolder + L"\\" + folder + L"\\" + fileName);
        std::wstring value;
        // A folder without an UpdateFile key keeps the file of the folder before it, or the base
        // configuration's file, and that file is what its version maps to.
        if (m_configReader.GetString(L"DeviceInfo", L"UpdateFile", value))
        {
            m_firmwareFile = baseFolder + L"\\" + folder + L"\\" + value;
            if (!CheckFirmwareFile())
            {
                KV_LOG_ERROR(L"Invalid firmware file specified!");
                LogConfigurationFailure();
                return KV_LOG_RETURN(false);
            }
        }
        std::wstring version;
        if (!m_configReader.GetString(L"DeviceInfo", L"FirmwareVersion", version))
        {
            KV_LOG_ERROR(L"Missing firmware version");
            Log(L"Missing firmware version! Please check the configuration file\n");
            return KV_LOG_RETURN(false);
        }
        // When the loop ends, m_firmwareVersion holds the last folder's version.
        m_firmwareVersion = version;
        Log(L"Firmware version: %s\n", version.c_str());
        StringList downloadIds = ReadListNamingSkippedKeys(m_configReader, L"DownloadID");
        if (downloadIds.empty())
        {
            KV_LOG_ERROR(L"Missing download ID!");
            Log(L"Missing download ID! Please check the configuration file\n");
            return KV_LOG_RETURN(false);
        }
        // The first folder that names a version keeps it.
        if (m_downloadIdsByVersion.emplace(version, downloadIds).second)
            countedFolders.push_back(FolderVersion{folder, version});
        // emplace never overwrites, so a version keeps the file of the first folder that named it.
        m_firmwareFileByVersion.emplace(version, m_firmwareFile);
    }
    LogDownloadIdsOfSeveralFolders(countedFolders);
    return KV_LOG_RETURN(true);
}

bool CTessaroMediator::FindTargetVersion(const std::wstring& downloadId, std::wstring& version) const
{
    // The newest version as a person reads it, not the last in the map's text order: of 2.9.0 and
    // 2.10.0 that would be 2.9.0, and every run would take such a printer back to it.
    bool found = false;
    for (const auto& listed : m_downloadIdsByVersion)
    {
        // An empty identifier never matches, and version is written only when a match is found;
        // otherwise the caller's value stays as it was.
        if (downloadId.empty() || !Contains(listed.second, downloadId))
            continue;
        if (!found || KvUtils::CStringUtils::CompareVersions(listed.first, version) > 0)
            version = listed.first;
        found = true;
    }
    return found;
}

void CTessaroMediator::LogDownloadIdsOfSeveralFolders(const std::vector<FolderVersion>& countedFolders)
{
    // Each identifier with the folders that list it, named in the order the folders first list them.
    std::map<std::wstring, std::vector<size_t>> foldersById;
    StringList order;
    for (size_t index = 0; index < countedFolders.size(); ++index)
        for (const std::wstring& id : m_downloadIdsByVersion.at(countedFolders[index].version))
        {
            std::vector<size_t>& folders = foldersById[id];
            // order records each identifier once, when it is first met, so the log follows the
            // order of the folders.
            if (folders.empty())
                order.push_back(id);
            // An identifier listed twice in one folder adds that folder's index only once. For
            // example, X in folders 0 and 1 gives {0, 1} and is logged, while X twice in folder 0
            // gives {0} and is not.
            if (folders.empty() || folders.back() != index)
                folders.push_back(index);
        }
    for (const std::wstring& id : order)
    {
        const std::vector<size_t>& folders = foldersById[id];
        // Identifiers of a single folder are not logged. Folders that repeat an earlier version
        // are not in countedFolders at all.
        if (folders.size() < 2)
            continue;
        std::wstring names;
        for (size_t index : folders)
            names += (names.empty() ? L"" : L", ") + countedFolders[index].folder + L" (" +
                     countedFolders[index].version + L")";
        std::wstring version;
        FindTargetVersion(id, version);
        Log(L"Download ID %s is listed in more than one folder: %s; version %s is used\n", id.c_str(), names.c_str(),
            version.c_str());
    }
}

void CTessaroMediator::AssignUnverifiedFirmware(DeviceListEntry& row)
{
    // Without verification, every row gets the single firmware file the configuration points at.
    if (m_verifyDownloadId != L"1")
        row.FirmwareFile = m_firmwareFile;
}

bool CTessaroMediator::IsUpdateValidated(const std::wstring& targetVersion, const std::wstring& versionBefore,
                                         const std::wstring& reportedVersion)
{
    // With no reported version the update is never validated. With a target, only an exact match
    // counts: for example, target 2.1 and report 2.1 gives true.
    if (reportedVersion.empty())
        return false;
    if (!targetVersion.empty())
        return reportedVersion == targetVersion;
    // Whether the printer restarted says nothing: one that rejects a file restarts just the same.
    return !versionBefore.empty() && reportedVersion != versionBefore;
}

// ---------------------------------------------------------------------------------------------------
// Device list

DeviceListEntry* CTessaroMediator::AddNewDeviceToList()
{
    // With nothrow a failed allocation gives null, and every caller then skips the row.
    DeviceListEntry* row = new (std::nothrow) DeviceListEntry();
    if (row == nullptr)
        return nullptr;
    KvUtils::CCriticalSectionLock lock(m_rowLock);
    m_deviceList.push_back(row);
    return row;
}

HRESULT CTessaroMediator::Select(DeviceListEntry* entry)
{
    if (entry == nullptr)
        return S_OK;
    KvUtils::CCriticalSectionLock lock(m_rowLock);
    // Rows are matched by serial number, and only the first row with that serial takes the flag.
    for (DeviceListEntry* row : m_deviceList)
    {
        if (row->SerialNumber == entry->SerialNumber)
        {
            row->Selected = entry->Selected;
            break;
        }
    }
    return S_OK;
}

void CTessaroMediator::StartUpdate()
{
    {
        KvUtils::CCriticalSectionLock lock(m_rowLock);
        m_selectedCount = 0;
        for (DeviceListEntry* row : m_deviceList)
        {
            if (!row->Selected)
                continue;
            // Selected rows become Updating here, and m_selectedCount is counted again from them.
            row->Status = Updating;
            ++m_selectedCount;
        }
    }
    // The colleague is notified after the lock is released.
    GetTessaroColleague().NotifyMediatorUpdate();
}

void CTessaroMediator::CancelUpdate()
{
    {
        KvUtils::CCriticalSectionLock lock(m_rowLock);
        for (DeviceListEntry* row : m_deviceList)
            if (row->Selected)
                row->Status = Ready;
    }
    GetTessaroColleague().NotifyMediatorUpdate();
}

bool CTessaroMediator::Shutdown(bool force)
{
    if (force)
        return true;
    KvUtils::CCriticalSectionLock lock(m_rowLock);
    for (const DeviceListEntry* row : m_deviceList)
        if (row->Status == Updating)
            return false;
    return true;
}

void CTessaroMediator::SetRefresh(bool refresh)
{
    m_refresh = refresh;
}

LANGID CTessaroMediator::GetUILanguage()
{
    return m_uiLanguage;
}

DeviceList& CTessaroMediator::GetDeviceList()
{
    // This returns the list itself, not a copy; the helpers below are the ones that take
    // m_rowLock.
    return m_deviceList;
}

const std::wstring& CTessaroMediator::GetModelName()
{
    return m_modelName;
}

const std::wstring& CTessaroMediator::GetFirmwareVersion()
{
    return m_firmwareVersion;
}

const std::wstring& CTessaroMediator::GetUpdateFile()
{
    return m_firmwareFile;
}

void CTessaroMediator::GetDeviceListCopy(DeviceListCopy& rows)
{
    rows.clear();
    KvUtils::CCriticalSectionLock lock(m_rowLock);
    // The rows are copied by value under the lock, so the caller reads them without holding it.
    for (const DeviceListEntry* row : m_deviceList)
        rows.push_back(*row);
}

void CTessaroMediator::UpdateRow(DeviceListEntry* row, const std::function<void(DeviceListEntry&)>& change)
{
    if (row == nullptr)
        return;
    KvUtils::CCriticalSectionLock lock(m_rowLock);
    // The change runs under the row lock, so it sees and leaves the row whole for other threads.
    change(*row);
}

DeviceListEntry CTessaroMediator::CopyRow(const DeviceListEntry* row)
{
    if (row == nullptr)
        return DeviceListEntry();
    KvUtils::CCriticalSectionLock lock(m_rowLock);
    return *row;
}

std::vector<DeviceListEntry*> CTessaroMediator::PickRows(const std::function<bool(const DeviceListEntry&)>& condition)
{
    std::vector<DeviceListEntry*> picked;
    KvUtils::CCriticalSectionLock lock(m_rowLock);
    for (DeviceListEntry* row : m_deviceList)
        if (condition(*row))
            picked.push_back(row);
    return picked;
}

void CTessaroMediator::DeleteRows()
{
    KvUtils::CCriticalSectionLock lock(m_rowLock);
    // Only the row objects are freed here; the devices they point to are not touched.
    for (DeviceListEntry* row : m_deviceList)
        delete row;
    m_deviceList.clear();
    // m_queryFailedRows is emptied together with the rows.
    m_queryFailedRows.clear();
}

// ---------------------------------------------------------------------------------------------------
// Main loop

int CTessaroMediator::ShowScreen(int screen, ...)
{
    va_list args;
    va_start(args, screen);
    // The arguments after screen are passed on as a va_list together with the features object.
    const int result = GetTessaroColleague().ShowScreenV(GetFeaturesObject(), screen, args);
    va_end(args);
    return result;
}

HRESULT CTessaroMediator::Main()
{
    KV_LOG_FUNCTION(g_pLogTessaro, L"KvTessaro::CTessaroMediator::Main");
    if (IsAnotherInstanceRunning())
        return KV_LOG_RETURN(static_cast<HRESULT>(ERROR_ALREADY_EXISTS));
    if (GetPseudo())
    {
        // The pseudo mode shows only the pseudo main screen, with the system default language, and
        // does no device work.
        ShowScreen(KvBusinessLogic::Screen_PseudoMain, static_cast<int>(GetSystemDefaultLangID()), 1);
        return S_OK;
    }
    return KV_LOG_RETURN(RunStateMachine());
}

bool CTessaroMediator::IsAnotherInstanceRunning()
{
    if (!m_instanceChecked)
    {
        m_instanceChecked = true;
        // CreateMutex sets ERROR_ALREADY_EXISTS when the name is already taken, and GetLastError
        // is read straight after it. The result is cached, so the check runs only once.
        m_instanceMutex = g_pKernelApi->CreateMutex(nullptr, FALSE, m_instanceMutexName.c_str());
        m_otherInstance = m_instanceMutex != nullptr && GetLastError() == ERROR_ALREADY_EXISTS;
    }
    return m_otherInstance;
}

HRESULT CTessaroMediator::ExitCodeOfStartupError(HRESULT pendingError)
{
    // Only kErrorNotSupported maps to kExitConfigurationUnusable; kErrorSearchFailed and any other
    // error give kExitInitializationFailed.
    return pendingError == kErrorNotSupported ? kExitConfigurationUnusable : kExitInitializationFailed;
}

HRESULT CTessaroMediator::RunStateMachine()
{
    KV_LOG_FUNCTION(g_pLogTessaro, L"KvTessaro::CTessaroMediator::RunStateMachine");
    // The silent mode skips the screens and the state machine entirely.
    if (m_silentMode)
        return KV_LOG_RETURN(RunSilently());
    m_exitCode = S_OK;
    State state = State_Initialize;
    for (;;)
    {
        switch (state)
        {
        case State_Initialize:
            state = ProcessInitialize();
            break;
        case State_MainScreen:
            state = ProcessMainScreen();
            // After a refresh, the next pass rebuilds everything from State_Initialize. The flag
            // is cleared only after Deinit, so the update log stays open across the refresh.
            if (m_refresh)
            {
                Log(L"User selected <Refresh> button\n");
                Deinit();
                m_refresh = false;
                state = State_Initialize;
            }
            break;
        case State_End:
        default:
            return KV_LOG_RETURN(m_exitCode);
        }
    }
}

CTessaroMediator::State CTessaroMediator::ProcessInitialize()
{
    KV_LOG_FUNCTION(g_pLogTessaro, L"KvTessaro::CTessaroMediator::ProcessInitialize");
    const int startup = ShowScreen(KvBusinessLogic::Screen_Startup);
    // m_pendingError is checked only after the start-up screen has returned.
    if (m_pendingError != S_OK)
    {
        ShowScreen(KvBusinessLogic::Screen_Error, m_pendingError);
        // A script that started the program must not read the error screen as success.
        m_exitCode = ExitCodeOfStartupError(m_pendingError);
        return State_End;
    }
    // Anything other than a completed start-up, such as a cancel, ends the run with the current
    // exit code.
    return startup == KvBusinessLogic::kStartupCompleted ? State_MainScreen : State_End;
}

CTessaroMediator::State CTessaroMediator::ProcessMainScreen()
{
    KV_LOG_FUNCTION(g_pLogTessaro, L"KvTessaro::CTessaroMediator::ProcessMainScreen");
    ShowScreen(KvBusinessLogic::Screen_Main);
    // The run ends when the main screen returns, unless m_refresh was set while it was shown.
    return State_End;
}

} // namespace KvTessaro
