// Device initialisation: the device manager, the printers it finds (USB, network, or those of the
// device list file), the rows of the configured models, the silent selection and the tear-down.
#include "foundation/winapi/KernelApi.h"  // Winsock 2 before windows.h

#include <objbase.h>

#include <string>
#include <vector>

#include "app/AddressLookups.h"
#include "app/CommandGuard.h"
#include "app/TessaroMediator.h"
#include "devices/DeviceManagerLib.h"
#include "foundation/logging/LogFunction.h"
#include "foundation/logging/LogModules.h"
#include "foundation/utils/Progress.h"
#include "foundation/winapi/SpoolerApi.h"

KV_LOG_SOURCE_FILE();

namespace KvTessaro
{

namespace
{

// Returned by GetFriendlyName for a null device.
constexpr HRESULT kServiceErrorNotInitialized = static_cast<HRESULT>(0x83E8E8F9u);
// Returned by GetFriendlyName when the device has no print function or GetFunction gives none.
constexpr HRESULT kServiceErrorFunctionTypeNotSupported = static_cast<HRESULT>(0x83E8E8FCu);
// One for each step() call in InitializeDeviceSteps, which makes seven calls. The aggregator
// therefore reaches its end after the last call, even when steps in between do no work.
constexpr unsigned kInitializeSteps = 7;
// Enough side by side that a list of switched-off printers waits out a few search times, not one
// per address; few enough for the loopback and the wine server.
constexpr size_t kConcurrentLookups = 64;
// Far beyond one search with its metadata exchange: a look-up still running then has hung.
constexpr DWORD kLookupLimitMs = 120000;

// Whether the user has cancelled the work this progress reports on.
bool IsCancelled(const KvUtils::CProgressAggregator* progress)
{
    // A null progress, as in a silent run, never counts as cancelled.
    return progress != nullptr && !progress->GoOn();
}

void StepProgress(KvUtils::CProgressAggregator& progress, KvLogging::CLogFunction& kvLogFunction)
{
    // A step that fails is only logged; the work it reports on goes on.
    if (!progress.Step(0))
        KV_LOG_ERROR(L"CProgressAggregator::Step () return false!");
}

} // namespace

bool CTessaroMediator::SetupDeviceManager()
{
    KV_LOG_FUNCTION_BOOL(g_pLogTessaro, L"KvTessaro::CTessaroMediator::SetupDeviceManager");
    // A second call without a Deinit in between fails here, before the library count is raised a
    // second time.
    if (m_deviceManagerOpen)
    {
        KV_LOG_ERROR(L"InitDeviceManagerLib already initialized!");
        return KV_LOG_RETURN(false);
    }
    HRESULT hr = KvDeviceManager::InitDeviceManagerLib();
    if (FAILED(hr))
    {
        KV_LOG_ERROR(L"InitDeviceManagerLib failed, err =%d", static_cast<int>(hr));
        return KV_LOG_RETURN(false);
    }
    // On success the manager stays open until Deinit closes it and ends the library.
    hr = KvDeviceManager::OpenDeviceManager(&m_deviceManager);
    if (FAILED(hr) || m_deviceManager == nullptr)
    {
        KV_LOG_ERROR(L"OpenDeviceManager failed, err =%d", static_cast<int>(hr));
        m_deviceManager = nullptr;
        // The library count was raised: give it back, nothing else will.
        KvDeviceManager::TermDeviceManagerLib();
        return KV_LOG_RETURN(false);
    }
    m_deviceManagerOpen = true;
    return KV_LOG_RETURN(true);
}

bool CTessaroMediator::SetupDeviceManagerForSearch()
{
    if (SetupDeviceManager())
        return true;
    // The line goes to the update log as well, where a user who reads the log will see it.
    Log(L"Device search failed: the device manager could not be opened!\n");
    return false;
}

bool CTessaroMediator::GiveBackDevices(KvDeviceManager::IDevices*& devices, const wchar_t* failure,
                                       KvLogging::CLogFunction& kvLogFunction)
{
    // While the manager is closed, the old collection is left untouched and false tells the caller
    // not to search.
    if (!m_deviceManagerOpen)
    {
        KV_LOG_ERROR(L"DeviceManager not initialised!");
        return false;
    }
    if (devices != nullptr && FAILED(m_deviceManager->DestroyDevices(devices)))
        KV_LOG_ERROR(L"%s", failure);
    // The pointer is cleared even when DestroyDevices fails, so a new search never reuses a
    // destroyed collection.
    devices = nullptr;
    return true;
}

HRESULT CTessaroMediator::DoLocalDiscovery(KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(g_pLogTessaro, L"KvTessaro::CTessaroMediator::DoLocalDiscovery");
    // hr stays E_UNEXPECTED when GiveBackDevices refuses, so the caller sees a failure even though
    // no search was made.
    HRESULT hr = E_UNEXPECTED;
    if (GiveBackDevices(m_localDevices, L"Error in DestoryDevices()!", kvLogFunction))
        hr = m_deviceManager->GetInstalledDevices(KvDeviceManager::DeviceKind_USB, &m_localDevices, progress);
    // A failure is judged by the cancel flag only after the search returns. For example, a user
    // who cancels during the USB search gets an info line, not an error and not the update-log
    // line.
    if (FAILED(hr) && IsCancelled(progress))
    {
        // The user ended the start-up: a search cut short is no failed one.
        KV_LOG_INFO(1, L"GetInstalledDevices ended by the user's cancel, err =%d", static_cast<int>(hr));
    }
    else if (FAILED(hr))
    {
        KV_LOG_ERROR(L"GetInstalledDevices failed, err =%d", static_cast<int>(hr));
        // A search that failed found nothing because nothing was searched: never "no USB device".
        Log(L"USB device search failed (error 0x%08X)!\n", static_cast<unsigned>(hr));
    }
    return KV_LOG_RETURN(hr);
}

void CTessaroMediator::DoNetworkDiscovery()
{
    KV_LOG_FUNCTION(g_pLogTessaro, L"KvTessaro::CTessaroMediator::DoNetworkDiscovery");
    if (!GiveBackDevices(m_networkDevices, L"Error in DestroyDevices()!", kvLogFunction))
        return;
    // The network search reports no progress, and its failure is only logged. Callers never treat
    // it as a failed start-up.
    const HRESULT hr = m_deviceManager->FindNetworkDevices(&m_networkDevices, nullptr);
    if (FAILED(hr))
        KV_LOG_ERROR(L"FindNetworkDevices failed with error code = %d", static_cast<int>(hr));
}

void CTessaroMediator::UpdateUserSpecifiedDevices(KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(g_pLogTessaro, L"KvTessaro::CTessaroMediator::UpdateUserSpecifiedDevices");
    // This returns before the aggregator is made, so an empty list takes no progress steps at all.
    if (m_userAddresses.empty())
    {
        KV_LOG_ERROR(L"No user-specified device to add!");
        Log(L"No user-specified device to do!\n");
        return;
    }
    // There is one step per entry, but an entry that is skipped because it is already listed by
    // host name takes none. The aggregator can then end short of its count.
    KvUtils::CProgressAggregator steps(progress, static_cast<unsigned>(m_userAddresses.size()));
    if (!m_deviceManagerOpen)
    {
        KV_LOG_ERROR(L"DeviceManager not initialised!");
        return;
    }
    Log(L"Validating IP addresses and hostnames\n");
    Log(L"%s\n", std::wstring(37, L'*').c_str());
    // The look-ups run side by side; their results are applied here in the list's order, so the
    // rows, their numbering, the update log and the progress are those of one look-up after the
    // other.
    CAddressLookups lookups(m_userAddresses, kConcurrentLookups);
    unsigned notFound = 0;
    size_t index = 0;
    for (const std::wstring& entry : m_userAddresses)
    {
        // Take returns the result for this entry's position in the list, waiting for it under the
        // kLookupLimitMs limit. The results are read in list order, whichever look-up finishes
        // first.
        AddressLookupResult found = lookups.Take(index++, kLookupLimitMs);
        bool listedByName = false;
        {
            DeviceListCopy rows;
            GetDeviceListCopy(rows);
            for (const DeviceListEntry& row : rows)
                listedByName = listedByName || (!row.HostName.empty() && row.HostName == entry);
        }
        if (listedByName)
        {
            // The skipped entry's own look-up result is handed back at once; no row holds it.
            CAddressLookups::GiveBack(found);
            continue;
        }
        // A look-up that succeeded but returned no device is treated as not found as well.
        if (FAILED(found.Result) || found.Device == nullptr)
        {
            CAddressLookups::GiveBack(found);
            // The post-increment passes the old value, so the first unfound entry is numbered
            // Unknown0 and the next Unknown1.
            AddNotFoundRow(entry, notFound++, found.Result, kvLogFunction);
        }
        else if (!AddFoundRow(entry, found))
        {
            // A printer that got no row goes back at once: only rows hand their devices back later.
            CAddressLookups::GiveBack(found);
        }
        StepProgress(steps, kvLogFunction);
    }
}

void CTessaroMediator::AddNotFoundRow(const std::wstring& entry, unsigned number, HRESULT result,
                                      KvLogging::CLogFunction& kvLogFunction)
{
    DeviceListEntry* row = AddNewDeviceToList();
    if (row != nullptr)
    {
        // Only entries from the Hostname section are in m_userHostNames. They fill the host-name
        // column, and every other entry fills the port-address column.
        const bool isHostName = Contains(m_userHostNames, entry);
        // The serial makes each unfound row distinct. For example, the third entry that is not
        // found gets the serial Unknown2.
        const std::wstring serial = L"Unknown" + std::to_wstring(number);
        UpdateRow(row, [&](DeviceListEntry& r) {
            (isHostName ? r.HostName : r.PortAddress) = entry;
            r.Status = NotFound;
            r.SerialNumber = serial;
        });
    }
    Log(L"%s not found\n", entry.c_str());
    // The look-up's own result code is logged, which can be a success when only the device was
    // missing.
    KV_LOG_ERROR(L"FindNetworkDevice failed with error code = %d", static_cast<int>(result));
}

bool CTessaroMediator::AddFoundRow(const std::wstring& entry, const AddressLookupResult& found)
{
    KV_LOG_FUNCTION_BOOL(g_pLogTessaro, L"KvTessaro::CTessaroMediator::AddFoundRow");
    KvDeviceManager::IDevice* device = found.Device;
    KvDeviceManager::INetworkDevice* network = nullptr;
    // The result of GetNetworkDevice is not checked; the pointer starts as null, so a call that
    // fills nothing leaves it null.
    device->GetNetworkDevice(&network);
    const std::wstring hostName = network != nullptr ? network->GetHostName() : std::wstring();
    // Without a network interface, the row gets the entry itself as its address and no host name.
    const std::wstring address = network != nullptr ? network->GetIPAddress() : entry;
    const std::wstring serial = device->GetSerialNumber();
    // The models are sorted and unique, and each model that differs logs one "reported as" line.
    // With models {A, B}, a printer of model B logs one line and is added; a printer of model C
    // logs two lines and gets no row.
    for (const std::wstring& model : m_modelNames)
    {
        if (device->GetModelName() != model)
        {
            Log(L"%s (%s) found but reported as %s\n", hostName.c_str(), address.c_str(),
                device->GetModelName().c_str());
            continue;
        }
        bool duplicate = false;
        DeviceListCopy rows;
        GetDeviceListCopy(rows);
        for (const DeviceListEntry& row : rows)
            duplicate = duplicate || row.SerialNumber == serial;
        if (duplicate)
        {
            Log(L"Duplicate %s (%s) found\n", hostName.c_str(), address.c_str());
            // Returning false makes the caller hand the device back at once.
            return KV_LOG_RETURN(false);
        }
        DeviceListEntry* row = AddNewDeviceToList();
        if (row == nullptr)
            return KV_LOG_RETURN(false);
        // The row's device goes back through the manager that found it.
        m_lookupOwners.push_back(found);
        FillDeviceRow(row, device, serial, address, hostName);
        KV_LOG_INFO(1, L"Added NET device %s", serial.c_str());
        Log(L"%s found\n", address.c_str());
        return KV_LOG_RETURN(true);
    }
    return KV_LOG_RETURN(false);
}

// This applies the same filters as the loop in UpdateDevicesToListCtrl: online USB devices and all
// network devices of each configured model. Since the models are unique, each match is counted
// once and each count stands for one step. The user addresses are then added on top.
int CTessaroMediator::CountMatchingDevices()
{
    int count = 0;
    for (const std::wstring& model : m_modelNames)
    {
        if (m_localDevices != nullptr)
            for (unsigned i = 0; i < m_localDevices->GetCount(); ++i)
            {
                KvDeviceManager::IDevice* device = m_localDevices->GetDevice(i);
                if (device != nullptr && device->IsOnline() && device->GetModelName() == model)
                    ++count;
            }
        if (m_networkDevices != nullptr)
            for (unsigned i = 0; i < m_networkDevices->GetCount(); ++i)
            {
                KvDeviceManager::IDevice* device = m_networkDevices->GetDevice(i);
                if (device != nullptr && device->GetModelName() == model)
                    ++count;
            }
    }
    return count + static_cast<int>(m_userAddresses.size());
}

void CTessaroMediator::UpdateDevicesToListCtrl(KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(g_pLogTessaro, L"KvTessaro::CTessaroMediator::UpdateDevicesToListCtrl");
    const int count = CountMatchingDevices();
    // COM is initialised for this thread only for the row building. A failure is logged and the
    // rows are built anyway.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (FAILED(com))
        KV_LOG_ERROR(L"Failed in CoInitializeEx ()!");
    {
        // The count is clamped at zero before it becomes an unsigned step total.
        KvUtils::CProgressAggregator steps(progress, static_cast<unsigned>(count > 0 ? count : 0));
        for (KvDeviceManager::IDevices* devices : {m_localDevices, m_networkDevices})
        {
            if (devices == nullptr)
                continue;
            // Only USB devices must be online. A network device is taken as found.
            const bool onlineOnly = devices == m_localDevices;
            for (const std::wstring& model : m_modelNames)
                for (unsigned i = 0; i < devices->GetCount(); ++i)
                {
                    KvDeviceManager::IDevice* device = devices->GetDevice(i);
                    if (device == nullptr || device->GetModelName() != model || (onlineOnly && !device->IsOnline()))
                        continue;
                    UpdateNewDevice(device);
                    // A step is taken even when UpdateNewDevice skips a duplicate, so the steps
                    // keep pace with CountMatchingDevices.
                    StepProgress(steps, kvLogFunction);
                }
        }
    }
    // CoUninitialize is called only when CoInitializeEx succeeded, S_FALSE included, as COM
    // requires each successful call to be balanced.
    if (SUCCEEDED(com))
        CoUninitialize();
}

void CTessaroMediator::UpdateNewDevice(KvDeviceManager::IDevice* device)
{
    KV_LOG_FUNCTION(g_pLogTessaro, L"KvTessaro::CTessaroMediator::UpdateNewDevice");
    if (device == nullptr)
        return;
    const std::wstring serial = device->GetSerialNumber();
    {
        DeviceListCopy rows;
        GetDeviceListCopy(rows);
        for (const DeviceListEntry& row : rows)
            if (row.SerialNumber == serial)
                return;
    }
    DeviceListEntry* row = AddNewDeviceToList();
    if (row == nullptr)
        return;
    std::wstring address, hostName;
    // A device of any other connection type still gets a row, with an empty address and host name.
    switch (device->GetConnectionType())
    {
    case KvDeviceManager::DeviceConnection_Network:
    {
        KvDeviceManager::INetworkDevice* network = nullptr;
        if (SUCCEEDED(device->GetNetworkDevice(&network)) && network != nullptr)
        {
            address = network->GetIPAddress();
            hostName = network->GetHostName();
        }
        KV_LOG_INFO(1, L"Added NET device %s", serial.c_str());
        break;
    }
    case KvDeviceManager::DeviceConnection_USB:
    {
        std::wstring friendlyName;
        // The print function's friendly name is used as the spooler printer name for finding the
        // port. Any failure along the way leaves the address empty.
        if (SUCCEEDED(GetFriendlyName(device, friendlyName)))
            GetUSBPortName(friendlyName, address);
        KV_LOG_INFO(1, L"Added USB device %s", serial.c_str());
        break;
    }
    default:
        KV_LOG_ERROR(L"Unknown/Unsupported device %s", serial.c_str());
        break;
    }
    FillDeviceRow(row, device, serial, address, hostName);
}

void CTessaroMediator::FillDeviceRow(DeviceListEntry* row, KvDeviceManager::IDevice* device, const std::wstring& serial,
                                     const std::wstring& address, const std::wstring& hostName)
{
    // The row is filled under the row lock, so GetDeviceListCopy and CopyRow never see it half
    // written.
    UpdateRow(row, [&](DeviceListEntry& r) {
        r.Device = device;
        r.SerialNumber = serial;
        r.PortAddress = address;
        r.HostName = hostName;
        // This sets the row's firmware file only when download identifiers are not verified.
        AssignUnverifiedFirmware(r);
    });
}

HRESULT CTessaroMediator::GetFriendlyName(KvDeviceManager::IDevice* device, std::wstring& name)
{
    if (device == nullptr)
        return kServiceErrorNotInitialized;
    KvDeviceManager::IDeviceFunction* function = nullptr;
    if (!device->HasFunction(KvDeviceManager::DeviceFunction_Print) ||
        FAILED(device->GetFunction(KvDeviceManager::DeviceFunction_Print, &function)) || function == nullptr)
        return kServiceErrorFunctionTypeNotSupported;
    name = function->GetFriendlyName();
    return S_OK;
}

bool CTessaroMediator::GetUSBPortName(const std::wstring& printerName, std::wstring& port)
{
    KV_LOG_FUNCTION_BOOL(g_pLogTessaro, L"KvTessaro::CTessaroMediator::GetUSBPortName");
    std::wstring name = printerName;
    HANDLE printer = nullptr;
    // OpenPrinter takes a writable name, so the name is passed from a local copy.
    if (!g_pSpoolerApi->OpenPrinter(&name[0], &printer, nullptr) || printer == nullptr)
        return KV_LOG_RETURN(false);
    KV_LOG_INFO(1, L"OpenPrinter %s successful", printerName.c_str());
    bool found = false;
    DWORD needed = 0;
    // The first GetPrinter call has no buffer and only asks for the size. It must fail with
    // ERROR_INSUFFICIENT_BUFFER and report room for at least a PRINTER_INFO_2W, or else no port is
    // read.
    if (!g_pSpoolerApi->GetPrinter(printer, 2, nullptr, 0, &needed) && GetLastError() == ERROR_INSUFFICIENT_BUFFER &&
        needed >= sizeof(PRINTER_INFO_2W))
    {
        std::vector<BYTE> buffer(needed);
        if (g_pSpoolerApi->GetPrinter(printer, 2, buffer.data(), needed, &needed))
        {
            const PRINTER_INFO_2W* info = reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data());
            if (info->pPortName != nullptr)
            {
                // pPortName points into the buffer, so it is copied before the buffer goes out of
                // scope.
                port = info->pPortName;
                KV_LOG_INFO(1, L"Resolved port: %s", port.c_str());
                found = true;
            }
        }
    }
    // The printer is closed on every path that opened it, whether or not a port was found.
    if (!g_pSpoolerApi->ClosePrinter(printer))
        KV_LOG_ERROR(L"Error in ClosePrinter()!");
    return KV_LOG_RETURN(found);
}

