/*
 * Builds the collection of network devices, first from .ini records in the network-devices
 * directory and then, on new enough OS versions, from WSD printers the spooler reports. Discovered
 * devices come in through AddDevice, and every path matches existing entries by GUID through
 * FindDevice. Each new device is held in a unique_ptr until it passes Init, then handed to the
 * base collection by CDevicesT::AddDevice, so rejected devices and early returns free it.
 * GetInstalledDevices calls Clear first, so it rebuilds the list rather than appending to it.
 */
#include "devices/NetworkDevices.h"

#include <memory>
#include <new>
#include <vector>

#include "devices/DevNode.h"
#include "devices/DeviceManagerInternal.h"
#include "devices/PrintUtil.h"
#include "devices/WSDNetworkDevice.h"
#include "discovery/DiscoveryLib.h"
#include "foundation/utils/FileUtils.h"
#include "foundation/utils/PrintUtils.h"
#include "foundation/utils/StringUtils.h"
#include "foundation/utils/ZandtConfig.h"
#include "foundation/winapi/SpoolerApi.h"

namespace KvDeviceManager
{

using namespace KvErrorCode;

KV_DEVMGR_LOG_SOURCE_FILE(L"NetworkDevices");

namespace
{

const int kMessageNetworkDevices = 9;
const unsigned kFirstWsdVersion = 600;

} // namespace

// Creates one device per .ini file and keeps only those whose InitFromFile returns S_OK. Other
// failures skip that file, but out-of-memory or cancellation end the loop and are returned.
// Progress is split into one perFile step per file, so 4 files give 4 steps.
HRESULT CNetworkDevices::LoadRecords(KvUtils::CProgressAggregator& progress)
{
    std::vector<std::wstring> files;
    KvUtils::CFileUtils::EnumerateFiles(CNetworkDevice::GetNetworkDevicesDirectory(), L"*.ini", files);
    // A false return from Step is treated as cancellation, and it is checked before any file is
    // read.
    if (!progress.Step(0))
        return Error_Cancelled;
    if (files.empty())
        return S_OK;
    KvUtils::CProgressAggregator perFile(&progress, static_cast<unsigned>(files.size()));
    for (const std::wstring& path : files)
    {
        std::unique_ptr<CNetworkDevice> device(new CNetworkDevice());
        const HRESULT hr = device->InitFromFile(path, nullptr, &perFile);
        if (hr == DevMgrError_OutOfMemory || hr == Error_Cancelled)
            return hr;
        if (hr == S_OK)
            CDevicesT<CNetworkDevice>::AddDevice(device.release());
        if (!perFile.Step(0))
            return Error_Cancelled;
    }
    return S_OK;
}

// Progress has two parts, record loading and the step after it. The WSD merge runs whatever hr is,
// and its own result is not returned: hr reflects only the message, record loading and that step.
HRESULT CNetworkDevices::GetInstalledDevices(KvUtils::CProgressAggregator* progress)
{
    KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::CNetworkDevices::GetInstalledDevices");
    try
    {
        KvUtils::CProgressAggregator aggregator(progress, 2);
        Clear();
        HRESULT hr = S_OK;
        if (!aggregator.SetMessage(kMessageNetworkDevices))
            hr = Error_Cancelled;
        if (hr == S_OK)
            hr = LoadRecords(aggregator);
        if (hr == S_OK && !aggregator.Step(0))
            hr = Error_Cancelled;
        if (KvUtils::GetOSVersion() >= kFirstWsdVersion)
            GetAllWSDInstalledDevices();
        return KV_LOG_RETURN(hr);
    }
    catch (const std::bad_alloc&)
    {
        return KV_LOG_RETURN(DevMgrError_OutOfMemory);
    }
}

// Keeps only printers on a WSD port whose PnP HardwareID passes IsThisMydevice and that have a
// DeviceInstanceId; any failed lookup skips the printer. When a device with the same GUID already
// exists and is a WSD install, only its instance ID is updated and the new object is freed.
// Otherwise the new device is added. The loop stops at the first Init that returns out-of-memory
// or cancellation and returns DevMgrError_DeviceNotFound, which bad_alloc also yields.
HRESULT CNetworkDevices::GetAllWSDInstalledDevices()
{
    KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::CNetworkDevices::GetAllWSDInstalledDevices");
    try
    {
        std::vector<BYTE> buffer;
        DWORD count = 0;
        if (!EnumerateWsdCandidates(buffer, count))
            return KV_LOG_RETURN(S_OK);
        const PRINTER_INFO_5W* printers = reinterpret_cast<const PRINTER_INFO_5W*>(buffer.data());
        // No progress and no cancellation here: the aggregator has no parent.
        KvUtils::CProgressAggregator steps(nullptr, count);
        HRESULT result = S_OK;
        for (DWORD i = 0; i < count && result == S_OK; ++i)
        {
            // Null spooler strings become empty, so the wstring constructors never receive null.
            const std::wstring printerName = printers[i].pPrinterName != nullptr ? printers[i].pPrinterName : L"";
            const std::wstring portName = printers[i].pPortName != nullptr ? printers[i].pPortName : L"";
            if (!CPrintUtil::IsWSDPrinter(portName.c_str()))
            {
                KV_LOG_INFO(0, L"Its not a WSD Printer, port Name=%s", portName.c_str());
                continue;
            }
            KV_LOG_INFO(0, L"Its a WSD Printer, port Name=%s", portName.c_str());
            std::wstring hardwareId;
            std::wstring instanceId;
            if (CPrintUtil::GetPrinterDataValue(printerName.c_str(), L"PnPData", L"HardwareID", hardwareId) != S_OK ||
                !KvUtils::CPrintUtils::IsThisMydevice(KvUtils::CaseInsensitiveString(hardwareId.c_str())) ||
                CPrintUtil::GetPrinterDataValue(printerName.c_str(), L"PnPData", L"DeviceInstanceId", instanceId) != S_OK)
                continue;
            const CDevNode devnode(instanceId.c_str());
            std::wstring driverName;
            if (CPrintUtil::GetPrinterDataValue(printerName.c_str(), L"DsSpooler", L"driverName", driverName) != S_OK)
                driverName.clear();
            std::unique_ptr<CWSDNetworkDevice> device(new CWSDNetworkDevice());
            device->SetDriverName(driverName);
            device->SetFriendlyName(printerName);
            device->SetModelName(KvUtils::CZandtConfig::GetModelName());
            device->SetPortName(portName);
            const HRESULT hr = device->Init(devnode, &steps);
            if (hr == S_OK)
            {
                CNetworkDevice* recorded = nullptr;
                if (FindDevice(device->GetGUID(), &recorded) == S_OK && recorded->IsWsdInstall())
                    recorded->UpdateInstanceID(instanceId);
                else
                    CDevicesT<CNetworkDevice>::AddDevice(device.release());
                steps.Step(0);
            }
            else if (hr == DevMgrError_OutOfMemory || hr == Error_Cancelled)
            {
                result = DevMgrError_DeviceNotFound;
            }
        }
        KV_LOG_INFO(0, L"Total Dveices m_Devices = %d", static_cast<int>(m_devices.size()));
        return KV_LOG_RETURN(result);
    }
    catch (const std::bad_alloc&)
    {
        return KV_LOG_RETURN(DevMgrError_DeviceNotFound);
    }
}

// Rejects a null device or a null or empty UUID. If the UUID is already known, that device is
// re-initialized in place instead of duplicated. DevMgrError_DeviceFiltered is accepted only when
// filtered is false. For an existing device this then returns S_OK, while a new device is kept and
// *device is set but the filtered code is still returned.
HRESULT CNetworkDevices::AddDevice(KvDiscovery::IDiscoveredDevice* discovered, CNetworkDevice** device,
                                   KvUtils::CProgressAggregator* progress, bool filtered)
{
    KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::CNetworkDevices::AddDevice");
    if (discovered == nullptr || discovered->GetUUID() == nullptr || *discovered->GetUUID() == L'\0')
        return KV_LOG_RETURN(DevMgrError_InvalidArg);
    try
    {
        CNetworkDevice* existing = nullptr;
        if (FindDevice(discovered->GetUUID(), &existing) == S_OK)
        {
            const HRESULT hr = existing->Init(discovered, progress);
            if (hr == S_OK || (hr == DevMgrError_DeviceFiltered && !filtered))
            {
                if (device != nullptr)
                    *device = existing;
                return KV_LOG_RETURN(S_OK);
            }
            KV_LOG_ERROR(L"CNetworkDevice::Init failed, err=%d", static_cast<int>(hr));
            return KV_LOG_RETURN(hr);
        }
        std::unique_ptr<CNetworkDevice> added(new CNetworkDevice());
        const HRESULT hr = added->Init(discovered, progress);
        if (hr == S_OK || (hr == DevMgrError_DeviceFiltered && !filtered))
        {
            CNetworkDevice* kept = added.get();
            CDevicesT<CNetworkDevice>::AddDevice(added.release());
            if (device != nullptr)
                *device = kept;
        }
        return KV_LOG_RETURN(hr);
    }
    catch (const std::bad_alloc&)
    {
        return KV_LOG_RETURN(DevMgrError_OutOfMemory);
    }
}

// Linear scan, first match wins, compared with _wcsicmp so "ABC" matches "abc".
HRESULT CNetworkDevices::FindDevice(const std::wstring& identifier, CNetworkDevice** device)
{
    if (identifier.empty() || device == nullptr)
        return DevMgrError_InvalidArg;
    for (CNetworkDevice* candidate : m_devices)
    {
        if (_wcsicmp(candidate->GetGUID().c_str(), identifier.c_str()) == 0)
        {
            *device = candidate;
            return S_OK;
        }
    }
    return DevMgrError_DeviceNotFound;
}

// The spooler's printers at level 5 (name and port); false when there are none.
bool CNetworkDevices::EnumerateWsdCandidates(std::vector<BYTE>& buffer, DWORD& count)
{
    // The first call passes no buffer only to learn the byte count in needed. A zero count means
    // there is nothing to enumerate.
    DWORD needed = 0;
    count = 0;
    g_pSpoolerApi->EnumPrinters(kPrinterEnumFlags, nullptr, 5, nullptr, 0, &needed, &count);
    if (needed == 0)
        return false;
    // The second call fills a buffer of exactly that size, and count is reset so it holds only
    // what this call reports.
    buffer.assign(needed, 0);
    count = 0;
    if (!g_pSpoolerApi->EnumPrinters(kPrinterEnumFlags, nullptr, 5, buffer.data(), needed, &needed, &count))
        return false;
    return count > 0;
}

} // namespace KvDeviceManager
