#pragma once
// The device manager's operations on the print spooler: print queues by devnode, the Plug and
// Play data Windows keeps with a queue, WSD queues, emptying a queue, and removing a printer
// driver with its language monitor and its leftover folder. Stateless; every call goes through
// the spooler wrapper.
#include "foundation/winapi/WinApiPlatform.h"

#include <string>

namespace KvDeviceManager
{

class CPrintUtil
{
public:
    // The local queue whose "PnPData" value "DeviceInstanceId" is the identifier (any case).
    static HRESULT FindPrinterName(const wchar_t* deviceInstanceId, std::wstring& printerName);
    // One REG_SZ value of a queue's printer data, without its stored terminating NUL.
    static HRESULT GetPrinterDataValue(const wchar_t* printerName, const wchar_t* keyName, const wchar_t* valueName,
                                       std::wstring& value);
    static HRESULT GetPrinterDriverName(const wchar_t* printerName, std::wstring& driverName);
    // Removes the driver (retrying while it is in use), its language monitor and its folder below
    // the printer driver directory.
    static HRESULT UninstallPrinterDriver(const wchar_t* driverName);
    // Purges the queue and waits, bounded, until it is empty.
    static HRESULT DeleteAllPrintJobs(const wchar_t* printerName);
    static HRESULT UninstallMonitor(const wchar_t* monitorName);
    // Stores the container identifier with the queue ("PnPData" / "DeviceContainerID").
    static HRESULT SetPrinterDataValue(const wchar_t* printerName, const GUID& containerId);
    static bool IsWSDPrinter(const wchar_t* portName);

    // The folder a driver leaves below the printer driver directory, named from the last part of
    // its hardware identifier with "&" made "_"; empty when that is not one safe folder name.
    static std::wstring DriverFolderName(const std::wstring& hardwareId);
};

} // namespace KvDeviceManager
