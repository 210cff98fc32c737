// The device queries: every listed printer is asked at once, one thread each, for its firmware
// version, its firmware download identifier and its status.
#include "app/ConfigServiceRequest.h"  // Winsock 2 before windows.h

#include <objbase.h>

#include <algorithm>
#include <exception>
#include <memory>
#include <new>
#include <vector>

#include "app/CommandGuard.h"
#include "app/TessaroMediator.h"
#include "app/ThreadGroup.h"
#include "documents/ParseTurns.h"
#include "foundation/logging/LogFunction.h"
#include "foundation/logging/LogModules.h"
#include "foundation/utils/CriticalSectionLock.h"
#include "foundation/winapi/KernelApi.h"

KV_LOG_SOURCE_FILE();

namespace KvTessaro
{

namespace
{

// The config service is requested at most three times, and only a result that
// IsTransientServiceError accepts leads to another try.
constexpr int kServiceAttempts = 3;
// Opening the session is also tried at most three times, but any failure leads to another try.
constexpr int kSessionAttempts = 3;
// A pause follows every failed attempt in either loop, the last one included, so three transient
// service failures cost about 900 ms on the thread.
constexpr DWORD kRetryPauseMs = 300;

// Passed from SpawnVEDRAQueries to one query thread. The thread frees it, so the spawner deletes
// it only when the thread could not start.
struct QueryData
{
    CTessaroMediator* mediator;
    DeviceListEntry* row;
};

// Builds the text FindTargetVersion looks up: two uppercase hex digits per byte, high nibble
// first. Bytes 0x1F, 0xA0 give "1FA0", and an empty vector gives an empty string.
std::wstring DownloadIdText(const std::vector<uint8_t>& bytes)
{
    static const wchar_t kDigits[] = L"0123456789ABCDEF";
    std::wstring text;
    text.reserve(bytes.size() * 2);
    for (uint8_t byte : bytes)
    {
        text.push_back(kDigits[byte >> 4]);
        text.push_back(kDigits[byte & 0x0F]);
    }
    return text;
}

// The last entry decides; no entry leaves the status as it was.
void ApplyStatusEntries(const std::vector<KvDeviceModel::StatusInfo>& statuses, DeviceStatus& status)
{
    for (const KvDeviceModel::StatusInfo& entry : statuses)
        status = KvDeviceModel::IsReadyStatusCode(entry.StatusCode) ? Ready : Busy;
}

} // namespace

// Queries every row that is not NotFound, one thread per row, and blocks until the slowest printer
// has answered or given up. Then it logs the failures and tells the UI once.
void CTessaroMediator::SpawnVEDRAQueries()
{
    KV_LOG_FUNCTION(g_pLogTessaro, L"KvTessaro::CTessaroMediator::SpawnVEDRAQueries");
    DeviceListCopy rows;
    GetDeviceListCopy(rows);
    if (rows.empty())
    {
        KV_LOG_ERROR(L"No device to query!");
        return;
    }
    // Rows from an earlier run that are Disconnected are asked again; only NotFound rows are left
    // out.
    const std::vector<DeviceListEntry*> toQuery =
        PickRows([](const DeviceListEntry& row) { return row.Status != NotFound; });
    {
        // Failures from earlier runs are cleared under the row lock before any thread starts, so
        // afterwards the set holds only this run's failures.
        KvUtils::CCriticalSectionLock lock(m_rowLock);
        m_queryFailedRows.clear();
    }
    CThreadGroup queries;
    for (DeviceListEntry* row : toQuery)
    {
        // If this allocation fails, the row is skipped. It keeps its values and gets no entry in
        // the failed set.
        QueryData* data = new (std::nothrow) QueryData{this, row};
        if (data == nullptr)
        {
            KV_LOG_ERROR(L"Allocate memory for thread data failed.");
            continue;
        }
        if (!queries.Start(&CTessaroMediator::QueryThread, data))
        {
            KV_LOG_ERROR(L"CreateThread failed.");
            delete data;
        }
    }
    // Every thread is joined before the handles close and before the failed set is read below, so
    // every insert has already happened.
    queries.WaitAll();
    queries.CloseAll();
    // Silent mode names them where it sets the printers to flash, in the same words.
    if (!m_silentMode)
        for (DeviceListEntry* row : PickRows([](const DeviceListEntry& r) { return r.Status == Disconnected; }))
            if (IsQueryFailed(row))
                LogQueryFailed(CopyRow(row));
    GetTessaroColleague().NotifyMediatorUpdate();
}

void CTessaroMediator::LogQueryFailed(const DeviceListEntry& row)
{
    Log(L"%s (FW version:%s) cannot be set to flash: query failed!\n", row.PortAddress.c_str(),
        row.FirmwareVersion.c_str());
}

// Always returns 1, so the exit code tells nothing. The outcome reaches the mediator only through
// the row and the failed set.
DWORD WINAPI CTessaroMediator::QueryThread(LPVOID parameter)
{
    std::unique_ptr<QueryData> data(static_cast<QueryData*>(parameter));
    if (!data || data->mediator == nullptr)
        return 1;
    CTessaroMediator& mediator = *data->mediator;
    KV_LOG_FUNCTION(g_pLogTessaro, L"KvTessaro::CTessaroMediator::QueryThread");
    // Every listed printer's query starts at this moment: their parses take turns.
    const KvDeviceModel::CParseTurns parseTurns;
    // A COM failure is logged, but the query still runs. CoUninitialize below is called only when
    // this call succeeded.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (FAILED(com))
        KV_LOG_ERROR(L"Failed in CoInitializeEx ()!");
    // Nothing may leave the thread, whatever was thrown: a query that threw counts as failed.
    DeviceListEntry* row = data->row;
    // If QueryVEDRA throws, the assignment never happens and passed stays false. A thrown query is
    // then handled like one that returned false.
    bool passed = false;
    KvBusinessLogic::RunCommandWork(L"Query thread", [&mediator, row, &passed]() {
        passed = mediator.QueryVEDRA(row);
        return S_OK;
    });
    // kvLogFunction is captured so that the logging macros inside the lambda have the function's
    // log to write to.
    KvBusinessLogic::RunCommandWork(L"Query result", [&mediator, row, passed, &kvLogFunction]() {
        if (passed)
        {
            KV_LOG_INFO(1, L"VEDRA query passed!");
            return S_OK;
        }
        KV_LOG_ERROR(L"VEDRA query failed on %s", mediator.CopyRow(row).SerialNumber.c_str());
        // With download identifiers nothing tells which firmware, if any, this printer takes: it is
        // listed as one that could not be asked, never as one that takes none, and is not offered.
        const bool verify = mediator.m_verifyDownloadId == L"1";
        // The set is keyed by the row's address in the device list, which is the same pointer
        // PickRows returns in SpawnVEDRAQueries.
        mediator.UpdateRow(row, [&mediator, verify](DeviceListEntry& r) {
            mediator.m_queryFailedRows.insert(&r);
            if (verify)
                r.Status = Disconnected;
        });
        return S_OK;
    });
    if (SUCCEEDED(com))
        CoUninitialize();
    return 1;
}

bool CTessaroMediator::IsQueryFailed(const DeviceListEntry* row)
{
    KvUtils::CCriticalSectionLock lock(m_rowLock);
    return m_queryFailedRows.count(row) != 0;
}

// Returns false when any step failed. After a failed product or status read, the remaining steps
// still run and whatever was read is still written. Failing to get the service or to open a
// session returns before anything is written.
bool CTessaroMediator::QueryVEDRA(DeviceListEntry* row)
{
    KV_LOG_FUNCTION_BOOL(g_pLogTessaro, L"KvTessaro::CTessaroMediator::QueryVEDRA");
    const DeviceListEntry copy = CopyRow(row);
    if (row == nullptr || copy.Device == nullptr)
        return KV_LOG_RETURN(false);
    const std::wstring serial = copy.Device->GetSerialNumber();

    KvDeviceModel::CServiceModelFactory factory;
    KvUtils::TDisposablePtr<KvDeviceModel::IConfigService> service;
    HRESULT hr = E_FAIL;
    for (int attempt = 1; attempt <= kServiceAttempts; ++attempt)
    {
        hr = RequestConfigService(factory, copy.Device, m_functionKinds, service);
        if (!IsTransientServiceError(hr))
            break;
        g_pKernelApi->Sleep(kRetryPauseMs);
    }
    if (FAILED(hr) && hr != E_NOINTERFACE)
    {
        KV_LOG_ERROR(L"Failure in CreateServiceAccess, 0x%8x, %s", static_cast<unsigned>(hr), serial.c_str());
        return KV_LOG_RETURN(false);
    }
    if (!service)
        return KV_LOG_RETURN(false);

    for (int attempt = 1; attempt <= kSessionAttempts; ++attempt)
    {
        hr = service->OpenSession(nullptr, kSessionTimeoutMs);
        if (SUCCEEDED(hr))
            break;
        g_pKernelApi->Sleep(kRetryPauseMs);
    }
    if (FAILED(hr))
    {
        KV_LOG_ERROR(L"OpenSession failed,  HR = 0x%08X, %s", static_cast<unsigned>(hr), serial.c_str());
        return KV_LOG_RETURN(false);
    }

    bool result = true;
    bool matched = false;
    // Each value starts from the row's copy, so a read that fails leaves that field as it was
    // instead of blanking it.
    std::wstring firmwareVersion = copy.FirmwareVersion;
    std::wstring targetVersion = copy.TargetFirmwareVersion;
    std::wstring firmwareFile = copy.FirmwareFile;
    {
        KvUtils::TDisposablePtr<KvDeviceModel::IProductInfo> productInfo;
        hr = service->GetInterface(productInfo.Receive(), nullptr);
        if (FAILED(hr) || !productInfo)
        {
            KV_LOG_ERROR(L"GetProductInfo failed,  HR = 0x%08X, %s", static_cast<unsigned>(hr), serial.c_str());
            result = false;
        }
        else
        {
            KvDeviceModel::ProductInfo info;
            hr = productInfo->GetProductInfo(info, nullptr);
            if (SUCCEEDED(hr))
            {
                firmwareVersion = info.VersionRevision;
            }
            else
            {
                KV_LOG_ERROR(L"GetProductInfo failed,  HR = 0x%08X, %s", static_cast<unsigned>(hr), serial.c_str());
                result = false;
            }
            if (m_verifyDownloadId == L"1")
            {
                std::vector<uint8_t> downloadId;
                hr = productInfo->GetFirmwareDownloadId(downloadId, nullptr);
                if (FAILED(hr))
                {
                    KV_LOG_ERROR(L"GetFirmwareDowloadId failed,  HR = 0x%08X", static_cast<unsigned>(hr));
                    result = false;
                }
                else if (FindTargetVersion(DownloadIdText(downloadId), targetVersion))
                {
                    auto file = m_firmwareFileByVersion.find(targetVersion);
                    // A target version with no file in the map gives an empty file name, which
                    // FlashDevice reports as Flash_NoFirmware.
                    firmwareFile = file != m_firmwareFileByVersion.end() ? file->second : std::wstring();
                    matched = true;
                }
            }
        }
    }

    // The status interface is fetched while the session is open. The statuses are read through it
    // after the session has closed.
    KvUtils::TDisposablePtr<KvDeviceModel::IProductStatusInfo> statusInfo;
    hr = service->GetInterface(statusInfo.Receive(), nullptr);
    service->CloseSession();
    std::vector<KvDeviceModel::StatusInfo> statuses;
    bool statusRead = false;
    if (FAILED(hr) || !statusInfo)
    {
        KV_LOG_ERROR(L"GetProductStatusInfo failed,  HR = 0x%08X, %s", static_cast<unsigned>(hr), serial.c_str());
        result = false;
    }
    else
    {
        KvDeviceModel::AlertTableInfo alerts;
        hr = statusInfo->GetStatusAndAlerts(statuses, alerts, nullptr);
        statusInfo.Reset();
        if (FAILED(hr))
        {
            KV_LOG_ERROR(L"GetStatusAndAlerts failed,  HR = 0x%08X, %s", static_cast<unsigned>(hr), serial.c_str());
            result = false;
        }
        else
        {
            statusRead = true;
        }
    }

    const bool upToDate = !matched && m_downloadIdsByVersion.count(firmwareVersion) != 0;
    const bool verify = m_verifyDownloadId == L"1";
    // When the status was not read, only the three firmware fields change. Otherwise the status is
    // chosen as follows. A matched identifier uses the printer's own status (Ready or Busy). A
    // known version without a match becomes UpToDate. An unmatched printer under verification
    // becomes NotApplicable. Without verification, the printer's own status is used.
    UpdateRow(row, [&](DeviceListEntry& r) {
        r.FirmwareVersion = firmwareVersion;
        r.TargetFirmwareVersion = targetVersion;
        r.FirmwareFile = firmwareFile;
        if (!statusRead)
            return;
        if (matched)
            ApplyStatusEntries(statuses, r.Status);
        else if (upToDate)
            r.Status = UpToDate;
        else if (verify)
            r.Status = NotApplicable;
        else
            ApplyStatusEntries(statuses, r.Status);
    });
    return KV_LOG_RETURN(result);
}

} // namespace KvTessaro
