// Shared pieces of the document layer's tests.
#include "documents/tests/DocumentsTestSupport.h"

namespace KvDocumentsTest {

// Shared helpers for the document tests: UTF-8 conversion, documents wrapped with every binder
// namespace declared, golden files with the schema domain filled in, a file cache that replays
// scripted answers per URI and records each request, and CPrinterDocuments, which builds a
// document cache with its factories over that file cache. Tests register a type and its answer
// with Serve, then read through Cache() and inspect Disk().
std::string Utf8(const std::wstring& text)
{
    std::string out;
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                        nullptr);
    out.resize(n);
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], n, nullptr, nullptr);
    return out;
}

// Declares every namespace of the binder's table, starting at index 1 and stopping at the first
// entry with no binder, so any prefix used in a body resolves.
std::string Document(const std::string& root, const std::string& body)
{
    std::string declarations;
    for (int i = 1; KvVedraXml::binder.namespaces[i].binder; ++i)
        declarations += " xmlns:" + Utf8(KvVedraXml::binder.namespaces[i].prefix) + "=\"" +
                        Utf8(KvVedraXml::binder.namespaces[i].namespaceURI) + "\"";
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + root + declarations + ">" + body + "</" + root + ">\n";
}

// An unreadable file gives an empty string. Each "${schema_domain}" is replaced by
// KV_SCHEMA_DOMAIN_A, and the search resumes where the replacement starts.
std::string Golden(const std::wstring& name)
{
    std::string text;
    const std::wstring path = std::wstring(KV_DOCUMENTS_GOLDEN) + name;
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return text;
    char buffer[4096];
    DWORD read = 0;
    while (::ReadFile(file, buffer, sizeof(buffer), &read, nullptr) && read > 0)
        text.append(buffer, read);
    ::CloseHandle(file);
    const std::string placeholder = "${schema_domain}";
    for (size_t at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at))
        text.replace(at, placeholder.size(), KV_SCHEMA_DOMAIN_A);
    return text;
}

size_t CFakeFileCache::RequestsFor(const std::wstring& uri) const
{
    size_t count = 0;
    for (const FileCacheRequest& request : m_Requests)
        count += request.uri == uri ? 1 : 0;
    return count;
}

HRESULT CFakeFileCache::GetStringForUri(const std::wstring& uri, bool bypassCache, std::wstring& eTag,
                                        std::string& text, KvDeviceModel::XmlFileTimes& times,
                                        KvUtils::CProgressAggregator*, bool)
{
    // The request records the ETag as the caller sent it, before this method overwrites it with
    // the answer's.
    m_Requests.push_back({uri, bypassCache, eTag});
    text.clear();
    auto it = m_Answers.find(uri);
    // An unknown URI, or one without answers, fails with E_FAIL and leaves the text empty.
    if (it == m_Answers.end() || it->second.answers.empty())
        return E_FAIL;
    Sequence& sequence = it->second;
    // Answers are replayed in order and the last repeats: with answers A and B, calls get A, B, B
    // and so on.
    const Answer& answer = sequence.answers[sequence.next];
    if (sequence.next + 1 < sequence.answers.size())
        ++sequence.next;
    if (FAILED(answer.result))
        return answer.result;
    // A non-empty ETag equal to the answer's means not modified, and the text stays cleared.
    if (!eTag.empty() && eTag == answer.eTag)
        return KvErrorCode::VedraError_HttpNotModified;
    text = answer.text;
    eTag = answer.eTag;
    times.Updated = KvUtils::SystemTimeWrapper(116444736000000000LL);  // 1970-01-01
    times.Expires = times.Updated;
    return S_OK;
}

// The disk layer and the factories must exist, and IoMgmt must be declared a manifest type before
// Initialize, because the cache is built over both.
CPrinterDocuments::CPrinterDocuments()
{
    m_pDisk = new CFakeFileCache();
    m_pDisk->AddRef();
    m_pFactories = new KvDeviceModel::CVedraXmlDocumentFactoryAggregator();
    m_pFactories->AddRef();
    m_pFactories->AddManifestType(L"vedra:orvVedraIoMgmt");
    m_pFactories->Initialize();
    m_pCache = new KvDeviceModel::CXmlDocumentCache(m_pFactories, m_pDisk);
    m_pCache->AddRef();
}

// The cache is disposed first because it was built over the factories and the disk layer.
CPrinterDocuments::~CPrinterDocuments()
{
    m_pCache->Dispose();
    m_pFactories->Dispose();
    m_pDisk->Dispose();
}

// Registers with revision "1.0" because the walk skips entries that lack a revision. The same URI
// is both the cache entry's target and the fake's answer key.
void CPrinterDocuments::Serve(const std::wstring& type, const std::wstring& uri, const std::string& text,
                              int32_t volatility)
{
    m_pCache->RegisterResource(type, uri, volatility, L"1.0");
    m_pDisk->Serve(uri, text);
}

} // namespace KvDocumentsTest
