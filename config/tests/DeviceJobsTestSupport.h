#pragma once
// What the device jobs' tests share: one printer of the jobs fleet opened as the configuration
// service opens it (its document cache, HTTP client and the configuration document factories),
// a count of the document-cache sessions the jobs open and close, and the request bodies the
// printer recorded.
#include "config/tests/ConfigTestSupport.h"  // Winsock 2 before windows.h

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/ConfigXmlDocumentFactoryAggregator.h"
#include "documents/ManifestInformation.h"
#include "documents/XmlDocumentCache.h"

namespace KvConfigTest {

// Forwards to the printer's cache and counts the sessions left open.
class CSessionCountingCache : public IDisposableImpl, public KvDeviceModel::IXmlDocumentCache {
public:
    explicit CSessionCountingCache(KvDeviceModel::IXmlDocumentCache* inner) : m_inner(inner) { m_inner->AddRef(); }
    ~CSessionCountingCache() override { m_inner->Dispose(); }
    int openSessions = 0;
    int opened = 0;

    HRESULT RegisterResource(const std::wstring& type, const std::wstring& uri, int32_t volatility,
                             const std::wstring& revision) override
    {
        return m_inner->RegisterResource(type, uri, volatility, revision);
    }
    HRESULT OpenSession(KvUtils::CProgressAggregator* progress, DWORD timeoutMs) override
    {
        const HRESULT hr = m_inner->OpenSession(progress, timeoutMs);
        if (SUCCEEDED(hr)) {
            ++openSessions;
            ++opened;
        }
        return hr;
    }
    HRESULT CloseSession() override
    {
        --openSessions;
        return m_inner->CloseSession();
    }
    HRESULT GetLastRawXMLData(const std::wstring& type, std::string& text, KvUtils::CProgressAggregator* progress,
                              bool refresh) override
    {
        return m_inner->GetLastRawXMLData(type, text, progress, refresh);
    }
    HRESULT GetDocument(const std::wstring& type, const std::wstring& uri, std::wstring& eTag,
                        KvDeviceModel::IXmlDocument** document, KvUtils::CProgressAggregator* progress,
                        bool drainChannel) override
    {
        return m_inner->GetDocument(type, uri, eTag, document, progress, drainChannel);
    }
    HRESULT GetDocument(const std::wstring& type, const std::wstring& uri, KvDeviceModel::IXmlDocument** document,
                        KvUtils::CProgressAggregator* progress) override
    {
        return m_inner->GetDocument(type, uri, document, progress);
    }
    HRESULT GetDocument(const std::wstring& type, std::wstring& eTag, KvDeviceModel::IXmlDocument** document,
                        KvUtils::CProgressAggregator* progress, bool drainChannel) override
    {
        return m_inner->GetDocument(type, eTag, document, progress, drainChannel);
    }
    HRESULT GetDocument(const std::wstring& type, KvDeviceModel::IXmlDocument** document,
                        KvUtils::CProgressAggregator* progress, bool drainChannel) override
    {
        return m_inner->GetDocument(type, document, progress, drainChannel);
    }
    HRESULT CreateEmptyDocument(const std::wstring& type, KvDeviceModel::IXmlDocument** document) override
    {
        return m_inner->CreateEmptyDocument(type, document);
    }
    HRESULT PurgeDocument(const std::wstring& type, bool purgeFile) override
    {
        return m_inner->PurgeDocument(type, purgeFile);
    }
    HRESULT GetResourceURI(const std::wstring& type, std::wstring& uri) override
    {
        return m_inner->GetResourceURI(type, uri);
    }

private:
    KvDeviceModel::IXmlDocumentCache* m_inner;
};

class CJobsPrinter {
public:
    // host "127.67.21.N"; the printer's HTTP port is 8080. The printer is reset to its scenario's
    // start first.
    CJobsPrinter(const std::string& host, const std::wstring& serial);
    ~CJobsPrinter();
    CJobsPrinter(const CJobsPrinter&) = delete;
    CJobsPrinter& operator=(const CJobsPrinter&) = delete;

