// The factories of one service by resource type, and the device-protocol set of them.
#include "documents/XmlDocumentFactory.h"

#include <memory>

#include "documents/VedraXmlDocumentFactories.h"
#include "foundation/logging/LogFunction.h"
#include "foundation/logging/LogModules.h"

KV_LOG_SOURCE_FILE();

namespace KvDeviceModel {

CXmlDocumentFactoryAggregator::~CXmlDocumentFactoryAggregator()
{
    // Gives back the one reference the map holds on each factory, taken in RegisterXsdFactory.
    for (auto& entry : m_Factories)
        entry.second->Dispose();
    m_Factories.clear();
}

HRESULT CXmlDocumentFactoryAggregator::RegisterXsdFactory(IXsdFactory* factory)
{
    KV_LOG_FUNCTION(g_pLogVedraCommon, L"KvDeviceModel::CXmlDocumentFactoryAggregator::RegisterXsdFactory");
    // A null factory is refused before anything is looked up or changed.
    if (factory == nullptr)
        return KV_LOG_RETURN(E_INVALIDARG);
    try {
        const std::wstring type = factory->GetResourceType();
        // The entry is found or inserted empty before any reference is taken. If the insert throws
        // bad_alloc, the factory is left untouched and E_OUTOFMEMORY is returned.
        auto it = m_Factories.find(type);
        if (it == m_Factories.end())
            it = m_Factories.emplace(type, nullptr).first;
        // The reference is added before the previous factory is released. Registering the object
        // already held for this type therefore leaves it alive, and a different object replaces
        // it.
        factory->AddRef();
        IXsdFactory* previous = it->second;
        it->second = factory;
        if (previous != nullptr)
            previous->Dispose();
        return KV_LOG_RETURN(S_OK);
    } catch (const std::bad_alloc&) {
        return KV_LOG_RETURN(E_OUTOFMEMORY);
    }
}

// Returns a borrowed pointer with no added reference. It stays valid only while the factory is
// still registered for the type.
IXsdFactory* CXmlDocumentFactoryAggregator::Find(const std::wstring& type) const
{
    auto it = m_Factories.find(type);
    return it == m_Factories.end() ? nullptr : it->second;
}

HRESULT CXmlDocumentFactoryAggregator::Deserialize(const std::wstring& type, const std::wstring& location,
                                                   IXmlDocument** document)
{
    if (document == nullptr)
        return E_POINTER;
    *document = nullptr;
    IXsdFactory* factory = Find(type);
    return factory ? factory->Deserialize(location, document) : KvErrorCode::ServiceError_NoXsdFactory;
}

HRESULT CXmlDocumentFactoryAggregator::DeserializeFromText(const std::wstring& type, const std::string& text,
                                                           IXmlDocument** document)
{
    if (document == nullptr)
        return E_POINTER;
    *document = nullptr;
    IXsdFactory* factory = Find(type);
    return factory ? factory->DeserializeFromText(text, document) : KvErrorCode::ServiceError_NoXsdFactory;
}

HRESULT CXmlDocumentFactoryAggregator::CreateEmptyDocument(const std::wstring& type, IXmlDocument** document)
{
    if (document == nullptr)
        return E_POINTER;
    IXsdFactory* factory = Find(type);
    return factory ? factory->CreateEmptyDocument(document) : KvErrorCode::ServiceError_NoXsdFactory;
}

HRESULT CVedraXmlDocumentFactoryAggregator::Initialize()
{
    KV_LOG_FUNCTION(g_pLogVedraCommon, L"KvDeviceModel::CVedraXmlDocumentFactoryAggregator::Initialize");
    HRESULT result = S_OK;
    // A factory whose registration fails holds no map reference; the AddRef/Dispose pair below
    // releases it. Such a failure sets the result to E_FAIL, but never replaces an E_OUTOFMEMORY
    // already recorded. Registration of the other factories goes on either way.
    auto add = [&](IXsdFactory* factory) {
        if (factory == nullptr) {
            result = E_OUTOFMEMORY;
            return;
        }
        // The map's reference is the only one a factory keeps.
        HRESULT hr = RegisterXsdFactory(factory);
        if (FAILED(hr)) {
            KV_LOG_ERROR(L"failed to register a factory, HR = 0x%08X", hr);
            factory->AddRef();  // a new object starts at 0: this pair deletes it
            factory->Dispose();
            if (result != E_OUTOFMEMORY)
                result = E_FAIL;
        }
    };
    try {
        // Factories are created and registered one by one. A bad_alloc thrown by any new stops the
        // sequence, but the factories registered before it stay in the map.
        add(new CDiscoveryTreeXmlDocumentFactory());
        add(new CInternalPrintCapXmlDocumentFactory());
        add(new CInternalPrintDynXmlDocumentFactory());
        add(new CFWJobsXmlDocumentFactory());
        add(new CFWJobXmlDocumentFactory());
        add(new CProductConfigDynXmlDocumentFactory());
        add(new CProductConfigCapXmlDocumentFactory());
        add(new CProductLogsDynXmlDocumentFactory());
        add(new CProductLogsCapXmlDocumentFactory());
        add(new CProductStatusDynXmlDocumentFactory());
        // Manifest types must be added with AddManifestType before this call. A type registered
        // twice keeps only the later factory, because registration replaces the earlier one.
        for (const std::wstring& type : m_ManifestTypes)
            add(new CVedraManifestXmlDocumentFactory(type));
    } catch (const std::bad_alloc&) {
        result = E_OUTOFMEMORY;
    }
    // S_OK only when every factory was created and registered.
    return KV_LOG_RETURN(result);
}

} // namespace KvDeviceModel
