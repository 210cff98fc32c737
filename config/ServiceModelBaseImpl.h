/*
 * Builds a service's stack on one device in a fixed order, each piece taking the ones before it:
 * device connection, HTTP client over the connection, disk cache, document factory, document cache
 * over factory and disk cache, then the data adaptor over the document cache and client. The
 * adaptor is initialised inside one short device session that is closed again before Initialize
 * returns. Cleanup releases every piece and clears the pointers; it runs from the destructor,
 * before a repeated Initialize and after any failed one, so a failure never leaves half a stack
 * behind. The session, accessor and cache calls read those member pointers and report an error
 * while they are null.
 */
#pragma once
// The operations of TServiceModelBase. Included by the one source file that instantiates the
// template (ConfigService.cpp), after its log source-file object, so the service's trace lines carry
// that file's name.
#include "config/ServiceModelBase.h"

#include "foundation/utils/StringUtils.h"

namespace KvDeviceModel {

// The disk cache's mutex is named "XmlFileCache#<model>#<device key>", the key made one safe path
// segment (which may add 9 characters): with these bounds the name always fits 259 characters.
constexpr size_t kMaxCacheNameLength = 96;
// Worked bound: 13 characters of "XmlFileCache#", up to 96 of model, one "#" and up to 128 + 9 of
// key give at most 247 characters.
constexpr size_t kMaxDeviceKeyLength = 128;

template <class IService, class TAggregator, class TDataAdaptor, unsigned long DefaultKinds>
TServiceModelBase<IService, TAggregator, TDataAdaptor, DefaultKinds>::TServiceModelBase()
{
    // Reads the eight hexadecimal digits from the lowest; for 0x00000021, digit 0 gives 1, digit 1
    // gives 2 and the six zero digits are skipped, so the list is 1, 2 and the primary kind is 1.
    for (int digit = 0; digit < 8; ++digit) {
        const int kind = static_cast<int>((DefaultKinds >> (4 * digit)) & 0xF);
        if (kind != 1 && kind != 2 && kind != 3 && kind != 4 && kind != 7 && kind != 8)
            continue;
        // Only the first accepted digit sets the primary kind, and only there is 8 mapped to 4;
        // the list itself keeps 8. If no digit is accepted, the list stays empty and the primary
        // kind stays 0.
        if (m_FunctionKinds.empty())
            m_nPrimaryFunctionKind = (kind == 8) ? 4 : kind;
        m_FunctionKinds.push_back(static_cast<KvDeviceManager::DeviceFunctionKind>(kind));
    }
}

template <class IService, class TAggregator, class TDataAdaptor, unsigned long DefaultKinds>
TServiceModelBase<IService, TAggregator, TDataAdaptor, DefaultKinds>::~TServiceModelBase()
{
    Cleanup();
}

template <class IService, class TAggregator, class TDataAdaptor, unsigned long DefaultKinds>
std::wstring TServiceModelBase<IService, TAggregator, TDataAdaptor, DefaultKinds>::DeviceFolderOf(
    KvDeviceManager::IDevice* device)
{
    std::wstring folder = device->GetSerialNumber();
    if (!folder.empty())
        return folder;
    KvDeviceManager::INetworkDevice* network = nullptr;
    // A network device ends the search here: for the MAC 00:1A:2B:3C:4D:5E the folder is
    // 001A2B3C4D5E.
    if (device->GetNetworkDevice(&network) == S_OK && network) {
        for (wchar_t ch : network->GetMAC()) {
            if (ch != L':')
                folder.push_back(ch);
        }
        return folder;
    }
    // A device without serial number and MAC address (USB, test double): its container identifier,
    // else its devnode instance identifier, both stable across runs.
    folder = device->GetContainerID();
    KvDeviceManager::IUSBDevice* usb = nullptr;
    if (folder.empty() && device->GetUSBDevice(&usb) == S_OK && usb)
        folder = usb->GetDevNodeInstanceID();
    return folder;
}

template <class IService, class TAggregator, class TDataAdaptor, unsigned long DefaultKinds>
HRESULT TServiceModelBase<IService, TAggregator, TDataAdaptor, DefaultKinds>::Initialize(
    KvDeviceManager::IDevice* device, KvUtils::IProgress* progress, KvDeviceManager::DeviceFunctionKinds kinds)
{
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::TServiceModelBase::Initialize");
    HRESULT hr = E_FAIL;
    // A second start replaces the first stack instead of leaking it.
    if (m_pDevice != nullptr)
        Cleanup();
    // Any exception from building the stack becomes an HRESULT: std::bad_alloc as E_OUTOFMEMORY,
    // anything else logged and returned as ServiceError_InitException.
    try {
        // Two steps: one completed after the first session opens, one after the data adaptor
        // initialises.
        KvUtils::CProgressAggregator steps(progress, 2);
        hr = InitializeStack(device, steps, kinds);
    } catch (const std::bad_alloc&) {
        hr = E_OUTOFMEMORY;
    } catch (...) {
        KV_LOG_EXCEPTION(L"Exception while initializing the service");
        hr = KvErrorCode::ServiceError_InitException;
    }
    // A failed start releases the partial stack and clears the device, so later calls report an
    // error instead of using half-built pieces.
    if (FAILED(hr))
        Cleanup();
    return KV_LOG_RETURN(hr);
}

template <class IService, class TAggregator, class TDataAdaptor, unsigned long DefaultKinds>
HRESULT TServiceModelBase<IService, TAggregator, TDataAdaptor, DefaultKinds>::InitializeStack(
    KvDeviceManager::IDevice* device, KvUtils::CProgressAggregator& steps, KvDeviceManager::DeviceFunctionKinds& kinds)
{
    using namespace KvErrorCode;
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::TServiceModelBase::InitializeStack");
    if (!steps.SetProgress(0.0, 0))
        return KV_LOG_RETURN(Error_Cancelled);
    // Stored before the null check; on null, the failure path through Cleanup clears it again.
    m_pDevice = device;
    if (device == nullptr)
        return KV_LOG_RETURN(E_INVALIDARG);

    // Both come from the printer: a long one is shortened with a hash, the same for the same
    // printer every time, so the cache keeps one folder and one mutex per printer.
    using KvUtils::CStringUtils;
    const std::wstring cacheKey = CStringUtils::ShortenWithHash(device->GetModelName(), kMaxCacheNameLength);
    const std::wstring deviceFolder = CStringUtils::ShortenWithHash(DeviceFolderOf(device), kMaxDeviceKeyLength);
    // A non-empty list replaces the constructor's defaults for good: Cleanup does not reset it, so
    // a later Initialize with an empty list keeps the replacement.
    if (!kinds.empty())
        m_FunctionKinds = kinds;
    KvDeviceManager::DeviceFunctionKinds listed;
    // The copy fills listed, so the device check and the connection use the same kinds.
    GetFunctionTypes(listed);
    // The device needs at least one of the listed kinds; otherwise nothing is built.
    if (!device->HasAnyFunctionOf(listed))
        return KV_LOG_RETURN(ServiceError_FunctionTypeNotSupported);

    KV_LOG_INFO(4, L"Calling CIOFactory::CreateDeviceConnection (%s)", deviceFolder.c_str());
    // The connection comes first because the HTTP client and the disk cache are both built over
    // it.
    m_pDeviceConnection = KvIOStack::CIOFactory::CreateDeviceConnection(device, listed);
    if (m_pDeviceConnection == nullptr)
        return KV_LOG_RETURN(ServiceError_NoDeviceConnection);
    m_pHTTPClient = KvIOStack::CHTTPClientFactory::CreateHTTPClient(m_pDeviceConnection);
    if (m_pHTTPClient == nullptr)
        return KV_LOG_RETURN(ServiceError_NoHttpClient);

    auto* fileCache = new (std::nothrow) CXmlFileCache();
    if (fileCache == nullptr)
        return KV_LOG_RETURN(ServiceError_InitException2);
    // The temporary reference from AddRef keeps the object alive through the query; Dispose then
    // drops it, leaving the member's reference from QueryInterface as the only one, or none when
    // the query fails.
    fileCache->AddRef();
    HRESULT hr = QueryInterface<IXmlFileCache>(fileCache, &m_pXmlFileCache);
    fileCache->Dispose();
    if (FAILED(hr))
        return KV_LOG_RETURN(hr);
    // The shortened model name and device folder give the cache its per-printer name and folder.
    hr = m_pXmlFileCache->Initialize(cacheKey, deviceFolder, m_pDeviceConnection, m_pHTTPClient);
    if (FAILED(hr))
        return KV_LOG_RETURN(hr);

    // A virtual hook, so a derived service can supply its own factory; a success that leaves the
    // pointer null also counts as a failure.
    if (FAILED(CreateXmlDocumentFactoryAggregator(&m_pXmlDocumentFactory)) || m_pXmlDocumentFactory == nullptr)
        return KV_LOG_RETURN(ServiceError_FactoryCreateFailed);
    if (FAILED(m_pXmlDocumentFactory->Initialize())) {
        KV_LOG_ERROR(L"Unable to initialize ConfigXmlFactory");
        return KV_LOG_RETURN(ServiceError_FactoryInitFailed);
    }

    // Needs both the factory and the disk cache, so it can only come after them.
    auto* documentCache = new (std::nothrow) CXmlDocumentCache(m_pXmlDocumentFactory, m_pXmlFileCache);
    if (documentCache == nullptr)
        return KV_LOG_RETURN(ServiceError_InitException);
    // Same reference hand-over as for the disk cache above.
    documentCache->AddRef();
    hr = QueryInterface<IXmlDocumentCache>(documentCache, &m_pXmlDocumentCache);
    documentCache->Dispose();
    if (FAILED(hr))
        return KV_LOG_RETURN(hr);

    // The adaptor is built with the document cache and the HTTP client, so it must follow both.
    if (FAILED(CreateDataAdaptor(&m_pDataAdaptor)) || m_pDataAdaptor == nullptr)
        return KV_LOG_RETURN(ServiceError_DataAdaptorCreateFailed);

    // One attempt: a busy printer fails the start at once and the caller decides on a retry.
    hr = m_pDataAdaptor->OpenSession(&steps, 0);
    // A failed open leaves no session to close, so it returns at once.
    if (FAILED(hr)) {
        KV_LOG_ERROR(L"Failed to open session with device for initialization, hr = %d", hr);
        return KV_LOG_RETURN(hr);
    }
    if (!steps.Step(0))
        return KV_LOG_RETURN(Error_Cancelled);  // Cleanup closes the connection
    hr = m_pDataAdaptor->Initialize(&steps);
    if (FAILED(hr))
        KV_LOG_ERROR(L"Failed to initialize ConfigDataAdaptor, hr = %d", hr);
    else if (!steps.Step(0))
        hr = Error_Cancelled;
    // The session is closed whatever initialisation returned; a close failure is only logged and
    // never replaces hr.
    const HRESULT closed = m_pDataAdaptor->CloseSession();
    if (FAILED(closed))
        KV_LOG_ERROR(L"Failed to close device session for initialization, hr = %d", closed);
    return KV_LOG_RETURN(hr);
}

template <class IService, class TAggregator, class TDataAdaptor, unsigned long DefaultKinds>
HRESULT TServiceModelBase<IService, TAggregator, TDataAdaptor, DefaultKinds>::CreateXmlDocumentFactoryAggregator(
    IXmlDocumentFactory** factory)
{
    // The out pointer is written without a null check, so callers must pass storage; it holds null
    // on every failure.
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::TServiceModelBase::CreateXmlDocumentFactoryAggregator");
    *factory = nullptr;
    KV_LOG_INFO(4, L"Allocating CXmlDocumentFactoryAggregator, %d bytes", static_cast<int>(sizeof(TAggregator)));
    auto* aggregator = new (std::nothrow) TAggregator();
    if (aggregator == nullptr)
        return KV_LOG_RETURN(KvErrorCode::ServiceError_FactoryCreateFailed);
    aggregator->AddRef();
    const HRESULT hr = QueryInterface<IXmlDocumentFactory>(aggregator, factory);
    aggregator->Dispose();
    // Any failed query is reported as ServiceError_FactoryCreateFailed rather than as its own
    // HRESULT.
    return KV_LOG_RETURN(FAILED(hr) ? KvErrorCode::ServiceError_FactoryCreateFailed : S_OK);
}

template <class IService, class TAggregator, class TDataAdaptor, unsigned long DefaultKinds>
HRESULT TServiceModelBase<IService, TAggregator, TDataAdaptor, DefaultKinds>::CreateDataAdaptor(IDataAdaptor** adaptor)
{
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::TServiceModelBase::CreateDataAdaptor");
    *adaptor = nullptr;
    KV_LOG_INFO(4, L"Allocating DataAdaptor, %d bytes", static_cast<int>(sizeof(TDataAdaptor)));
    auto* created = new (std::nothrow) TDataAdaptor(m_pXmlDocumentCache, m_pHTTPClient);
    if (created == nullptr)
        return KV_LOG_RETURN(KvErrorCode::ServiceError_DataAdaptorCreateFailed);
    // Unlike with the aggregator, the reference from AddRef is kept in m_pDataAdaptorObject for
    // typed access, and QueryInterface adds a second one for m_pDataAdaptor; Cleanup drops each.
    created->AddRef();
    m_pDataAdaptorObject = created;
    const HRESULT hr = QueryInterface<IDataAdaptor>(created, adaptor);
    // If the query fails, the typed reference is still held and is released by Cleanup on the
    // failure path.
    return KV_LOG_RETURN(FAILED(hr) ? KvErrorCode::ServiceError_DataAdaptorCreateFailed : S_OK);
}

template <class IService, class TAggregator, class TDataAdaptor, unsigned long DefaultKinds>
void TServiceModelBase<IService, TAggregator, TDataAdaptor, DefaultKinds>::Cleanup()
{
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::TServiceModelBase::Cleanup");
    // The disk cache is terminated before its reference goes; a Terminate failure is logged and
    // the release still happens.
    if (m_pXmlFileCache) {
        const HRESULT hr = m_pXmlFileCache->Terminate();
        if (FAILED(hr))
            KV_LOG_ERROR(L"Xml file cache returned %ld from Terminate ()", static_cast<long>(hr));
        m_pXmlFileCache->Dispose();
        m_pXmlFileCache = nullptr;
    }
    // Takes the member by reference so it is nulled after release; being generic, one lambda
    // serves every pointer type.
    auto release = [](auto*& pointer) {
        if (pointer)
            pointer->Dispose();
        pointer = nullptr;
    };
    release(m_pXmlDocumentFactory);
    release(m_pXmlDocumentCache);
    release(m_pDataAdaptor);
    release(m_pDeviceConnection);
    // The client's session is closed before its reference is released; the result is only logged.
    if (m_pHTTPClient) {
        const HRESULT hr = m_pHTTPClient->CloseSession();
        KV_LOG_INFO(4, L"********** HTTP CloseSession returned 0x%08X **********", static_cast<unsigned>(hr));
        release(m_pHTTPClient);
    }
    // The device belongs to the caller, so it is only forgotten, never disposed.
    m_pDevice = nullptr;
    release(m_pDataAdaptorObject);
}

template <class IService, class TAggregator, class TDataAdaptor, unsigned long DefaultKinds>
HRESULT TServiceModelBase<IService, TAggregator, TDataAdaptor, DefaultKinds>::OpenSession(KvUtils::IProgress* progress,
                                                                                         DWORD timeoutMs)
{
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::TServiceModelBase::OpenSession");
    // Returns E_UNEXPECTED before Initialize or after a failed one, since Cleanup nulls the
    // adaptor.
    if (m_pDataAdaptor == nullptr)
        return KV_LOG_RETURN(E_UNEXPECTED);
    KvUtils::CProgressAggregator steps(progress, 1);
    return KV_LOG_RETURN(m_pDataAdaptor->OpenSession(&steps, timeoutMs));
}

template <class IService, class TAggregator, class TDataAdaptor, unsigned long DefaultKinds>
HRESULT TServiceModelBase<IService, TAggregator, TDataAdaptor, DefaultKinds>::CloseSession()
{
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::TServiceModelBase::CloseSession");
    if (m_pDataAdaptor == nullptr)
        return KV_LOG_RETURN(E_UNEXPECTED);
    return KV_LOG_RETURN(m_pDataAdaptor->CloseSession());
}

template <class IService, class TAggregator, class TDataAdaptor, unsigned long DefaultKinds>
HRESULT TServiceModelBase<IService, TAggregator, TDataAdaptor, DefaultKinds>::GetDevice(KvDeviceManager::IDevice** device)
{
    // No reference is added; the stored pointer is null before Initialize and after Cleanup.
    // GetHTTPClient below behaves the same way.
    if (device == nullptr)
        return E_INVALIDARG;
    *device = m_pDevice;
    return S_OK;
}

template <class IService, class TAggregator, class TDataAdaptor, unsigned long DefaultKinds>
HRESULT TServiceModelBase<IService, TAggregator, TDataAdaptor, DefaultKinds>::GetHTTPClient(
    KvIOStack::IHTTPClient** client)
{
    if (client == nullptr)
        return E_INVALIDARG;
    *client = m_pHTTPClient;
    return S_OK;
}

template <class IService, class TAggregator, class TDataAdaptor, unsigned long DefaultKinds>
KvDeviceManager::IDeviceFunction* TServiceModelBase<IService, TAggregator, TDataAdaptor, DefaultKinds>::PrimaryFunction()
{
    // With no accepted default kinds this is kind 0; the function is returned only when the device
    // both has it and yields it with S_OK, else null.
    const auto kind = static_cast<KvDeviceManager::DeviceFunctionKind>(m_nPrimaryFunctionKind);
    KvDeviceManager::IDeviceFunction* function = nullptr;
    if (m_pDevice && m_pDevice->HasFunction(kind) && m_pDevice->GetFunction(kind, &function) == S_OK)
        return function;
    return nullptr;
}

template <class IService, class TAggregator, class TDataAdaptor, unsigned long DefaultKinds>
HRESULT TServiceModelBase<IService, TAggregator, TDataAdaptor, DefaultKinds>::GetFriendlyName(std::wstring& name)
{
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::TServiceModelBase::GetFriendlyName");
    // m_pDevice is null before Initialize and after Cleanup.
    if (m_pDevice == nullptr)
        return KV_LOG_RETURN(KvErrorCode::ServiceError_NotInitialized);
    try {
        KvDeviceManager::IDeviceFunction* function = PrimaryFunction();
        if (function == nullptr)
            return KV_LOG_RETURN(KvErrorCode::ServiceError_FunctionTypeNotSupported);
        name = function->GetFriendlyName();
        return KV_LOG_RETURN(S_OK);
    } catch (const std::bad_alloc&) {
        return KV_LOG_RETURN(E_OUTOFMEMORY);
    }
}

template <class IService, class TAggregator, class TDataAdaptor, unsigned long DefaultKinds>
HRESULT TServiceModelBase<IService, TAggregator, TDataAdaptor, DefaultKinds>::GetFunctionTypes(
    KvDeviceManager::DeviceFunctionKinds& kinds)
{
    try {
        // Skips the copy when the caller passes the member itself; a copy that throws becomes
        // E_OUTOFMEMORY.
        if (&kinds != &m_FunctionKinds)
            kinds = m_FunctionKinds;
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

template <class IService, class TAggregator, class TDataAdaptor, unsigned long DefaultKinds>
HRESULT TServiceModelBase<IService, TAggregator, TDataAdaptor, DefaultKinds>::PurgeXmlFileCache()
{
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::TServiceModelBase::PurgeXmlFileCache");
    if (m_pXmlFileCache == nullptr)
        return KV_LOG_RETURN(KvErrorCode::ServiceError_NotInitialized);
    return KV_LOG_RETURN(m_pXmlFileCache->PurgeCache());
}

} // namespace KvDeviceModel
