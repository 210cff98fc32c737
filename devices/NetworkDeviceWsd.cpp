// A network device's WS-Discovery printer as Windows knows it: the Plug and Play function instance
// whose global identity is the device's, and the print queue Windows made for it.
#include "devices/ComApartment.h"
#include "devices/DevNode.h"
#include "devices/DeviceManagerInternal.h"
#include "devices/EmulatedFunctionInstance.h"
#include "devices/NetworkDevice.h"
#include "devices/PnpInstances.h"
#include "devices/PrintUtil.h"
#include "foundation/utils/SafePathSegment.h"
#include "foundation/winapi/ComApi.h"
#include "foundation/winapi/RegistryApi.h"
#include "foundation/winapi/SpoolerApi.h"

#include <vector>

namespace KvDeviceManager
{

using namespace KvErrorCode;

KV_DEVMGR_LOG_SOURCE_FILE(L"NetworkDevice");

namespace
{

// Texts are compared as the system formats them, at most this many characters.
const size_t kPropertyChars = 255;

const wchar_t kPrinterMigrationKey[] = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Print\\PrinterMigration";

const DWORD kPrinterEnumFlags = 0x46;  // local, connections and network queues

const PnpWalkTexts kOnlineWalkTexts = {nullptr, L"FD - Failed to get InstanceCollection",
                                       L"FD - pFunctionInstanceCollection->Item(i, &pFunctionInstance); failed for i =%d",
                                       L"FD - Open Store failed for i = %d"};

bool SameText(const std::wstring& reported, const std::wstring& known)
{
    return _wcsicmp(reported.substr(0, kPropertyChars).c_str(), known.c_str()) == 0;
}

} // namespace

bool CNetworkDevice::IsWSDPrinterOnline()
{
    CheckWSDPrinterOnline();
    return m_wsdPrinterOnline;
}

bool CNetworkDevice::IsWsdPrinterReady()
{
    KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::CNetworkDevice::IsWsdPrinterReady");
    std::wstring instanceId;
    if (m_strPrinterName.empty() ||
        CPrintUtil::GetPrinterDataValue(m_strPrinterName.c_str(), L"PnPData", L"DeviceInstanceId", instanceId) != S_OK ||
        instanceId.empty())
        return KV_LOG_RETURN(false);
    m_printerInstanceId = instanceId;
    KV_LOG_INFO(0, L"DeviceInstanceID is %s", instanceId.c_str());
    return KV_LOG_RETURN(true);
}

void CNetworkDevice::CheckWSDPrinterOnline()
{
    KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::CNetworkDevice::CheckWSDPrinterOnline");
    KV_LOG_INFO(0, L"FD - Checking if device is online.");
    // What an earlier check found says nothing about now: a printer removed since then must not
    // count as online (an installation would then "succeed" without a queue).
    m_wsdPrinterOnline = false;
    m_wsdPrinterReady = false;
    try
    {
        WalkPnpInstances(kvLogFunction, kOnlineWalkTexts, [this, &kvLogFunction](IPropertyStore& store, int index) {
            bool read = false;
            const std::wstring identity = ReadText(store, KvPlatform::PKEY_PNPX_GlobalIdentity, &read);
            if (!read)
            {
                KV_LOG_INFO(0, L"FD - pPropertyStore->GetValue(PKEY_PNPX_FriendlyName, &propVar); failed for i =%d", index);
                return false;
            }
            if (m_guid.empty() || !SameText(identity, m_guid))
                return false;
            bool named = false;
            const std::wstring name = ReadText(store, KvPlatform::PKEY_Device_FriendlyName, &named);
            if (named)
                m_strPrinterName = name;
            const StringList addresses = ReadTexts(store, KvPlatform::PKEY_PNPX_IpAddress);
            if (!addresses.empty() && SameText(addresses.front(), m_ipAddress))
                m_wsdPrinterReady = IsWsdPrinterReady();
            if (m_wsdOnlineState == -1)
                m_wsdOnlineState = 1;
            m_wsdPrinterOnline = true;
            return true;
        });
    }
    catch (const std::bad_alloc&)
    {
        KV_LOG_ERROR(L"Out of memory while checking the WSD printer");
    }
    if (!m_wsdPrinterOnline)
        KV_LOG_INFO(0, L"Printer not online.");
}

// PnP-X deletes the association of the device it is given; for an offline printer that is an
// emulated instance carrying only the identity.
HRESULT CNetworkDevice::DeleteWSDOfflineDevice(bool keepMigrationEntry)
{
    KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::CNetworkDevice::DeleteWSDOfflineDevice");
    KV_LOG_INFO(0, L"Start of DeleteWSDOfflineDevice");
    CEmulatedFunctionInstance emulated(m_guid);
    HRESULT hr = S_OK;
    {
        CComApartment apartment;
        ComPtr<IUnknown> unknown;
        ComPtr<KvPlatform::IFunctionDiscoveryServiceProvider> provider;
        ComPtr<KvPlatform::IPNPXAssociation> association;
        IUnknown* rawUnknown = nullptr;
        hr = g_pComApi->CoCreateInstance(KvPlatform::CLSID_PNPXAssociation, nullptr, CLSCTX_ALL, IID_IUnknown,
                                         reinterpret_cast<void**>(&rawUnknown));
        unknown.reset(rawUnknown);
        if (SUCCEEDED(hr))
        {
            KvPlatform::IFunctionDiscoveryServiceProvider* rawProvider = nullptr;
            hr = unknown->QueryInterface(KvPlatform::IID_IFunctionDiscoveryServiceProvider,
                                         reinterpret_cast<void**>(&rawProvider));
            provider.reset(rawProvider);
        }
        if (SUCCEEDED(hr))
        {
            KvPlatform::IPNPXAssociation* rawAssociation = nullptr;
            hr = provider->Initialize(&emulated, KvPlatform::IID_IPNPXAssociation, reinterpret_cast<void**>(&rawAssociation));
            association.reset(rawAssociation);
        }
        if (SUCCEEDED(hr))
            hr = association ? association->Delete(nullptr) : E_POINTER;
    }
    if (SUCCEEDED(hr))
        KV_LOG_INFO(0, L"WSD Offline device successfully deleted.");
    else
        KV_LOG_INFO(0, L"Error deleting the WSD Offline device");
    if (!keepMigrationEntry)
    {
        // The serial number comes from the network and names the subkey: an empty one would be
        // the key itself, a path another key.
        if (!KvUtils::IsSafePathSegment(m_serialNumber))
        {
            KV_LOG_ERROR(L"Refused a serial number that is not one key name");
        }
        else
        {
            HKEY migration = nullptr;
            if (g_pRegistryApi->OpenKey(HKEY_LOCAL_MACHINE, kPrinterMigrationKey, KEY_ALL_ACCESS, &migration) ==
                ERROR_SUCCESS)
            {
                g_pRegistryApi->DeleteKey(migration, m_serialNumber.c_str());
                g_pRegistryApi->CloseKey(migration);
            }
        }
    }
    return KV_LOG_RETURN(hr);
}

bool CNetworkDevice::DeleteWSDInstance()
{
    KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::CNetworkDevice::DeleteWSDInstance");
    KV_LOG_INFO(0, L"FD - Deleting the device instance from the Association database");
    bool matched = false;
    bool deleted = false;
    const PnpWalkTexts texts = {L"FD - Failed to CoCreate an FD instance", L"FD - Failed to get InstanceCollection",
                                kOnlineWalkTexts.itemFailed, kOnlineWalkTexts.storeFailed};
    WalkPnpInstances(kvLogFunction, texts,
                     [this, &matched, &deleted, &kvLogFunction](KvPlatform::IFunctionInstance& instance,
                                                                IPropertyStore& store, int index) {
                         const std::wstring identity = ReadText(store, KvPlatform::PKEY_PNPX_GlobalIdentity);
                         if (m_guid.empty() || !SameText(identity, m_guid))
                             return false;
                         matched = true;
                         KvPlatform::IPNPXAssociation* raw = nullptr;
                         if (FAILED(instance.QueryService(KvPlatform::CLSID_PNPXAssociation, KvPlatform::IID_IPNPXAssociation,
                                                          reinterpret_cast<void**>(&raw))) ||
                             raw == nullptr)
                         {
                             KV_LOG_INFO(0, L"FD - pFunctionInstance->QueryService(); failed for i =%d", index);
                             return true;
                         }
                         ComPtr<KvPlatform::IPNPXAssociation> association(raw);
                         deleted = SUCCEEDED(association->Delete(nullptr));
                         if (deleted)
                             KV_LOG_INFO(0, L"FD - Succeeded deleting device");
                         else
                             KV_LOG_ERROR(L"FD - Failed to delete device");
                         return true;
                     });
    if (!matched)
        KV_LOG_ERROR(L"FD - Failed to the IFunctionInstance of the device to delete.");
    return KV_LOG_RETURN(deleted);
}

// A queue is this device's when Windows made it for the devnode the record names, or for a
// devnode of the device's own container: never merely the first WSD queue of the product.
bool CNetworkDevice::IsOwnWSDQueue(const std::wstring& queueName)
{
    std::wstring instanceId;
    if (CPrintUtil::GetPrinterDataValue(queueName.c_str(), L"PnPData", L"DeviceInstanceId", instanceId) != S_OK ||
        instanceId.empty())
        return false;
    if (!m_printerInstanceId.empty() && _wcsicmp(instanceId.c_str(), m_printerInstanceId.c_str()) == 0)
        return true;
    std::wstring container;
    return !m_containerId.empty() && CDevNode(instanceId.c_str()).GetEnumValue(L"ContainerID", container) &&
           _wcsicmp(container.c_str(), m_containerId.c_str()) == 0;
}

HRESULT CNetworkDevice::DeleteOwnWSDQueue()
{
    KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::CNetworkDevice::DeleteOwnWSDQueue");
    DWORD needed = 0;
    DWORD returned = 0;
    g_pSpoolerApi->EnumPrinters(kPrinterEnumFlags, nullptr, 5, nullptr, 0, &needed, &returned);
    if (needed == 0)
        return KV_LOG_RETURN(DevMgrError_SystemCallFailed);
    std::vector<BYTE> buffer(needed, 0);
    if (!g_pSpoolerApi->EnumPrinters(kPrinterEnumFlags, nullptr, 5, buffer.data(), needed, &needed, &returned))
        return KV_LOG_RETURN(DevMgrError_SystemCallFailed);
    const auto* queues = reinterpret_cast<const PRINTER_INFO_5W*>(buffer.data());
    for (DWORD i = 0; i < returned; ++i)
    {
        if (queues[i].pPrinterName == nullptr || !IsOwnWSDQueue(queues[i].pPrinterName))
            continue;
        std::wstring name = queues[i].pPrinterName;
        PRINTER_DEFAULTSW access = {nullptr, nullptr, PRINTER_ALL_ACCESS};
        HANDLE queue = nullptr;
        if (!g_pSpoolerApi->OpenPrinter(&name[0], &queue, &access))
        {
            KV_LOG_ERROR(L"CNetworkDevice::UninstallWSDPrint() - Failed to OpenPrinter() - %08X",
                         static_cast<unsigned>(GetLastError()));
            return KV_LOG_RETURN(DevMgrError_SystemCallFailed);
        }
        const bool deleted = g_pSpoolerApi->DeletePrinter(queue) != FALSE;
        if (!deleted)
            KV_LOG_ERROR(L"CNetworkDevice::UninstallWSDPrint() - Failed to DeletePrinter() - %08X",
                         static_cast<unsigned>(GetLastError()));
        g_pSpoolerApi->ClosePrinter(queue);
        return KV_LOG_RETURN(deleted ? S_OK : DevMgrError_SystemCallFailed);
    }
    return KV_LOG_RETURN(DevMgrError_DeviceNotFound);
}

HRESULT CNetworkDevice::UninstallWSDPrint(bool ignoreErrors, bool keepDriver)
{
    KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::CNetworkDevice::UninstallWSDPrint");
    CDeviceFunction* print = FunctionSlot(DeviceFunction_Print);
    if (print != nullptr && !print->GetFriendlyName().empty())
    {
        const HRESULT purged = CPrintUtil::DeleteAllPrintJobs(print->GetFriendlyName().c_str());
        if (purged != S_OK)
            KV_LOG_WARNING(L"CPrintUtil::DeleteAllPrintJobs(%s) failed with error %d", print->GetFriendlyName().c_str(),
                           static_cast<int>(purged));
    }
    HRESULT hr = S_OK;
    if (!DeleteWSDInstance() && DeleteWSDOfflineDevice(keepDriver) != S_OK)
        hr = DeleteOwnWSDQueue();
    bool rebootRequired = false;
    if (!keepDriver && hr == S_OK && print != nullptr && !print->GetDriverName().empty())
    {
        // Every outcome leaves the removal successful; the failures are logged.
        RemovePrinterDriver(print->GetDriverName(), rebootRequired);
    }
    if (!keepDriver && print != nullptr)
        print->Clear();
    if (ignoreErrors)
        return KV_LOG_RETURN(S_OK);
    return KV_LOG_RETURN(hr == S_OK && rebootRequired ? DevMgrError_RebootRequired : hr);
}

} // namespace KvDeviceManager
