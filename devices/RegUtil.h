#pragma once
// Values under HKEY_LOCAL_MACHINE read one way for the devnodes and the printer ports.
#include "foundation/winapi/WinApiPlatform.h"

#include <string>

#include "devices/DeviceModel.h"

namespace KvDeviceManager
{

class CRegUtil
{
public:
    // REG_SZ. A subkey of null reads the value directly under HKEY_LOCAL_MACHINE.
    static HRESULT GetValue(const wchar_t* subKey, const wchar_t* valueName, std::wstring& value);
    // The REG_MULTI_SZ value "IPV6AddressEx", split at its NULs.
    static HRESULT GetValue(const wchar_t* subKey, StringList& values);
    // REG_DWORD.
    static HRESULT GetValue(const wchar_t* subKey, const wchar_t* valueName, DWORD& value);

    // Appends the strings of REG_MULTI_SZ data in order: a string that runs to the end without a
    // NUL is taken whole, and an empty string (the double NUL) ends the list.
    static void SplitMultiString(const wchar_t* text, size_t count, StringList& values);
};

} // namespace KvDeviceManager
