#pragma once
// What the configuration helpers' tests share: configuration documents written as a printer
// writes them (every namespace of the configuration set declared on the root), and a printer's
// document cache over the disk-cache stand-in with the device-protocol and configuration
// factories, so the real cache, factories and helpers run without a network.
#include "documents/tests/DocumentsTestSupport.h"  // Winsock 2 before windows.h

#include <string>

#include "foundation/utils/Progress.h"
#include "schemas/config/KvConfigXml.h"

namespace KvConfigHelpersTest {

// The root element (prefixed name) with every configuration namespace declared; body is the content.
std::string ConfigDocument(const std::string& root, const std::string& body);
// The document parsed by the generated bindings (for the mappers, which take elements).
KvConfigXml::CKvConfigXml Parse(const std::string& text);

class CConfigPrinter : public KvDocumentsTest::CPrinterDocuments {
public:
    // Adds the configuration factories to the device-protocol ones.
    CConfigPrinter();
};

} // namespace KvConfigHelpersTest

namespace KvConfigHelpersTest {

// A new golden body starts as the file "golden-new-<name>" in the test's folder: read it, then
// move it to confighelpers/tests/golden with the schema domain written as ${schema_domain}.
void DumpIfMissing(const std::wstring& name, const std::string& body);

// A progress sink that answers "cancel" from its n-th report on (counted from 1).
class CCancelAt : public KvUtils::CProgress {
public:
    explicit CCancelAt(int report) : m_nCancelAt(report) {}
    bool OnProgress(double, int, va_list) override { return ++m_nReports < m_nCancelAt; }

private:
    int m_nCancelAt;
    int m_nReports = 0;
};

} // namespace KvConfigHelpersTest
