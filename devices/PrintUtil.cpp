/*
 * Wraps the print spooler calls the device manager uses to find, inspect and remove printers. It
 * locates a local printer by device instance identifier, reads and writes its PnPData values,
 * names its driver and purges its jobs. It also deletes a driver together with its port monitor
 * and its folder under the driver directory. Each call opens its own printer handle through
 * CPrinter, which closes it on every way out, and sizes its buffers with a query call before the
 * real one. Failures are mapped to DevMgrError codes.
 */
#include "devices/PrintUtil.h"

#include <new>
#include <vector>

#include "devices/DeviceErrors.h"
#include "devices/DeviceManagerInternal.h"
#include "foundation/utils/FileUtils.h"
#include "foundation/utils/PathUtils.h"
#include "foundation/utils/PrintUtils.h"
#include "foundation/utils/SafePathSegment.h"
#include "foundation/winapi/KernelApi.h"
#include "foundation/winapi/SpoolerApi.h"

namespace KvDeviceManager
{

using namespace KvErrorCode;

KV_DEVMGR_LOG_SOURCE_FILE(L"PrintUtil");

namespace
{

// A driver still in use is retried up to five times, two seconds apart, so a removal can wait 8
// seconds before it gives up.
const int kDriverDeleteAttempts = 5;
const DWORD kDriverDeletePauseMs = 2000;
// A job purge runs up to 10 rounds of 10 checks one second apart, which is up to 100 seconds of
// waiting while jobs remain.
const int kPurgeRounds = 10;
const int kPurgeChecksPerRound = 10;
const DWORD kPurgeCheckPauseMs = 1000;
// Win32 error codes named after their meaning, compared with GetLastError after driver and monitor
// deletion.
const DWORD kErrorPrinterDriverInUse = 3001;
const DWORD kErrorPrintMonitorInUse = 3008;
const DWORD kErrorSuccessRebootRequired = 3010;
const DWORD kErrorSuccessRestartRequired = 3011;

// The spooler takes writable name pointers.
std::vector<wchar_t> Writable(const std::wstring& text)
{
    std::vector<wchar_t> copy(text.begin(), text.end());
    copy.push_back(L'\0');
    return copy;
}

bool IsEmpty(const wchar_t* text)
{
    return text == nullptr || *text == L'\0';
}

// A printer handle closed on every way out; a failing close is only logged.
class CPrinter
{
public:
    CPrinter(const wchar_t* name, DWORD access)
    {
        std::vector<wchar_t> writable = Writable(name);
        PRINTER_DEFAULTSW defaults = {nullptr, nullptr, access};
        // An access of 0 passes no defaults, so the spooler opens with its default access; a
        // failed open leaves a null handle, which every caller checks.
        if (!g_pSpoolerApi->OpenPrinter(writable.data(), &m_handle, access != 0 ? &defaults : nullptr))
            m_handle = nullptr;
    }
    ~CPrinter()
    {
        if (m_handle != nullptr && !g_pSpoolerApi->ClosePrinter(m_handle))
        {
            KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::CPrintUtil::ClosePrinter");
            KV_LOG_ERROR(L"ClosePrinter failed with err = %d", static_cast<int>(GetLastError()));
        }
    }
    CPrinter(const CPrinter&) = delete;
    CPrinter& operator=(const CPrinter&) = delete;
    HANDLE Get() const { return m_handle; }

private:
    HANDLE m_handle = nullptr;
};

bool HasJobs(HANDLE printer)
{
    DWORD needed = 0;
    DWORD returned = 0;
    // Asks for one job starting from the first. Only a successful answer that needs no buffer
    // means the queue is empty; a failing EnumJobs counts as jobs left.
    return !(g_pSpoolerApi->EnumJobs(printer, 0, 1, 1, nullptr, 0, &needed, &returned) && needed == 0);
}

void RemoveDriverFolder(const std::wstring& hardwareId)
{
    KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::CPrintUtil::RemoveDriverFolder");
    // Every exception is caught here, so this cleanup after a driver deletion never replaces the
    // deletion's result.
    try
    {
        if (hardwareId.empty())
            return;
        const std::wstring folderName = CPrintUtil::DriverFolderName(hardwareId);
        if (folderName.empty())
        {
            // Never let a hardware identifier name the driver directory itself or a place above it.
            KV_LOG_ERROR(L"Driver folder of hardware id %s refused: not a single folder name", hardwareId.c_str());
            return;
        }
        DWORD needed = 0;
        // Size query first; with a zero size there is no directory to search.
        g_pSpoolerApi->GetPrinterDriverDirectory(nullptr, nullptr, 1, nullptr, 0, &needed);
        if (needed == 0)
            return;
        // One extra zeroed wchar_t past what the spooler writes makes sure the directory text ends
        // in a NUL.
        std::vector<BYTE> buffer(needed + sizeof(wchar_t), 0);
        if (!g_pSpoolerApi->GetPrinterDriverDirectory(nullptr, nullptr, 1, buffer.data(), needed, &needed))
            return;
        const std::wstring directory(reinterpret_cast<const wchar_t*>(buffer.data()));
        if (directory.empty())
            return;
        const std::wstring folder = KvUtils::CPathUtils::CombinePath(directory, folderName);
        if (KvUtils::CPathUtils::DirectoryExists(folder))
            KvUtils::CFileUtils::RemoveDirectoryTree(folder, true);
    }
    catch (...)
    {
        KV_LOG_EXCEPTION(L"Exception while removing the driver folder");
    }
}

} // namespace

std::wstring CPrintUtil::DriverFolderName(const std::wstring& hardwareId)
{
    // Keeps what follows the last backslash and turns each '&' into '_': "ROOT\AB&CD" gives
    // "AB_CD", and an id with no backslash is used whole. A result that IsSafePathSegment refuses
    // becomes empty, which callers take as a refusal.
    const size_t slash = hardwareId.rfind(L'\\');
    std::wstring name = slash == std::wstring::npos ? hardwareId : hardwareId.substr(slash + 1);
    for (wchar_t& c : name)
        if (c == L'&')
            c = L'_';
    return KvUtils::IsSafePathSegment(name) ? name : std::wstring();
}

HRESULT CPrintUtil::FindPrinterName(const wchar_t* deviceInstanceId, std::wstring& printerName)
{
    KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::CPrintUtil::FindPrinterName");
    if (IsEmpty(deviceInstanceId))
        return KV_LOG_RETURN(DevMgrError_InvalidArg);
    try
    {
        DWORD needed = 0;
        DWORD returned = 0;
        // PRINTER_INFO_5 carries the names; the first call only learns the buffer size, and a zero
        // size counts as failure.
        g_pSpoolerApi->EnumPrinters(PRINTER_ENUM_LOCAL, nullptr, 5, nullptr, 0, &needed, &returned);
        if (needed == 0)
            return KV_LOG_RETURN(DevMgrError_SystemCallFailed);
        std::vector<BYTE> buffer(needed, 0);
        if (!g_pSpoolerApi->EnumPrinters(PRINTER_ENUM_LOCAL, nullptr, 5, buffer.data(), needed, &needed, &returned))
            return KV_LOG_RETURN(DevMgrError_SystemCallFailed);
        const auto* printers = reinterpret_cast<const PRINTER_INFO_5W*>(buffer.data());
        for (DWORD i = 0; i < returned; ++i)
        {
            if (IsEmpty(printers[i].pPrinterName))
                continue;
            std::wstring id;
            // A printer whose PnPData value cannot be read is skipped; the first printer whose
            // DeviceInstanceId matches, ignoring case, wins.
            if (GetPrinterDataValue(printers[i].pPrinterName, L"PnPData", L"DeviceInstanceId", id) == S_OK &&
                _wcsicmp(id.c_str(), deviceInstanceId) == 0)
            {
                printerName = printers[i].pPrinterName;
                return KV_LOG_RETURN(S_OK);
            }
        }
        return KV_LOG_RETURN(DevMgrError_DeviceNotFound);
    }
    catch (const std::bad_alloc&)
    {
        return KV_LOG_RETURN(DevMgrError_OutOfMemory);
    }
}

HRESULT CPrintUtil::GetPrinterDataValue(const wchar_t* printerName, const wchar_t* keyName, const wchar_t* valueName,
                                        std::wstring& value)
{
    KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::CPrintUtil::GetPrinterDataValue");
    if (IsEmpty(printerName) || IsEmpty(keyName) || IsEmpty(valueName))
    {
        KV_LOG_ERROR(L"GetPrinterDataValue - Invalid parameter");
        return KV_LOG_RETURN(DevMgrError_InvalidArg);
    }
    // A failed open is reported as DevMgrError_InvalidArg, the same as an empty argument.
    const CPrinter printer(printerName, 0);
    if (printer.Get() == nullptr)
    {
        KV_LOG_ERROR(L"GetPrinterDataValue - OpenPrinter(%s) failed", printerName);
        return KV_LOG_RETURN(DevMgrError_InvalidArg);
    }
    try
    {
        DWORD type = 0;
        DWORD needed = 0;
        // Size query with no buffer: a stored value answers ERROR_MORE_DATA, with its byte size in
        // needed and its type in type.
        const DWORD answer = g_pSpoolerApi->GetPrinterDataEx(printer.Get(), keyName, valueName, &type, nullptr, 0, &needed);
        if (answer == ERROR_ACCESS_DENIED)
        {
            KV_LOG_ERROR(L"GetPrinterDataValue - GetPrinterDataEx() failed : Access denied");
            return KV_LOG_RETURN(DevMgrError_AccessDenied);
        }
        if (answer == ERROR_FILE_NOT_FOUND)
        {
            KV_LOG_ERROR(L"GetPrinterDataValue - GetPrinterDataEx() failed : file not found");
            return KV_LOG_RETURN(DevMgrError_PrinterDataNotFound);
        }
        // An empty value answers the size query with success and a size of 0.
        if (answer != ERROR_MORE_DATA && !(answer == ERROR_SUCCESS && needed == 0))
            return KV_LOG_RETURN(DevMgrError_SystemCallFailed);
        // Only REG_SZ is accepted, even for an empty value.
        if (type != REG_SZ)
        {
            KV_LOG_ERROR(L"GetPrinterDataValue - GetPrinterDataEx() failed : Wrong data type");
            return KV_LOG_RETURN(DevMgrError_PrinterDataWrongType);
        }
        if (needed == 0)
        {
            KV_LOG_ERROR(L"GetPrinterDataValue - GetPrinterDataEx() failed : cbData == 0");
            value.clear();
            return KV_LOG_RETURN(S_OK);
        }
        std::vector<BYTE> data(needed, 0);
        DWORD read = 0;
        if (g_pSpoolerApi->GetPrinterDataEx(printer.Get(), keyName, valueName, &type, data.data(), needed, &read) !=
            ERROR_SUCCESS)
        {
            KV_LOG_ERROR(L"GetPrinterDataValue - GetPrinterDataEx() failed the 2nd time");
            return KV_LOG_RETURN(DevMgrError_SystemCallFailed);
        }
        // needed counts bytes and includes the terminator when one is stored: "AB" is 6 bytes,
        // read as 3 units "AB\0", and the one trailing NUL is dropped to leave "AB".
        std::wstring text(reinterpret_cast<const wchar_t*>(data.data()), needed / sizeof(wchar_t));
        if (!text.empty() && text.back() == L'\0')
            text.pop_back();
        value.swap(text);
        return KV_LOG_RETURN(S_OK);
    }
    catch (...)
    {
        KV_LOG_ERROR(L"GetPrinterDataValue - GetPrinterDataEx() exception thrown");
        return KV_LOG_RETURN(DevMgrError_OutOfMemory);
    }
}

HRESULT CPrintUtil::GetPrinterDriverName(const wchar_t* printerName, std::wstring& driverName)
{
    KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::CPrintUtil::GetPrinterDriverName");
    if (IsEmpty(printerName))
        return KV_LOG_RETURN(DevMgrError_InvalidArg);
    const CPrinter printer(printerName, 0);
    if (printer.Get() == nullptr)
        return KV_LOG_RETURN(DevMgrError_InvalidArg);
    try
    {
        DWORD needed = 0;
        // Level 1 gives only the driver name; the size query's own failure is expected, and only a
        // zero size stops here.
        g_pSpoolerApi->GetPrinterDriver(printer.Get(), nullptr, 1, nullptr, 0, &needed);
        if (needed == 0)
            return KV_LOG_RETURN(DevMgrError_SystemCallFailed);
        std::vector<BYTE> buffer(needed, 0);
        if (!g_pSpoolerApi->GetPrinterDriver(printer.Get(), nullptr, 1, buffer.data(), needed, &needed))
            return KV_LOG_RETURN(DevMgrError_SystemCallFailed);
        const auto* info = reinterpret_cast<const DRIVER_INFO_1W*>(buffer.data());
        driverName = info->pName != nullptr ? info->pName : L"";
        return KV_LOG_RETURN(S_OK);
    }
    catch (const std::bad_alloc&)
    {
        return KV_LOG_RETURN(DevMgrError_OutOfMemory);
    }
}

HRESULT CPrintUtil::UninstallPrinterDriver(const wchar_t* driverName)
{
    KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::CPrintUtil::UninstallPrinterDriver");
    if (IsEmpty(driverName))
        return KV_LOG_RETURN(DevMgrError_InvalidArg);
    try
    {
        DWORD needed = 0;
        DWORD returned = 0;
        // The size query is expected to fail with the needed size; a success or a zero size ends
        // here as DevMgrError_SystemCallFailed.
        if (g_pSpoolerApi->EnumPrinterDrivers(nullptr, nullptr, 6, nullptr, 0, &needed, &returned) || needed == 0)
            return KV_LOG_RETURN(DevMgrError_SystemCallFailed);
        std::vector<BYTE> buffer(needed, 0);
        if (!g_pSpoolerApi->EnumPrinterDrivers(nullptr, nullptr, 6, buffer.data(), needed, &needed, &returned))
            return KV_LOG_RETURN(DevMgrError_DeviceNotFound);
        // Level 6 carries the monitor and hardware id used after deletion; the first name match,
        // ignoring case, is taken.
        const auto* drivers = reinterpret_cast<const DRIVER_INFO_6W*>(buffer.data());
        const DRIVER_INFO_6W* entry = nullptr;
        for (DWORD i = 0; i < returned && entry == nullptr; ++i)
            if (drivers[i].pName != nullptr && _wcsicmp(drivers[i].pName, driverName) == 0)
                entry = &drivers[i];
        if (entry == nullptr)
            return KV_LOG_RETURN(DevMgrError_DeviceNotFound);
        // Copied into strings before deletion; the hardware id chooses the driver folder removed
        // afterwards.
        const std::wstring name = entry->pName;
        const std::wstring monitor = entry->pMonitorName != nullptr ? entry->pMonitorName : L"";
        const std::wstring hardwareId = entry->pszHardwareID != nullptr ? entry->pszHardwareID : L"";

        HRESULT hr = DevMgrError_SystemCallFailed;
        for (int attempt = 1; attempt <= kDriverDeleteAttempts; ++attempt)
        {
            if (attempt > 1)
                g_pKernelApi->Sleep(kDriverDeletePauseMs);
            std::vector<wchar_t> writable = Writable(name);
            // On success, the driver's monitor, if it names one, is uninstalled and its result
            // becomes the result.
            if (g_pSpoolerApi->DeletePrinterDriverEx(nullptr, nullptr, writable.data(), DPD_DELETE_UNUSED_FILES, 0))
            {
                hr = monitor.empty() ? S_OK : UninstallMonitor(monitor.c_str());
                break;
            }
            const DWORD error = GetLastError();
            // Only an in-use driver is retried; if all five attempts find it in use, the result is
            // DevMgrError_AccessDenied.
            if (error == kErrorPrinterDriverInUse)
            {
                KV_LOG_WARNING(L"DeletePrinterDriverEx(%s) returned ERROR_PRINTER_DRIVER_IN_USE", name.c_str());
                hr = DevMgrError_AccessDenied;
                continue;
            }
            // A deletion that needs a reboot or restart ends the loop without uninstalling the
            // monitor.
            if (error == kErrorSuccessRebootRequired || error == kErrorSuccessRestartRequired)
                hr = DevMgrError_RebootRequired;
            else
            {
                KV_LOG_ERROR(L"DeletePrinterDriverEx(%s) failed with err = %d", name.c_str(), static_cast<int>(error));
                hr = DevMgrError_SystemCallFailed;
            }
            break;
        }
        // The driver folder is removed whatever the deletion's result, even after a failure.
        RemoveDriverFolder(hardwareId);
        return KV_LOG_RETURN(hr);
    }
    catch (const std::bad_alloc&)
    {
        return KV_LOG_RETURN(DevMgrError_OutOfMemory);
    }
}

HRESULT CPrintUtil::DeleteAllPrintJobs(const wchar_t* printerName)
{
    KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::CPrintUtil::DeleteAllPrintJobs");
    if (IsEmpty(printerName))
        return KV_LOG_RETURN(DevMgrError_InvalidArg);
    const CPrinter printer(printerName, PRINTER_ACCESS_ADMINISTER);
    if (printer.Get() == nullptr)
        return KV_LOG_RETURN(DevMgrError_SystemCallFailed);
    // An empty queue needs no purge and succeeds at once.
    if (!HasJobs(printer.Get()))
        return KV_LOG_RETURN(S_OK);
    HRESULT hr = DevMgrError_SystemCallFailed;
    bool jobsLeft = true;
    // Each round purges, then checks once a second for up to 10 seconds; both loops stop as soon
    // as a check finds the queue empty. The result is S_OK if any purge call succeeded, even when
    // jobs remain after all rounds.
    for (int round = 0; round < kPurgeRounds && jobsLeft; ++round)
    {
        KV_LOG_INFO(0, L"Attempting to delete print jobs for printer %s", printerName);
        if (g_pSpoolerApi->SetPrinter(printer.Get(), 0, nullptr, PRINTER_CONTROL_PURGE))
            hr = S_OK;
        else
            KV_LOG_ERROR(L"SetPrinter failed with err = %d", static_cast<int>(GetLastError()));
        for (int check = 0; check < kPurgeChecksPerRound && jobsLeft; ++check)
        {
            g_pKernelApi->Sleep(kPurgeCheckPauseMs);
            jobsLeft = HasJobs(printer.Get());
        }
    }
    return KV_LOG_RETURN(hr);
}

HRESULT CPrintUtil::UninstallMonitor(const wchar_t* monitorName)
{
    KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::CPrintUtil::UninstallMonitor");
    if (IsEmpty(monitorName))
        return KV_LOG_RETURN(DevMgrError_InvalidArg);
    std::vector<wchar_t> writable = Writable(monitorName);
    if (g_pSpoolerApi->DeleteMonitor(nullptr, nullptr, writable.data()))
        return KV_LOG_RETURN(S_OK);
    const DWORD error = GetLastError();
    if (error == kErrorPrintMonitorInUse)
        return KV_LOG_RETURN(S_OK);  // another driver still uses it: it stays, and that is fine
    // A success that needs a reboot or restart comes back as DevMgrError_RebootRequired, not S_OK,
    // the same as for a driver.
    if (error == kErrorSuccessRebootRequired || error == kErrorSuccessRestartRequired)
        return KV_LOG_RETURN(DevMgrError_RebootRequired);
    KV_LOG_ERROR(L"Failed to delete monitor %s with err = %d", monitorName, static_cast<int>(error));
    return KV_LOG_RETURN(DevMgrError_SystemCallFailed);
}

HRESULT CPrintUtil::SetPrinterDataValue(const wchar_t* printerName, const GUID& containerId)
{
    KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::CPrintUtil::SetPrinterDataValue");
    if (IsEmpty(printerName))
        return KV_LOG_RETURN(DevMgrError_InvalidArg);
    const CPrinter printer(printerName, PRINTER_ACCESS_ADMINISTER);
    if (printer.Get() == nullptr)
        return KV_LOG_RETURN(DevMgrError_InvalidArg);
    // The 16-byte GUID is copied because SetPrinterDataEx takes a writable byte pointer; it is
    // stored as REG_BINARY.
    GUID data = containerId;
    switch (g_pSpoolerApi->SetPrinterDataEx(printer.Get(), L"PnPData", L"DeviceContainerID", REG_BINARY,
                                            reinterpret_cast<BYTE*>(&data), sizeof(data)))
    {
    case ERROR_SUCCESS:
        return KV_LOG_RETURN(S_OK);
    case ERROR_ACCESS_DENIED:
        return KV_LOG_RETURN(DevMgrError_AccessDenied);
    case ERROR_INVALID_PARAMETER:
        return KV_LOG_RETURN(DevMgrError_InvalidArg);
    default:
        return KV_LOG_RETURN(DevMgrError_SystemCallFailed);
    }
}

bool CPrintUtil::IsWSDPrinter(const wchar_t* portName)
{
    KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::CPrintUtil::IsWSDPrinter");
    if (IsEmpty(portName))
        return false;
    std::wstring monitor;
    // A printer counts as WSD when its port belongs to the monitor named "WSD Port Monitor",
    // compared ignoring case; any lookup failure gives false.
    return KvUtils::CPrintUtils::GetMonitorNameFromPortName(portName, monitor) == S_OK &&
           _wcsicmp(monitor.c_str(), L"WSD Port Monitor") == 0;
}

} // namespace KvDeviceManager
