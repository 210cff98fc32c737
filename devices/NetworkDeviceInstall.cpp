// Installation and removal of a network device's Windows functions: a print queue and a fax queue
// on printer ports of the discovery port monitor, a root scanner devnode of the imaging class, and
// the management channel in the record. Every function is a root devnode made through SetupAPI,
// whose class installer calls back here to write what the driver needs.
#include <cstring>
#include <new>
#include <vector>

#include "devices/DevNode.h"
#include "devices/DevNodeManager.h"
#include "devices/DeviceManagerInternal.h"
#include "devices/NetworkDevice.h"
#include "devices/PortData.h"
#include "devices/PrintUtil.h"
#include "foundation/utils/FileUtils.h"
#include "foundation/utils/PrintUtils.h"
#include "foundation/utils/StringUtils.h"
#include "foundation/utils/ZandtConfig.h"
#include "foundation/winapi/RegistryApi.h"
#include "foundation/winapi/SetupApi.h"
#include "foundation/winapi/SpoolerApi.h"

namespace KvDeviceManager
{

using namespace KvErrorCode;

KV_DEVMGR_LOG_SOURCE_FILE(L"NetworkDevice");

namespace
{

// Message number handed to the progress sink when Install starts; a false answer from SetMessage
// is taken as cancellation.
const int kMessageInstall = 5;
// Length of InstallService's own progress scale: four steps of its own plus one for each of the
// six requests in kDeviceInstallRequests, ten in all.
const unsigned kInstallServiceSteps = 10;
const DWORD kInstallFlagsEx = 0x2A00;  // always write ids, allow excluded drivers, class for compatibles
// Capacity in characters passed to CM_Get_Device_ID; the buffer gets one slot more and starts
// zeroed, so the text read is always terminated.
const size_t kDeviceIdChars = 200;
// Upper bound on the NetworkDeviceID text written for the scanner; MakeNetworkDeviceId refuses a
// longer text instead of cutting it.
const size_t kNetworkDeviceIdChars = 260;
// DeletePrinterPort refuses a port when ",XcvPort " plus its name reaches this many characters.
const size_t kXcvPortNameChars = 260;
// Class GUID of the scanner devnode; InstallService creates both the device-information list and
// the element under it.
const GUID kImageClass = {0x6BDD1FC6, 0x810F, 0x11D0, {0xBE, 0xC7, 0x08, 0x00, 0x2B, 0xE2, 0x09, 0x2F}};

// Pairs a class-installer request with the name that goes into the log when it fails.
struct DifRequest
{
    DI_FUNCTION function;
    const wchar_t* name;
};

// CallInstallRequests sends these in this order. Each one is one progress step, and the first
// failure stops the rest.
const DifRequest kDeviceInstallRequests[] = {
    {DIF_SELECTBESTCOMPATDRV, L"DIF_SELECTBESTCOMPATDRV"},
    {DIF_ALLOW_INSTALL, L"DIF_ALLOW_INSTALL"},
    {DIF_INSTALLDEVICEFILES, L"DIF_INSTALLDEVICEFILES"},
    {DIF_REGISTER_COINSTALLERS, L"DIF_REGISTER_COINSTALLERS"},
    {DIF_INSTALLINTERFACES, L"DIF_INSTALLINTERFACES"},
    {DIF_INSTALLDEVICE, L"DIF_INSTALLDEVICE"},
};

// The function installers and removers, in the order they run.
struct Installer
{
    // Function the device must report through HasFunction for this entry to run.
    DeviceFunctionKind kind;
    // Called with the install name made by MakeInstallName and the caller's progress scale.
    HRESULT (CNetworkDevice::*install)(const std::wstring&, KvUtils::CProgressAggregator*);
};

struct Remover
{
    // Function the device must report for this remover to run.
    DeviceFunctionKind kind;
    // Called with a progress scale and the ignore-errors flag of the uninstall.
    HRESULT (CNetworkDevice::*remove)(KvUtils::CProgressAggregator*, bool);
};

// Print runs before fax. SetFaxParams borrows m_printerPort while it makes the fax port, then puts
// the print port's name back.
const Installer kInstallers[] = {
    {DeviceFunction_Print, &CNetworkDevice::InstallPrint},
    {DeviceFunction_Scan, &CNetworkDevice::InstallScan},
    {DeviceFunction_Fax, &CNetworkDevice::InstallFax},
    {DeviceFunction_Management, &CNetworkDevice::InstallConfig},
};

// Fax goes first and print second. Any failure here stops the walk in RunRemovers, which then
// tries to reinstall.
const Remover kRemovers[] = {
    {DeviceFunction_Fax, &CNetworkDevice::UninstallFax},
    {DeviceFunction_Print, &CNetworkDevice::UninstallPrint},
    {DeviceFunction_Scan, &CNetworkDevice::UninstallScan},
    {DeviceFunction_Management, &CNetworkDevice::UninstallConfig},
};

// A value that goes into a driver's "\name:value\..." text may hold no separator of that text and
// no control character.
bool IsPlainValue(const std::wstring& value)
{
    for (wchar_t c : value)
        if (c == L'\\' || c < 0x20 || c == 0x7F)
            return false;
    return true;
}

// A registry key handed out by SetupAPI or the registry family, closed once.
class CRegKey
{
public:
    // INVALID_HANDLE_VALUE is folded to null, so the destructor and the callers of Get only ever
    // test for null.
    explicit CRegKey(HKEY key = nullptr) : m_key(key == INVALID_HANDLE_VALUE ? nullptr : key) {}
    ~CRegKey()
    {
        if (m_key != nullptr)
            g_pRegistryApi->CloseKey(m_key);
    }
    // Copying is deleted so that only one owner ever closes the key.
    CRegKey(const CRegKey&) = delete;
    CRegKey& operator=(const CRegKey&) = delete;
    HKEY Get() const { return m_key; }
    // Gives a creating call the slot to fill; the shown caller uses it on a CRegKey built empty.
    HKEY* Out() { return &m_key; }

private:
    HKEY m_key;
};

// Writes a REG_SZ whose byte count includes the terminating null. For "1" that is 2 characters, so
// 4 bytes.
LONG SetText(HKEY key, const wchar_t* name, const std::wstring& value)
{
    return g_pRegistryApi->SetValue(key, name, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                    static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

// Opens or creates the devnode's global key of the given type (DIREG_DEV or DIREG_DRV). On failure
// it logs and returns null, so callers test only for null.
HKEY CreateDevRegKey(HDEVINFO set, PSP_DEVINFO_DATA element, DWORD keyType)
{
    HKEY key = g_pSetupApi->SetupDiCreateDevRegKey(set, element, DICS_FLAG_GLOBAL, 0, keyType, nullptr, nullptr);
    if (key == INVALID_HANDLE_VALUE || key == nullptr)
    {
        KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::CNetworkDevice::CreateDevRegKey");
        KV_LOG_ERROR(L"CreateDevRegKey failed with error = %d", static_cast<int>(GetLastError()));
        return nullptr;
    }
    return key;
}

// The device-information set of one root devnode being installed: on the way out the driver
// list is destroyed, a devnode left half-installed is removed, and the set is destroyed, each
// failure only logged.
class CDevNodeInstallation
{
public:
    // Takes over the set, so every early return of InstallService still destroys it. The element
    // is zeroed and given its cbSize, as SetupAPI requires before SetupDiCreateDeviceInfo fills
    // it.
    CDevNodeInstallation(HDEVINFO set) : m_set(set)
    {
        std::memset(&m_element, 0, sizeof(m_element));
        m_element.cbSize = sizeof(m_element);
    }
    ~CDevNodeInstallation()
    {
        KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::CNetworkDevice::InstallService");
        // The compatible-driver list exists only once SetupDiBuildDriverInfoList has succeeded,
        // which m_driverList records.
        if (m_driverList && !g_pSetupApi->SetupDiDestroyDriverInfoList(m_set, &m_element, SPDIT_COMPATDRIVER))
            KV_LOG_ERROR(L"DestroyDriverInfoList failed, err=%d", static_cast<int>(GetLastError()));
        // DIF_REMOVE runs only for an element that was created but never reached the end of
        // InstallService. A finished devnode stays.
        if (m_created && !m_succeeded && !g_pSetupApi->SetupDiCallClassInstaller(DIF_REMOVE, m_set, &m_element))
            KV_LOG_ERROR(L"CallClassInstaller(DIF_REMOVE) failed, err=%d", static_cast<int>(GetLastError()));
        // The set is destroyed on every way out, whatever happened before.
        if (!g_pSetupApi->SetupDiDestroyDeviceInfoList(m_set))
            KV_LOG_ERROR(L"DestroyDeviceInfoList failed, err=%d", static_cast<int>(GetLastError()));
    }
    CDevNodeInstallation(const CDevNodeInstallation&) = delete;
    CDevNodeInstallation& operator=(const CDevNodeInstallation&) = delete;

    HDEVINFO m_set;
    SP_DEVINFO_DATA m_element;
    // Set right after SetupDiCreateDeviceInfo succeeds. From then on, a failure removes the
    // devnode.
    bool m_created = false;
    // Set after the compatible-driver list is built, so the destructor frees it.
    bool m_driverList = false;
    // Set only after the device instance id has been read back, which is the last step of
    // InstallService.
    bool m_succeeded = false;
    // Latched on the first request that leaves DI_NEEDRESTART or DI_NEEDREBOOT in the install
    // parameters, and never cleared.
    bool m_restart = false;
};

// Runs the install requests for one element in table order. Each request adds one step to the
// scale, and a cancelled step or a failed request ends the run, after which the caller's
// CDevNodeInstallation removes the devnode.
HRESULT CallInstallRequests(CDevNodeInstallation& installation, KvUtils::CProgressAggregator& steps)
{
    KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::CNetworkDevice::CallInstallRequests");
    for (const DifRequest& request : kDeviceInstallRequests)
    {
        if (!g_pSetupApi->SetupDiCallClassInstaller(request.function, installation.m_set, &installation.m_element))
        {
            const DWORD error = GetLastError();
            // DIF_ALLOW_INSTALL failing with ERROR_DI_DO_DEFAULT means the class installer leaves
            // the default handling in place, so the install goes on.
            if (!(request.function == DIF_ALLOW_INSTALL && error == static_cast<DWORD>(ERROR_DI_DO_DEFAULT)))
            {
                KV_LOG_ERROR(L"CallClassInstaller(%s) failed, err=%d", request.name, static_cast<int>(error));
                return KV_LOG_RETURN(DevMgrError_SystemCallFailed);
            }
        }
        // Once a restart has been seen, the parameters are not queried again.
        if (!installation.m_restart)
        {
            SP_DEVINSTALL_PARAMS_W params = {};
            params.cbSize = sizeof(params);
            if (g_pSetupApi->SetupDiGetDeviceInstallParams(installation.m_set, &installation.m_element, &params) &&
                (params.Flags & (DI_NEEDRESTART | DI_NEEDREBOOT)) != 0)
                installation.m_restart = true;
        }
        // Step returning false means the user cancelled.
        if (!steps.Step(0))
            return KV_LOG_RETURN(Error_Cancelled);
    }
    return KV_LOG_RETURN(S_OK);
}

} // namespace

// The print and fax functions are queues on ports; they are removed the same way.
struct CNetworkDevice::QueueFunction
{
    DeviceFunctionKind kind;
    // Record section whose instance id tells UninstallQueueFunction whether this function was ever
    // installed.
    const wchar_t* section;  // of the record
    // Member pointer to the devnode instance id; UninstallQueueFunction clears that member once
    // the devnode is gone.
    std::wstring CNetworkDevice::*instanceId;
    // Member pointer to the port name; it is cleared once the port is deleted or its failure is
    // ignored.
    std::wstring CNetworkDevice::*port;
    // Installer run again, with the classic road forced, when the queue's driver name is missing.
    HRESULT (CNetworkDevice::*install)(const std::wstring&, KvUtils::CProgressAggregator*);
    // The next three are log texts: two warnings for a failed reinstall, then the format used when
    // the port cannot be deleted.
    const wchar_t* reinstallFailed;
    const wchar_t* installFailedWith;
    const wchar_t* portDeleteFailed;
};

// Drops a first word equal to "Orv", in any case, then turns every blank into an underscore. For
// example, "ORV Model 300" becomes "Model_300", "Model 300" becomes "Model_300", and a name with
// no blank comes back unchanged.
std::wstring CNetworkDevice::MakeInstallName(const std::wstring& modelName)
{
    std::wstring name = modelName;
    const size_t blank = name.find(L' ');
    if (blank != std::wstring::npos && _wcsicmp(name.substr(0, blank).c_str(), L"Orv") == 0)
        name.erase(0, blank + 1);
    return KvUtils::CStringUtils::ReplaceAll(name, L" ", L"_");
}

// The pushed null makes the text a one-entry multi-string. InstallService writes size()+1
// characters, so the id ends in two nulls. "Model_300" with "SCAN" gives
// "MF\Model_300&WSD&IP_SCAN" followed by two nulls.
std::wstring CNetworkDevice::MakeHardwareId(const std::wstring& installName, const wchar_t* functionWord)
{
    std::wstring id = L"MF\\" + installName + L"&WSD&IP_" + functionWord;
    id.push_back(L'\0');
    return id;
}

// Reads FaxNoPnP from the driver data of the queue "Fax - " plus the model name. When it is
// absent, the value comes from the configuration instead. Only the exact text "Yes" skips the fax,
// and an empty model name never does.
bool CNetworkDevice::IsFaxSkipped()
{
    KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::CNetworkDevice::IsFaxSkipped");
    if (m_modelName.empty())
        return false;
    std::wstring value;
    if (KvUtils::CPrintUtils::GetPrinterDataValue(L"Fax - " + m_modelName, L"PrinterDriverData", L"FaxNoPnP", value) != 0)
    {
        KV_LOG_INFO(0, L"KvUtils::CPrintUtils::GetPrinterDataValue - FaxNoPnP not present");
        value = KvUtils::CZandtConfig::GetFaxNoPnP();
    }
    return value == L"Yes";
}

bool CNetworkDevice::IsPrintSkipped()
{
    // Before Windows 8.1 the print function is never skipped. From then on, only a Print value of
    // "No" in the device-info section of the configuration file skips it.
    if (!KvUtils::IsWindows81OrLater())
        return false;
    std::wstring value;
    return KvUtils::CZandtConfig::_GetIniFile().ReadString(kDeviceInfo, L"Print", value) && value == L"No";
}

// Windows 8.1 and later make the print queue themselves, through WS-Discovery and PnP-X.
bool CNetworkDevice::TakesWsdPrintRoad() const
{
    // UninstallQueueFunction sets m_classicInstallForced while it reinstalls a queue whose driver
    // is missing, which keeps this answer false for that call.
    return KvUtils::IsWindows81OrLater() && !m_classicInstallForced;
}

bool CNetworkDevice::MakeNetworkDeviceId(std::wstring& networkDeviceId) const
{
    // The scanner driver parses "\name:value" pairs: a value from the network that holds a
    // separator or a control character, or a text that does not fit, is refused rather than cut.
    networkDeviceId = L"\\hostname:" + m_ipAddress + L"\\ipaddr:" + m_ipAddress + L"\\guid:" + m_guid + L"\\macaddr:" +
                      m_mac + L"\\port:1";
    return IsPlainValue(m_ipAddress) && IsPlainValue(m_guid) && IsPlainValue(m_mac) &&
           networkDeviceId.size() <= kNetworkDeviceIdChars;
}

// What the network reported names ports and goes into the scanner's data: refused before anything
// changes when it cannot do so unchanged.
HRESULT CNetworkDevice::CheckNetworkTexts()
{
    KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::CNetworkDevice::CheckNetworkTexts");
    // A port's name only counts when that port will be made: the print port (the serial number)
    // on the classic road only, the fax port (its longer name) unless the fax is left out. The
    // fax port may be the discovery port monitor's, whose record carries the serial number too.
    const bool printPort = HasFunction(DeviceFunction_Print) && !IsPrintSkipped() && !TakesWsdPrintRoad();
    const bool faxPort = HasFunction(DeviceFunction_Fax) && !IsFaxSkipped();
    // The fax port is named the serial number plus "_FAX" (see SetFaxParams), so for the fax both
    // the bare serial and the suffixed name must pass.
    if (((printPort || faxPort) && !IsAcceptablePortField(m_serialNumber)) ||
        (faxPort && !IsAcceptablePortField(m_serialNumber + L"_FAX")))
    {
        KV_LOG_ERROR(L"Refused a serial number that cannot name a printer port");
        return KV_LOG_RETURN(DevMgrError_InvalidArg);
    }
    std::wstring networkDeviceId;
    // The same check runs again in SetScannerParams. Doing it here makes a refusal happen before
    // any record or devnode exists.
    if (HasFunction(DeviceFunction_Scan) && !MakeNetworkDeviceId(networkDeviceId))
    {
        KV_LOG_ERROR(L"Refused a device identity that does not fit the scanner's NetworkDeviceID");
        return KV_LOG_RETURN(DevMgrError_InvalidArg);
    }
    return KV_LOG_RETURN(S_OK);
}

// Picks the installers whose function the device reports and which are not skipped, gives the
// scale one step per chosen installer, and runs them in table order. For example, print and scan
// with the fax skipped make two steps. The first real failure or a cancelled step ends the run.
HRESULT CNetworkDevice::RunInstallers(KvUtils::CProgressAggregator* progress, bool& rebootRequired)
{
    KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::CNetworkDevice::RunInstallers");
    const bool skipFax = IsFaxSkipped();
    const bool skipPrint = IsPrintSkipped();
    std::vector<const Installer*> chosen;
    for (const Installer& installer : kInstallers)
        if (HasFunction(installer.kind) && !(installer.kind == DeviceFunction_Fax && skipFax) &&
            !(installer.kind == DeviceFunction_Print && skipPrint))
            chosen.push_back(&installer);
    // A device with nothing to install counts as installed, and no progress scale is made.
    if (chosen.empty())
        return KV_LOG_RETURN(S_OK);
    KvUtils::CProgressAggregator steps(progress, static_cast<unsigned>(chosen.size()));
    // The same install name feeds every function's hardware id.
    const std::wstring installName = MakeInstallName(m_modelName);
    for (const Installer* installer : chosen)
    {
        HRESULT hr = (this->*installer->install)(installName, &steps);
        // A restart request is remembered and the run goes on; it is reported only once everything
        // else has succeeded.
        if (hr == DevMgrError_RebootRequired)
        {
            rebootRequired = true;
            hr = S_OK;
        }
        if (hr != S_OK)
            return KV_LOG_RETURN(hr);
        if (!steps.Step(0))
            return KV_LOG_RETURN(Error_Cancelled);
    }
    return KV_LOG_RETURN(S_OK);
}

HRESULT CNetworkDevice::Install(KvUtils::CProgressAggregator* progress)
{
    KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::CNetworkDevice::Install");
    // Nothing was changed yet on these two ways out: the clean-up below would remove a device
    // that was installed before this call.
    if (IsInstalled() && !m_badDevNodes)
        return KV_LOG_RETURN(DevMgrError_AlreadyInstalled);
    // The progress sink may be absent; when present, a false SetMessage means cancel.
    if (progress != nullptr && !progress->SetMessage(kMessageInstall))
        return KV_LOG_RETURN(Error_Cancelled);
    // Network texts are checked before the record is saved, so a refused device leaves nothing
    // behind.
    HRESULT hr = CheckNetworkTexts();
    if (hr != S_OK)
        return KV_LOG_RETURN(hr);
    bool rebootRequired = false;
    try
    {
        // The record is written first; each installer then adds its own section to it.
        if (!SaveDeviceInfo())
        {
            KV_LOG_ERROR(L"SaveDeviceInfo failed");
            hr = DevMgrError_SystemCallFailed;
        }
        else
        {
            hr = RunInstallers(progress, rebootRequired);
        }
    }
    catch (const std::bad_alloc&)
    {
        hr = DevMgrError_OutOfMemory;
    }
    if (hr == S_OK)
    {
        // A successful install clears the flag that RunRemovers sets when removal stopped halfway.
        m_badDevNodes = false;
        return KV_LOG_RETURN(rebootRequired ? DevMgrError_RebootRequired : S_OK);
    }
    // Every failure, cancellation and out-of-memory included, undoes what was made with errors
    // ignored. The clean-up result is only logged, and the first error is what the caller gets.
    const HRESULT cleanup = Uninstall(nullptr, true);
    if (cleanup != S_OK)
        KV_LOG_ERROR(L"Uninstall failed with %d", static_cast<int>(cleanup));
    return KV_LOG_RETURN(hr);
}

HRESULT CNetworkDevice::RunRemovers(KvUtils::CProgressAggregator* progress, bool ignoreErrors, bool& rebootRequired)
{
    KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::CNetworkDevice::RunRemovers");
    // Counts the functions present so the scale has one step per remover that will run.
    unsigned present = 0;
    for (const Remover& remover : kRemovers)
        present += HasFunction(remover.kind) ? 1 : 0;
    KvUtils::CProgressAggregator steps(progress, present);
    for (const Remover& remover : kRemovers)
    {
        if (!HasFunction(remover.kind))
            continue;
        HRESULT hr = (this->*remover.remove)(&steps, ignoreErrors);
        if (hr == DevMgrError_RebootRequired)
        {
            rebootRequired = true;
            hr = S_OK;
        }
        // Removal stopped partway. The flag lets Install get past its already-installed guard, and
        // the reinstall result is only logged; the remover's error is returned.
        if (hr != S_OK)
        {
            // The device keeps what is left; putting back what was removed is tried at once.
            m_badDevNodes = true;
            if (Install(nullptr) != S_OK)
                KV_LOG_WARNING(L"Reinstall failed.");
            return KV_LOG_RETURN(hr);
        }
        if (!steps.Step(0))
            return KV_LOG_RETURN(Error_Cancelled);
    }
    return KV_LOG_RETURN(S_OK);
}

HRESULT CNetworkDevice::Uninstall(KvUtils::CProgressAggregator* progress, bool ignoreErrors)
{
    KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::CNetworkDevice::Uninstall");
    // Uninstalling a device that is not installed is an error, not a no-op.
    if (!IsInstalled())
        return KV_LOG_RETURN(DevMgrError_DeviceError);
    if (progress != nullptr && !progress->SetMessage(kMessageUninstall))
        return KV_LOG_RETURN(Error_Cancelled);
    bool rebootRequired = false;
    try
    {
        const HRESULT hr = RunRemovers(progress, ignoreErrors, rebootRequired);
        if (hr != S_OK)
            return KV_LOG_RETURN(hr);
        // The record file is deleted only after every remover has returned success. When the
        // delete fails, the record stays and the call fails.
        const std::wstring path = m_record.GetFileName();
        if (!KvUtils::CFileUtils::DeleteFileW(path))
        {
            KV_LOG_ERROR(L"DeleteFile(%s) failed with %d", path.c_str(), static_cast<int>(GetLastError()));
            return KV_LOG_RETURN(DevMgrError_SystemCallFailed);
        }
        // The container id is forgotten with the record, so a later install writes no stale
        // container to its queues.
        m_containerId.clear();
        m_badDevNodes = false;
        return KV_LOG_RETURN(rebootRequired ? DevMgrError_RebootRequired : S_OK);
    }
    catch (const std::bad_alloc&)
    {
        return KV_LOG_RETURN(DevMgrError_OutOfMemory);
    }
}

// Makes one root devnode: a set and element under the given class, the hardware id, registration,
// the callback that writes the driver's values, quiet install parameters, the compatible-driver
// list, then the install requests. On success the generated instance id goes to instanceId. Any
// earlier return leaves instanceId untouched and lets CDevNodeInstallation remove the half-made
// devnode.
HRESULT CNetworkDevice::InstallService(const wchar_t* deviceName, const GUID* classGuid, const std::wstring& hardwareId,
                                       ClassInstallerCallback callback, std::wstring& instanceId,
                                       KvUtils::CProgressAggregator* progress)
{
    KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::CNetworkDevice::InstallService");
    KvUtils::CProgressAggregator steps(progress, kInstallServiceSteps);
    const HDEVINFO set = g_pSetupApi->SetupDiCreateDeviceInfoList(classGuid, nullptr);
    if (set == INVALID_HANDLE_VALUE || set == nullptr)
    {
        KV_LOG_ERROR(L"CreateDeviceInfoList(%s) failed, err=%d", deviceName, static_cast<int>(GetLastError()));
        return KV_LOG_RETURN(DevMgrError_SystemCallFailed);
    }
    CDevNodeInstallation installation(set);
    if (!steps.Step(0))
        return KV_LOG_RETURN(Error_Cancelled);
    const GUID noClass = GUID_NULL;
    // With no class given, the element is created with GUID_NULL as its class. DICD_GENERATE_ID
    // makes SetupAPI pick a unique instance id from deviceName, and the model name becomes the
    // description.
    if (!g_pSetupApi->SetupDiCreateDeviceInfo(set, deviceName, classGuid != nullptr ? classGuid : &noClass,
                                              m_modelName.c_str(), nullptr, DICD_GENERATE_ID, &installation.m_element))
    {
        KV_LOG_ERROR(L"CreateDeviceInfo(%s) failed, err=%d", deviceName, static_cast<int>(GetLastError()));
        return KV_LOG_RETURN(DevMgrError_SystemCallFailed);
    }
    installation.m_created = true;
    // The hardware id must be in place before the compatible-driver list is built, since that list
    // holds the drivers matching the devnode's ids.
    const CONFIGRET written = g_pSetupApi->CM_Set_DevNode_Registry_Property(
        installation.m_element.DevInst, CM_DRP_HARDWAREID, hardwareId.c_str(),
        static_cast<ULONG>((hardwareId.size() + 1) * sizeof(wchar_t)), 0);
    if (written != CR_SUCCESS)
    {
        KV_LOG_ERROR(L"SetDevNodeRegistryProperty(CM_DRP_HARDWAREID) failed, err=%d", static_cast<int>(written));
        return KV_LOG_RETURN(DevMgrError_SystemCallFailed);
    }
    if (!g_pSetupApi->SetupDiCallClassInstaller(DIF_REGISTERDEVICE, set, &installation.m_element))
    {
        KV_LOG_ERROR(L"CallClassInstaller(DIF_REGISTERDEVICE) failed, err=%d", static_cast<int>(GetLastError()));
        return KV_LOG_RETURN(DevMgrError_SystemCallFailed);
    }
    if (!steps.Step(0))
        return KV_LOG_RETURN(Error_Cancelled);
    // The callback runs after registration, so the devnode's registry keys can be made, and before
    // driver selection. Its failure ends the install and removes the devnode.
    if (callback != nullptr)
    {
        const HRESULT hr = (this->*callback)(set, &installation.m_element);
        if (hr != S_OK)
            return KV_LOG_RETURN(hr);
    }
    // Set before the driver list is built so that both the build and the later requests see these
    // flags.
    SP_DEVINSTALL_PARAMS_W params = {};
    params.cbSize = sizeof(params);
    params.Flags = DI_QUIETINSTALL;
    params.FlagsEx = kInstallFlagsEx;
    if (!g_pSetupApi->SetupDiSetDeviceInstallParams(set, &installation.m_element, &params))
    {
        KV_LOG_ERROR(L"SetDeviceInstallParams failed, err=%d", static_cast<int>(GetLastError()));
        return KV_LOG_RETURN(DevMgrError_SystemCallFailed);
    }
    if (!g_pSetupApi->SetupDiBuildDriverInfoList(set, &installation.m_element, SPDIT_COMPATDRIVER))
    {
        KV_LOG_ERROR(L"BuildDriverInfoList failed, err=%d", static_cast<int>(GetLastError()));
        return KV_LOG_RETURN(DevMgrError_SystemCallFailed);
    }
    installation.m_driverList = true;
    if (!steps.Step(0))
        return KV_LOG_RETURN(Error_Cancelled);
    HRESULT hr = CallInstallRequests(installation, steps);
    if (hr != S_OK)
        return KV_LOG_RETURN(hr);
    wchar_t id[kDeviceIdChars + 1] = {};
    // Reads back the instance id SetupAPI generated; it is the value later handed to
    // UninstallService.
    const CONFIGRET read = g_pSetupApi->CM_Get_Device_ID(installation.m_element.DevInst, id, kDeviceIdChars, 0);
    if (read != CR_SUCCESS)
    {
        KV_LOG_ERROR(L"GetDeviceID failed, err=%d", static_cast<int>(read));
        return KV_LOG_RETURN(DevMgrError_SystemCallFailed);
    }
    if (!steps.Step(0))
        return KV_LOG_RETURN(Error_Cancelled);
    installation.m_succeeded = true;
    instanceId = id;
    // A restart is reported as DevMgrError_RebootRequired, which every caller shown treats as
    // success.
    return KV_LOG_RETURN(installation.m_restart ? DevMgrError_RebootRequired : S_OK);
}

HRESULT CNetworkDevice::UninstallService(const std::wstring& instanceId, KvUtils::CProgressAggregator* progress)
{
    KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::CNetworkDevice::UninstallService");
    CDevNodeManager manager;
    // Removal of the devnode is left to CDevNodeManager; its result, DevMgrError_DeviceNotFound
    // included, is passed up unchanged.
    return KV_LOG_RETURN(manager.UninstallDevice(CDevNode(instanceId.c_str()), progress));
}

HRESULT CNetworkDevice::CreatePrinterPort(const std::wstring& portName, bool useLocalPortMonitor)
{
    KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::CNetworkDevice::CreatePrinterPort");
    // Port name and serial number come from the network: refused before anything reaches the
    // spooler when they are not one plain name that fits the record.
    CPortData data(!useLocalPortMonitor);
    const std::wstring modelName = KvUtils::CZandtConfig::GetModelName();
    HRESULT hr = data.SetPortData(portName, m_serialNumber, modelName);
    if (hr != S_OK)
        return KV_LOG_RETURN(hr);
    hr = data.OpenTransceiveInterface(modelName);
    if (hr != S_OK)
        return KV_LOG_RETURN(hr);
    DWORD status = 0;
    // AddPort creates the port. When the port exists already, ConfigPort is sent instead, so a
    // reinstall reuses the port.
    const bool sent = data.SendCommand(L"AddPort", status) == S_OK;
    if (sent && status == ERROR_ALREADY_EXISTS)
    {
        KV_LOG_DEBUG(L"XcvData \"AddPort\" returned ERROR_ALREADY_EXISTS");
        // Wine's local monitor answers TRUE with a status here: only a refusal with a status fails.
        if (data.SendCommand(L"ConfigPort", status) != S_OK && status != 0)
        {
            KV_LOG_ERROR(L"XcvData \"ConfigPort\" returned = %d", static_cast<int>(status));
            return KV_LOG_RETURN(DevMgrError_SystemCallFailed);
        }
    }
    else if (!sent || status != 0)
    {
        KV_LOG_ERROR(L"XcvData \"AddPort\" returned = %d", static_cast<int>(status));
        return KV_LOG_RETURN(DevMgrError_SystemCallFailed);
    }
    // m_printerPort changes only on success; SetFaxParams relies on this to pick up the fax port's
    // name.
    m_printerPort = portName;
    return KV_LOG_RETURN(S_OK);
}

HRESULT CNetworkDevice::DeletePrinterPort(const std::wstring& portName, bool useLocalPortMonitor)
{
    KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::CNetworkDevice::DeletePrinterPort");
    // The port name is checked by CDeletePortData before anything is opened.
    CDeletePortData data(!useLocalPortMonitor);
    if (data.SetPortName(portName) != S_OK)
    {
        KV_LOG_ERROR(L"Port name refused: empty, too long or not a single name");
        return KV_LOG_RETURN(DevMgrError_InvalidArg);
    }
    // The spooler name ",XcvPort " plus the port name opens the monitor's transceive interface on
    // the local server. For example, port "ABC123" gives 15 characters, well under the limit.
    std::wstring name = L",XcvPort " + portName;
    if (name.size() >= kXcvPortNameChars)
        return KV_LOG_RETURN(DevMgrError_InvalidArg);
    PRINTER_DEFAULTSW defaults = {nullptr, nullptr, SERVER_ACCESS_ADMINISTER};
    HANDLE handle = nullptr;
    if (!g_pSpoolerApi->OpenPrinter(&name[0], &handle, &defaults))
    {
        KV_LOG_ERROR(L"OpenPrinter for %s failed with err = %d", name.c_str(), static_cast<int>(GetLastError()));
        return KV_LOG_RETURN(DevMgrError_SystemCallFailed);
    }
    DWORD needed = 0;
    DWORD status = 0;
    BOOL sent = g_pSpoolerApi->XcvData(handle, L"DeletePort", data.GetData(), data.GetDataSize(), nullptr, 0, &needed, &status);
    if (!sent || status != 0)
        KV_LOG_ERROR(L"XcvData failed with dwERr = %d, GetLastError = %d", static_cast<int>(status),
                     static_cast<int>(GetLastError()));
    // A monitor that answers ERROR_INVALID_DATA is asked again with the version-1 layout of the
    // same request.
    if (sent && status == ERROR_INVALID_DATA)
    {
        DeletePortData1 second = {};
        std::memcpy(second.portName, portName.c_str(), portName.size() * sizeof(wchar_t));
        second.version = 1;
        status = 0;
        sent = g_pSpoolerApi->XcvData(handle, L"DeletePort", reinterpret_cast<PBYTE>(&second), sizeof(second), nullptr, 0,
                                      &needed, &status);
        if (!sent || status != 0)
            KV_LOG_ERROR(L"XcvData failed with dwERr = %d, GetLastError = %d", static_cast<int>(status),
                         static_cast<int>(GetLastError()));
        // The second buffer is wiped once the request has been sent.
        SecureZeroMemory(&second, sizeof(second));
    }
    // The handle is closed on every way out after a successful open; a failed close is only
    // logged.
    if (!g_pSpoolerApi->ClosePrinter(handle))
        KV_LOG_ERROR(L"ClosePrinter failed with %d", static_cast<int>(GetLastError()));
    // A port reported busy counts as deleted, like a clean success.
    const bool deleted = (sent && status == 0) || status == ERROR_BUSY;
    return KV_LOG_RETURN(deleted ? S_OK : DevMgrError_SystemCallFailed);
}

HRESULT CNetworkDevice::SetPrinterContainerID(const std::wstring& queueName)
{
    KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::CNetworkDevice::SetPrinterContainerID");
    // With no container id there is nothing to write, and that is success.
    if (m_containerId.empty())
        return KV_LOG_RETURN(S_OK);
    GUID container = {};
    // A container id that does not parse as a GUID fails the call; the callers shown ignore this
    // result.
    if (!KvUtils::CStringUtils::StringToGuid(m_containerId, container))
        return KV_LOG_RETURN(DevMgrError_SystemCallFailed);
    return KV_LOG_RETURN(CPrintUtil::SetPrinterDataValue(queueName.c_str(), container));
}

// values is an array of count name/value pairs written as REG_SZ under the devnode's hardware key.
// The first failed write ends the loop, and CRegKey closes the key on every way out.
HRESULT CNetworkDevice::WriteDeviceValues(HDEVINFO set, PSP_DEVINFO_DATA element, const wchar_t* const (*values)[2],
                                          size_t count)
{
    KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::CNetworkDevice::WriteDeviceValues");
    CRegKey key(CreateDevRegKey(set, element, DIREG_DEV));
    if (key.Get() == nullptr)
        return KV_LOG_RETURN(DevMgrError_SystemCallFailed);
    for (size_t i = 0; i < count; ++i)
    {
        const LONG error = SetText(key.Get(), values[i][0], values[i][1]);
        if (error != ERROR_SUCCESS)
        {
            KV_LOG_ERROR(L"g_pRegistryApi->SetValue failed with error = %d", static_cast<int>(error));
            return KV_LOG_RETURN(DevMgrError_SystemCallFailed);
        }
    }
    return KV_LOG_RETURN(S_OK);
}

HRESULT CNetworkDevice::SetPrinterParams(HDEVINFO set, PSP_DEVINFO_DATA element)
{
    KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::CNetworkDevice::SetPrinterParams");
    const std::wstring portName = KvUtils::IsWindows7OrLater() ? m_serialNumber : L"IP_" + m_ipAddress;
    HRESULT hr = CreatePrinterPort(portName, false);
    if (hr != S_OK)
        return KV_LOG_RETURN(hr);
    // m_printerPort is read only after CreatePrinterPort has set it to the port just made.
    const wchar_t* const values[][2] = {{L"PortName", m_printerPort.c_str()}, {L"SerialNumber", m_serialNumber.c_str()}};
    return KV_LOG_RETURN(WriteDeviceValues(set, element, values, 2));
}

HRESULT CNetworkDevice::SetFaxParams(HDEVINFO set, PSP_DEVINFO_DATA element)
{
    KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::CNetworkDevice::SetFaxParams");
    // CreatePrinterPort overwrites m_printerPort, so the print port's name is saved and put back
    // on success and failure alike, and the fax port's name is copied out first.
    const std::wstring printerPort = m_printerPort;
    // m_wsdInstall chooses the port monitor here; UninstallQueueFunction makes the same choice
    // when it deletes the fax port, so the two must agree.
    const HRESULT hr = CreatePrinterPort(m_serialNumber + L"_FAX", m_wsdInstall);
    if (hr == S_OK)
        m_faxPort = m_printerPort;
    m_printerPort = printerPort;
    if (hr != S_OK)
        return KV_LOG_RETURN(hr);
    const wchar_t* const values[][2] = {{L"PortName", m_faxPort.c_str()}};
    return KV_LOG_RETURN(WriteDeviceValues(set, element, values, 1));
}

HRESULT CNetworkDevice::SetScannerParams(HDEVINFO set, PSP_DEVINFO_DATA element)
{
    KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::CNetworkDevice::SetScannerParams");
    std::wstring networkDeviceId;
    if (!MakeNetworkDeviceId(networkDeviceId))
    {
        KV_LOG_ERROR(L"Refused a device identity that does not fit the scanner's NetworkDeviceID");
        return KV_LOG_RETURN(DevMgrError_InvalidArg);
    }
    // The scanner's values go into a DeviceData subkey of the driver key, not the hardware key
    // used for the queues.
    CRegKey driverKey(CreateDevRegKey(set, element, DIREG_DRV));
    if (driverKey.Get() == nullptr)
        return KV_LOG_RETURN(DevMgrError_SystemCallFailed);
    CRegKey deviceData;
    const LONG created = g_pRegistryApi->CreateKey(driverKey.Get(), L"DeviceData", 0, KEY_WRITE, deviceData.Out(), nullptr);
    if (created != ERROR_SUCCESS)
    {
        KV_LOG_ERROR(L"CreateKey failed with error = %d", static_cast<int>(created));
        return KV_LOG_RETURN(DevMgrError_SystemCallFailed);
    }
    const std::pair<const wchar_t*, std::wstring> writes[] = {{L"NetworkDeviceID", networkDeviceId},
                                                               {L"PortID", m_ipAddress},
                                                               {L"MAC", m_mac},
                                                               {L"GUID", m_guid},
                                                               {L"PortNumber", L"1"}};
    // The first failed write ends the loop; values written before it stay.
    for (const auto& write : writes)
        if (SetText(deviceData.Get(), write.first, write.second) != ERROR_SUCCESS)
        {
            KV_LOG_ERROR(L"g_pRegistryApi->SetValue(%s, %s) failed with err = %d", write.first, write.second.c_str(),
                         static_cast<int>(GetLastError()));
            return KV_LOG_RETURN(DevMgrError_SystemCallFailed);
        }
    return KV_LOG_RETURN(S_OK);
}

HRESULT CNetworkDevice::InstallPrint(const std::wstring& installName, KvUtils::CProgressAggregator* progress)
{
    KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::CNetworkDevice::InstallPrint");
    // On the WS-Discovery road the print function is handled by InstallWSDPrintFunction, and no
    // devnode is made here.
    if (TakesWsdPrintRoad())
        return KV_LOG_RETURN(InstallWSDPrintFunction(progress));
    return KV_LOG_RETURN(InstallClassic(installName, progress));
}

HRESULT CNetworkDevice::InstallClassic(const std::wstring& installName, KvUtils::CProgressAggregator* progress)
{
    KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::CNetworkDevice::InstallClassic");
    // The classic road is recorded so that UninstallPrint takes the queue path and not the
    // WS-Discovery one.
    m_wsdInstall = false;
    KvUtils::IIniFile& record = m_record;
    record.SetBool(kDeviceInfo, L"WSDInstall", false);
    // A devnode that is already recorded is kept; the call succeeds without touching it again.
    if (!m_printerInstanceId.empty())
        return KV_LOG_RETURN(S_OK);
    const HRESULT hr = InstallService(L"Printer", nullptr, MakeHardwareId(installName, L"PRINT"),
                                      &CNetworkDevice::SetPrinterParams, m_printerInstanceId, progress);
    // A restart request still records the devnode, and it is returned unless recording fails.
    if (hr != S_OK && hr != DevMgrError_RebootRequired)
        return KV_LOG_RETURN(hr);
    const HRESULT recorded = RecordPrinterInstance();
    return KV_LOG_RETURN(recorded != S_OK ? recorded : hr);
}

// The print function's devnode goes into the record, the function is read back from it, and its
// queue learns the device's container (whose result does not count).
HRESULT CNetworkDevice::RecordPrinterInstance()
{
    KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::CNetworkDevice::RecordPrinterInstance");
    if (!SavePrinterInfo())
    {
        KV_LOG_ERROR(L"SavePrinterInfo failed");
        return KV_LOG_RETURN(DevMgrError_SystemCallFailed);
    }
    if (!LoadPrinterInfo())
    {
        KV_LOG_ERROR(L"LoadPrinterInfo failed");
        return KV_LOG_RETURN(DevMgrError_SystemCallFailed);
    }
    if (CDeviceFunction* print = FunctionSlot(DeviceFunction_Print))
        SetPrinterContainerID(print->GetFriendlyName());
    return KV_LOG_RETURN(S_OK);
}

HRESULT CNetworkDevice::InstallScan(const std::wstring& installName, KvUtils::CProgressAggregator* progress)
{
    KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::CNetworkDevice::InstallScan");
    // A scanner devnode that is already recorded is kept as it is.
    if (!m_scannerInstanceId.empty())
        return KV_LOG_RETURN(S_OK);
    const HRESULT hr = InstallService(L"Scanner", &kImageClass, MakeHardwareId(installName, L"SCAN"),
                                      &CNetworkDevice::SetScannerParams, m_scannerInstanceId, progress);
    if (hr != S_OK && hr != DevMgrError_RebootRequired)
        return KV_LOG_RETURN(hr);
    KvUtils::IIniFile& record = m_record;
    // The instance id goes under ScannerInfo, and LoadScannerInfo reads it back into the scan
    // function.
    if (!record.SetString(L"ScannerInfo", kInstanceId, RecordValue(m_scannerInstanceId)))
    {
        KV_LOG_ERROR(L"SaveScannerInfo failed");
        return KV_LOG_RETURN(DevMgrError_SystemCallFailed);
    }
    if (!LoadScannerInfo())
    {
        KV_LOG_ERROR(L"LoadScannerInfo failed");
        return KV_LOG_RETURN(DevMgrError_SystemCallFailed);
    }
    return KV_LOG_RETURN(hr);
}

HRESULT CNetworkDevice::InstallFax(const std::wstring& installName, KvUtils::CProgressAggregator* progress)
{
    KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::CNetworkDevice::InstallFax");
    // A fax devnode that is already recorded is kept as it is.
    if (!m_faxInstanceId.empty())
        return KV_LOG_RETURN(S_OK);
    const HRESULT hr = InstallService(L"Printer", nullptr, MakeHardwareId(installName, L"FAX"),
                                      &CNetworkDevice::SetFaxParams, m_faxInstanceId, progress);
    if (hr != S_OK && hr != DevMgrError_RebootRequired)
        return KV_LOG_RETURN(hr);
    KvUtils::IIniFile& record = m_record;
    // The instance id goes under FaxInfo and is loaded back before the fax queue gets the
    // container id, whose result is ignored.
    if (!record.SetString(L"FaxInfo", kInstanceId, RecordValue(m_faxInstanceId)))
    {
        KV_LOG_ERROR(L"SaveFaxInfo failed");
        return KV_LOG_RETURN(DevMgrError_SystemCallFailed);
    }
    if (!LoadFaxInfo())
    {
        KV_LOG_ERROR(L"LoadFaxInfo failed");
        return KV_LOG_RETURN(DevMgrError_SystemCallFailed);
    }
    if (CDeviceFunction* fax = FunctionSlot(DeviceFunction_Fax))
        SetPrinterContainerID(fax->GetFriendlyName());
    return KV_LOG_RETURN(hr);
}

HRESULT CNetworkDevice::InstallConfig(const std::wstring&, KvUtils::CProgressAggregator*)
{
    KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::CNetworkDevice::InstallConfig");
    std::wstring host;
    std::wstring port;
    if (!KvUtils::CStringUtils::SplitHostPort(m_ipAddress, host, port) || port.empty())
        port = L"80";
    KvUtils::IIniFile& record = m_record;
    // Only the port number is recorded; LoadConfigInfo then reads the management function back
    // from the record.
    if (!record.SetString(L"ConfigInfo", L"PortNumber", RecordValue(port)))
    {
        KV_LOG_ERROR(L"SaveConfigInfo failed");
        return KV_LOG_RETURN(DevMgrError_SystemCallFailed);
    }
    if (!LoadConfigInfo())
    {
        KV_LOG_ERROR(L"LoadConfigInfo failed");
        return KV_LOG_RETURN(DevMgrError_SystemCallFailed);
    }
    return KV_LOG_RETURN(S_OK);
}

// A driver that is gone already, asks for a restart or is still held by the system counts as
// removed; any other failure is the result (each one logged).
HRESULT CNetworkDevice::RemovePrinterDriver(const std::wstring& driver, bool& rebootRequired)
{
    KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::CNetworkDevice::RemovePrinterDriver");
    const HRESULT hr = CPrintUtil::UninstallPrinterDriver(driver.c_str());
    if (hr == DevMgrError_DeviceNotFound)
    {
        KV_LOG_WARNING(L"CPrintUtil::UninstallPrinterDriver(%s) device not found", driver.c_str());
        return KV_LOG_RETURN(S_OK);
    }
    if (hr == DevMgrError_RebootRequired)
    {
        KV_LOG_WARNING(L"CPrintUtil::UninstallPrinterDriver(%s) requires reboot", driver.c_str());
        // rebootRequired is only ever set here, never cleared, so one request survives later
        // calls.
        rebootRequired = true;
        return KV_LOG_RETURN(S_OK);
    }
    if (hr == DevMgrError_AccessDenied)
    {
        KV_LOG_INFO(0, L"CPrintUtil::UninstallPrinterDriver(%s) access denied error", driver.c_str());
        return KV_LOG_RETURN(S_OK);
    }
    if (hr != S_OK)
        KV_LOG_ERROR(L"CPrintUtil::UninstallPrinterDriver(%s) failed with error %d", driver.c_str(), static_cast<int>(hr));
    return KV_LOG_RETURN(hr);
}

// Removes a queue function in order: it puts back a missing driver, purges jobs, removes the
// devnode, removes the driver, deletes the port, and clears the slot. With ignoreErrors, every
// failure but cancellation is logged and skipped. A restart request from any step is returned as
// DevMgrError_RebootRequired.
HRESULT CNetworkDevice::UninstallQueueFunction(const QueueFunction& function, KvUtils::CProgressAggregator* progress,
                                               bool ignoreErrors)
{
    KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::CNetworkDevice::UninstallQueueFunction");
    CDeviceFunction* slot = FunctionSlot(function.kind);
    std::wstring& instanceId = this->*function.instanceId;
    std::wstring& port = this->*function.port;
    bool rebootRequired = false;
    // A missing driver is put back so that it can be removed properly. Whether the function was
    // ever installed is the record's word: loading it forgets the devnode in exactly this case (the
    // user deleted the queue), and the clean-up of a failed installation finds none recorded.
    std::wstring recorded;
    const bool wasInstalled = m_record.GetString(function.section, kInstanceId, recorded) && !recorded.empty();
    if (slot != nullptr && slot->GetDriverName().empty() && wasInstalled)
    {
        // The reinstall must take the classic road even on Windows 8.1 or later, and it runs
        // without progress; its failure is only logged and removal goes on.
        m_classicInstallForced = true;
        const HRESULT reinstalled = (this->*function.install)(MakeInstallName(m_modelName), nullptr);
        m_classicInstallForced = false;
        if (reinstalled != S_OK && reinstalled != DevMgrError_RebootRequired)
        {
            KV_LOG_WARNING(function.reinstallFailed);
            KV_LOG_WARNING(function.installFailedWith, static_cast<int>(reinstalled));
        }
    }
    // Jobs are purged before the devnode goes; a failed purge is only a warning.
    if (slot != nullptr && !slot->GetFriendlyName().empty())
    {
        const HRESULT purged = CPrintUtil::DeleteAllPrintJobs(slot->GetFriendlyName().c_str());
        if (purged != S_OK)
            KV_LOG_WARNING(L"CPrintUtil::DeleteAllPrintJobs(%s) failed with error %d", slot->GetFriendlyName().c_str(),
                           static_cast<int>(purged));
    }
    if (!instanceId.empty())
    {
        const HRESULT hr = UninstallService(instanceId, progress);
        // A devnode already gone counts as removed, and its id is forgotten.
        if (hr == S_OK || hr == DevMgrError_RebootRequired || hr == DevMgrError_DeviceNotFound)
        {
            rebootRequired = rebootRequired || hr == DevMgrError_RebootRequired;
            instanceId.clear();
        }
        else if (hr == Error_Cancelled)
        {
            // Cancellation is returned even when errors are ignored.
            return KV_LOG_RETURN(hr);
        }
        else
        {
            KV_LOG_ERROR(L"UninstallService(%s) failed", instanceId.c_str());
            if (!ignoreErrors)
                return KV_LOG_RETURN(hr);
        }
    }
    if (slot != nullptr && !slot->GetDriverName().empty())
    {
        const HRESULT hr = RemovePrinterDriver(slot->GetDriverName(), rebootRequired);
        if (hr != S_OK && !ignoreErrors)
            return KV_LOG_RETURN(hr);
    }
    if (!port.empty())
    {
        // The fax port is deleted through the monitor chosen when SetFaxParams made it.
        const HRESULT hr = DeletePrinterPort(port, function.kind == DeviceFunction_Fax && m_wsdInstall);
        if (hr != S_OK)
        {
            KV_LOG_ERROR(function.portDeleteFailed, port.c_str(), static_cast<int>(hr));
            if (!ignoreErrors)
                return KV_LOG_RETURN(hr);
        }
        // The port name is forgotten even when its delete failed and errors are ignored.
        port.clear();
    }
    if (slot != nullptr)
        slot->Clear();
    return KV_LOG_RETURN(rebootRequired ? DevMgrError_RebootRequired : S_OK);
}

HRESULT CNetworkDevice::UninstallPrint(KvUtils::CProgressAggregator* progress, bool ignoreErrors)
{
    KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::CNetworkDevice::UninstallPrint");
    // A WS-Discovery install is undone by UninstallWSDPrint, and the queue path is not used.
    if (m_wsdInstall)
        return KV_LOG_RETURN(UninstallWSDPrint(ignoreErrors, false));
    // Built once, on the first call, and shared by every later call.
    static const QueueFunction print = {DeviceFunction_Print,
                                        L"PrinterInfo",
                                        &CNetworkDevice::m_printerInstanceId,
                                        &CNetworkDevice::m_printerPort,
                                        &CNetworkDevice::InstallPrint,
                                        L"Attempt to re-install print because the driver name is missing failed.",
                                        L"CNetworkDevice::InstallPrint failed with error %d",
                                        L"DeletePrinterPort(%s) failed with error %d"};
    return KV_LOG_RETURN(UninstallQueueFunction(print, progress, ignoreErrors));
}

HRESULT CNetworkDevice::UninstallFax(KvUtils::CProgressAggregator* progress, bool ignoreErrors)
{
    KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::CNetworkDevice::UninstallFax");
    // Built once, on the first call; the fax port's delete message takes no arguments.
    static const QueueFunction fax = {DeviceFunction_Fax,
                                      L"FaxInfo",
                                      &CNetworkDevice::m_faxInstanceId,
                                      &CNetworkDevice::m_faxPort,
                                      &CNetworkDevice::InstallFax,
                                      L"Attempt to re-install fax because the driver name is missing failed.",
                                      L"CNetworkDevice::InstallFax failed with error %d",
                                      L"DeleteFaxPort failed"};
    return KV_LOG_RETURN(UninstallQueueFunction(fax, progress, ignoreErrors));
}

HRESULT CNetworkDevice::UninstallScan(KvUtils::CProgressAggregator* progress, bool ignoreErrors)
{
    KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::CNetworkDevice::UninstallScan");
    HRESULT hr = S_OK;
    if (!m_scannerInstanceId.empty())
    {
        hr = UninstallService(m_scannerInstanceId, progress);
        // A devnode already gone counts as removed, and its id is forgotten; a restart request
        // passes through as the result.
        if (hr == S_OK || hr == DevMgrError_RebootRequired || hr == DevMgrError_DeviceNotFound)
        {
            m_scannerInstanceId.clear();
            if (hr == DevMgrError_DeviceNotFound)
                hr = S_OK;
        }
        else if (hr != Error_Cancelled)
        {
            KV_LOG_ERROR(L"UninstallService(%s) failed", m_scannerInstanceId.c_str());
            // An ignored failure keeps the instance id but lets removal go on. Cancellation is
            // always returned.
            if (ignoreErrors)
                hr = S_OK;
        }
        if (hr != S_OK && hr != DevMgrError_RebootRequired)
            return KV_LOG_RETURN(hr);
    }
    // The scan slot is cleared whenever this point is reached, a restart request included.
    if (CDeviceFunction* scan = FunctionSlot(DeviceFunction_Scan))
        scan->Clear();
    return KV_LOG_RETURN(hr);
}

HRESULT CNetworkDevice::UninstallConfig(KvUtils::CProgressAggregator*, bool)
{
    KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::CNetworkDevice::UninstallConfig");
    // Nothing outside the record was made for the management function, so removal only forgets it
    // and always succeeds.
    m_configPortNumber.clear();
    if (CDeviceFunction* management = FunctionSlot(DeviceFunction_Management))
        management->Clear();
    return KV_LOG_RETURN(S_OK);
}

} // namespace KvDeviceManager