unsigned CTessaroMediator::SelectUSBDevicesToFlash()
{
    KV_LOG_FUNCTION(g_pLogTessaro, L"KvTessaro::CTessaroMediator::SelectUSBDevicesToFlash");
    // This resets the count, so a selection made earlier is not counted again.
    m_selectedCount = 0;
    if (m_localDevices == nullptr)
    {
        Log(L"No USB device found that can be set for flashing!\n");
        return 0;
    }
    unsigned queryFailed = 0;
    // The always-true condition takes a snapshot of every row pointer. Each row is then copied
    // under the lock before it is read.
    for (DeviceListEntry* target : PickRows([](const DeviceListEntry&) { return true; }))
    {
        const DeviceListEntry row = CopyRow(target);
        // Only Ready and Busy rows are selected. A row in any other status is either counted as a
        // failed query or logged as not flashable.
        if (row.Status == Ready || row.Status == Busy)
        {
            UpdateRow(target, [](DeviceListEntry& r) { r.Selected = true; });
            ++m_selectedCount;
            Log(L"%s (FW version:%s) is set to flash\n", row.PortAddress.c_str(), row.FirmwareVersion.c_str());
        }
        else if (IsQueryFailed(target))
        {
            ++queryFailed;
            LogQueryFailed(row);
        }
        else
        {
            Log(L"%s (FW version:%s) cannot be set to flash\n", row.PortAddress.c_str(), row.FirmwareVersion.c_str());
        }
    }
    // This returns the number of rows whose query failed; the number selected is kept in
    // m_selectedCount.
    return queryFailed;
}

