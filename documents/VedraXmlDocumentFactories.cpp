// The device-protocol document factories: type, schema file, root test and, for the seven that
// create documents, the root element.
#include "documents/VedraXmlDocumentFactories.h"

#include "documents/VedraResourceTable.h"
#include "documents/XmlRootCheck.h"

namespace KvDeviceModel {
namespace {

// Turns a root test's bool into the S_OK or E_FAIL that IsExpectedRootElementPresent returns.
HRESULT Present(bool exists)
{
    return exists ? S_OK : E_FAIL;
}

} // namespace

// Read-only documents leave root creation to the base factory's CreateRootElement, and its result
// is returned unchanged.
#define KV_READ_ONLY_ROOT(Name)                                                   \
    HRESULT Name::CreateRootElement(KvVedraXml::CKvVedraXml& document)            \
    {                                                                             \
        return CVedraXsdFactory::CreateRootElement(document);                     \
    }
// Writable documents get a new root element appended to the named member of the document object,
// and the method always reports S_OK.
#define KV_WRITABLE_ROOT(Name, Member)                                            \
    HRESULT Name::CreateRootElement(KvVedraXml::CKvVedraXml& document)            \
    {                                                                             \
        document.Member.append();                                                 \
        return S_OK;                                                              \
    }
// The root test passes when IsRootPresent finds the named root member in the document, and fails
// with E_FAIL otherwise.
#define KV_ROOT_TEST(Name, Member)                                                          \
    HRESULT Name::IsExpectedRootElementPresent(KvVedraXml::CKvVedraXml& document)           \
    {                                                                                       \
        return Present(IsRootPresent(document.Member));                              \
    }

// Each constructor hands the base factory the type text of the matching table descriptor and the
// schema file that documents of that type are read with.
CDiscoveryTreeXmlDocumentFactory::CDiscoveryTreeXmlDocumentFactory()
    : CVedraXsdFactory(VedraResources::DiscoveryTree.ResourceType, L"VEDRA.xsd") {}
// The discovery tree is read with VEDRA.xsd and is read-only, so creating one goes through the
// base factory.
KV_ROOT_TEST(CDiscoveryTreeXmlDocumentFactory, DiscoveryTree)
KV_READ_ONLY_ROOT(CDiscoveryTreeXmlDocumentFactory)

CInternalPrintCapXmlDocumentFactory::CInternalPrintCapXmlDocumentFactory()
    : CVedraXsdFactory(VedraResources::InternalPrintCap.ResourceType, L"InternalPrintCap.xsd") {}
KV_ROOT_TEST(CInternalPrintCapXmlDocumentFactory, InternalPrintCap)
KV_READ_ONLY_ROOT(CInternalPrintCapXmlDocumentFactory)

CInternalPrintDynXmlDocumentFactory::CInternalPrintDynXmlDocumentFactory()
    : CVedraXsdFactory(VedraResources::InternalPrintDyn.ResourceType, L"InternalPrintDyn.xsd") {}
KV_ROOT_TEST(CInternalPrintDynXmlDocumentFactory, InternalPrintDyn)
KV_WRITABLE_ROOT(CInternalPrintDynXmlDocumentFactory, InternalPrintDyn)

CFWJobsXmlDocumentFactory::CFWJobsXmlDocumentFactory()
    : CVedraXsdFactory(VedraResources::Jobs.ResourceType, L"Jobs.xsd") {}
// The jobs list is tested under its JobList root; the job factory below uses the same Jobs.xsd.
KV_ROOT_TEST(CFWJobsXmlDocumentFactory, JobList)
KV_READ_ONLY_ROOT(CFWJobsXmlDocumentFactory)

CFWJobXmlDocumentFactory::CFWJobXmlDocumentFactory()
    : CVedraXsdFactory(VedraResources::Job.ResourceType, L"Jobs.xsd") {}
// A job resource may also answer with the list it belongs to.
HRESULT CFWJobXmlDocumentFactory::IsExpectedRootElementPresent(KvVedraXml::CKvVedraXml& document)
{
    return Present(IsRootPresent(document.Job) || IsRootPresent(document.JobList));
}
// Although the root test also accepts a JobList answer, creating a job document always appends a
// Job root.
KV_WRITABLE_ROOT(CFWJobXmlDocumentFactory, Job)

CProductConfigDynXmlDocumentFactory::CProductConfigDynXmlDocumentFactory()
    : CVedraXsdFactory(VedraResources::ProductConfigDyn.ResourceType, L"ProductConfigDyn.xsd") {}
KV_ROOT_TEST(CProductConfigDynXmlDocumentFactory, ProductConfigDyn)
KV_WRITABLE_ROOT(CProductConfigDynXmlDocumentFactory, ProductConfigDyn)

CProductConfigCapXmlDocumentFactory::CProductConfigCapXmlDocumentFactory()
    : CVedraXsdFactory(VedraResources::ProductConfigCap.ResourceType, L"ProductConfigCap.xsd") {}
KV_ROOT_TEST(CProductConfigCapXmlDocumentFactory, ProductConfigCap)
KV_WRITABLE_ROOT(CProductConfigCapXmlDocumentFactory, ProductConfigCap)

CProductLogsDynXmlDocumentFactory::CProductLogsDynXmlDocumentFactory()
    : CVedraXsdFactory(VedraResources::ProductLogsDyn.ResourceType, L"ProductLogsDyn.xsd") {}
KV_ROOT_TEST(CProductLogsDynXmlDocumentFactory, ProductLogsDyn)
KV_WRITABLE_ROOT(CProductLogsDynXmlDocumentFactory, ProductLogsDyn)

CProductLogsCapXmlDocumentFactory::CProductLogsCapXmlDocumentFactory()
    : CVedraXsdFactory(VedraResources::ProductLogsCap.ResourceType, L"ProductLogsCap.xsd") {}
KV_ROOT_TEST(CProductLogsCapXmlDocumentFactory, ProductLogsCap)
KV_WRITABLE_ROOT(CProductLogsCapXmlDocumentFactory, ProductLogsCap)

CProductStatusDynXmlDocumentFactory::CProductStatusDynXmlDocumentFactory()
    : CVedraXsdFactory(VedraResources::ProductStatusDyn.ResourceType, L"ProductStatusDyn.xsd") {}
KV_ROOT_TEST(CProductStatusDynXmlDocumentFactory, ProductStatusDyn)
KV_WRITABLE_ROOT(CProductStatusDynXmlDocumentFactory, ProductStatusDyn)

CVedraManifestXmlDocumentFactory::CVedraManifestXmlDocumentFactory(const std::wstring& resourceType)
    : CVedraXsdFactory(resourceType, L"vedra-manifest.xsd") {}
// The manifest factory defines only its root test, so creating a manifest document uses the base
// factory's CreateRootElement; each instance carries the resource type it was given and the shared
// vedra-manifest.xsd.
KV_ROOT_TEST(CVedraManifestXmlDocumentFactory, Manifest)

} // namespace KvDeviceModel
