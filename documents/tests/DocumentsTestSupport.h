#pragma once
// What the document layer's tests share: device documents written as a printer writes them (every
// namespace of the device-protocol set declared on the root), and a disk cache stand-in that
// serves texts by URI and records what it was asked, so the real document cache, factories and
// readers run without a network.
#include "documents/XmlFileCache.h"  // Winsock 2 before windows.h

#include <map>
#include <string>
#include <vector>

#include "documents/DataAdaptorImpl.h"
#include "documents/KvResultCodes.h"
#include "documents/XmlDocumentCache.h"
#include "documents/XmlDocumentFactory.h"
#include "schemas/vedra/KvVedraXml.h"

namespace KvDocumentsTest {

std::string Utf8(const std::wstring& text);

// A golden body from documents/tests/golden, with "${schema_domain}" replaced by the build's
// schema domain; empty when the file cannot be read.
std::string Golden(const std::wstring& name);

// The root element with every device-protocol namespace declared; body is the content.
std::string Document(const std::string& root, const std::string& body);

struct FileCacheRequest {
    std::wstring uri;
    bool bypassCache;
    std::wstring eTagSent;
};

// Serves texts by URI; a request whose ETag equals the served one answers "not modified". A URI
// may carry a sequence of answers, one per request; after the last one the last repeats, so a job
// can be Processing for three reads and Completed from then on.
class CFakeFileCache : public IDisposableImpl, public KvDeviceModel::IXmlFileCache {
public:
    struct Answer {
        HRESULT result = S_OK;  // a failure (VedraError_HttpNoContent for a 204, ...) serves no text
        std::string text;
        std::wstring eTag;
    };
    static Answer Text(const std::string& text, const std::wstring& eTag = L"")
    {
        Answer answer;
        answer.text = text;
        answer.eTag = eTag;
        return answer;
    }
    static Answer Failure(HRESULT result)
    {
        Answer answer;
        answer.result = result;
        return answer;
    }

    void Serve(const std::wstring& uri, const std::string& text, const std::wstring& eTag = L"")
    {
        ServeSequence(uri, {Text(text, eTag)});
    }
    void Fail(const std::wstring& uri, HRESULT result) { ServeSequence(uri, {Failure(result)}); }
    // Replaces what the URI answers; the next request gets the first answer again.
    void ServeSequence(const std::wstring& uri, std::vector<Answer> answers)
    {
        m_Answers[uri] = Sequence{std::move(answers), 0};
    }
    const std::vector<FileCacheRequest>& Requests() const { return m_Requests; }
    size_t RequestsFor(const std::wstring& uri) const;

    const std::wstring& RootPath() override { return m_RootPath; }
    void RootPath(const std::wstring& path) override { m_RootPath = path; }
    HRESULT Initialize(const std::wstring&, const std::wstring&, KvIOStack::IDeviceConnection*,
                       KvIOStack::IHTTPClient*) override
    {
        return S_OK;
    }
    HRESULT Terminate() override { return S_OK; }
    HRESULT OpenSession(KvUtils::CProgressAggregator*, DWORD) override { return S_OK; }
    HRESULT CloseSession() override { return S_OK; }
    HRESULT GetStringForUri(const std::wstring& uri, bool bypassCache, std::wstring& eTag, std::string& text,
                            KvDeviceModel::XmlFileTimes& times, KvUtils::CProgressAggregator*, bool) override;
    HRESULT PurgeCache() override { return S_OK; }
    HRESULT PurgeFile(std::wstring path) override
    {
        m_Purged.push_back(path);
        return E_FAIL;  // nothing is ever on disk here
    }
    std::vector<std::wstring> m_Purged;

private:
    std::wstring m_RootPath;
    struct Sequence {
        std::vector<Answer> answers;
        size_t next;
    };
    std::map<std::wstring, Sequence> m_Answers;
    std::vector<FileCacheRequest> m_Requests;
};

// A document cache over the fake disk cache and the device-protocol factories, as a printer's
// configuration service would build it (the objects are released with the fixture).
class CPrinterDocuments {
public:
    CPrinterDocuments();
    ~CPrinterDocuments();
    CPrinterDocuments(const CPrinterDocuments&) = delete;
    CPrinterDocuments& operator=(const CPrinterDocuments&) = delete;

    CFakeFileCache& Disk() { return *m_pDisk; }
    KvDeviceModel::CXmlDocumentCache& Cache() { return *m_pCache; }
    KvDeviceModel::CVedraXmlDocumentFactoryAggregator& Factories() { return *m_pFactories; }
    // Registers the type with the URI and serves the text there.
    void Serve(const std::wstring& type, const std::wstring& uri, const std::string& text, int32_t volatility = 0);

private:
    CFakeFileCache* m_pDisk;
    KvDeviceModel::CVedraXmlDocumentFactoryAggregator* m_pFactories;
    KvDeviceModel::CXmlDocumentCache* m_pCache;
};

} // namespace KvDocumentsTest
