#pragma once
// A printer or multifunction printer reached over the network. Its identity comes from a device
// that discovery found, from its record file in the "NetworkDevices" folder, from a printer port,
// or from values given by hand; it can find itself again on the network (Refresh) when it moved.
#include "foundation/winapi/WinApiPlatform.h"

#include <mutex>
#include <string>

#include "devices/Device.h"
#include "devices/FunctionDiscoveryNotification.h"
#include "foundation/utils/IniFile.h"
#include "foundation/utils/Progress.h"

namespace KvDiscovery
{
class IDiscoveredDevice;
}

namespace KvDeviceManager
{

class CNetworkDevice : public CDeviceT<INetworkDevice>, public CFunctionDiscoveryNotificationWrapper
{
public:
    CNetworkDevice();
    ~CNetworkDevice() override;

    // Device from a printer port: its record (named after the port), else the port's address in
    // the registry or the port monitor, then rediscovery by address. The third argument is unused.
    HRESULT Init(const wchar_t* portName, KvUtils::CProgressAggregator* progress, bool onlineOnly) override;
    void Clear() override;
    // Copy of another network device (its identity and the kinds of its functions).
    virtual HRESULT Init(INetworkDevice* source);
    // Device from a discovered device: its record when there is one, else what discovery reported.
    virtual HRESULT Init(KvDiscovery::IDiscoveredDevice* discovered, KvUtils::CProgressAggregator* progress);
    virtual HRESULT InitFromFile(const std::wstring& recordPath, KvDiscovery::IDiscoveredDevice* discovered,
                                 KvUtils::CProgressAggregator* progress);
    virtual HRESULT InitFromIP(const wchar_t* address, const wchar_t* modelName, const wchar_t* serialNumber);
    virtual void SetOnline(bool online);
    virtual HRESULT InitModelName(const wchar_t* modelName);
    virtual void SetForceSearchByAddress(bool force);
    virtual HRESULT SetFunctionsManually();
    virtual void UpdateInstanceID(std::wstring instanceId);

    // IDevice operations of the network class.
    bool IsInstalled() override;
    bool IsOnline() override;
    DeviceConnectionType GetConnectionType() override { return DeviceConnection_Network; }
    HRESULT GetNetworkDevice(INetworkDevice** device) override;
    HRESULT GetUSBDevice(IUSBDevice** device) override;
    HRESULT Refresh(KvUtils::CProgressAggregator* progress) override;
    HRESULT Install(KvUtils::CProgressAggregator* progress) override;
    HRESULT Uninstall(KvUtils::CProgressAggregator* progress, bool ignoreErrors) override;

    // INetworkDevice
    const std::wstring& GetIPAddress() override { return m_ipAddress; }
    const std::wstring& GetHostName() override { return m_hostName; }
    const std::wstring& GetGUID() override { return m_guid; }
    const std::wstring& GetMAC() override { return m_mac; }
    NetworkType GetNetworkType() override { return m_networkType; }
    HRESULT SetIPAddress(const wchar_t* address) override;
    HRESULT SetHostName(const wchar_t* hostName) override;
    void SetMulticastEnabled(bool enabled) override;
    HRESULT UpdateDeviceInfo(std::wstring uuid) override;
    bool GetMulticastEnabled() override { return m_multicastEnabled; }
    void SetDefaultToSearchByIP(bool byIP) override { m_defaultToSearchByIP = byIP; }
    bool GetDefaultToSearchByIP() override { return m_defaultToSearchByIP; }
    void SetRediscoveryRequired(bool required) override { m_rediscoveryRequired = required; }
    bool IsRediscoveryRequired() override { return m_rediscoveryRequired; }
    bool IsWsdInstall() override { return m_wsdInstall; }
    // Asks Function Discovery whether the device's WSD printer is present (CheckWSDPrinterOnline).
    bool IsWSDPrinterOnline() override;
    int GetWSDOnlineState() override { return m_wsdOnlineState; }

