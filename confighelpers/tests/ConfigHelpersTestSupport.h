#pragma once
// What the configuration helpers' tests share: configuration documents written as a printer
// writes them (every namespace of the configuration set declared on the root), and a printer's
// document cache over the disk-cache stand-in with the device-protocol and configuration
// factories, so the real cache, factories and helpers run without a network.
#include "documents/tests/DocumentsTestSupport.h"  // Winsock 2 before windows.h

#include <string>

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
