#pragma once
// Print-spooler facts for the installation of printers.

#include <windows.h>

#include <string>

#include "foundation/utils/StringUtils.h"

namespace KvUtils {

class CPrintUtils {
public:
    // S_OK also when no port matches (the monitor name is then unchanged); E_FAIL without a spooler.
    static HRESULT GetMonitorNameFromPortName(const std::wstring& portName, std::wstring& monitorName);
    // A Win32 error code: 0, 87 for empty names or a printer that does not open, 2 or 5 as the
    // spooler answers, 160 for a value that is not text, 1 for any other failure.
    static DWORD GetPrinterDataValue(const std::wstring& printerName, const std::wstring& keyName,
                                     const std::wstring& valueName, std::wstring& value);
    // Whether the part of the device identifier after its first backslash is this product's
    // hardware identifier ("config.ini"), without regard to case.
    static bool IsThisMydevice(const CaseInsensitiveString& deviceId);
};

} // namespace KvUtils
