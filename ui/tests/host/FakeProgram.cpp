/*
 * Simulates the program side for the interface tests. Rows live in a mutex-guarded vector; the
 * library's calls select rows and start updates, and the scheduled work runs on threads that
 * report progress and results back through the IUISide pointer. Gates let a test hold each worker
 * at a fixed point and release it. JoinThreads opens every gate before joining, so no worker is
 * left waiting.
 */
#include "ui/tests/host/FakeProgram.h"

#include <chrono>

namespace KvUiTest {

// Turns a variadic call into the va_list form Progress takes. Its result says whether the work
// should go on.
bool CallProgress(KvBusinessLogic::IUISide* ui, double percent, int kind, ...)
{
    va_list args;
    va_start(args, kind);
    const bool goOn = ui->Progress(percent, kind, args);
    va_end(args);
    return goOn;
}

void CGate::Close()
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_open = false;
}

void CGate::Open()
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_open = true;
    }
    m_changed.notify_all();
}

void CGate::Wait()
{
    std::unique_lock<std::mutex> lock(m_lock);
    // Waits until Open is called, but for at most 30 seconds, so a test that never opens the gate
    // slows down instead of hanging. The predicate also covers spurious wakeups and an Open that
    // came before the Wait.
    m_changed.wait_for(lock, std::chrono::seconds(30), [this] { return m_open; });
}

CFakeProgram::CFakeProgram(const std::wstring& modelName)
    : ITessaroEXESide(nullptr), m_modelName(modelName)
{
}

CFakeProgram::~CFakeProgram()
{
    JoinThreads();
}

void CFakeProgram::JoinThreads()
{
    // Opening all three gates first lets each worker get past its Wait, so the joins below return.
    m_initStartGate.Open();
    m_initGate.Open();
    m_runGate.Open();
    for (std::thread& thread : m_threads) {
        if (thread.joinable()) {
            thread.join();
        }
    }
    m_threads.clear();
}

void CFakeProgram::AddRow(const std::wstring& serial, const std::wstring& host, KvTessaro::DeviceStatus status,
                          const std::wstring& version)
{
    std::lock_guard<std::mutex> lock(m_rowsLock);
    KvTessaro::DeviceListEntry entry;
    entry.SerialNumber = serial;
    entry.HostName = host;
    entry.Status = status;
    entry.FirmwareVersion = version;
    entry.PortAddress = L"192.0.2." + std::to_wstring(m_rows.size() + 10);
    m_rows.push_back(entry);
    m_list.push_back(&m_rows.back());
}

void CFakeProgram::AddRowPerStatus()
{
    // Serial numbers in reverse order of the status, so that only the status sort puts them right.
    for (int status = 0; status < KvTessaro::kDeviceStatusCount; ++status) {
        wchar_t serial[16];
        // Status 0 gets SN-10 and status 10 gets SN-00.
        swprintf(serial, 16, L"SN-%02d", 10 - status);
        AddRow(serial, L"host-" + std::to_wstring(status), static_cast<KvTessaro::DeviceStatus>(status),
               status == KvTessaro::NotFound ? L"" : L"1.2." + std::to_wstring(status));
    }
    AddRow(L"SN-99", L"busy-unknown", KvTessaro::Busy, L"");   // busy without a version: locked
}

void CFakeProgram::AddReadyRows(int count)
{
    for (int i = 0; i < count; ++i) {
        wchar_t serial[16];
        swprintf(serial, 16, L"SN-R%02d", i);
        AddRow(serial, L"ready-" + std::to_wstring(i), KvTessaro::Ready, L"1.0.0");
    }
}

void CFakeProgram::SetRunResult(const std::wstring& serial, KvTessaro::DeviceStatus status)
{
    std::lock_guard<std::mutex> lock(m_rowsLock);
    m_runResults[serial] = status;
}

