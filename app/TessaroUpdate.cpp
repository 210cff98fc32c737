// The update itself: one worker thread per selected printer checks the printer is ready, streams the
// firmware file to it and waits for it to report the new version.
#include "app/ConfigServiceRequest.h"  // Winsock 2 before windows.h

#include <objbase.h>

#include <algorithm>
#include <cstdarg>
#include <exception>
#include <memory>
#include <new>
#include <vector>

#include "app/CommandGuard.h"
#include "app/TessaroMediator.h"
#include "app/ThreadGroup.h"
#include "foundation/logging/LogFunction.h"
#include "foundation/logging/LogModules.h"
#include "foundation/utils/StringUtils.h"
#include "foundation/utils/TickCountHelper.h"
#include "foundation/winapi/KernelApi.h"
#include "io/iostack/IoFactory.h"

KV_LOG_SOURCE_FILE();

namespace KvTessaro
{

namespace
{

// Readiness is asked about during a window of roughly one second. With 250 ms pauses that is a few
// questions, depending on how long each one takes.
constexpr DWORD kReadinessWindowMs = 1000;
constexpr DWORD kReadinessRetryPauseMs = 250;
constexpr DWORD kOpenTimeoutMs = 500;
// These timings are set after Open. The write time-out is what can leave a block partly written,
// and FlashDevice's loop checks for that.
constexpr DWORD kWriteWaitIntervalMs = 1000;
constexpr DWORD kWriteTimeoutMs = 10000;
// A 5000-byte file goes out as blocks of 2048, 2048 and 904 bytes.
constexpr DWORD kStreamBlockBytes = 2048;
// This wait comes before every validation poll, the first one included, so a validation never
// succeeds in under 30 seconds.
constexpr DWORD kValidationPollMs = 30000;
constexpr DWORD kMillisecondsPerMinute = 60000;
// Appended to a network printer's IP address to form the target of the raw firmware stream.
const wchar_t kRawPortSuffix[] = L":9100";
// Used both in the row's log line and in the error log, so the two read alike.
const wchar_t kVersionUnknownLine[] = L"Sent failed: Firmware version unknown!\n";

// Passed from UnitRefresh to one worker thread, which frees it. UnitRefresh deletes it only when
// the thread could not start.
struct WorkerData
{
    CTessaroMediator* mediator;
    DeviceListEntry* row;
};

// COM for the lifetime of a worker or query thread.
class CComApartment
{
public:
    // Any success code counts as initialized, S_FALSE included, because each successful call must
    // be matched by CoUninitialize.
    CComApartment() : m_initialized(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
    ~CComApartment()
    {
        if (m_initialized)
            CoUninitialize();
    }
    bool IsInitialized() const { return m_initialized; }

private:
    bool m_initialized;
};

// Closes its handle when it goes out of scope, so every early return in FlashDevice closes the
// firmware file.
class CFileHandle
{
public:
    explicit CFileHandle(HANDLE handle) : m_handle(handle) {}
    ~CFileHandle()
    {
        if (IsValid() && !g_pKernelApi->CloseHandle(m_handle))
        {
            KV_LOG_FUNCTION(g_pLogTessaro, L"KvTessaro::CFileHandle::~CFileHandle");
            KV_LOG_ERROR(L"CloseHandle failed.");
        }
    }
    // Both INVALID_HANDLE_VALUE and null count as no handle, and neither is ever passed to
    // CloseHandle.
    bool IsValid() const { return m_handle != INVALID_HANDLE_VALUE && m_handle != nullptr; }
    HANDLE Get() const { return m_handle; }

private:
    HANDLE m_handle;
};

const wchar_t* Outcome(bool success)
{
    return success ? L"successful" : L"failed";
}

// Whole lines or nothing: the config service's product information read as one poll.
HRESULT ReadFirmwareVersion(KvDeviceModel::IConfigService* service, std::wstring& version, const std::wstring& serial,
                            KvLogging::CLogFunction& kvLogFunction)
{
    // version is written only when every step succeeds. On any failure it keeps the caller's
    // value, which is empty in both callers. kvLogFunction is passed in so that the logging macros
    // here have a function log to write to.
    HRESULT hr = service->OpenSession(nullptr, kSessionTimeoutMs);
    if (FAILED(hr))
    {
        KV_LOG_ERROR(L"OpenSession failed,  HR = 0x%08X, %s", static_cast<unsigned>(hr), serial.c_str());
        return hr;
    }
    KvUtils::TDisposablePtr<KvDeviceModel::IProductInfo> productInfo;
    hr = service->GetInterface(productInfo.Receive(), nullptr);
    service->CloseSession();
    if (FAILED(hr) || !productInfo)
    {
        KV_LOG_ERROR(L"ConfigService::GetProductInfo failed,  HR = 0x%08X, %s", static_cast<unsigned>(hr), serial.c_str());
        // A successful call that returned no interface becomes E_UNEXPECTED, so the caller never
        // sees success without a version.
        return FAILED(hr) ? hr : E_UNEXPECTED;
    }
    KvDeviceModel::ProductInfo info;
    hr = productInfo->GetProductInfo(info, nullptr);
    if (FAILED(hr))
    {
        KV_LOG_ERROR(L"ProductInfo::GetProductInfo failed,  HR = 0x%08X, %s", static_cast<unsigned>(hr), serial.c_str());
        return hr;
    }
    version = info.VersionRevision;
    return S_OK;
}

} // namespace

// True only for the exact text "1". In that case a fully sent file counts as an update success
// without any version check.
bool CTessaroMediator::SkipFWFlashing() const
{
    return m_skipFwVerification == L"1";
}

// Marks the row UpdateFailed, logs the reason and refreshes the UI. Used wherever a row's worker
// cannot finish the row itself.
void CTessaroMediator::FailRowWithoutWorker(DeviceListEntry* row, const wchar_t* reason)
{
    // A selected row must not stay Updating: that would block closing the program for ever.
    const DeviceListEntry copy = CopyRow(row);
    UpdateRow(row, [](DeviceListEntry& r) { r.Status = UpdateFailed; });
    Log(L"Updating %s: Device update failed: %s\n", copy.PortAddress.c_str(), reason);
    GetTessaroColleague().NotifyMediatorUpdate();
}

// Returns once every worker has ended. S_OK only means the run took place; each row's outcome is
// in its status.
HRESULT CTessaroMediator::UnitRefresh()
{
    KV_LOG_FUNCTION(g_pLogTessaro, L"KvTessaro::CTessaroMediator::UnitRefresh");
    // The updating screen waits for these, however the run ends; declared before the workers, so
    // they go out after every worker has been joined.
    KvBusinessLogic::CAtScopeExit runEnded([this]() { EndUpdateRun(); });
    Log(L"User selected <Update> button\n");
    Log(L"Total devices to flash: %d\n", static_cast<int>(m_selectedCount));
    // This early return also runs EndUpdateRun through runEnded.
    if (m_selectedCount == 0)
    {
        KV_LOG_ERROR(L"No device to flash!");
        return KV_LOG_RETURN(static_cast<HRESULT>(ERROR_DEV_NOT_EXIST));
    }

    // The selection is read once, here. A row selected while the workers run is not updated in
    // this run.
    const std::vector<DeviceListEntry*> selected = PickRows([](const DeviceListEntry& row) { return row.Selected; });

    CThreadGroup workers;
    for (DeviceListEntry* row : selected)
    {
        WorkerData* data = new (std::nothrow) WorkerData{this, row};
        if (data == nullptr)
        {
            KV_LOG_ERROR(L"Allocate memory for thread data failed.");
            --m_selectedCount;
            FailRowWithoutWorker(row, L"out of memory");
            continue;
        }
        if (!workers.Start(&CTessaroMediator::WorkerThread, data))
        {
            KV_LOG_ERROR(L"CreateThread failed.");
            delete data;
            FailRowWithoutWorker(row, L"no worker thread");
        }
    }
    // Every worker is joined before any handle is closed. Only after that does runEnded look for
    // rows still marked Updating.
    workers.WaitAll();
    Log(L"All threads ended\n");
    workers.CloseAll();
    return KV_LOG_RETURN(S_OK);
}

void CTessaroMediator::EndUpdateRun()
{
    // A row still Updating now has no worker left to finish it (the run was cut short): it failed,
    // and must not keep the program from closing.
    for (DeviceListEntry* row : PickRows([](const DeviceListEntry& r) { return r.Status == Updating; }))
        FailRowWithoutWorker(row, L"the update run ended early");
    m_selectedCount = 0;
    GetTessaroColleague().NotifyCloseOverallProgressBar();
    GetTessaroColleague().NotifyEnableDeviceList();
}

// Returns 1 whatever happened; the outcome is in the row. The unique_ptr frees the data on every
// path.
DWORD WINAPI CTessaroMediator::WorkerThread(LPVOID parameter)
{
    std::unique_ptr<WorkerData> data(static_cast<WorkerData*>(parameter));
    if (!data || data->mediator == nullptr || data->row == nullptr)
        return 1;
    // Nothing may leave the thread, whatever was thrown: the row ends failed instead of Updating for
    // ever, and the process goes on with the other printers.
    CTessaroMediator& mediator = *data->mediator;
    DeviceListEntry* row = data->row;
    const HRESULT hr = KvBusinessLogic::RunCommandWork(L"Worker thread", [&mediator, row]() {
        mediator.UpdateSelectedRow(row);
        return S_OK;
    });
    // The work always returns S_OK, so any other result can only come from RunCommandWork itself,
    // when UpdateSelectedRow did not end normally.
    if (hr != S_OK)
        KvBusinessLogic::RunCommandWork(L"Failing the row of a worker thread", [&mediator, row]() {
            mediator.FailRowWithoutWorker(row, L"internal error");
            return S_OK;
        });
    return 1;
}

// Runs in this order: reads the old version if needed, checks readiness, streams the file,
// validates, writes one log line, and finally sets the row's status.
void CTessaroMediator::UpdateSelectedRow(DeviceListEntry* row)
{
    KV_LOG_FUNCTION(g_pLogTessaro, L"KvTessaro::CTessaroMediator::WorkerThread");
    CComApartment apartment;
    if (!apartment.IsInitialized())
        KV_LOG_ERROR(L"Failed in CoInitializeEx ()!");

    const DeviceListEntry before = CopyRow(row);
    if (before.Device == nullptr)
    {
        FailRowWithoutWorker(row, L"no device");
        return;
    }
    // Without a target version only a version other than the one from before validates: it is read
    // now, just before anything is sent, never taken from the search, since the printer may have
    // changed its version since (an earlier update that finished after its time-out, another run).
    // Unknown, the update could never be told from a rejected file, so nothing is sent.
    const bool needsVersionBefore = before.TargetFirmwareVersion.empty() && !SkipFWFlashing();
    const std::wstring versionBefore = needsVersionBefore ? ReadVersionNow(before.Device) : std::wstring();
    // The row's pieces are written as one line when the row is done, so the lines of printers that
    // update at the same time never interleave.
    std::wstring line = LogText(L"Updating %s: ", before.PortAddress.c_str());
    // Starts as failed. Only a sent file that was validated, or sent while validation is skipped,
    // turns the status into UpdateSuccessful.
    DeviceStatus status = UpdateFailed;
    bool validated = false;
    // For example, with no target version, validation on and an empty result from ReadVersionNow,
    // nothing is sent and the row ends UpdateFailed.
    if (needsVersionBefore && versionBefore.empty())
    {
        line += kVersionUnknownLine;
        KV_LOG_ERROR(L"%s", kVersionUnknownLine);
    }
    else if (IsDeviceReady(row))
    {
        const FlashResult sent = FlashDevice(before.Device, before.FirmwareFile);
        line += LogText(L"Sent %s, ", Outcome(sent == Flash_Sent));
        KV_LOG_ERROR(L"Sent %s, ", Outcome(sent == Flash_Sent));
        if (sent == Flash_Sent)
        {
            bool timedOut = false;
            if (SkipFWFlashing())
                status = UpdateSuccessful;
            else if ((validated = ValidateFlashing(row, versionBefore, &timedOut)))
                status = UpdateSuccessful;
            if (timedOut)
                line += L"FW validation timeout!\n";
        }
        line += LogText(L"Device update %s\n", Outcome(status == UpdateSuccessful));
        if (sent == Flash_NoFirmware)
            line += LogText(L"Firmware file \"%s\" is missing or empty: nothing was sent!\n", before.FirmwareFile.c_str());
    }
    else
    {
        line += L"Sent failed: Device not ready!\n";
        KV_LOG_ERROR(L"Sent failed: Device not ready!\n");
    }
    WriteLogText(line);
    // A validated row is deselected so that a later run does not flash it again. The log line has
    // already been written by this point.
    UpdateRow(row, [status, validated](DeviceListEntry& r) {
        r.Status = status;
        if (validated)
            r.Selected = false;
    });
    GetTessaroColleague().NotifyMediatorUpdate();
}

// Makes one attempt with no retries and returns an empty string on any failure, which
// UpdateSelectedRow treats as an unknown version.
std::wstring CTessaroMediator::ReadVersionNow(KvDeviceManager::IDevice* device)
{
    KV_LOG_FUNCTION(g_pLogTessaro, L"KvTessaro::CTessaroMediator::ReadVersionNow");
    const std::wstring serial = device->GetSerialNumber();
    KvDeviceModel::CServiceModelFactory factory;
    KvUtils::TDisposablePtr<KvDeviceModel::IConfigService> service;
    std::wstring version;
    const HRESULT hr = RequestConfigService(factory, device, m_functionKinds, service);
    if (FAILED(hr))
        KV_LOG_ERROR(L"Failure in CreateServiceAccess, 0x%8x, %s", static_cast<unsigned>(hr), serial.c_str());
    else if (service)
        ReadFirmwareVersion(service.Get(), version, serial, kvLogFunction);
    return version;
}

// Asks at least once and keeps asking until the window expires. The result is the answer to the
// last question asked, not to any earlier one.
bool CTessaroMediator::IsDeviceReady(DeviceListEntry* row)
{
    KV_LOG_FUNCTION_BOOL(g_pLogTessaro, L"KvTessaro::CTessaroMediator::IsDeviceReady");
    const DeviceListEntry copy = CopyRow(row);
    if (row == nullptr || copy.Device == nullptr)
        return KV_LOG_RETURN(false);
    const std::wstring serial = copy.Device->GetSerialNumber();
    KvUtils::CTickCountHelper window(kReadinessWindowMs);
    bool ready = false;
    for (;;)
    {
        ready = IsDeviceReadyOnce(copy.Device, serial);
        if (window.IsExpired())
            break;
        // Every pass pauses, also one that failed at once (refused, unreachable): the window is a
        // handful of questions, never a busy loop.
        g_pKernelApi->Sleep(kReadinessRetryPauseMs);
    }
    return KV_LOG_RETURN(ready);
}

// A single question: service, session, status interface, session closed, then the statuses are
// read. Any failed step answers false.
bool CTessaroMediator::IsDeviceReadyOnce(KvDeviceManager::IDevice* device, const std::wstring& serial)
{
    KV_LOG_FUNCTION_BOOL(g_pLogTessaro, L"KvTessaro::CTessaroMediator::IsDeviceReadyOnce");
    KvDeviceModel::CServiceModelFactory factory;
    KvUtils::TDisposablePtr<KvDeviceModel::IConfigService> service;
    const HRESULT hr = RequestConfigService(factory, device, m_functionKinds, service);
    if (hr == E_NOINTERFACE)
    {
        KV_LOG_ERROR(L"QueryInterface failed,  HR = 0x%08X, %s", static_cast<unsigned>(hr), serial.c_str());
        return KV_LOG_RETURN(false);
    }
    if (FAILED(hr))
    {
        KV_LOG_ERROR(L"Failure in CreateServiceAccess, 0x%8x, %s", static_cast<unsigned>(hr), serial.c_str());
        return KV_LOG_RETURN(false);
    }
    if (!service)
        return KV_LOG_RETURN(false);
    HRESULT step = service->OpenSession(nullptr, kSessionTimeoutMs);
    if (FAILED(step))
    {
        KV_LOG_ERROR(L"OpenSession failed,  HR = 0x%08X, %s", static_cast<unsigned>(step), serial.c_str());
        return KV_LOG_RETURN(false);
    }
    KvUtils::TDisposablePtr<KvDeviceModel::IProductStatusInfo> statusInfo;
    step = service->GetInterface(statusInfo.Receive(), nullptr);
    service->CloseSession();
    if (FAILED(step) || !statusInfo)
    {
        KV_LOG_ERROR(L"GetProductStatusInfo failed,  HR = 0x%08X, %s", static_cast<unsigned>(step), serial.c_str());
        return KV_LOG_RETURN(false);
    }
    std::vector<KvDeviceModel::StatusInfo> statuses;
    KvDeviceModel::AlertTableInfo alerts;
    step = statusInfo->GetStatusAndAlerts(statuses, alerts, nullptr);
    if (FAILED(step))
    {
        KV_LOG_ERROR(L"GetStatusAndAlerts failed,  HR = 0x%08X, %s", static_cast<unsigned>(step), serial.c_str());
        return KV_LOG_RETURN(false);
    }
    // The whole list goes to IsAnyStatusReady, whereas a query lets the last entry alone set the
    // row.
    return KV_LOG_RETURN(KvDeviceModel::IsAnyStatusReady(statuses));
}

// Returns Flash_NoFirmware for a missing, empty or unsizable file, before anything is opened on
// the printer. Returns Flash_Failed when no connection opens or not every byte was written, and
// Flash_Sent when every byte of the file was written.
CTessaroMediator::FlashResult CTessaroMediator::FlashDevice(KvDeviceManager::IDevice* device,
                                                            const std::wstring& firmwareFile)
{
    KV_LOG_FUNCTION(g_pLogTessaro, L"KvTessaro::CTessaroMediator::FlashDevice");
    if (device == nullptr)
    {
        KV_LOG_ERROR(L"NULL pointer in pIDevice");
        return Flash_Failed;
    }
    // The file first: a missing or empty file must not count as sent, and must not open a stream
    // that the printer would take as a (broken) firmware transfer.
    CFileHandle file(firmwareFile.empty()
                         ? INVALID_HANDLE_VALUE
                         : g_pKernelApi->CreateFile(firmwareFile.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.IsValid())
    {
        KV_LOG_ERROR(L"CreateFile failed!");
        return Flash_NoFirmware;
    }
    LARGE_INTEGER size = {};
    // The size is kept so that the total written below can be compared against it.
    if (!g_pKernelApi->GetFileSizeEx(file.Get(), &size) || size.QuadPart <= 0)
    {
        KV_LOG_ERROR(L"Firmware file %s is empty or its size is unknown", firmwareFile.c_str());
        return Flash_NoFirmware;
    }

    KvUtils::TDisposablePtr<KvIOStack::IDeviceConnection> connection;
    // Only USB and network printers can be flashed. USB uses a connection to the print function;
    // network uses the IP address plus kRawPortSuffix.
    switch (device->GetConnectionType())
    {
    case KvDeviceManager::DeviceConnection_USB:
        connection = KvUtils::TDisposablePtr<KvIOStack::IDeviceConnection>(KvIOStack::CIOFactory::CreateDeviceConnection(
            device, KvDeviceManager::DeviceFunctionKinds{KvDeviceManager::DeviceFunction_Print}));
        break;
    case KvDeviceManager::DeviceConnection_Network:
    {
        KvDeviceManager::INetworkDevice* network = nullptr;
        if (FAILED(device->GetNetworkDevice(&network)) || network == nullptr)
        {
            KV_LOG_ERROR(L"NULL pointer in pIDevice");
            return Flash_Failed;
        }
        connection = KvUtils::TDisposablePtr<KvIOStack::IDeviceConnection>(
            KvIOStack::CIOFactory::CreateDeviceConnection(device, network->GetIPAddress() + kRawPortSuffix));
        break;
    }
    default:
        KV_LOG_ERROR(L"pIDevice is neither usb nor network device");
        return Flash_Failed;
    }
    if (!connection)
    {
        KV_LOG_ERROR(L"CreateDeviceConnection failed");
        return Flash_Failed;
    }
    HRESULT hr = connection->Open(nullptr);
    if (FAILED(hr))
    {
        KV_LOG_ERROR(L"IDeviceConnection::Open failed with ErrorCode = %d", static_cast<int>(hr));
        return Flash_Failed;
    }
    connection->SetOpenTimeout(kOpenTimeoutMs);
    connection->SetWriteWaitInterval(kWriteWaitIntervalMs);
    connection->SetWriteTimeout(kWriteTimeoutMs);

    std::vector<BYTE> block(kStreamBlockBytes);
    unsigned long long total = 0;
    for (;;)
    {
        DWORD read = 0;
        const BOOL readOk = ::ReadFile(file.Get(), block.data(), kStreamBlockBytes, &read, nullptr);
        // A read error also ends the loop. It leaves total short of the file size, so the result
        // is Flash_Failed.
        if (!readOk || read == 0)
            break;
        uint32_t written = 0;
        hr = connection->Write(block.data(), read, &written, nullptr);
        // Added before the error check, so bytes that a failed write still delivered are counted
        // in total.
        total += written;
        if (FAILED(hr))
        {
            KV_LOG_ERROR(L"IDeviceConnection::Write failed with ErrorCode = %d", static_cast<int>(hr));
            break;
        }
        if (written < read)
        {
            // The write time-out ended the block: the rest would arrive as a corrupt image.
            KV_LOG_ERROR(L"IDeviceConnection::Write timed out after %u of %u bytes", written, read);
            break;
        }
    }
    connection->Close();
    // A 5000-byte file sent as 2048, 2048 and 904 bytes totals 5000 and gives Flash_Sent. If the
    // last write stops at 500 bytes, the total is 4596 and the result is Flash_Failed.
    return total == static_cast<unsigned long long>(size.QuadPart) ? Flash_Sent : Flash_Failed;
}

bool CTessaroMediator::ValidateFlashing(DeviceListEntry* row, const std::wstring& versionBefore, bool* timedOut)
{
    KV_LOG_FUNCTION_BOOL(g_pLogTessaro, L"KvTessaro::CTessaroMediator::ValidateFlashing");
    const DeviceListEntry copy = CopyRow(row);
    if (copy.Device == nullptr)
        return KV_LOG_RETURN(false);
    const std::wstring serial = copy.Device->GetSerialNumber();
    // The number that LeadingDigits takes from m_timeOut is read as minutes, so 5 gives 300000 ms.
    // The value is clamped below INFINITE so the deadline fits a DWORD and never becomes an
    // infinite wait.
    const unsigned long long timeOutMs =
        static_cast<unsigned long long>(KvUtils::CStringUtils::LeadingDigits(m_timeOut)) * kMillisecondsPerMinute;
    KvUtils::CTickCountHelper deadline(static_cast<DWORD>(std::min<unsigned long long>(timeOutMs, INFINITE - 1)));
    for (;;)
    {
        // Sleeping first means that with 5 minutes the printer is asked about ten times, roughly
        // every 30 seconds plus the time a poll takes. With 0 minutes it is still asked once.
        g_pKernelApi->Sleep(kValidationPollMs);
        KvDeviceModel::CServiceModelFactory factory;
        KvUtils::TDisposablePtr<KvDeviceModel::IConfigService> service;
        const HRESULT hr = RequestConfigService(factory, copy.Device, m_functionKinds, service);
        std::wstring reported;
        // A failed service request counts as a failed poll. A failed poll does not end validation;
        // the loop waits and asks again.
        HRESULT poll = hr;
        if (hr == E_NOINTERFACE)
            KV_LOG_ERROR(L"QueryInterface failed,  HR = 0x%08X, %s", static_cast<unsigned>(hr), serial.c_str());
        else if (FAILED(hr))
            KV_LOG_ERROR(L"Failure in CreateServiceAccess, 0x%8x, %s", static_cast<unsigned>(hr), serial.c_str());
        else if (service)
            poll = ReadFirmwareVersion(service.Get(), reported, serial, kvLogFunction);
        else
            poll = E_UNEXPECTED;

        // On success, the reported version replaces the row's firmware version; on a miss, the row
        // is left as it was.
        if (SUCCEEDED(poll) && IsUpdateValidated(copy.TargetFirmwareVersion, versionBefore, reported))
        {
            UpdateRow(row, [&reported](DeviceListEntry& r) { r.FirmwareVersion = reported; });
            return KV_LOG_RETURN(true);
        }
        // The deadline is checked only after a poll, so the last poll can start just before the
        // deadline and end after it.
        if (deadline.IsExpired())
            break;
    }
    // The caller writes "FW validation timeout!" into the row's line of the update log.
    if (timedOut != nullptr)
        *timedOut = true;
    else
        Log(L"FW validation timeout!\n");
    return KV_LOG_RETURN(false);
}

} // namespace KvTessaro
