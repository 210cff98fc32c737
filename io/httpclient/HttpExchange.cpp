// CHTTPClient: one whole exchange (session, drain, send, read, reconnection, 401 re-send, redirect,
// close), redirects on a fresh connection, and the replacement of a connection the device closes.
#include "io/httpclient/HttpClient.h"
#include "io/httpclient/HttpClientInternal.h"

#include "foundation/utils/CriticalSectionLock.h"
#include "foundation/utils/Progress.h"
#include "foundation/utils/StringUtils.h"
#include "io/iostack/IoFactory.h"

#include <algorithm>
#include <cwctype>
#include <new>

namespace KvIOStack {

using namespace KvErrorCode;

KV_IO_LOG_SOURCE_FILE(L"HTTPClient");

namespace {
const DWORD kDrainTimeoutMs = 50;
const uint32_t kDrainBufferSize = 4096;
// A drain of a channel that keeps sending ends after this long or this many bytes.
const DWORD kDrainBudgetMs = 1000;
const uint64_t kDrainLimitBytes = 64 * 1024;

bool IsRedirectStatus(int32_t status)
{
    return status == 301 || status == 307 || status == 403;
}

// The address text a connection was opened on: host (IPv6 in brackets) and port.
std::wstring AddressWithPort(IDeviceConnection* connection)
{
    const wchar_t* host = connection->GetAddress();
    const wchar_t* port = connection->GetPort();
    std::wstring text = host ? host : L"";
    if (KvUtils::CStringUtils::IsIPv6Address(text))
        text = L"[" + text + L"]";
    if (port && *port)
        text += std::wstring(L":") + port;
    return text;
}

// Only a plain network connection is made anew; its address names host and port.
bool IsReplaceable(IDeviceConnection* connection)
{
    const wchar_t* address = connection->GetAddress();
    return connection->GetConnectionType() == KvDeviceManager::DeviceConnection_Network && !connection->IsSecure() &&
           address && *address;
}

// Credentials go back only to the host and port that asked for them, or to the same host when a
// plain connection is upgraded to a secure one (the printer moving its pages to HTTPS). A downgrade
// or any other change of host or port drops them.
bool KeepsCredentials(IDeviceConnection* from, IDeviceConnection* to)
{
    const wchar_t* hostFrom = from->GetAddress();
    const wchar_t* hostTo = to->GetAddress();
    if (!hostFrom || !hostTo || _wcsicmp(hostFrom, hostTo) != 0)
        return false;
    if (!from->IsSecure() && to->IsSecure())
        return true;
    const wchar_t* portFrom = from->GetPort();
    const wchar_t* portTo = to->GetPort();
    return from->IsSecure() == to->IsSecure() && wcscmp(portFrom ? portFrom : L"", portTo ? portTo : L"") == 0;
}
} // namespace

IDeviceConnection* CHTTPClient::CreateNewConnection(bool secure, const wchar_t* address)
{
    KV_HTTP_LOG_FUNCTION(L"KvIOStack::CHTTPClient::CreateNewConnection");
    try {
        IDeviceConnection* connection = CIOFactory::CreateNetworkConnection(secure);
        if (!connection)
            return nullptr;
        if (connection->Initialize(address) != S_OK) {
            delete connection;
            return nullptr;
        }
        connection->AddRef();
        return connection;
    } catch (...) {
        KV_LOG_EXCEPTION(L"Exception in CHTTPClient::CreateNewConnection");
        return nullptr;
    }
}

HRESULT CHTTPClient::Navigate(const wchar_t* uri, EHTTPRequestMethod method, KvUtils::CProgressAggregator* progress)
{
    KV_HTTP_LOG_FUNCTION(L"KvIOStack::CHTTPClient::Navigate");
    if (!uri || !*uri)
        return KV_LOG_RETURN(Error_InvalidArg);
    try {
        CHTTPNavigateParams params;
        params.SetHTTPRequestMethod(method);
        params.SetURI(uri);
        return KV_LOG_RETURN(Navigate(&params, progress));
    } catch (const std::bad_alloc&) {
        return KV_LOG_RETURN(Error_OutOfMemory);
    }
}

HRESULT CHTTPClient::Navigate(IHTTPNavigateParams* params, KvUtils::CProgressAggregator* progress)
{
    KV_HTTP_LOG_FUNCTION(L"KvIOStack::CHTTPClient::Navigate");
    try {
        return KV_LOG_RETURN(NavigateExchange(params, progress));
    } catch (const std::bad_alloc&) {
        KV_LOG_EXCEPTION(L"CHTTPClient::Navigate: out of memory");
        return KV_LOG_RETURN(Error_OutOfMemory);
    } catch (...) {
        KV_LOG_EXCEPTION(L"CHTTPClient::Navigate: unexpected exception");
        return KV_LOG_RETURN(Error_Fail);
    }
}

HRESULT CHTTPClient::CloseSessionAfter(HRESULT result)
{
    const HRESULT closed = CloseSession();
    return FAILED(result) ? result : closed;
}

HRESULT CHTTPClient::NavigateExchange(IHTTPNavigateParams* params, KvUtils::CProgressAggregator* progress)
{
    KV_HTTP_LOG_FUNCTION(L"KvIOStack::CHTTPClient::NavigateExchange");
    KvUtils::CProgressAggregator exchange(progress, 6);
    KvUtils::CCriticalSectionLock lock(m_Lock);
    if (!params || !m_pIDeviceConnection)
        return KV_LOG_RETURN(Error_InvalidArg);
    ResetRequest();
    m_pCurrentParams = params;
    if (!m_strUserName.empty() && !m_bCredentialsWithheld) {
        params->SetUserName(m_strUserName.c_str());
        params->SetPassword(m_strPassword.c_str());
    }
    exchange.SetMessage(0);

    HRESULT hr = BuildRequest(params);
    if (hr != S_OK)
        return KV_LOG_RETURN(hr);
    if (!exchange.Step(3))
        return KV_LOG_RETURN(Error_Cancelled);
    hr = OpenSession(&exchange, 0);
    if (hr != S_OK)
        return KV_LOG_RETURN(hr);
    // A session is open from here on: every way out closes it.
    if (!exchange.Step(10))
        return KV_LOG_RETURN(CloseSessionAfter(Error_Cancelled));

    try {
        if (m_pIDeviceConnection->IsSecure()) {
            hr = m_pIDeviceConnection->Navigate(params, this, &exchange);
            if (hr != S_OK) {
                KV_LOG_ERROR(L"%s Error_Fail Navigate returned 0x%08X", L"KvIOStack::CHTTPClient::Navigate",
                             static_cast<unsigned>(hr));
                // An answer that outlived its deadline ends as over a raw channel.
                hr = hr == IOError_Timeout ? Error_Timeout : Error_Fail;
            }
            return KV_LOG_RETURN(CloseSessionAfter(hr));
        }
        exchange.Step(10);
        // From here on the connection is used again only once this exchange has read its answer's end.
        m_bAnswerEndRead = false;
        hr = EmptyOrReplaceChannel(params, &exchange);
        if (hr == S_OK) {
            CConnectionWriteLock writeLock(m_pIDeviceConnection);
            hr = SendRequest(&exchange);
        }
        if (!exchange.Step(11) && hr == S_OK)
            hr = Error_Cancelled;
        if (hr != S_OK) {
            // A request that went out in part, or whose answer will not be read, leaves the
            // connection in no known state.
            CheckReconnection();
            return KV_LOG_RETURN(CloseSessionAfter(hr));
        }
        {
            CConnectionReadLock readLock(m_pIDeviceConnection);
            hr = ReadResponse(&exchange);
        }
        if (!exchange.Step(0) && SUCCEEDED(hr))
            hr = Error_Cancelled;
        CheckReconnection();
        if (m_nStatusCode == 401 && params->GetAuthScheme() != AuthSchemeNone && !params->TriedAuthenticating())
            hr = NavigateExchange(params, &exchange);
        if (SUCCEEDED(hr)) {
            hr = HandleRedirection(params, &exchange);
            if (!exchange.Step(0) && SUCCEEDED(hr))
                hr = Error_Cancelled;
        }
        return KV_LOG_RETURN(CloseSessionAfter(hr));
    } catch (...) {
        // Where the exchange stopped on the connection is unknown: the next one looks first.
        m_bDrainBeforeNext = true;
        if (CloseSession() != S_OK)
            KV_LOG_ERROR(L"CHTTPClient::Navigate: CloseSession from exception handler failed.");
        throw;
    }
}

CHTTPClient::EDrainResult CHTTPClient::EmptyDeviceRespone(bool stopAtFirstBytes, bool waitFirst)
{
    KV_HTTP_LOG_FUNCTION(L"KvIOStack::CHTTPClient::EmptyDeviceRespone");
    const DWORD savedTimeout = m_pIDeviceConnection->GetReadTimeout();
    // A first read of time-out 0 only looks: it takes what has already arrived and never waits.
    m_pIDeviceConnection->SetReadTimeout(waitFirst ? kDrainTimeoutMs : 0);
    // A printer that keeps sending must not hold the exchange: the drain has a budget of its own.
    const KvUtils::CTickCountHelper budget(kDrainBudgetMs);
    uint8_t scratch[kDrainBufferSize];
    uint64_t discarded = 0;
    EDrainResult outcome = EDrainResult::Quiet;
    for (;;) {
        uint32_t got = 0;
        const HRESULT hr = m_pIDeviceConnection->Read(scratch, kDrainBufferSize, &got, nullptr);
        if (got == 0) {
            // Only a read that ran into its time-out finds the channel quiet; a closed or failed one is not.
            if (hr != IOError_Timeout)
                outcome = EDrainResult::Unclean;
            break;
        }
        discarded += got;
        outcome = EDrainResult::Unclean;
        if (stopAtFirstBytes)
            break;
        // Bytes came: more of them may still be on their way.
        m_pIDeviceConnection->SetReadTimeout(kDrainTimeoutMs);
        if (discarded >= kDrainLimitBytes || budget.IsExpired()) {
            outcome = EDrainResult::Endless;
            break;
        }
    }
    m_pIDeviceConnection->SetReadTimeout(savedTimeout);
    if (discarded)
        KV_LOG_BUFFER_LENGTH(KvLogging::LogFlagInfoLevel(2), L"stale bytes discarded", discarded);
    return outcome;
}

HRESULT CHTTPClient::EmptyOrReplaceChannel(IHTTPNavigateParams* params, KvUtils::CProgressAggregator* progress)
{
    KV_HTTP_LOG_FUNCTION(L"KvIOStack::CHTTPClient::EmptyOrReplaceChannel");
    if ((params->GetFlags() & NavigateFlagSkipEmptyDeviceResponse) && !m_bDrainBeforeNext)
        return KV_LOG_RETURN(S_OK);
    const bool replaceable = IsReplaceable(m_pIDeviceConnection);
    EDrainResult drained = EDrainResult::Quiet;
    {
        CConnectionReadLock readLock(m_pIDeviceConnection);
        // A connection that can be made anew is not read on: its first stale byte is reason enough.
        // Bytes can still be on their way only on a channel whose last answer did not end cleanly
        // and that could not be replaced; a new connection, or one whose last answer's end was read
        // exactly, is only looked at, without waiting.
        drained = EmptyDeviceRespone(replaceable, m_bDrainBeforeNext);
    }
    if (drained == EDrainResult::Quiet) {
        m_bDrainBeforeNext = false;
        return KV_LOG_RETURN(S_OK);
    }
    if (replaceable) {
        // Bytes that belong to no answer, or a connection the printer ended: the request goes out
        // on a new one.
        if (!ReplaceConnection())
            return KV_LOG_RETURN(Error_IO_Open_Fail);
        return KV_LOG_RETURN(OpenSession(progress, 0));
    }
    if (drained == EDrainResult::Endless) {
        KV_LOG_ERROR(L"The channel kept sending for %lu ms or %I64u bytes before the request; nothing is sent",
                     static_cast<unsigned long>(kDrainBudgetMs), static_cast<unsigned long long>(kDrainLimitBytes));
        return KV_LOG_RETURN(Error_IO_Read_Fail);
    }
    m_bDrainBeforeNext = false;
    return KV_LOG_RETURN(S_OK);
}

void CHTTPClient::CheckReconnection()
{
    KV_HTTP_LOG_FUNCTION(L"KvIOStack::CHTTPClient::CheckReconnection");
    // After an answer whose end was not read exactly, or one that announced the close, the bytes that
    // follow on the connection belong to no answer of ours: the next exchange goes on a new connection.
    const wchar_t* connection = GetHeaderEntry(L"Connection");
    const bool closed = connection && wcscmp(connection, L"close") == 0;
    if (!closed && m_bAnswerEndRead)
        return;
    if (ReplaceConnection())
        m_bAnswerEndRead = true;
}

bool CHTTPClient::ReplaceConnection()
{
    KV_HTTP_LOG_FUNCTION(L"KvIOStack::CHTTPClient::ReplaceConnection");
    // A USB channel is the printer's only one: instead, its next exchange drains it first.
    if (!IsReplaceable(m_pIDeviceConnection)) {
        m_bDrainBeforeNext = true;
        return false;
    }
    // The same host and port: a device on another port than 80 must not be reconnected to port 80.
    IDeviceConnection* replacement = CreateNewConnection(false, AddressWithPort(m_pIDeviceConnection).c_str());
    if (!replacement) {
        m_bDrainBeforeNext = true;
        return false;
    }
    KV_LOG_INFO(0, L"Updating Device Connection");
    replacement->SetOpenTimeout(m_pIDeviceConnection->GetOpenTimeout());
    replacement->SetReadTimeout(m_pIDeviceConnection->GetReadTimeout());
    replacement->SetWriteTimeout(m_pIDeviceConnection->GetWriteTimeout());
    replacement->SetReadWaitInterval(m_pIDeviceConnection->GetReadWaitInterval());
    replacement->SetWriteWaitInterval(m_pIDeviceConnection->GetWriteWaitInterval());
    m_pIDeviceConnection->SetReconnectionState(true);
    m_pIDeviceConnection->Close();
    m_pIDeviceConnection->Dispose();
    m_pIDeviceConnection = replacement;
    m_pIDeviceConnection->SetReconnectionState(true);
    m_bDrainBeforeNext = false;
    return true;
}

HRESULT CHTTPClient::HandleRedirection(IHTTPNavigateParams* params, KvUtils::CProgressAggregator* progress)
{
    KV_HTTP_LOG_FUNCTION(L"KvIOStack::CHTTPClient::HandleRedirection");
    KvUtils::CProgressAggregator local(progress, 1);
    if (!IsRedirectStatus(m_nStatusCode))
        return KV_LOG_RETURN(S_OK);
    // A 403 without a place to go is the printer's answer (access refused), not a broken redirect.
    if (m_nStatusCode == 403 && !GetHeaderEntry(L"Location"))
        return KV_LOG_RETURN(S_OK);
    CheckReconnection();
    if (CloseSession() != S_OK)
        KV_LOG_ERROR(L"CHTTPClient::Navigate: CloseSession from exception handler failed.");

    const wchar_t* locationText = GetHeaderEntry(L"Location");
    if (!locationText)
        return KV_LOG_RETURN(Error_NoRedirectLocation);
    const std::wstring location(locationText);
    const std::wstring oldUri(params->GetURI());
    const size_t schemeEnd = location.find(L"//");
    if (oldUri.find(L'/') == std::wstring::npos || schemeEnd == std::wstring::npos)
        return KV_LOG_RETURN(Error_BadRedirectLocation);
    if (m_nRedirectDepth >= kMaxRedirects) {
        KV_LOG_ERROR(L"CHTTPClient::HandleRedirection: more than %d redirects, not following %s", kMaxRedirects,
                     locationText);
        return KV_LOG_RETURN(Error_TooManyRedirects);
    }

    const bool secure = Lower(location.substr(0, schemeEnd)) == L"https:";
    const std::wstring rest = location.substr(schemeEnd + 2);
    const size_t pathStart = rest.find(L'/');
    std::wstring authority = rest.substr(0, pathStart);
    const std::wstring path = pathStart == std::wstring::npos ? std::wstring() : rest.substr(pathStart);
    std::wstring host, port;
    if (KvUtils::CStringUtils::SplitHostPort(authority, host, port) && KvUtils::CStringUtils::IsIPv6Address(host) &&
        !m_strAddressScope.empty()) {
        const size_t zone = host.find(L'%');
        if (zone != std::wstring::npos)
            host.erase(zone);
        authority = L"[" + host + m_strAddressScope + L"]:" + port;
    }

    IDeviceConnection* target = CreateNewConnection(secure, authority.c_str());
    if (!target) {
        KV_LOG_WARNING(L"CHTTPClient::HandleRedirection: no connection to %s, redirect not followed", authority.c_str());
        return KV_LOG_RETURN(S_OK);
    }

    const bool withhold = !KeepsCredentials(m_pIDeviceConnection, target);
    const bool wasWithheld = m_bCredentialsWithheld;
    if (withhold) {
        KV_LOG_INFO(1, L"CHTTPClient::HandleRedirection: another host, port or a plain scheme, credentials are not sent");
        m_bCredentialsWithheld = true;
        params->SetUserName(nullptr);
        params->SetPassword(nullptr);
        params->SetAuthScheme(AuthSchemeNone);
        params->SetTriedAuthenticating(false);
        if (CHTTPNavigateParams* concrete = dynamic_cast<CHTTPNavigateParams*>(params))
            concrete->RemoveExtraHeader(L"Authorization");
    }

    IDeviceConnection* previous = m_pIDeviceConnection;
    const bool previousNeedsDrain = m_bDrainBeforeNext;
    m_pIDeviceConnection = target;
    m_bDrainBeforeNext = false;
    params->SetURI(path.empty() ? oldUri.substr(oldUri.find(L'/')).c_str() : path.c_str());
    m_RedirectedAddresses.push_back(location);

    local.Hold(true);
    ++m_nRedirectDepth;
    HRESULT hr = S_OK;
    try {
        hr = NavigateExchange(params, &local);
    } catch (...) {
        --m_nRedirectDepth;
        m_bCredentialsWithheld = wasWithheld;
        m_pIDeviceConnection->Dispose();
        m_pIDeviceConnection = previous;
        m_bDrainBeforeNext = previousNeedsDrain;
        throw;
    }
    --m_nRedirectDepth;
    local.Hold(false);
    m_bCredentialsWithheld = wasWithheld;
    // The nested exchange may have replaced the redirect's connection after a "Connection: close".
    m_pIDeviceConnection->Dispose();
    m_pIDeviceConnection = previous;
    m_bDrainBeforeNext = previousNeedsDrain;
    return KV_LOG_RETURN(hr);
}

} // namespace KvIOStack
