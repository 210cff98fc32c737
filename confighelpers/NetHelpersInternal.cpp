// The send pattern and small readers shared by the network, cloud and web firmware update helpers.
#include "confighelpers/NetHelpersInternal.h"

#include <cstdint>

#include "documents/DeviceUri.h"
#include "foundation/utils/StringUtils.h"

// No comment needed.
KV_LOG_SOURCE_FILE();

namespace KvDeviceModel {
namespace NetHelpers {

// Checks run in order: a missing client or connection comes before the URI check, so with no
// connection even a bad URI answers E_UNEXPECTED and nothing reaches the printer.
HRESULT PutDocument(KvIOStack::IHTTPClient* client, const std::wstring& uri, IXmlDocument* document, DWORD readMs,
                    DWORD writeMs, KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(g_pLogVEDRA_Config, L"KvDeviceModel::NetHelpers::PutDocument");
    if (client == nullptr || client->GetDeviceConnection() == nullptr)
        return KV_LOG_RETURN(E_UNEXPECTED);
    // Registered URIs come from the printer's manifests: a printer-given request target.
    if (FAILED(CheckDeviceURI(uri)))
        return KV_LOG_RETURN(E_INVALIDARG);
    KvIOStack::CScopedTimeouts timeouts(client);
    // Set returns the same scoped object, so the read and write time-outs are chained on one guard
    // and both are restored together when timeouts leaves scope after PutDocumentOnce.
    timeouts.Set(KvIOStack::CScopedTimeouts::Read, readMs).Set(KvIOStack::CScopedTimeouts::Write, writeMs);
    return KV_LOG_RETURN(PutDocumentOnce(client, document, uri, progress));
}

std::wstring RegisteredUri(IXmlDocumentCache* cache, const std::wstring& type)
{
    std::wstring uri;
    // Clearing on failure drops any partial text the cache may have written, so callers get either
    // the full registered URI or an empty one.
    if (cache == nullptr || FAILED(cache->GetResourceURI(type, uri)))
        uri.clear();
    return uri;
}

bool IsTrue(const std::wstring& text)
{
    // Only these two exact spellings count; "TRUE", " true" or "yes" all read as false.
    return text == L"true" || text == L"1";
}

bool ParseInt64(const std::wstring& text, int64_t& value)
{
    const KvUtils::CStringUtils::DecimalNumber number = KvUtils::CStringUtils::ReadDecimal(text, INT64_MIN, INT64_MAX);
    // end 0 means no digit was read, and end short of the size means characters follow the number.
    // For example, "-42" reads to end 3 of 3 and gives -42, while "42x" stops at 2 of 3 and is
    // refused; value keeps its old content on every false return.
    if (number.end == 0 || !number.inRange || number.end != text.size())
        return false;
    value = number.value;
    return true;
}

} // namespace NetHelpers
} // namespace KvDeviceModel
