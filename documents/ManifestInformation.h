#pragma once
// An interface manifest of a printer (network configuration, calibration, cloud services, firmware
// update, ...): the schema namespaces the interface uses and the description of every resource of
// its resource map, filed by resource type key. CManifestDataAdaptorHelper reads a manifest through
// the printer's document cache into a CManifestInformation; the resource map is an open child of
// the manifest root, found by its local name through CManifestWithResourceMapElement.
#include "documents/ResourceMap.h"  // Winsock 2 before windows.h

#include <string>
#include <vector>

#include "documents/XmlDocumentCache.h"
#include "platform/databinding/Exceptions.h"

namespace KvUtils {
class CProgressAggregator;
}

namespace KvDeviceModel {

class CManifestInformation {
public:
    std::vector<std::wstring> SchemaNamespaces;  // in document order
    ResourceDescriptionMap Resources;

    HRESULT AddSchemaNamespace(const std::wstring& schemaNamespace);
    // S_OK when the key is filed, S_FALSE when not.
    HRESULT IsResourceSupported(const std::wstring& key) const;
    // A copy of the key's descriptions; E_FAIL (descriptions untouched) for a key not filed.
    HRESULT GetResourceDescription(const std::wstring& key, std::vector<ResourceDescription>& descriptions) const;
};

// An open (xs:any) child of an owner element, found by its local name whatever prefix the printer
// gave it, among the children after the owner's required ones.
template <class TOwner, class TWildcard>
class CElementWithXsAnyWildcard {
public:
    CElementWithXsAnyWildcard(const TOwner& owner, const std::wstring& wildcardName)
        : m_Owner(owner.GetNode()), m_WildcardName(wildcardName), m_lStartIndex(RequiredMembers())
    {
    }
    virtual ~CElementWithXsAnyWildcard() {}

    // S_OK when the child is there, E_FAIL when not.
    HRESULT IsPresent()
    {
        if (!m_Found)
            Find();
        return m_Found ? S_OK : E_FAIL;
    }
    // The child in its generated class; altova::DataSourceUnavailableException when it is not there.
    TWildcard GetElement()
    {
        if (!m_Found)
            Find();
        if (!m_Found) {
            wchar_t message[260];
            _snwprintf(message, 259, L"Unable to access xs:any element named \"%s\"", m_WildcardName.c_str());
            message[259] = L'\0';
            throw altova::DataSourceUnavailableException(message);
        }
        return TWildcard(m_Found);
    }
    int32_t StartIndex() const { return m_lStartIndex; }

protected:
    // The required members of the owner's type precede the wildcard: that many element children
    // are passed over. Only elements count, so the layout of the text (pretty-printed or not)
    // does not move the start.
    static int32_t RequiredMembers()
    {
        const altova::SchemaTypeInfo& type = TOwner::StaticInfo();
        int32_t required = 0;
        for (int32_t i = type.firstMember; i < type.endMember; ++i)
            required += type.binder->members[i].minOccurs > 0 ? 1 : 0;
        return required;
    }

    void Find()
    {
        try {
            int32_t elementIndex = 0;
            for (const altova::NodePtr& child : ChildNodesOf(m_Owner)) {
                if (altova::XmlTree::NodeType(child.Get()) != NODE_ELEMENT)
                    continue;
                if (elementIndex++ < m_lStartIndex)
                    continue;
                std::wstring name = altova::XmlTree::NodeName(child.Get());
                StripNamespacePrefix(name);
                if (name == m_WildcardName) {
                    m_Found = child;
                    return;
                }
            }
        } catch (...) {
            // A DOM failure while searching means the child was not found.
            m_Found.Reset();
        }
    }

    altova::NodePtr m_Owner;
    std::wstring m_WildcardName;
    altova::NodePtr m_Found;
    int32_t m_lStartIndex;
};

class CManifestWithResourceMapElement
    : public CElementWithXsAnyWildcard<KvVedraXml::CManifestType, KvVedraXml::map::CResourceMap> {
public:
    explicit CManifestWithResourceMapElement(const KvVedraXml::CManifestType& manifest);
};

class CManifestDataAdaptorHelper {
public:
    explicit CManifestDataAdaptorHelper(IXmlDocumentCache* cache);
    virtual ~CManifestDataAdaptorHelper();
    CManifestDataAdaptorHelper(const CManifestDataAdaptorHelper&) = delete;
    CManifestDataAdaptorHelper& operator=(const CManifestDataAdaptorHelper&) = delete;

    // Reads the manifest of the type into a fresh object and hands it over only when the whole
    // manifest parsed: a failure leaves info as it was, so a retry neither duplicates descriptions
    // nor passes half a manifest as a whole one.
    HRESULT ParseManifest(const std::wstring& manifestType, CManifestInformation& info,
                          KvUtils::CProgressAggregator* progress);
    HRESULT ParseInterfaceNamespaces(const KvVedraXml::CManifestType& manifest, CManifestInformation& info);

private:
    HRESULT WalkManifest(const std::wstring& manifestType, IXmlDocument* document, CManifestInformation& info);

    IXmlDocumentCache* m_pDocumentCache;
};

} // namespace KvDeviceModel
