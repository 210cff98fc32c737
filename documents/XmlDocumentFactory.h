#pragma once
// Document factories: an IXsdFactory knows one resource type, its schema file and its root element;
// it parses a device's reply into a typed document and creates empty documents of its type. The
// factories of one service are gathered by resource type in a CXmlDocumentFactoryAggregator,
// which is the IXmlDocumentFactory the document cache uses. CXsdFactoryBase<TDocument> implements
// the contract over a generated document class; a concrete factory supplies the root test and,
// when it can create documents, the root element.
#include <winsock2.h>  // before windows.h, which would bring Winsock 1
#include <windows.h>

#include <comdef.h>

#include <map>
#include <new>
#include <string>
#include <vector>

#include "documents/KvResultCodes.h"
#include "documents/XmlDocument.h"
#include "foundation/utils/Disposable.h"

namespace KvDeviceModel {

class IXsdFactory : public virtual IDisposable {
public:
    virtual ~IXsdFactory() {}
    virtual std::wstring GetResourceType() = 0;
    // Loads from a location the DOM parser's load accepts (a file path).
    virtual HRESULT Deserialize(const std::wstring& location, IXmlDocument** document) = 0;
    // Parses the bytes of a device reply (encoding from the byte-order mark or declaration).
    virtual HRESULT DeserializeFromText(const std::string& text, IXmlDocument** document) = 0;
    // A new document holding only the type's root element.
    virtual HRESULT CreateEmptyDocument(IXmlDocument** document) = 0;
};

class IXmlDocumentFactory : public virtual IDisposable {
public:
    virtual ~IXmlDocumentFactory() {}
    // Creates and registers the factories (the owner's aggregator provides it).
    virtual HRESULT Initialize() = 0;
    virtual HRESULT Deserialize(const std::wstring& type, const std::wstring& location, IXmlDocument** document) = 0;
    virtual HRESULT DeserializeFromText(const std::wstring& type, const std::string& text, IXmlDocument** document) = 0;
    virtual HRESULT CreateEmptyDocument(const std::wstring& type, IXmlDocument** document) = 0;
};

template <class TDocument>
class CXsdFactoryBase : public IDisposableImpl, public IXsdFactory {
public:
    CXsdFactoryBase(const std::wstring& resourceType, const std::wstring& xsdFileName)
        : m_wstrResourceType(resourceType), m_wstrXsdFileName(xsdFileName)
    {
    }

    std::wstring GetResourceType() override { return m_wstrResourceType; }
    std::wstring GetXsdFileName() const { return m_wstrXsdFileName; }

    HRESULT Deserialize(const std::wstring& location, IXmlDocument** document) override
    {
        try {
            TDocument loaded = TDocument::LoadFromFile(location);
            return Wrap(loaded, document);
        } catch (...) {
            return KvErrorCode::VedraError_XmlLoadFailed;
        }
    }

    HRESULT DeserializeFromText(const std::string& text, IXmlDocument** document) override
    {
        try {
            TDocument loaded = TDocument::LoadFromString(std::vector<unsigned char>(text.begin(), text.end()));
            return Wrap(loaded, document);
        } catch (...) {
            return KvErrorCode::VedraError_XmlLoadFailed;
        }
    }

    HRESULT CreateEmptyDocument(IXmlDocument** document) override
    {
        try {
            TDocument created = TDocument::CreateDocument();
            HRESULT hr = CreateRootElement(created);
            if (FAILED(hr)) {
                created.DestroyDocument();
                return hr;
            }
            created.SetSchemaLocation(m_wstrXsdFileName);
            auto* wrapper = new CXmlDocument<TDocument>(m_wstrResourceType, created);
            created.DestroyDocument();
            if (FAILED(wrapper->GetInterface(document))) {
                ReleaseLoadedDocument(wrapper);
                return E_ACCESSDENIED;
            }
            return S_OK;
        } catch (const _com_error& error) {
            return error.Error();
        } catch (...) {
            return E_ACCESSDENIED;
        }
    }

    const char* GetTypeName() override { return "KvDeviceModel::CXsdFactoryBase"; }

protected:
    // Appends the type's root element; a factory that only parses keeps this refusal.
    virtual HRESULT CreateRootElement(TDocument& /*document*/) { return E_FAIL; }
    // S_OK when the document holds the type's root element, E_FAIL when not.
    virtual HRESULT IsExpectedRootElementPresent(TDocument& document) = 0;

    static void ReleaseLoadedDocument(CXmlDocument<TDocument>* wrapper) { delete wrapper; }

private:
    // Checks the root and hands the document out; the local object drops its DOM reference.
    HRESULT Wrap(TDocument& loaded, IXmlDocument** document)
    {
        if (FAILED(IsExpectedRootElementPresent(loaded))) {
            loaded.DestroyDocument();
            return KvErrorCode::VedraError_UnexpectedRootElement;
        }
        auto* wrapper = new CXmlDocument<TDocument>(m_wstrResourceType, loaded);
        loaded.DestroyDocument();
        HRESULT hr = wrapper->GetInterface(document);
        if (FAILED(hr))
            ReleaseLoadedDocument(wrapper);
        return hr;
    }

    std::wstring m_wstrResourceType;
    std::wstring m_wstrXsdFileName;
};

class CXmlDocumentFactoryAggregator : public IDisposableImpl, public IXmlDocumentFactory {
public:
    CXmlDocumentFactoryAggregator() = default;
    ~CXmlDocumentFactoryAggregator() override;

    // Adds a reference to the factory; replaces (and releases) one registered for the same type.
    HRESULT RegisterXsdFactory(IXsdFactory* factory);

    HRESULT Deserialize(const std::wstring& type, const std::wstring& location, IXmlDocument** document) override;
    HRESULT DeserializeFromText(const std::wstring& type, const std::string& text, IXmlDocument** document) override;
    HRESULT CreateEmptyDocument(const std::wstring& type, IXmlDocument** document) override;

    const char* GetTypeName() override { return "KvDeviceModel::CXmlDocumentFactoryAggregator"; }

private:
    IXsdFactory* Find(const std::wstring& type) const;

    std::map<std::wstring, IXsdFactory*> m_Factories;
};

// The aggregator of the device-protocol factories alone: what a tool or a test needs to read a
// printer's documents without the configuration service's own aggregator.
class CVedraXmlDocumentFactoryAggregator : public CXmlDocumentFactoryAggregator {
public:
    // Registers the eleven device-protocol factories and one manifest factory per manifest type
    // given. E_FAIL when a registration failed (the others are still made), E_OUTOFMEMORY.
    HRESULT Initialize() override;
    void AddManifestType(const std::wstring& type) { m_ManifestTypes.push_back(type); }

private:
    std::vector<std::wstring> m_ManifestTypes;
};

} // namespace KvDeviceModel