HRESULT CTessaroMediator::RunSilently()
{
    KV_LOG_FUNCTION(g_pLogTessaro, L"KvTessaro::CTessaroMediator::RunSilently");
    if (!InitFromFile())
    {
        Log(L"Initialization failed!\n");
        // A configuration that cannot be read gets its own exit code, apart from a failed search.
        return KV_LOG_RETURN(kExitConfigurationUnusable);
    }
    // Nobody reads the screen in silent mode: a search that could not be made must not read as a
    // computer without printers to update.
    if (!SetupDeviceManagerForSearch() || FAILED(DoLocalDiscovery(nullptr)))
        return KV_LOG_RETURN(kExitInitializationFailed);
    UpdateDevicesToListCtrl(nullptr);
    // SpawnVEDRAQueries runs before the selection, which reads each row's Status.
    SpawnVEDRAQueries();
    const unsigned queryFailed = SelectUSBDevicesToFlash();
    UnitRefresh();
    // Nobody reads the screen in silent mode: the exit code is the only word a script gets. A printer
    // that could not be asked is no printer that needed nothing.
    const bool anyFailed = queryFailed != 0 ||
                           !PickRows([](const DeviceListEntry& row) { return row.Status == UpdateFailed; }).empty();
    // For example, one row left in UpdateFailed, or one failed query, gives kExitUpdateFailed; a
    // run without either gives S_OK.
    return KV_LOG_RETURN(anyFailed ? kExitUpdateFailed : S_OK);
}

