#pragma once
// What the network, cloud and web firmware update helpers share: the walk of a document (what it
// throws turned into a code), the send pattern (a document sender on the stack, the connection's
// time-outs put back on every path), the firmware check loop and the one wait of the polling
// loops. Included by the helpers' source files only.
#include "confighelpers/ConfigXmlDocumentFactories.h"  // Winsock 2 before windows.h

#include <comdef.h>

#include <new>
#include <string>

#include "confighelpers/ConfigDataAdaptorHelper.h"
#include "confighelpers/ConfigHelpersLog.h"
#include "confighelpers/NetworkCloudRecords.h"
#include "documents/KvResultCodes.h"
#include "documents/XmlDocumentCache.h"
#include "documents/XmlDocumentSender.h"
#include "foundation/utils/Disposable.h"
#include "foundation/utils/Progress.h"
#include "foundation/utils/TickCountHelper.h"
#include "foundation/winapi/KernelApi.h"
#include "io/httpclient/HttpClient.h"
#include "io/httpclient/ScopedTimeouts.h"
#include "platform/databinding/Exceptions.h"

namespace KvDeviceModel {
namespace NetHelpers {

// The long waits of the polling loops go through the kernel family, so that the clock of a test
// can stand in for them.
inline void Pause(DWORD milliseconds)
{
    g_pKernelApi->Sleep(milliseconds);
}

inline bool StepOn(KvUtils::CProgressAggregator* progress)
{
    return progress == nullptr || progress->Step(0);
}

// The web firmware check of both schemas: read the state, reset a printer that is not idle, send
// the check action, then poll every 4000 ms until a final state or 120000 ms have passed
// (Error_OperationTimeout, which the caller logs). A false progress step cancels.
template <class TRead, class TReset, class TSendCheck, class TIsFinal>
HRESULT RunFirmwareCheck(KvUtils::CProgressAggregator& steps, WebFWUpdateState& state, int32_t idle, TRead read,
                         TReset reset, TSendCheck sendCheck, TIsFinal isFinal)
{
    HRESULT hr = read();
    if (FAILED(hr))
        return hr;
    if (!StepOn(&steps))
        return KvErrorCode::Error_Cancelled;
    if (state.Status != idle) {
        hr = reset();
        if (FAILED(hr))
            return hr;
        if (!StepOn(&steps))
            return KvErrorCode::Error_Cancelled;
    }
    hr = sendCheck();
    if (FAILED(hr))
        return hr;
    if (!StepOn(&steps))
        return KvErrorCode::Error_Cancelled;
    state.Status = 0;
    KvUtils::CTickCountHelper timer(120000);
    while (SUCCEEDED(hr) && !isFinal(state.Status)) {
        if (!StepOn(&steps))
            return KvErrorCode::Error_Cancelled;
        hr = read();
        if (isFinal(state.Status))
            break;
        if (timer.IsExpired())
            return KvErrorCode::Error_OperationTimeout;
        Pause(4000);
        if (!StepOn(&steps))
            return KvErrorCode::Error_Cancelled;
    }
    return hr;
}

// Runs walk(document) and turns what it throws into the codes the helpers share:
// CXmlNotAccessibleException and the binding's own errors leave notAccessible, an allocation
// failure E_OUTOFMEMORY, anything else E_UNEXPECTED.
template <class TWalk>
HRESULT WalkDocument(IXmlDocument* document, TWalk walk, HRESULT notAccessible = KvErrorCode::ServiceError_ResourceNotAccessible,
                     HRESULT other = E_UNEXPECTED)
{
    try {
        return walk(GetConfigDocument(document));
    } catch (const CXmlNotAccessibleException&) {
        return notAccessible;
    } catch (const altova::Exception&) {
        return notAccessible;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return other;
    }
}

// A new document of the type built by build(root) for sending: no cache ServiceError_NotInitialized,
// the cache's failure, no document (or no root, which build answers with E_ACCESSDENIED)
// E_ACCESSDENIED; the document is handed out only when build succeeded.
template <class TBuild>
HRESULT BuildPayload(IXmlDocumentCache* cache, const std::wstring& type, IXmlDocument** document, TBuild build)
{
    *document = nullptr;
    if (cache == nullptr)
        return KvErrorCode::ServiceError_NotInitialized;
    KvUtils::TDisposablePtr<IXmlDocument> created;
    HRESULT hr = cache->CreateEmptyDocument(type, created.Receive());
    if (FAILED(hr))
        return hr;
    if (!created)
        return E_ACCESSDENIED;
    hr = WalkDocument(created.Get(), build, E_ACCESSDENIED, E_UNEXPECTED);
    if (SUCCEEDED(hr))
        *document = created.Detach();
    return hr;
}

// A document sender kept alive by its owner (this stack frame), not by its reference count.
class CStackSender {
public:
    CStackSender() { m_sender.SetKeep(true); }
    CXmlDocumentSender* operator->() { return &m_sender; }

private:
    CXmlDocumentSender m_sender;
};

// PUT with the default busy wait; E_UNEXPECTED without a client or a connection, E_INVALIDARG
// (nothing sent) for a URI that fails the device-URI check. The reply's
// ETag, Location and headers are not used.
HRESULT PutDocument(KvIOStack::IHTTPClient* client, const std::wstring& uri, IXmlDocument* document,
                    DWORD readMs, DWORD writeMs, KvUtils::CProgressAggregator* progress);

// This printer's URI of a resource type; empty when the type is not registered.
std::wstring RegisteredUri(IXmlDocumentCache* cache, const std::wstring& type);

// PutDocument to this printer's URI of the type, with the connection's own time-outs; a type not
// registered is E_INVALIDARG, nothing sent.
inline HRESULT PutRegistered(KvIOStack::IHTTPClient* client, IXmlDocumentCache* cache, const std::wstring& type,
                             IXmlDocument* document, KvUtils::CProgressAggregator* progress)
{
    return PutDocument(client, RegisteredUri(cache, type), document, 0, 0, progress);
}

// The text of an element's value, or empty.
template <class TElement>
std::wstring TextOf(const TElement& element)
{
    return element.exists() ? element.first().Value.get() : std::wstring();
}

// "true" or "1" (xs:boolean).
bool IsTrue(const std::wstring& text);

// A 64-bit integer written in base 10 (leading white space and a sign allowed, ASCII digits to the
// end); false for anything else.
bool ParseInt64(const std::wstring& text, int64_t& value);

} // namespace NetHelpers
} // namespace KvDeviceModel
