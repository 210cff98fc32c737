/*
 * Declares the factories of the device-protocol documents, each a CXsdFactoryBase over the
 * generated CKvVedraXml document object. One macro stamps out ten fixed factory classes, each with
 * a constructor, a type name built from its class name, a root-element test and root creation. The
 * manifest factory is written out by hand because it takes its resource type at construction and
 * overrides only the root test, so its root creation stays with the base.
 */
#pragma once
// The factories of the device-protocol resources, over KvVedraXml::CKvVedraXml. Their resource
// types come from the resource table's descriptors, so the two always agree.
#include "documents/XmlDocumentFactory.h"
#include "schemas/vedra/KvVedraXml.h"

namespace KvDeviceModel {

// Binds every factory here to the CKvVedraXml document type, which is what their root tests and
// root creation work on.
typedef CXsdFactoryBase<KvVedraXml::CKvVedraXml> CVedraXsdFactory;

// The type name joins "KvDeviceModel::" and the class name by literal concatenation, e.g.
// "KvDeviceModel::CFWJobXmlDocumentFactory"; the macro is undefined after its ten uses.
#define KV_VEDRA_FACTORY(Name)                                                                 \
    class Name : public CVedraXsdFactory {                                                     \
    public:                                                                                    \
        Name();                                                                                \
        const char* GetTypeName() override { return "KvDeviceModel::" #Name; }                 \
                                                                                               \
    protected:                                                                                 \
        HRESULT IsExpectedRootElementPresent(KvVedraXml::CKvVedraXml& document) override;      \
        HRESULT CreateRootElement(KvVedraXml::CKvVedraXml& document) override;                 \
    }

KV_VEDRA_FACTORY(CDiscoveryTreeXmlDocumentFactory);
KV_VEDRA_FACTORY(CInternalPrintCapXmlDocumentFactory);
KV_VEDRA_FACTORY(CInternalPrintDynXmlDocumentFactory);
KV_VEDRA_FACTORY(CFWJobsXmlDocumentFactory);
KV_VEDRA_FACTORY(CFWJobXmlDocumentFactory);
KV_VEDRA_FACTORY(CProductConfigDynXmlDocumentFactory);
KV_VEDRA_FACTORY(CProductConfigCapXmlDocumentFactory);
KV_VEDRA_FACTORY(CProductLogsDynXmlDocumentFactory);
KV_VEDRA_FACTORY(CProductLogsCapXmlDocumentFactory);
KV_VEDRA_FACTORY(CProductStatusDynXmlDocumentFactory);

#undef KV_VEDRA_FACTORY

// One instance per manifest resource type, which its owner passes in.
class CVedraManifestXmlDocumentFactory : public CVedraXsdFactory {
public:
    // Explicit, so a wstring cannot turn into a factory through an implicit conversion.
    explicit CVedraManifestXmlDocumentFactory(const std::wstring& resourceType);
    const char* GetTypeName() override { return "KvDeviceModel::CVedraManifestXmlDocumentFactory"; }

protected:
    HRESULT IsExpectedRootElementPresent(KvVedraXml::CKvVedraXml& document) override;
};

} // namespace KvDeviceModel