bool CFakeProgram::IsSelected(const std::wstring& serial)
{
    std::lock_guard<std::mutex> lock(m_rowsLock);
    for (const KvTessaro::DeviceListEntry& entry : m_rows) {
        if (entry.SerialNumber == serial) {
            return entry.Selected;
        }
    }
    return false;
}

bool CFakeProgram::Shutdown(bool force)
{
    // Without force, shutting down is refused while any row is still Updating.
    if (force) {
        return true;
    }
    std::lock_guard<std::mutex> lock(m_rowsLock);
    for (const KvTessaro::DeviceListEntry& entry : m_rows) {
        if (entry.Status == KvTessaro::Updating) {
            return false;
        }
    }
    return true;
}

HRESULT CFakeProgram::Select(KvTessaro::DeviceListEntry* entry)
{
    if (entry == nullptr) {
        return E_POINTER;
    }
    std::lock_guard<std::mutex> lock(m_rowsLock);
    for (KvTessaro::DeviceListEntry& row : m_rows) {
        // Rows are matched by serial rather than by pointer, so the library may pass a copied row,
        // such as one from GetDeviceListCopy.
        if (row.SerialNumber == entry->SerialNumber) {
            row.Selected = entry->Selected;
        }
    }
    return S_OK;
}

void CFakeProgram::StartUpdate()
{
    {
        std::lock_guard<std::mutex> lock(m_rowsLock);
        for (KvTessaro::DeviceListEntry& row : m_rows) {
            if (row.Selected) {
                row.Status = KvTessaro::Updating;
            }
        }
    }
    // Called after the lock's scope ends: std::mutex is not recursive, so a callback that reads
    // the rows from here would otherwise block.
    if (m_ui != nullptr) {
        m_ui->MediatorUpdate();
    }
}

void CFakeProgram::GetDeviceListCopy(KvTessaro::DeviceListCopy& rows)
{
    std::lock_guard<std::mutex> lock(m_rowsLock);
    rows.assign(m_rows.begin(), m_rows.end());
}

HRESULT CFakeProgram::ScheduleInitializeDevices()
{
    if (m_failScheduling) {
        return ERROR_OUTOFMEMORY;
    }
    // The thread is kept so that JoinThreads can join it.
    m_threads.emplace_back([this] {
        // Seven steps as the program reports them; the gate holds the screen for the driver.
        m_initStartGate.Wait();
        const double steps[] = { 14.3, 28.6, 42.9 };
        for (double percent : steps) {
            if (!CallProgress(m_ui, percent, 0)) {
                // A false result from Progress means the run was cancelled: the remaining reports
                // are skipped, but CloseScreen still runs.
                m_initCancelled = true;
                break;
            }
        }
        m_initGate.Wait();
        if (!m_initCancelled && !CallProgress(m_ui, 57.1, 0)) {
            m_initCancelled = true;
        }
        m_ui->CloseScreen();
    });
    return S_OK;
}

HRESULT CFakeProgram::ScheduleUnitRefresh()
{
    m_threads.emplace_back([this] { RunUpdate(); });
    return S_OK;
}

void CFakeProgram::RunUpdate()
{
    // Held at m_runGate until the test or JoinThreads opens it.
    m_runGate.Wait();
    {
        std::lock_guard<std::mutex> lock(m_rowsLock);
        for (KvTessaro::DeviceListEntry& row : m_rows) {
            if (row.Status == KvTessaro::Updating) {
                const auto result = m_runResults.find(row.SerialNumber);
                // A row still Updating takes the status set by SetRunResult for its serial, or
                // UpdateSuccessful when none was set.
                row.Status = result != m_runResults.end() ? result->second : KvTessaro::UpdateSuccessful;
            }
        }
    }
    // As the program does: the rows changed, the overall progress ends, then the run's results.
    m_ui->MediatorUpdate();
    m_ui->CloseOverallProgressBar();
    m_ui->EnableDeviceList();
}

} // namespace KvUiTest
