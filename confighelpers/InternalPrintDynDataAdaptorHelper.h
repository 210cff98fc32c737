#pragma once
// Device-rendered ("internal") pages: a page id is the 1-based position of the page's name in the
// ipdyn:JobType list (57 values). The helper translates between names and ids and builds the
// InternalPrintDyn command document that asks the printer for one page. The names are the
// schema's, which is what printers write and read: id 38 is "serviceRozoActivationCodePage".
#include "documents/XmlDocumentFactory.h"  // Winsock 2 before windows.h

#include <cstdint>
#include <string>

#include "documents/SchemaEnumeration.h"
#include "schemas/vedra/KvVedraXml.h"

namespace KvDeviceModel {

class CInternalPrintDynDataAdaptorHelper {
public:
    static const uint32_t kPageCount = 57;

    // Keeps the factory with a reference; a null factory serves the two mappings only.
    explicit CInternalPrintDynDataAdaptorHelper(IXmlDocumentFactory* factory);
    virtual ~CInternalPrintDynDataAdaptorHelper();
    CInternalPrintDynDataAdaptorHelper(const CInternalPrintDynDataAdaptorHelper&) = delete;
    CInternalPrintDynDataAdaptorHelper& operator=(const CInternalPrintDynDataAdaptorHelper&) = delete;

    // A new InternalPrintDyn document naming the page (one reference); E_INVALIDARG for an id
    // outside 1..57, E_ACCESSDENIED when the factory gives no document.
    HRESULT GetInternalPrintCmd(int32_t pageId, IXmlDocument** document);
    // The id of a page element's name; E_INVALIDARG (id 0) for an unknown or empty name.
    HRESULT MapCapabilitiesPage(const KvVedraXml::CJobTypeType2& page, int32_t& pageId);
    HRESULT MapCapabilitiesPage(const std::wstring& name, int32_t& pageId);
    // The name of a page id; E_INVALIDARG (name empty) outside 1..57.
    HRESULT MapCapabilitiesPage(int32_t pageId, std::wstring& name);

private:
    IXmlDocumentFactory* m_pFactory;
    CSchemaEnumeration m_Pages;
};

} // namespace KvDeviceModel
