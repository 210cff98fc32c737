#pragma once
// The common roads of the consumables helpers. A read fetches one document of a resource type
// from the printer's document cache (optionally inside a session of its own), hands it to the
// helper's ExtractDataFromDoc for the output's type and turns a missing element into
// E_ACCESSDENIED. A write PUTs a document to this printer's URI of the type as its document cache
// knows it: a type the printer gave no URI for sends nothing.
//
// The read template traces under this header's name ("configdocumentread.h" in the log settings),
// whichever source instantiates it.
#include "documents/XmlDocumentCache.h"  // Winsock 2 before windows.h

#include <string>

#include "confighelpers/ConfigHelpersLog.h"
#include "documents/KvResultCodes.h"
#include "foundation/utils/Progress.h"
#include "io/httpclient/HttpClient.h"

namespace KvDeviceModel {

// S_OK and the URI, or the cache's failure (ServiceError_ResourceNotRegistered),
// ServiceError_ResourceNotSupported for a type registered without a URI, E_INVALIDARG for a URI
// that cannot be a request target.
HRESULT GetPrinterResourceURI(IXmlDocumentCache* cache, const std::wstring& type, std::wstring& uri);

// PUTs the document to the printer's URI of the type; the reply's ETag and Location are dropped.
// Without cache, client or document: ServiceError_NotInitialized / E_INVALIDARG.
HRESULT PutToPrinterResource(IXmlDocumentCache* cache, KvIOStack::IHTTPClient* client, const std::wstring& type,
                             IXmlDocument* document, KvUtils::CProgressAggregator* progress);

namespace ConfigDocumentReadDetail {
KV_LOG_HEADER_FILE(LogSourceFile);

// Closes a session this read opened, on every way out.
class CSessionCloser {
public:
    explicit CSessionCloser(IXmlDocumentCache* cache) : m_pCache(cache) {}
    ~CSessionCloser()
    {
        if (m_pCache)
            m_pCache->CloseSession();
    }
    CSessionCloser(const CSessionCloser&) = delete;
    CSessionCloser& operator=(const CSessionCloser&) = delete;

private:
    IXmlDocumentCache* m_pCache;
};
} // namespace ConfigDocumentReadDetail

template <class THelper, class TData>
HRESULT ExtractDocumentDataT(THelper* helper, IXmlDocumentCache* cache, const wchar_t* resourceType, TData& data,
                             bool openSession, KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION_IN(ConfigDocumentReadDetail::LogSourceFile(), g_pLogVEDRA_Config,
                       L"KvDeviceModel::ExtractDocumentDataT");
    if (helper == nullptr || cache == nullptr)
        return KV_LOG_RETURN(E_INVALIDARG);
    KvUtils::CProgressAggregator steps(progress, 2);
    if (openSession) {
        const HRESULT opened = cache->OpenSession(&steps, 0);
        if (FAILED(opened))
            return KV_LOG_RETURN(opened);
    }
    ConfigDocumentReadDetail::CSessionCloser closer(openSession ? cache : nullptr);
    if (!steps.Step(0))
        return KV_LOG_RETURN(KvErrorCode::Error_Cancelled);
    KvUtils::TDisposablePtr<IXmlDocument> document;
    HRESULT hr = cache->GetDocument(resourceType, document.Receive(), progress, true);
    if (FAILED(hr)) {
        KV_LOG_ERROR(L"ExtractDocumentData (%s): Unable to retrieve resource HR = 0x%08X", resourceType,
                     static_cast<unsigned>(hr));
        return KV_LOG_RETURN(hr);
    }
    if (!document)
        return KV_LOG_RETURN(E_ACCESSDENIED);
    try {
        hr = helper->ExtractDataFromDoc(document.Get(), data);
    } catch (const CXmlNotAccessibleException& error) {
        KV_LOG_EXCEPTION(L"ExtractDocumentData (%s) caught an CXmlNotAccessibleException on %S", resourceType,
                         error.what());
        return KV_LOG_RETURN(E_ACCESSDENIED);
    }
    if (!steps.Step(0) && SUCCEEDED(hr))
        hr = KvErrorCode::Error_Cancelled;
    return KV_LOG_RETURN(hr);
}

} // namespace KvDeviceModel

namespace KvDeviceModel {

// A read of ExtractDocumentDataT whose ExtractDataFromDoc is a function object, for helpers
// whose answers share a type (two integers of different meaning).
template <class TRead>
class CDocumentRead {
public:
    explicit CDocumentRead(TRead read) : m_Read(read) {}
    template <class TData>
    HRESULT ExtractDataFromDoc(IXmlDocument* document, TData& data)
    {
        return m_Read(document, data);
    }

private:
    TRead m_Read;
};

template <class TData, class TRead>
HRESULT ExtractDocumentDataWith(IXmlDocumentCache* cache, const wchar_t* resourceType, TData& data, bool openSession,
                                KvUtils::CProgressAggregator* progress, TRead read)
{
    CDocumentRead<TRead> reader(read);
    return ExtractDocumentDataT(&reader, cache, resourceType, data, openSession, progress);
}

} // namespace KvDeviceModel
