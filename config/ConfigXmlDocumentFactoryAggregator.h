#pragma once
// The document factories of one configuration service, keyed by resource type: the device-protocol
// factories of the document layer, the manifest factories and the configuration factories, 60 in
// all, registered by Initialize in a fixed order.
#include "documents/XmlDocumentFactory.h"  // Winsock 2 before windows.h

#include <cstddef>

namespace KvDeviceModel {

class CConfigXmlDocumentFactoryAggregator : public CXmlDocumentFactoryAggregator {
public:
    CConfigXmlDocumentFactoryAggregator();
    ~CConfigXmlDocumentFactoryAggregator() override;

    // Creates and registers the 60 factories. A failed registration is logged ("... -- failed to
    // register <name>, HR = 0x........") and the others still made: E_FAIL at the end.
    // E_OUTOFMEMORY stops at once, keeping what was registered before.
    HRESULT Initialize() override;
    const char* GetTypeName() override { return "KvDeviceModel::CConfigXmlDocumentFactoryAggregator"; }

    static const size_t kFactoryCount = 60;
    // The resource type and failure-line name of a row (0-based), for tools and tests.
    static const wchar_t* RowResourceType(size_t row);
    static const wchar_t* RowName(size_t row);

protected:
    // Where each new factory goes (the base's registration).
    virtual HRESULT RegisterFactory(IXsdFactory* factory) { return RegisterXsdFactory(factory); }
};

} // namespace KvDeviceModel
