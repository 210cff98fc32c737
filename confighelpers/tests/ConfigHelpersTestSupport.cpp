// Shared pieces of the configuration helpers' tests.
#include "confighelpers/tests/ConfigHelpersTestSupport.h"

#include <vector>

#include "confighelpers/ConfigXmlDocumentFactories.h"

namespace KvConfigHelpersTest {

using namespace KvDeviceModel;

// Walks the binder's namespace table from index 1 and stops at the first entry whose binder is
// null. It declares each remaining prefix on the root and skips empty prefixes and "xs". For root
// "ccdyn:ConsumableConfigDyn" and an empty body, the result is the XML declaration line, then
// `<ccdyn:ConsumableConfigDyn xmlns:p="..." ...></ccdyn:ConsumableConfigDyn>` and a newline.
std::string ConfigDocument(const std::string& root, const std::string& body)
{
    std::string declarations;
    for (int i = 1; KvConfigXml::binder.namespaces[i].binder; ++i) {
        const std::string prefix = KvDocumentsTest::Utf8(KvConfigXml::binder.namespaces[i].prefix);
        // An empty prefix would produce a bare "xmlns:" attribute, so it is left out, and the "xs"
        // prefix is never declared.
        if (prefix.empty() || prefix == "xs")
            continue;
        declarations += " xmlns:" + prefix + "=\"" + KvDocumentsTest::Utf8(KvConfigXml::binder.namespaces[i].namespaceURI) +
                        "\"";
    }
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + root + declarations + ">" + body + "</" + root + ">\n";
}

KvConfigXml::CKvConfigXml Parse(const std::string& text)
{
    // The text's bytes go to the loader unchanged, so the UTF-8 declared by ConfigDocument is what
    // the bindings parse.
    return KvConfigXml::CKvConfigXml::LoadFromString(std::vector<unsigned char>(text.begin(), text.end()));
}

CConfigPrinter::CConfigPrinter()
{
    IXsdFactory* const factories[] = {
        new CConsumableConfigCapXmlDocumentFactory(),
        new CConsumableConfigDynXmlDocumentFactory(),
        new CShopForSuppliesXmlDocumentFactory(),
        new CProductUsageDynXmlDocumentFactory_Config(),
        new CNimbuloConfigDynXmlDocumentFactory(),
        new CMediaHandlingCapXmlDocumentFactory(),
        new CCalibrationCapabilitiesXmlDocumentFactory(),
        new CConsumableSubscriptionInfoXmlDocumentFactory(),
        new CConsumableSubscriptionConfigXmlDocumentFactory(),
        new CConsumableSubscriptionUnsecureConfigXmlDocumentFactory(),
        new CDiskDriveXmlDocumentFactory(),
        new CDiskDriveCapXmlDocumentFactory(),
    };
    // Each factory is AddRef'd before it is handed to RegisterXsdFactory and Disposed right after,
    // so the loop takes and drops one reference of its own around each registration.
    for (IXsdFactory* factory : factories) {
        factory->AddRef();
        Factories().RegisterXsdFactory(factory);
        factory->Dispose();
    }
}

} // namespace KvConfigHelpersTest

namespace KvConfigHelpersTest {

void DumpIfMissing(const std::wstring& name, const std::string& body)
{
    // Writes only when no golden body exists for this name; an existing golden is never
    // overwritten.
    if (!KvDocumentsTest::Golden(name).empty())
        return;
    // CREATE_ALWAYS replaces an earlier "golden-new-" file of the same name, so the newest body
    // from a run is the one left.
    HANDLE file = ::CreateFileW((L"golden-new-" + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    ::WriteFile(file, body.data(), static_cast<DWORD>(body.size()), &written, nullptr);
    ::CloseHandle(file);
}

} // namespace KvConfigHelpersTest