HRESULT CTessaroMediator::InitializeDevices()
{
    KV_LOG_FUNCTION(g_pLogTessaro, L"KvTessaro::CTessaroMediator::InitializeDevices");
    // The start-up screen waits for this, however the work ends.
    KvBusinessLogic::CAtScopeExit closeScreen([this]() { GetTessaroColleague().NotifyCloseScreen(); });
    // The error is reset so that one from an earlier pass, before a refresh, does not carry over.
    m_pendingError = S_OK;
    try
    {
        InitializeDeviceSteps();
    }
    catch (...)
    {
        // Half a device list is no list to update from: the error screen follows the start-up screen.
        m_pendingError = kErrorSearchFailed;
        // The exception is rethrown to the caller, with m_pendingError already set.
        throw;
    }
    return S_OK;
}

void CTessaroMediator::InitializeDeviceSteps()
{
    KV_LOG_FUNCTION(g_pLogTessaro, L"KvTessaro::CTessaroMediator::InitializeDeviceSteps");
    {
        // The colleague is the parent progress, so these seven steps feed the start-up screen.
        KvUtils::CProgressAggregator progress(static_cast<KvUtils::IProgress*>(&GetTessaroColleague()), kInitializeSteps);
        auto step = [&progress, &kvLogFunction]() {
            if (!progress.Step(0))
                KV_LOG_ERROR(L"CProgressAggregator step error!");
        };
        if (!InitFromFile())
            m_pendingError = kErrorNotSupported;
        step();
        // A search that could not be made ends like one that threw: the error screen, not a list
        // that only looks empty.
        if (m_pendingError == S_OK && !SetupDeviceManagerForSearch())
            m_pendingError = kErrorSearchFailed;
        step();
        // Once the user has cancelled, no printer is searched or asked any more: the start-up ends
        // as cancelled, and a search the cancel cut short is no failed search.
        const auto goesOn = [this, &progress]() { return m_pendingError == S_OK && !IsCancelled(&progress); };
        if (goesOn() && m_userMode)
            UpdateUserSpecifiedDevices(&progress);
        step();
        if (goesOn() && !m_userMode && FAILED(DoLocalDiscovery(&progress)) && !IsCancelled(&progress))
            m_pendingError = kErrorSearchFailed;
        step();
        if (goesOn() && !m_userMode)
            DoNetworkDiscovery();
        step();
        if (goesOn() && !m_userMode)
            UpdateDevicesToListCtrl(&progress);
        step();
        if (goesOn())
            SpawnVEDRAQueries();
        step();
    }
}

