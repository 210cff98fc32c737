/*
 * Lists the local adapters with two IP Helper calls: one for the size, then one to fill a malloc'd
 * buffer that the object owns. Clear frees the buffer, and it runs at the start of each Enum, on
 * failure and in the destructor.
 */
#include "discovery/AdapterAddresses.h"

#include <cstdlib>

#include "discovery/DiscoveryInternal.h"
#include "foundation/winapi/IPHelperApi.h"

KV_LOG_SOURCE_FILE();

namespace KvDiscovery {

bool CAdapterAddresses::Enum()
{
    KV_LOG_FUNCTION(g_pLogDiscoveryLib, L"KvDiscovery::CAdapterAddresses::Enum");
    Clear();
    const ULONG flags = GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST;
    ULONG size = 0;
    // With no buffer, the first call only reports the size needed, so ERROR_BUFFER_OVERFLOW is the
    // expected result.
    ULONG result = g_pIPHelperApi->GetAdaptersAddresses(AF_UNSPEC, flags, nullptr, nullptr, &size);
    if (result != ERROR_SUCCESS && result != ERROR_BUFFER_OVERFLOW) {
        KV_LOG_ERROR(L"GetAdaptersAddresses failed (%ld).\n", static_cast<long>(result));
        SetLastError(result);
        return false;
    }
    // A size of zero counts as success with no adapters: GetFirst stays null.
    if (size == 0) return true;
    m_pFirst = static_cast<IP_ADAPTER_ADDRESSES*>(std::malloc(size));
    if (m_pFirst == nullptr) {
        KV_LOG_ERROR(L"ERROR: Out of memory.\n");
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    result = g_pIPHelperApi->GetAdaptersAddresses(AF_UNSPEC, flags, nullptr, m_pFirst, &size);
    if (result != ERROR_SUCCESS) {
        KV_LOG_ERROR(L"GetAdaptersAddresses failed (%ld).\n", static_cast<long>(result));
        // The buffer is freed on failure, so GetFirst never returns a half-filled list.
        Clear();
        SetLastError(result);
        return false;
    }
    return true;
}

void CAdapterAddresses::Clear()
{
    std::free(m_pFirst);
    m_pFirst = nullptr;
}

} // namespace KvDiscovery