    // The record file (one ini per device).
    bool LoadDeviceInfo();
    bool SaveDeviceInfo();
    bool LoadPrinterInfo();
    bool LoadFaxInfo();
    bool LoadScannerInfo();
    bool LoadConfigInfo();
    bool SavePrinterInfo();
    std::wstring GetRecordFileName() const { return m_record.GetFileName(); }
    bool IsOffSubNet() const { return m_offSubNet; }
    bool IsForceSearchByAddress() const { return m_forceSearchByAddress; }

    // The folder of the record files: "NetworkDevices" in the data directory (cached once known).
    static std::wstring GetNetworkDevicesDirectory();
    // The record of a device name (serial number or port name); empty when the name is not one
    // safe file-name component, so that no name from the network reaches outside the folder.
    static std::wstring RecordPathOf(const std::wstring& name);
    // A value as it may stand in a record: control characters (CR, LF ...) dropped and brackets
    // made parentheses, so no value can end its line or open a section.
    static std::wstring RecordValue(const std::wstring& value);

    // Installation of the device's Windows functions: root devnodes through SetupAPI with a
    // class-installer callback, printer ports through the port monitors' XcvData commands.
    using ClassInstallerCallback = HRESULT (CNetworkDevice::*)(HDEVINFO set, PSP_DEVINFO_DATA element);
    HRESULT InstallService(const wchar_t* deviceName, const GUID* classGuid, const std::wstring& hardwareId,
                           ClassInstallerCallback callback, std::wstring& instanceId,
                           KvUtils::CProgressAggregator* progress);
    static HRESULT UninstallService(const std::wstring& instanceId, KvUtils::CProgressAggregator* progress);
    HRESULT CreatePrinterPort(const std::wstring& portName, bool useLocalPortMonitor);
    static HRESULT DeletePrinterPort(const std::wstring& portName, bool useLocalPortMonitor);
    HRESULT SetPrinterContainerID(const std::wstring& queueName);
    HRESULT SetPrinterParams(HDEVINFO set, PSP_DEVINFO_DATA element);
    HRESULT SetFaxParams(HDEVINFO set, PSP_DEVINFO_DATA element);
    HRESULT SetScannerParams(HDEVINFO set, PSP_DEVINFO_DATA element);
    HRESULT InstallPrint(const std::wstring& installName, KvUtils::CProgressAggregator* progress);
    HRESULT InstallScan(const std::wstring& installName, KvUtils::CProgressAggregator* progress);
    HRESULT InstallFax(const std::wstring& installName, KvUtils::CProgressAggregator* progress);
    HRESULT InstallConfig(const std::wstring& installName, KvUtils::CProgressAggregator* progress);
    HRESULT UninstallPrint(KvUtils::CProgressAggregator* progress, bool ignoreErrors);
    HRESULT UninstallScan(KvUtils::CProgressAggregator* progress, bool ignoreErrors);
    HRESULT UninstallFax(KvUtils::CProgressAggregator* progress, bool ignoreErrors);
    HRESULT UninstallConfig(KvUtils::CProgressAggregator* progress, bool ignoreErrors);
    // The model name without the maker's short name as its first word, blanks made "_".
    static std::wstring MakeInstallName(const std::wstring& modelName);
    // "MF\<install name>&WSD&IP_<function word>" with one NUL of its own: the c_str() of the
    // result is the devnode's hardware-identifier list with its two terminating NULs.
    static std::wstring MakeHardwareId(const std::wstring& installName, const wchar_t* functionWord);
    const std::wstring& GetPrinterPort() const { return m_printerPort; }
    const std::wstring& GetFaxPort() const { return m_faxPort; }
    const std::wstring& GetPrinterInstanceId() const { return m_printerInstanceId; }
    const std::wstring& GetFaxInstanceId() const { return m_faxInstanceId; }
    const std::wstring& GetScannerInstanceId() const { return m_scannerInstanceId; }