// A device from a look-up goes back through its own result and leaves m_lookupOwners. Any other
// device is closed through the manager.
void CTessaroMediator::GiveBackRowDevice(KvDeviceManager::IDevice* device, KvLogging::CLogFunction& kvLogFunction)
{
    for (auto owner = m_lookupOwners.begin(); owner != m_lookupOwners.end(); ++owner)
        if (owner->Device == device)
        {
            CAddressLookups::GiveBack(*owner);
            // The function returns right after erase, so the invalidated iterator is never used
            // again.
            m_lookupOwners.erase(owner);
            return;
        }
    if (m_deviceManager != nullptr && FAILED(m_deviceManager->CloseDevice(device)))
        KV_LOG_ERROR(L"Error in CloseDevice()!");
}

void CTessaroMediator::Deinit()
{
    KV_LOG_FUNCTION(g_pLogTessaro, L"KvTessaro::CTessaroMediator::Deinit");
    {
        DeviceListCopy rows;
        GetDeviceListCopy(rows);
        // Every row made from the device list file holds a device of its own, owned by the manager
        // of its look-up (normal and silent rows point into the collections, which go back whole
        // below).
        if (m_userMode)
            for (const DeviceListEntry& row : rows)
                if (row.Device != nullptr)
                    GiveBackRowDevice(row.Device, kvLogFunction);
    }
    // These are owners whose device no remaining row named. Each is handed back exactly once,
    // because GiveBackRowDevice has already erased the others.
    for (AddressLookupResult& owner : m_lookupOwners)
        CAddressLookups::GiveBack(owner);
    m_lookupOwners.clear();
    // Only the row objects are deleted; their devices were handed back above or go back with the
    // collections below.
    DeleteRows();
    // When the manager was never opened or is already closed, as on a second Deinit, nothing more
    // is released and the update log stays open.
    if (!m_deviceManagerOpen)
        return;
    for (KvDeviceManager::IDevices** devices : {&m_localDevices, &m_networkDevices})
    {
        if (*devices != nullptr && FAILED(m_deviceManager->DestroyDevices(*devices)))
            KV_LOG_ERROR(L"Error in DestroyDevices()!");
        *devices = nullptr;
    }
    // The order matters: the collections are destroyed while the manager is still open, and the
    // library ends last.
    KvDeviceManager::CloseDeviceManager(m_deviceManager);
    m_deviceManagerOpen = false;
    m_deviceManager = nullptr;
    KvDeviceManager::TermDeviceManagerLib();
    // A refresh keeps the update log open for the next pass; RunStateMachine clears m_refresh only
    // after this Deinit.
    if (!m_refresh)
        CloseLog();
}

} // namespace KvTessaro
