#pragma once
// A parsed or newly created device document: IXmlDocument is what the caches, helpers and the
// sender pass around; CXmlDocument<TDocument> holds the generated document object of one schema
// set (KvVedraXml::CKvVedraXml, later KvConfigXml::CKvConfigXml) over its DOM document.
// Typed access to a device-protocol document goes through IXmlDocument::GetDocument, which throws
// CXmlNotAccessibleException for any other kind of document; every reader catches it at its own
// interface, so it never leaves the library.
#include <winsock2.h>  // before windows.h, which would bring Winsock 1
#include <windows.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "documents/KvResultCodes.h"
#include "foundation/utils/Disposable.h"
#include "schemas/vedra/KvVedraXml.h"

namespace KvDeviceModel {

// An expected document or element is not there (or not of the expected kind).
class CXmlNotAccessibleException : public std::runtime_error {
public:
    explicit CXmlNotAccessibleException(const char* what) : std::runtime_error(what) {}
};

class IXmlDocument : public virtual IDisposable {
public:
    virtual HRESULT GetResourceType(std::wstring& type) = 0;
    // The document as UTF-8 bytes; VedraError_SerializeFailed when it cannot be saved.
    virtual HRESULT Serialize(std::string& text) = 0;

    // A new handle on the device-protocol document behind a typed document. Throws
    // CXmlNotAccessibleException "IXmlDocument::GetDocument: document not of expected type" for a
    // null pointer or any other implementation.
    static KvVedraXml::CKvVedraXml GetDocument(IXmlDocument* document);

    virtual ~IXmlDocument() {}
};

template <class TDocument>
class CXmlDocument : public IDisposableImpl, public IXmlDocument {
public:
    CXmlDocument(const std::wstring& resourceType, const TDocument& document)
        : m_wstrResourceType(resourceType), m_Document(document), m_wstrEncoding(L"UTF-8")
    {
    }
    ~CXmlDocument() override
    {
        if (m_Document.GetNode())
            m_Document.DestroyDocument();
    }

    HRESULT GetResourceType(std::wstring& type) override
    {
        type = m_wstrResourceType;
        return S_OK;
    }

    HRESULT Serialize(std::string& text) override
    {
        text.clear();
        try {
            std::vector<unsigned char> bytes = m_Document.SaveToBinary(m_wstrEncoding);
            bytes.push_back(0);
            text.assign(reinterpret_cast<const char*>(bytes.data()));
            return S_OK;
        } catch (...) {
            text.clear();
            return KvErrorCode::VedraError_SerializeFailed;
        }
    }

    TDocument GetDocument() const { return m_Document; }

    // The object's IXmlDocument with one added reference.
    HRESULT GetInterface(IXmlDocument** out)
    {
        if (out == nullptr)
            return E_INVALIDARG;
        IXmlDocument* document = dynamic_cast<IXmlDocument*>(this);
        *out = document;
        if (document == nullptr)
            return E_NOINTERFACE;
        document->AddRef();
        return S_OK;
    }

    const char* GetTypeName() override { return "KvDeviceModel::CXmlDocument"; }

private:
    std::wstring m_wstrResourceType;
    TDocument m_Document;
    std::wstring m_wstrEncoding;
};

} // namespace KvDeviceModel
