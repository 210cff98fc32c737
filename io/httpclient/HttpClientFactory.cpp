/*
 * Creates a CHTTPClient over a device connection and returns it with a reference taken, or nullptr
 * when allocation fails or any exception is thrown.
 */
#include "io/httpclient/HttpClient.h"
#include "io/httpclient/HttpClientInternal.h"

#include <new>

namespace KvIOStack {

KV_IO_LOG_SOURCE_FILE(L"HTTPClientFactory");

IHTTPClient* CHTTPClientFactory::CreateHTTPClient(IDeviceConnection* connection)
{
    KV_HTTP_LOG_FUNCTION(L"KvIOStack::CHTTPClientFactory::CreateHTTPClient");
    try {
        CHTTPClient* client = new (std::nothrow) CHTTPClient(connection);
        if (!client)
            return nullptr;
        const wchar_t* serviceAddress = connection ? connection->GetServiceAddress() : nullptr;
        // The root is the service address from its first slash on, so "host/ipp/print" gives
        // "/ipp/print"; an address without a slash, or no connection at all, leaves the root
        // unset.
        if (serviceAddress) {
            const wchar_t* slash = wcschr(serviceAddress, L'/');
            if (slash)
                client->SetRoot(slash);
        }
        client->AddRef();
        return client;
    } catch (...) {
        KV_LOG_EXCEPTION(L"Exception in CHTTPClientFactory::CreateHTTPClient");
        return nullptr;
    }
}

} // namespace KvIOStack