    // Looks for a Plug and Play function instance with this device's identity: its queue name, and
    // whether that queue is ready at the device's address. Both flags describe this check only.
    virtual void CheckWSDPrinterOnline();
    // The queue of the WSD printer has its devnode, in the container of the device's identity (the
    // printer instance id and that container are taken from it).
    virtual bool IsWsdPrinterReady();
    // Deletes the PnP-X association of the device's WSD printer while the printer is offline
    // (through an emulated function instance), and unless kept, its entry under the spooler's
    // "PrinterMigration" key. The result is the first failing step's, or the deletion's.
    virtual HRESULT DeleteWSDOfflineDevice(bool keepMigrationEntry);
    // Deletes the PnP-X association of the device's online WSD printer; true when it was deleted.
    virtual bool DeleteWSDInstance();
    // Removes the device's WSD printer: its association (online or offline) or else its own queue,
    // and unless kept, the printer driver.
    virtual HRESULT UninstallWSDPrint(bool ignoreErrors, bool keepDriver);
    // The WS-Discovery installation of the print function (Windows 8.1 and later): Function
    // Discovery is asked for the device's instance of the WSD provider, which is associated with
    // PnP-X; Windows then makes the devnode and the queue, which is waited for.
    virtual HRESULT GetPrinterFunctionInstancePointer();
    virtual HRESULT InstallWSDPrint(KvUtils::CProgressAggregator* progress);
    virtual HRESULT DoWsdInstall(KvPlatform::IFunctionInstance* instance);
    virtual HRESULT UpdatePrinterInstance();
    // Reinstalls the WSD printer for the device's new address; its queue keeps its old name.
    virtual HRESULT UpdateWSDIPAddress();
    // The UUID a WS-Discovery identity carries: "urn:uuid:<uuid>", "uuid:<uuid>" or the UUID
    // alone, each also with the UUID in braces, in any letter case. Empty for any other identity
    // (a URL, a name).
    static std::wstring IdentityUuid(const std::wstring& identity);
    // The container PnP-X puts the devnodes of the device's identity into: that of the UUID the
    // identity carries; for any other identity (which PnP-X hashes) the one Function Discovery's
    // PnP instance of the identity reports. Empty while none is known.
    std::wstring IdentityContainerId();
    // "http://<address>/StableWSDiscoveryEndpoint/..." of a valid address or host name; empty
    // for any other text.
    static std::wstring DirectedProbeAddress(const std::wstring& addressOrHost);
    bool IsWSDPrinterReadyFlag() const { return m_wsdPrinterReady; }
    const std::wstring& GetWSDPrinterName() const { return m_strPrinterName; }

    // Function Discovery's reports of a running query: a new instance joins the device's
    // collection, and any added instance wakes this device's installation (and no other).
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE OnUpdate(KvPlatform::QueryUpdateAction action, KvPlatform::FDQUERYCONTEXT context,
                                       KvPlatform::IFunctionInstance* instance) override;
    HRESULT STDMETHODCALLTYPE OnError(HRESULT result, KvPlatform::FDQUERYCONTEXT context, PCWSTR provider) override;
    HRESULT STDMETHODCALLTYPE OnEvent(DWORD eventId, KvPlatform::FDQUERYCONTEXT context, PCWSTR provider) override;

    // Reports a rediscovery's progress into the caller's progress object.
    class CDeviceDiscoveryProgress : public IDeviceDiscoveryCallback
    {
    public:
        explicit CDeviceDiscoveryProgress(KvUtils::IProgress* parent) : m_parent(parent) {}
        virtual ~CDeviceDiscoveryProgress() {}
        void OnAddDevice(INetworkDevice* device) override;
        void OnRemoveDevice(INetworkDevice* device) override;
        void OnSearchComplete() override;
        void OnSearchFailed(HRESULT result) override;
        bool OnSearchProgress(double percent, int messageId, ...) override;

