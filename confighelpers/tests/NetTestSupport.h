#pragma once
// One printer for the network, cloud and web firmware update helpers' tests: the real document
// cache over the configuration factories and a disk-cache stand-in that serves answer sequences
// per URI, and the real HTTP client over a loopback printer that records every write. A read the
// stand-in answers with E_FAIL leaves the client's last status at 202 (a scan or a job still
// running), any other answer at 200. The kernel family is the scripted one, so every wait of a
// helper moves its tick counter instead of sleeping.
#include "documents/tests/DocumentsTestSupport.h"  // Winsock 2 before windows.h

#include <string>
#include <vector>

#include "confighelpers/ConfigXmlDocumentFactories.h"
#include "documents/ResourceMap.h"
#include "documents/tests/LoopbackPrinter.h"
#include "foundation/utils/tests/UtilsTestSupport.h"

namespace KvNetTest {

using KvDocumentsTest::CFakeFileCache;
using KvDocumentsTest::RecordedRequest;

// The root element with every configuration namespace declared; body is the content.
std::string ConfigDocument(const std::string& root, const std::string& body);

// Bytes as upper-case hex digits (the form of xs:hexBinary).
std::string Hex(const std::string& bytes);

// A manifest description of the I/O management resources: its URI and type value.
KvDeviceModel::ResourceDescription Description(const wchar_t* uri, const wchar_t* type);

// A golden body from confighelpers/tests/golden with "${schema_domain}" replaced; when the file is
// missing, the body is written as "golden-new-<name>" in the working folder to be reviewed.
std::string GoldenOrDump(const std::wstring& name, const std::string& body);

// The scripted clock that also lists every wait, so a helper's polling waits can be told from the
// short ones of the HTTP client.
class CWaitClock : public KvUtilsTest::ScriptedKernelApi {
public:
    void Sleep(DWORD milliseconds) override
    {
        waits.push_back(milliseconds);
        ScriptedKernelApi::Sleep(milliseconds);
    }
    size_t WaitsOf(DWORD milliseconds) const
    {
        size_t count = 0;
        for (DWORD wait : waits)
            count += wait == milliseconds ? 1 : 0;
        return count;
    }
    std::vector<DWORD> waits;
};

class CStatusDisk : public CFakeFileCache {
public:
    HRESULT GetStringForUri(const std::wstring& uri, bool bypassCache, std::wstring& eTag, std::string& text,
                            KvDeviceModel::XmlFileTimes& times, KvUtils::CProgressAggregator* progress,
                            bool drain) override;
    KvIOStack::IHTTPClient* client = nullptr;
    std::vector<DWORD> readTimeouts;  // the connection's read time-out during each read
};

class CNetPrinter {
public:
    CNetPrinter();
    ~CNetPrinter();
    CNetPrinter(const CNetPrinter&) = delete;
    CNetPrinter& operator=(const CNetPrinter&) = delete;

    KvDeviceModel::IXmlDocumentCache* Cache() { return m_pCache; }
    KvIOStack::IHTTPClient* Client() { return m_pClient; }
    CStatusDisk& Disk() { return *m_pDisk; }
    KvDocumentsTest::CLoopbackPrinter& Device() { return m_Device; }
    CWaitClock& Clock() { return m_Kernel; }

    // Registers the type at the URI (without serving anything there).
    void Register(const std::wstring& type, const std::wstring& uri, int32_t volatility = 0);
    // Registers the type at the URI and serves the configuration document there.
    void Serve(const std::wstring& type, const std::wstring& uri, const std::string& root, const std::string& body);
    void ServeSequence(const std::wstring& type, const std::wstring& uri, std::vector<CFakeFileCache::Answer> answers);
    static CFakeFileCache::Answer Doc(const std::string& root, const std::string& body);
    static CFakeFileCache::Answer Busy() { return CFakeFileCache::Failure(E_FAIL); }

    std::vector<RecordedRequest> Writes();  // PUTs and POSTs in order

private:
    CWaitClock m_Kernel;
    KvUtilsTest::ScopedApi<KvWinApi::IKernelApi> m_Scoped{g_pKernelApi, &m_Kernel};
    KvDocumentsTest::CLoopbackPrinter m_Device;
    CStatusDisk* m_pDisk;
    KvDeviceModel::CXmlDocumentFactoryAggregator* m_pFactories;
    KvDeviceModel::CXmlDocumentCache* m_pCache;
    KvIOStack::IHTTPClient* m_pClient;
};

} // namespace KvNetTest
