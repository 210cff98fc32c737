// GoogleMock implementation of the iphelper family, for tests that substitute it
// through g_pIPHelperApi (see ScopedApiOverride.h).
#pragma once

#include "foundation/winapi/IPHelperApi.h"

#include <gmock/gmock.h>

namespace KvWinApi {

// The DWORD and ULONG operations return Windows error codes, so a call with no action answers 0,
// NO_ERROR, and looks like success. Any output buffer is left as the caller gave it.
class CMockIPHelperApi : public IIPHelperApi
{
public:
    // In a size query, the real call answers ERROR_BUFFER_OVERFLOW and sets *SizePointer. A stub
    // for two-step code should do both, or the code sees success with nothing written.
    MOCK_METHOD(DWORD, GetAdaptersInfo, (PIP_ADAPTER_INFO AdapterInfo, PULONG SizePointer), (override));
    MOCK_METHOD(ULONG, GetAdaptersAddresses, (ULONG Family, ULONG Flags, PVOID Reserved, PIP_ADAPTER_ADDRESSES AdapterAddresses, PULONG SizePointer), (override));
    MOCK_METHOD(DWORD, GetIfEntry, (PMIB_IFROW pIfRow), (override));
    MOCK_METHOD(DWORD, GetInterfaceInfo, (PIP_INTERFACE_INFO pIfTable, PULONG dwOutBufLen), (override));
    MOCK_METHOD(DWORD, IpReleaseAddress, (PIP_ADAPTER_INDEX_MAP AdapterInfo), (override));
    MOCK_METHOD(DWORD, IpRenewAddress, (PIP_ADAPTER_INDEX_MAP AdapterInfo), (override));
    MOCK_METHOD(DWORD, AddIPAddress, (IPAddr Address, IPMask IpMask, DWORD IfIndex, PULONG NTEContext, PULONG NTEInstance), (override));
    MOCK_METHOD(DWORD, DeleteIPAddress, (ULONG NTEContext), (override));
    // The real failure value is INVALID_HANDLE_VALUE, not the null that a call with no action
    // returns.
    MOCK_METHOD(HANDLE, IcmpCreateFile, (), (override));
    // Answers the number of replies stored in ReplyBuffer. The default 0 means none arrived.
    MOCK_METHOD(DWORD, IcmpSendEcho, (HANDLE IcmpHandle, IPAddr DestinationAddress, LPVOID RequestData, WORD RequestSize, PIP_OPTION_INFORMATION RequestOptions, LPVOID ReplyBuffer, DWORD ReplySize, DWORD Timeout), (override));
    MOCK_METHOD(BOOL, IcmpCloseHandle, (HANDLE IcmpHandle), (override));
    MOCK_METHOD(DWORD, NotifyAddrChange, (PHANDLE Handle, LPOVERLAPPED overlapped), (override));
};

} // namespace KvWinApi
