// The printer's web proxy and direct printing.
#include "confighelpers/NetAppsDynDataAdaptorHelper.h"

#include "confighelpers/NetHelpersInternal.h"
#include "foundation/utils/StringUtils.h"

KV_LOG_SOURCE_FILE();

namespace KvDeviceModel {

namespace {
// One resource type serves both the read in GetProxyInfo and the document that Send creates and
// puts.
const wchar_t kNetAppsDyn[] = L"vedra:orvVedraNetAppsDyn";

// The port of a port text's leading ASCII digits: 0 when there are none (no port), E_INVALIDARG
// when they name no TCP port (0, or above 65535), so no other port goes out in its place.
HRESULT LeadingPort(const std::wstring& text, uint32_t& port)
{
    port = 0;
    size_t i = 0;
    // The port <= 0xFFFF check stops the loop once the value passes 65535, so long digit runs
    // cannot overflow. Traces: "8080/x" gives 8080 and S_OK; "70000" gives E_INVALIDARG; "9999999"
    // stops at 99999 and gives E_INVALIDARG; "0" gives E_INVALIDARG; "" and "x80" give 0 and S_OK.
    for (; i < text.size() && KvUtils::CStringUtils::IsDecimalDigit(text[i]) && port <= 0xFFFF; ++i)
        port = port * 10 + static_cast<uint32_t>(text[i] - L'0');
    if (i == 0)
        return S_OK;
    return port >= 1 && port <= 0xFFFF ? S_OK : E_INVALIDARG;
}
} // namespace

// Takes references on both the cache and the HTTP client; the destructor releases them in the
// reverse order.
CNetAppsDynDataAdaptorHelper::CNetAppsDynDataAdaptorHelper(IXmlDocumentCache* cache, KvIOStack::IHTTPClient* client)
    : m_pDocumentCache(cache), m_pHTTPClient(client)
{
    if (m_pDocumentCache)
        m_pDocumentCache->AddRef();
    if (m_pHTTPClient)
        m_pHTTPClient->AddRef();
}

CNetAppsDynDataAdaptorHelper::~CNetAppsDynDataAdaptorHelper()
{
    if (m_pHTTPClient)
        m_pHTTPClient->Dispose();
    if (m_pDocumentCache)
        m_pDocumentCache->Dispose();
}

HRESULT CNetAppsDynDataAdaptorHelper::GetProxyInfo(ProxyInfo& info, KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(g_pLogVEDRA_Config, L"KvDeviceModel::CNetAppsDynDataAdaptorHelper::GetProxyInfo");
    // The record is emptied first, so a failed read never hands back earlier values.
    info = ProxyInfo();
    if (m_pDocumentCache == nullptr)
        return KV_LOG_RETURN(KvErrorCode::ServiceError_NotInitialized);
    KvUtils::TDisposablePtr<IXmlDocument> document;
    const HRESULT hr = m_pDocumentCache->GetDocument(kNetAppsDyn, document.Receive(), progress, true);
    if (FAILED(hr)) {
        KV_LOG_ERROR(L"Unable to retrieve NatAppsDyn resource");
        // The cache's own failure code is passed on unchanged.
        return KV_LOG_RETURN(hr);
    }
    if (!document)
        return KV_LOG_RETURN(E_ACCESSDENIED);
    return KV_LOG_RETURN(NetHelpers::WalkDocument(document.Get(), [&](const KvConfigXml::CKvConfigXml& root) -> HRESULT {
        if (!root.NetAppsDyn.exists() || !root.NetAppsDyn.first().ProxyConfig.exists())
            return KvErrorCode::ServiceError_ResourceNotAccessible;
        const KvConfigXml::nadyn::CProxyConfig proxy = root.NetAppsDyn.first().ProxyConfig.first();
        info.ProxyURI = NetHelpers::TextOf(proxy.ResourceURI);
        // Port becomes decimal text. When the element is absent, or its value cannot be read
        // (altova::Exception), Port stays empty.
        if (proxy.Port.exists()) {
            try {
                info.Port = std::to_wstring(proxy.Port.first().Value.get());
            } catch (const altova::Exception&) {
                info.Port.clear();
            }
        }
        info.UserName = NetHelpers::TextOf(proxy.UserName);
        info.Password = NetHelpers::TextOf(proxy.Password);
        return S_OK;
    }));
}

// Builds a fresh NetAppsDyn document through CreateEmptyDocument and lets build fill its
// NetAppsDyn element. It then puts the document through NetHelpers::PutRegistered with the HTTP
// client. Nothing is sent if the cache is missing, creation fails or the element is absent.
template <class TBuild>
HRESULT CNetAppsDynDataAdaptorHelper::Send(TBuild build, KvUtils::CProgressAggregator* progress)
{
    if (m_pDocumentCache == nullptr)
        return KvErrorCode::ServiceError_NotInitialized;
    KvUtils::TDisposablePtr<IXmlDocument> document;
    HRESULT hr = m_pDocumentCache->CreateEmptyDocument(kNetAppsDyn, document.Receive());
    // A failed creation reports E_ACCESSDENIED, not the cache's code.
    if (FAILED(hr) || !document)
        return E_ACCESSDENIED;
    hr = NetHelpers::WalkDocument(document.Get(), [&](const KvConfigXml::CKvConfigXml& root) -> HRESULT {
        if (!root.NetAppsDyn.exists())
            return E_ACCESSDENIED;
        build(root.NetAppsDyn.first());
        return S_OK;
    });
    if (FAILED(hr))
        return hr;
    return NetHelpers::PutRegistered(m_pHTTPClient, m_pDocumentCache, kNetAppsDyn, document.Get(), progress);
}

HRESULT CNetAppsDynDataAdaptorHelper::SetProxyInfo(const ProxyInfo& info, KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(g_pLogVEDRA_Config, L"KvDeviceModel::CNetAppsDynDataAdaptorHelper::SetProxyInfo");
    uint32_t port = 0;
    // The port is checked before anything is built, so a bad port text sends nothing. A text
    // without leading digits passes with port 0, and 0 is what gets written.
    if (FAILED(LeadingPort(info.Port, port))) {
        KV_LOG_ERROR(L"The proxy port is not a TCP port; nothing is sent");
        return KV_LOG_RETURN(E_INVALIDARG);
    }
    return KV_LOG_RETURN(Send(
        [&](const KvConfigXml::nadyn::CNetAppsDyn& netApps) {
            // Each value is appended as a new element under one new ProxyConfig.
            const KvConfigXml::nadyn::CProxyConfig proxy = netApps.ProxyConfig.append();
            proxy.ResourceURI.append().Value.set(info.ProxyURI);
            proxy.Port.append().Value.set(port);
            // Without a user name no password goes out, whatever the record holds.
            const bool named = !info.UserName.empty();
            proxy.UserName.append().Value.set(named ? info.UserName : std::wstring());
            proxy.Password.append().Value.set(named ? info.Password : std::wstring());
        },
        progress));
}

HRESULT CNetAppsDynDataAdaptorHelper::SetDirectPrint(const std::wstring& state, KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(g_pLogVEDRA_Config, L"KvDeviceModel::CNetAppsDynDataAdaptorHelper::SetDirectPrint");
    return KV_LOG_RETURN(Send(
        [&](const KvConfigXml::nadyn::CNetAppsDyn& netApps) {
            // The match is exact and case-sensitive, so "Enabled" leaves the resource without a
            // DirectPrint element.
            if (state == L"enabled")
                netApps.DirectPrint.append().Value.set(L"enabled");
        },
        progress));
}

} // namespace KvDeviceModel