    private:
        KvUtils::IProgress* m_parent;
    };

protected:
    HRESULT InitFromRecordName(const std::wstring& name, KvDiscovery::IDiscoveredDevice* discovered,
                               KvUtils::CProgressAggregator* progress);
    void ClearNetworkState();
    void DeriveContainerId();
    HRESULT SaveAndReload();
    HRESULT InitFromPortAddress(const std::wstring& portName, KvUtils::CProgressAggregator* progress);
    void AskPortMonitor(const std::wstring& portName, std::wstring& serialNumber, std::wstring& ipv4,
                        std::wstring& hostName);
    void TakeIdentity(KvDiscovery::IDiscoveredDevice* discovered);
    void TakeAddress(KvDiscovery::IDiscoveredDevice* discovered);
    void AddFunction(DeviceFunctionKind kind, const std::wstring& friendlyName, const std::wstring& driverName,
                     const std::wstring& address);
    void DropFunction(DeviceFunctionKind kind);
    bool FindFunctionNames(const std::wstring& instanceId, std::wstring& friendlyName, std::wstring& driverName);
    bool IsFaxSkipped();
    HRESULT CheckNetworkTexts();
    bool MakeNetworkDeviceId(std::wstring& networkDeviceId) const;
    bool IsPrintSkipped();
    bool TakesWsdPrintRoad() const;
    HRESULT RunInstallers(KvUtils::CProgressAggregator* progress, bool& rebootRequired);
    HRESULT RunRemovers(KvUtils::CProgressAggregator* progress, bool ignoreErrors, bool& rebootRequired);
    HRESULT InstallClassic(const std::wstring& installName, KvUtils::CProgressAggregator* progress);
    struct QueueFunction;
    HRESULT UninstallQueueFunction(const QueueFunction& function, KvUtils::CProgressAggregator* progress,
                                   bool ignoreErrors);
    static HRESULT RemovePrinterDriver(const std::wstring& driver, bool& rebootRequired);
    HRESULT DeleteOwnWSDQueue();
    HRESULT RecordPrinterInstance();
    void RenameWSDQueue();
    HRESULT InstallWSDPrintFunction(KvUtils::CProgressAggregator* progress);
    HRESULT WaitForWSDQueue();
    bool IsOwnWSDQueue(const std::wstring& queueName, const std::wstring& portName);
    std::wstring OwnWsdContainerId() const;
    static bool IsOfContainer(const std::wstring& instanceId, const std::wstring& containerId);
    class CInstallationCollection;
    void ForgetInstanceCollection();
    void CollectInstance(KvPlatform::IFunctionInstance* instance);
    HRESULT WriteDeviceValues(HDEVINFO set, PSP_DEVINFO_DATA element, const wchar_t* const (*values)[2], size_t count);

    KvUtils::CIniFile m_record;
    bool m_online = false;
    std::wstring m_guid;
    std::wstring m_mac;
    std::wstring m_hostName;
    std::wstring m_ipAddress;
    NetworkType m_networkType = NetworkType_Unknown;
    bool m_offSubNet = false;
    bool m_multicastEnabled = true;
    bool m_defaultToSearchByIP = true;
    bool m_forceSearchByAddress = false;
    bool m_rediscoveryRequired = true;
    bool m_wsdInstall = false;
    bool m_wsdPrinterOnline = false;
    int m_wsdOnlineState = -1;
    std::wstring m_printerInstanceId;
    std::wstring m_printerPort;
    std::wstring m_faxInstanceId;
    std::wstring m_faxPort;
    std::wstring m_scannerInstanceId;
    std::wstring m_configPortNumber;
    bool m_classicInstallForced = false;
    bool m_wsdPrinterReady = false;
    std::wstring m_strPrinterName;
    // The container of the WSD printer's devnodes that its installation accepted; recorded with
    // the printer, whose devnode is read back as the device's only in this container.
    std::wstring m_wsdContainerId;
    KvUtils::CProgressAggregator* m_pInstallProgress = nullptr;
    bool m_updatingWSDAddress = false;
    std::wstring m_strPreviousPrinterName;
    // Set when Function Discovery reported an instance. One unnamed event per device: a named one
    // would be shared by every installation of the logon session, which would wake each other.
    HANDLE m_operationSucceeded = nullptr;
    volatile LONG m_sinkReferences = 1;
    // Receives the instances a query reports; owned by the running WSD installation only, and
    // guarded against the reports that arrive on Function Discovery's threads.
    KvPlatform::IFunctionInstanceCollection* m_pFunctionInstanceCollection = nullptr;
    std::mutex m_collectionLock;
};

} // namespace KvDeviceManager