    HRESULT OpenResult() const { return m_open; }
    KvDeviceModel::IConfigService* Service() { return m_service.Get(); }
    CSessionCountingCache* Cache() { return m_pCache; }
    KvIOStack::IHTTPClient* Client() { return m_pClient; }
    KvDeviceModel::IXmlDocumentFactory* Factory() { return m_pFactory; }
    KvDeviceManager::IDevice* Device() { return &m_device; }
    const std::string& Host() const { return m_host; }
    // The printer's calibration manifest read as the job factory reads it, which also files the
    // calibration resources with the document cache.
    HRESULT CalibrationManifest(KvDeviceModel::CManifestInformation& manifest);

    // The bodies of the requests of the method to the target, oldest first.
    std::vector<std::string> Bodies(const std::string& method, const std::string& target) const;
    int Count(const std::string& method, const std::string& target) const
    {
        return CountPrinterRequests(m_host, 8080, method, target);
    }
    void ForgetRequests() const;

private:
    std::string m_host;
    CTestDevice m_device;
    KvUtils::TDisposablePtr<KvDeviceModel::IConfigService> m_service;
    CSessionCountingCache* m_pCache = nullptr;
    KvIOStack::IHTTPClient* m_pClient = nullptr;
    KvDeviceModel::CConfigXmlDocumentFactoryAggregator* m_pFactory = nullptr;
    HRESULT m_open = E_FAIL;
};

struct TimeoutCase {
    const char* name;
    DWORD before;
    DWORD during;
};

inline void SetTimeouts(KvIOStack::IDeviceConnection* connection, DWORD ms)
{
    connection->SetOpenTimeout(ms);
    connection->SetReadTimeout(ms);
    connection->SetWriteTimeout(ms);
}

inline void ExpectTimeouts(KvIOStack::IDeviceConnection* connection, DWORD ms, const char* when)
{
    EXPECT_EQ(ms, connection->GetOpenTimeout()) << when;
    EXPECT_EQ(ms, connection->GetReadTimeout()) << when;
    EXPECT_EQ(ms, connection->GetWriteTimeout()) << when;
}

// Sets the connection's three time-outs to before, makes a job (which must hold them at during
// for its life) and wants before back once the job is gone.
template <class MakeJob>
void ExpectTimeoutsRaisedAndSetBack(CJobsPrinter& printer, const TimeoutCase& c, MakeJob makeJob)
{
    KvIOStack::IDeviceConnection* connection = printer.Client()->GetDeviceConnection();
    ASSERT_NE(nullptr, connection);
    SetTimeouts(connection, c.before);
    {
        auto job = makeJob();
        ExpectTimeouts(connection, c.during, "during the job");
    }
    ExpectTimeouts(connection, c.before, "after the job");
}

// The printer of the jobs fleet that answers everything with "Connection: close": the client
// replaces its connection at every answer and releases the one before.
const char kClosingHost[] = "127.67.21.26";
const wchar_t kClosingSerial[] = L"JOB0026";

// Sets the client's connection to 5000 ms, runs a job's whole life (made, run and destroyed inside
// run) on the closing printer and wants 5000 ms on the connection the client holds afterwards: a
// replacement made while the job's raised time-outs were in force.
template <class Run>
void ExpectTimeoutsBackOnTheReplacement(Run run)
{
    CJobsPrinter printer(kClosingHost, kClosingSerial);
    ASSERT_EQ(S_OK, printer.OpenResult());
    ASSERT_NE(nullptr, printer.Client()->GetDeviceConnection());
    SetTimeouts(printer.Client()->GetDeviceConnection(), 5000);
    run(printer);
    KvIOStack::IDeviceConnection* now = printer.Client()->GetDeviceConnection();
    ASSERT_NE(nullptr, now);
    EXPECT_TRUE(now->GetReconnectionState()) << "the printer's close replaced the connection";
    ExpectTimeouts(now, 5000, "on the client's connection after the job");
}

} // namespace KvConfigTest
