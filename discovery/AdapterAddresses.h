#pragma once
// The local adapters and their addresses, as IP Helper lists them (through the KvWinApi seam).
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <iphlpapi.h>

namespace KvDiscovery {

class CAdapterAddresses {
public:
    CAdapterAddresses() = default;
    virtual ~CAdapterAddresses() { Clear(); }
    CAdapterAddresses(const CAdapterAddresses&) = delete;
    CAdapterAddresses& operator=(const CAdapterAddresses&) = delete;

    bool Enum();
    void Clear();
    IP_ADAPTER_ADDRESSES* GetFirst() const { return m_pFirst; }

private:
    IP_ADAPTER_ADDRESSES* m_pFirst = nullptr;
};

} // namespace KvDiscovery
