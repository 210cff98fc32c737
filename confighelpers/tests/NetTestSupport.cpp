// The network, cloud and web firmware update helpers' test printer.
#include "confighelpers/tests/NetTestSupport.h"

#include <objbase.h>

namespace KvNetTest {

using namespace KvDeviceModel;

namespace {
// The configuration factories the helpers read and write, registered by the test printer.
class CNetFactories : public CXmlDocumentFactoryAggregator {
public:
    // Registration needs no set-up here; every factory is added afterwards by RegisterXsdFactory
    // in CNetPrinter's constructor.
    HRESULT Initialize() override { return S_OK; }
};
} // namespace

std::string ConfigDocument(const std::string& root, const std::string& body)
{
    std::string declarations;
    // The loop starts at entry 1 and stops at the first entry whose binder is null, adding one
    // xmlns declaration per entry. This lets any body use the binder's prefixes.
    for (int i = 1; KvConfigXml::binder.namespaces[i].binder; ++i)
        declarations += " xmlns:" + KvDocumentsTest::Utf8(KvConfigXml::binder.namespaces[i].prefix) + "=\"" +
                        KvDocumentsTest::Utf8(KvConfigXml::binder.namespaces[i].namespaceURI) + "\"";
    // For example, root "a:R" and body "<x/>" give the XML declaration, a newline, then "<a:R
    // xmlns:...><x/></a:R>" and a final newline.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + root + declarations + ">" + body + "</" + root + ">\n";
}

std::string Hex(const std::string& bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string hex;
    for (unsigned char byte : bytes) {
        // The high nibble comes first, so byte 0x3A becomes "3A", and each byte always yields
        // exactly two upper-case characters.
        hex.push_back(digits[byte >> 4]);
        hex.push_back(digits[byte & 15]);
    }
    return hex;
}

ResourceDescription Description(const wchar_t* uri, const wchar_t* type)
{
    ResourceDescription description;
    description.ResourceURI = uri;
    description.ResourceTypeValue = type;
    return description;
}

std::string GoldenOrDump(const std::wstring& name, const std::string& body)
{
    const std::string golden = KvDocumentsTest::Golden(name);
    // A golden that exists is returned as-is and nothing is written.
    if (!golden.empty())
        return golden;
    // With no golden, the body is written to "golden-new-<name>" in the current directory.
    // Returning the empty golden then makes the caller's comparison fail, and the dumped file
    // holds the actual output.
    HANDLE file = ::CreateFileW((L"golden-new-" + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    ::WriteFile(file, body.data(), static_cast<DWORD>(body.size()), &written, nullptr);
    ::CloseHandle(file);
    return golden;
}

HRESULT CStatusDisk::GetStringForUri(const std::wstring& uri, bool bypassCache, std::wstring& eTag, std::string& text,
                                     XmlFileTimes& times, KvUtils::CProgressAggregator* progress, bool drain)
{
    // Each read records the connection's current read timeout, but only when a client with a
    // device connection is attached.
    if (client && client->GetDeviceConnection())
        readTimeouts.push_back(client->GetDeviceConnection()->GetReadTimeout());
    const HRESULT hr = CFakeFileCache::GetStringForUri(uri, bypassCache, eTag, text, times, progress, drain);
    if (auto* http = dynamic_cast<KvIOStack::CHTTPClient*>(client))
        http->SetStatusCode(hr == E_FAIL ? 202 : 200);
    return hr;
}

CNetPrinter::CNetPrinter()
{
    ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // The disk, factories and cache are each AddRef'd once here and released by Dispose in the
    // destructor.
    m_pDisk = new CStatusDisk();
    m_pDisk->AddRef();
    m_pFactories = new CNetFactories();
    m_pFactories->AddRef();
    IXsdFactory* const factories[] = {
        new CAdaptersXmlDocumentFactory(),
        new CAdapterXmlDocumentFactory(L"io:IoMgmtResourceType/WifiAdapter"),
        new CAdapterXmlDocumentFactory(L"io:IoMgmtResourceType/EthernetAdapter"),
        new CAdapterXmlDocumentFactory(L"io:IoMgmtResourceType/AccessPointAdapter"),
        new CWifiNetworksXmlDocumentFactory(),
        new CProfilesXmlDocumentFactory(),
        new CProfileXmlDocumentFactory(L"io:IoMgmtResourceType/Profile"),
        new CProfileXmlDocumentFactory(L"io:IoMgmtResourceType/ActiveProfile"),
        new CProtocolsXmlDocumentFactory(),
        new CVsaCodesXmlDocumentFactory(),
        new CNetAppsDynXmlDocumentFactory(),
        new CNetAppsCapXmlDocumentFactory(),
        new CNetAppsSecureDynXmlDocumentFactory(),
        new CNimbuloConfigCapXmlDocumentFactory(),
        new CNimbuloConfigDynXmlDocumentFactory(),
        new CUsageDataCollectionSettingXmlDocumentFactory(),
        new CGen2CloudServiceXmlDocumentFactory(),
        new CWebFirmwareUpdateStateXmlDocumentFactory(L"fwu:WebFirmwareUpdateElementType/WebFirmwareUpdateState"),
        new CWebFirmwareUpdateStateXmlDocumentFactory(L"fwu:WebFirmwareUpdateElementType/WebFirmwareUpdateSession"),
        new CWebFWUpdateVedraStateXmlDocumentFactory(L"fwudyn:FirmwareUpdateElementType/FirmwareUpdateState"),
        new CFirmwareUpdateConfigXmlDocumentFactory(L"fwudyn:FirmwareUpdateElementType/FirmwareUpdateConfig"),
        new CDiskDriveCapXmlDocumentFactory(),
        new CDiskDriveXmlDocumentFactory(),
        new COOBEStatusXmlDocumentFactory(),
    };
    // All factories must be registered before the cache is built from the aggregator.
    for (IXsdFactory* factory : factories)
        m_pFactories->RegisterXsdFactory(factory);
    m_pCache = new CXmlDocumentCache(m_pFactories, m_pDisk);
    m_pCache->AddRef();
    // The disk gets the client only after the client exists, so reads made from then on can see
    // its connection and status code.
    m_pClient = m_Device.NewClient();
    m_pDisk->client = m_pClient;
}

CNetPrinter::~CNetPrinter()
{
    // The client is disposed first, then the cache, then the factories and disk the cache was
    // built on.
    if (m_pClient)
        m_pClient->Dispose();
    m_pCache->Dispose();
    m_pFactories->Dispose();
    m_pDisk->Dispose();
}

void CNetPrinter::Register(const std::wstring& type, const std::wstring& uri, int32_t volatility)
{
    // Every resource is registered with version "1.0" at the given volatility.
    m_pCache->RegisterResource(type, uri, volatility, L"1.0");
}

void CNetPrinter::Serve(const std::wstring& type, const std::wstring& uri, const std::string& root,
                        const std::string& body)
{
    // Serving one document is a sequence of one answer.
    ServeSequence(type, uri, {Doc(root, body)});
}

void CNetPrinter::ServeSequence(const std::wstring& type, const std::wstring& uri,
                                std::vector<CFakeFileCache::Answer> answers)
{
    // Registering first means the cache knows the type at this URI before the disk has answers for
    // it.
    Register(type, uri);
    m_pDisk->ServeSequence(uri, std::move(answers));
}

CFakeFileCache::Answer CNetPrinter::Doc(const std::string& root, const std::string& body)
{
    // The body is wrapped in the root element with every binder namespace declared.
    return CFakeFileCache::Text(ConfigDocument(root, body));
}

std::vector<RecordedRequest> CNetPrinter::Writes()
{
    std::vector<RecordedRequest> writes;
    // Only PUT and POST requests count as writes, kept in the order the device recorded them. GETs
    // are left out.
    for (const RecordedRequest& request : m_Device.Requests())
        if (request.method == "PUT" || request.method == "POST")
            writes.push_back(request);
    return writes;
}

} // namespace KvNetTest
