// IP Helper functions (iphlpapi).
#pragma once

#include "foundation/winapi/WinApiPlatform.h"

namespace KvWinApi {

// One pure virtual operation per Windows function; the order of the
// operations is part of the interface and must not change.
class IIPHelperApi
{
public:
    // GetAdaptersInfo, GetAdaptersAddresses and GetInterfaceInfo size their buffer in two steps. A
    // buffer that is too small makes the call answer ERROR_BUFFER_OVERFLOW
    // (ERROR_INSUFFICIENT_BUFFER for GetInterfaceInfo) and write the needed byte count to the size
    // argument, so callers allocate that many bytes and call again.
    virtual DWORD GetAdaptersInfo(PIP_ADAPTER_INFO AdapterInfo, PULONG SizePointer) = 0;
    virtual ULONG GetAdaptersAddresses(ULONG Family, ULONG Flags, PVOID Reserved, PIP_ADAPTER_ADDRESSES AdapterAddresses, PULONG SizePointer) = 0;
    virtual DWORD GetIfEntry(PMIB_IFROW pIfRow) = 0;
    virtual DWORD GetInterfaceInfo(PIP_INTERFACE_INFO pIfTable, PULONG dwOutBufLen) = 0;
    // The adapter index map for IpReleaseAddress and IpRenewAddress comes from the table that
    // GetInterfaceInfo fills.
    virtual DWORD IpReleaseAddress(PIP_ADAPTER_INDEX_MAP AdapterInfo) = 0;
    virtual DWORD IpRenewAddress(PIP_ADAPTER_INDEX_MAP AdapterInfo) = 0;
    // The NTEContext written here is the value DeleteIPAddress takes to remove the address again.
    virtual DWORD AddIPAddress(IPAddr Address, IPMask IpMask, DWORD IfIndex, PULONG NTEContext, PULONG NTEInstance) = 0;
    virtual DWORD DeleteIPAddress(ULONG NTEContext) = 0;
    // The answer is INVALID_HANDLE_VALUE on failure. A valid handle is passed to IcmpSendEcho and
    // closed with IcmpCloseHandle.
    virtual HANDLE IcmpCreateFile() = 0;
    // Answers the number of replies stored in ReplyBuffer, or 0 on failure or timeout. ReplySize
    // must hold at least one ICMP_ECHO_REPLY plus RequestSize bytes plus 8 more.
    virtual DWORD IcmpSendEcho(HANDLE IcmpHandle, IPAddr DestinationAddress, LPVOID RequestData, WORD RequestSize, PIP_OPTION_INFORMATION RequestOptions, LPVOID ReplyBuffer, DWORD ReplySize, DWORD Timeout) = 0;
    virtual BOOL IcmpCloseHandle(HANDLE IcmpHandle) = 0;
    // With both arguments null, the call blocks until an address changes. With an OVERLAPPED it
    // answers ERROR_IO_PENDING, and the overlapped event is signalled on a change.
    virtual DWORD NotifyAddrChange(PHANDLE Handle, LPOVERLAPPED overlapped) = 0;

    virtual ~IIPHelperApi() {}
};

class CIPHelperApi : public IIPHelperApi
{
public:
    CIPHelperApi();
    CIPHelperApi(const CIPHelperApi&) = delete;
    CIPHelperApi& operator=(const CIPHelperApi&) = delete;
    ~CIPHelperApi() override;

    DWORD GetAdaptersInfo(PIP_ADAPTER_INFO AdapterInfo, PULONG SizePointer) override;
    ULONG GetAdaptersAddresses(ULONG Family, ULONG Flags, PVOID Reserved, PIP_ADAPTER_ADDRESSES AdapterAddresses, PULONG SizePointer) override;
    DWORD GetIfEntry(PMIB_IFROW pIfRow) override;
    DWORD GetInterfaceInfo(PIP_INTERFACE_INFO pIfTable, PULONG dwOutBufLen) override;
    DWORD IpReleaseAddress(PIP_ADAPTER_INDEX_MAP AdapterInfo) override;
    DWORD IpRenewAddress(PIP_ADAPTER_INDEX_MAP AdapterInfo) override;
    DWORD AddIPAddress(IPAddr Address, IPMask IpMask, DWORD IfIndex, PULONG NTEContext, PULONG NTEInstance) override;
    DWORD DeleteIPAddress(ULONG NTEContext) override;
    HANDLE IcmpCreateFile() override;
    DWORD IcmpSendEcho(HANDLE IcmpHandle, IPAddr DestinationAddress, LPVOID RequestData, WORD RequestSize, PIP_OPTION_INFORMATION RequestOptions, LPVOID ReplyBuffer, DWORD ReplySize, DWORD Timeout) override;
    BOOL IcmpCloseHandle(HANDLE IcmpHandle) override;
    DWORD NotifyAddrChange(PHANDLE Handle, LPOVERLAPPED overlapped) override;
};

} // namespace KvWinApi

extern KvWinApi::IIPHelperApi* g_pIPHelperApi;
