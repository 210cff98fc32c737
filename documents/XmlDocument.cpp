// Typed access to a parsed device-protocol document.
#include "documents/XmlDocument.h"

namespace KvDeviceModel {

KvVedraXml::CKvVedraXml IXmlDocument::GetDocument(IXmlDocument* document)
{
    auto* typed = dynamic_cast<CXmlDocument<KvVedraXml::CKvVedraXml>*>(document);
    if (typed == nullptr)
        throw CXmlNotAccessibleException("IXmlDocument::GetDocument: document not of expected type");
    return typed->GetDocument();
}

} // namespace KvDeviceModel
