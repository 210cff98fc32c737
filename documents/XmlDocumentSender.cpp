// PUT and POST of documents, with the busy wait for printers that answer 503.
#include "foundation/winapi/KernelApi.h"

#include "documents/XmlDocumentSender.h"

#include <new>

#include "documents/KvResultCodes.h"
#include "documents/ResultCodeTable.h"
#include "foundation/logging/LogFunction.h"
#include "foundation/logging/LogModules.h"
#include "foundation/utils/TickCountHelper.h"

KV_LOG_SOURCE_FILE();

namespace KvDeviceModel {

using namespace KvErrorCode;

CXmlDocumentSender::~CXmlDocumentSender()
{
    // Gives back the client reference taken in Initialize.
    if (m_pHTTPClient)
        m_pHTTPClient->Dispose();
}

HRESULT CXmlDocumentSender::Initialize(KvIOStack::IHTTPClient* client)
{
    KV_LOG_FUNCTION(g_pLogVedraCommon, L"KvDeviceModel::CXmlDocumentSender::Initialize");
    if (client == nullptr)
        return KV_LOG_RETURN(E_INVALIDARG);
    // The new client is referenced before the old one is released, so re-initializing with the
    // client already held keeps it alive.
    client->AddRef();
    if (m_pHTTPClient)
        m_pHTTPClient->Dispose();
    m_pHTTPClient = client;
    return KV_LOG_RETURN(S_OK);
}

HRESULT CXmlDocumentSender::PutDocument(IXmlDocument* document, const std::wstring& uri, bool drainChannel,
                                        std::wstring& eTag, std::wstring& location, KvIOStack::HTTPHeaderMap& headers,
                                        KvUtils::CProgressAggregator* progress)
{
    if (document == nullptr)
        return E_INVALIDARG;
    // PUT needs a document; only POST may be sent without a body.
    return SendDocument(KvIOStack::HTTPMethodPut, document, uri, drainChannel, eTag, location, headers, progress);
}

HRESULT CXmlDocumentSender::PutDocument(IXmlDocument* document, const std::wstring& uri, std::wstring& eTag,
                                        std::wstring& location, KvIOStack::HTTPHeaderMap& headers,
                                        KvUtils::CProgressAggregator* progress)
{
    // This overload always drains the channel.
    return PutDocument(document, uri, true, eTag, location, headers, progress);
}

HRESULT PutDocumentOnce(KvIOStack::IHTTPClient* client, IXmlDocument* document, const std::wstring& uri,
                        KvUtils::CProgressAggregator* progress)
{
    // A local sender is used for one PUT. On return it releases its own reference on the client,
    // while the caller's reference stays. The ETag starts empty, so no If-None-Match is sent, and
    // the ETag, Location and headers that come back are discarded.
    CXmlDocumentSender sender;
    sender.SetKeep(true);
    HRESULT hr = sender.Initialize(client);
    if (FAILED(hr))
        return hr;
    std::wstring eTag, location;
    KvIOStack::HTTPHeaderMap headers;
    return sender.PutDocument(document, uri, eTag, location, headers, progress);
}

HRESULT CXmlDocumentSender::PostDocument(const std::wstring& uri, std::wstring& eTag, std::wstring& location,
                                         KvIOStack::HTTPHeaderMap& headers, KvUtils::CProgressAggregator* progress)
{
    // With no document the body stays empty, so SendPayload sends no data and no content type.
    return SendDocument(KvIOStack::HTTPMethodPost, nullptr, uri, true, eTag, location, headers, progress);
}

HRESULT CXmlDocumentSender::PostDocument(IXmlDocument* document, const std::wstring& uri, std::wstring& eTag,
                                         std::wstring& location, KvIOStack::HTTPHeaderMap& headers,
                                         KvUtils::CProgressAggregator* progress)
{
    if (document == nullptr)
        return E_INVALIDARG;
    return SendDocument(KvIOStack::HTTPMethodPost, document, uri, true, eTag, location, headers, progress);
}

HRESULT CXmlDocumentSender::SendDocument(KvIOStack::EHTTPRequestMethod method, IXmlDocument* document,
                                         const std::wstring& uri, bool drainChannel, std::wstring& eTag,
                                         std::wstring& location, KvIOStack::HTTPHeaderMap& headers,
                                         KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(g_pLogVedraCommon, L"KvDeviceModel::CXmlDocumentSender::SendDocument");
    try {
        // Location is cleared first, so every early return leaves it empty.
        location.clear();
        if (uri.empty())
            return KV_LOG_RETURN(E_INVALIDARG);
        if (m_pHTTPClient == nullptr)
            return KV_LOG_RETURN(E_UNEXPECTED);
        // The body is serialized once here and reused unchanged for every retry.
        std::string body;
        if (document) {
            const HRESULT serialized = document->Serialize(body);
            if (FAILED(serialized))
                return KV_LOG_RETURN(serialized);
        }
        HRESULT hr = SendPayload(method, uri, body, drainChannel, eTag, location, headers, progress);
        if (SUCCEEDED(hr))
            return KV_LOG_RETURN(hr);
        // Non-HTTP failures (transport errors, for example) and every HTTP status other than 503
        // go back to the caller at once. Only a 503 is retried.
        if (!IsHttpStatusFailure(hr)) {
            KV_LOG_ERROR(L"CXmlDocumentSender::SendDocument: SendPayload failed (not HTTP) = 0x%08x  wstrUrl %s ", hr,
                         uri.c_str());
            return KV_LOG_RETURN(hr);
        }
        KV_LOG_ERROR(L"CXmlDocumentSender::SendDocument: SendPayload  failed IS_HTTP_STATUS = 0x%08x wstrUrl %s", hr,
                     uri.c_str());
        if (HttpStatusOf(hr) != 503) {
            KV_LOG_ERROR(L"CXmlDocumentSender::SendDocument: SendPayload  HTTP_STATUS_ error  0x%08x", HttpStatusOf(hr));
            return KV_LOG_RETURN(hr);
        }
        KV_LOG_WARNING(L"CXmlDocumentSender::SendDocument: SendPayload  failed HTTP_STATUS_SERVICE_UNAVAIL or "
                       L"HTTP_STATUS_SERVER_ERROR 0x%08x", 503);
        // The busy-wait deadline starts after the first 503. The loop ends on success, on any
        // other result, or when m_ulBusyWaitMs has run out. For example, a 10000 ms wait with a
        // 1000 ms interval allows about ten retries. If the deadline has already passed, the first
        // 503 is returned as it is.
        KvUtils::CTickCountHelper busyWait(m_ulBusyWaitMs);
        int count = 0;
        while (FAILED(hr) && HttpStatusOf(hr) == 503 && !busyWait.IsExpired()) {
            g_pKernelApi->Sleep(kBusyRetryIntervalMs);
            // Clears the headers of the failed attempt before the next one.
            headers.clear();
            hr = SendPayload(method, uri, body, drainChannel, eTag, location, headers, progress);
            ++count;
            if (SUCCEEDED(hr))
                KV_LOG_INFO(1, L"CXmlDocumentSender::SendDocument: SendPayload succeeded Looping time left %lu Count %d HR 0x%08x",
                            busyWait.GetRemaining(), count, hr);
            else
                KV_LOG_INFO(1, L"CXmlDocumentSender::SendDocument: SendPayload  failed Looping time left %lu Count %d HR 0x%08x",
                            busyWait.GetRemaining(), count, hr);
        }
        // Returns the last attempt's result: success, a different failure, or the 503 still in
        // place when time ran out.
        return KV_LOG_RETURN(hr);
    } catch (const std::bad_alloc&) {
        return KV_LOG_RETURN(E_OUTOFMEMORY);
    } catch (...) {
        KV_LOG_EXCEPTION(L"Exception while sending to %s", uri.c_str());
        return KV_LOG_RETURN(E_FAIL);
    }
}

HRESULT CXmlDocumentSender::SendPayload(KvIOStack::EHTTPRequestMethod method, const std::wstring& uri,
                                        const std::string& body, bool drainChannel, std::wstring& eTag,
                                        std::wstring& location, KvIOStack::HTTPHeaderMap& headers,
                                        KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(g_pLogVedraCommon, L"KvDeviceModel::CXmlDocumentSender::SendPayload");
    // Location and headers are cleared first, so a transport failure leaves them empty.
    location.clear();
    headers.clear();
    KvIOStack::CHTTPNavigateParams params;
    params.SetHTTPRequestMethod(method);
    params.SetURI(uri.c_str());
    if (!drainChannel)
        params.SetFlags(KvIOStack::NavigateFlagSkipEmptyDeviceResponse);
    // An empty body sends no data, no length and no text/xml content type.
    if (!body.empty()) {
        params.SetData(reinterpret_cast<const uint8_t*>(body.data()));
        params.SetDataLength(static_cast<uint32_t>(body.size()), false);
        params.SetDataType(L"text/xml");
        KV_LOG_BUFFER_LENGTH(KvLogging::LogFlagInfoLevel(4), L"document", body.size());
    }
    if (!eTag.empty()) {
        wchar_t header[260] = {};
        // The header line has 17 fixed characters ("If-None-Match: " plus CRLF), and written must
        // stay below 259, so an ETag of up to 241 characters fits. A longer one makes the write
        // fail or hit 259, and the request is then sent without the header and with no error.
        const int written = _snwprintf(header, 259, L"%s: %s\r\n", L"If-None-Match", eTag.c_str());
        if (written > 0 && written < 259)
            params.SetExtraHeaders(header);
    }
    const HRESULT hr = m_pHTTPClient->Navigate(&params, progress);
    // S_OK and S_FALSE both mean the request went through; the HTTP status then decides the
    // result, and the response headers are copied in either case.
    if (hr == S_OK || hr == S_FALSE) {
        const int32_t status = m_pHTTPClient->GetStatusCode();
        m_pHTTPClient->GetHeaders(headers);
        if (status >= 200 && status <= 206) {
            const wchar_t* tag = m_pHTTPClient->GetHeaderEntry(L"ETag");
            const wchar_t* where = m_pHTTPClient->GetHeaderEntry(L"Location");
            // On 200 to 206 the ETag passed in is overwritten by the one in the response, or set
            // to empty when the response has none; Location is set the same way.
            eTag = tag ? tag : L"";
            location = where ? where : L"";
            return KV_LOG_RETURN(hr);
        }
        KV_LOG_ERROR(L"IHTTPClient::Navigate status is %08x %d", status, status);
        // Every other status, 304 included, is turned into a failure HRESULT. SendDocument decodes
        // it with HttpStatusOf to find 503.
        return KV_LOG_RETURN(HttpStatusFailure(status));
    }
    // Only this range of client errors and Error_Aborted are logged; every failure code is
    // returned unchanged.
    if ((hr >= Error_BadRedirectLocation && hr <= Error_Fail) || hr == Error_Aborted)
        KV_LOG_ERROR(L"IHTTPClient::Navigate failed with result 0x%08X", hr);
    return KV_LOG_RETURN(hr);
}

} // namespace KvDeviceModel
