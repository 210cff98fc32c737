// The resource-type descriptors and their process-wide registry.
#include "documents/VedraResourceDescriptor.h"

#include <cstring>
#include <new>

#include "documents/VedraResourceTable.h"
#include "foundation/logging/LogFunction.h"
#include "foundation/logging/LogModules.h"
#include "foundation/utils/CriticalSectionLock.h"

KV_LOG_SOURCE_FILE();

namespace KvDeviceModel {
namespace VedraResources {
extern const size_t g_linkedDescriptorCount;
}

// Null arguments become empty text, and the current URI starts as the default text, which the
// descriptor does not own, so the destructor frees nothing until SetResourceURI has run.
CVedraResourceDescriptor::CVedraResourceDescriptor(const wchar_t* type, const wchar_t* defaultUri, int32_t volatility)
    : ResourceType(type ? type : L""), Volatility(volatility), PrivacyAnonymous(0),
      m_pwszDefaultURI(defaultUri ? defaultUri : L""), m_pwszResourceURI(const_cast<wchar_t*>(m_pwszDefaultURI)),
      m_bOwnsURI(false)
{
    if (ResourceType[0] != L'\0')
        CVedraResourceRegistry::Instance().Register(this);
}

CVedraResourceDescriptor::~CVedraResourceDescriptor()
{
    // Only a copy made by SetResourceURI is deleted; the default text is never freed here.
    if (m_bOwnsURI)
        delete[] m_pwszResourceURI;
}

std::wstring CVedraResourceDescriptor::GetResourceURI() const
{
    // The registry lock guards the URI pointer because SetResourceURI swaps it and frees the old
    // copy; the wstring copy is made while the lock is still held.
    KvUtils::CCriticalSectionLock hold(CVedraResourceRegistry::Instance().Lock());
    return m_pwszResourceURI;
}

bool CVedraResourceDescriptor::OwnsURI() const
{
    KvUtils::CCriticalSectionLock hold(CVedraResourceRegistry::Instance().Lock());
    return m_bOwnsURI;
}

CVedraResourceRegistry& CVedraResourceRegistry::Instance()
{
    // Built on first use, which is the first descriptor's construction, so before any registers.
    static CVedraResourceRegistry s_registry;
    return s_registry;
}

CVedraResourceRegistry::CVedraResourceRegistry()
{
    InitializeCriticalSection(&m_lock);
}

CVedraResourceRegistry::~CVedraResourceRegistry()
{
    DeleteCriticalSection(&m_lock);
}

void CVedraResourceRegistry::Register(CVedraResourceDescriptor* descriptor)
{
    KvUtils::CCriticalSectionLock hold(m_lock);
    // Keyed by exact type text: a second descriptor with the same type replaces the first in the
    // map. Only the raw pointer is stored and nothing here removes it, so a registered descriptor
    // must outlive every look-up.
    m_descriptors[descriptor->ResourceType] = descriptor;
}

CVedraResourceDescriptor* CVedraResourceRegistry::FindMutable(const std::wstring& type) const
{
    KvUtils::CCriticalSectionLock hold(m_lock);
    auto it = m_descriptors.find(type);
    return it == m_descriptors.end() ? nullptr : it->second;
}

const CVedraResourceDescriptor* CVedraResourceRegistry::Find(const std::wstring& type) const
{
    return FindMutable(type);
}

int32_t CVedraResourceRegistry::VolatilityOf(const std::wstring& type) const
{
    const CVedraResourceDescriptor* descriptor = Find(type);
    // An unknown type reads as 0, the same as a resource fetched on every read.
    return descriptor ? descriptor->Volatility : 0;
}

size_t CVedraResourceRegistry::Count() const
{
    KvUtils::CCriticalSectionLock hold(m_lock);
    // Naming the generated table's count keeps the table linked wherever the registry is.
    return m_descriptors.size() + (VedraResources::g_linkedDescriptorCount - VedraResources::kDescriptorCount);
}

HRESULT CVedraResourceRegistry::SetResourceURI(const std::wstring& type, const std::wstring& uri)
{
    KV_LOG_FUNCTION(g_pLogVedraCommon, L"KvDeviceModel::CVedraResourceRegistry::SetResourceURI");
    // Static, so it works on the singleton rather than on an instance.
    CVedraResourceRegistry& registry = Instance();
    CVedraResourceDescriptor* descriptor = registry.FindMutable(type);
    if (descriptor == nullptr)
        return KV_LOG_RETURN(S_OK);
    // The copy is allocated and filled outside the lock; if allocation fails the descriptor is
    // untouched and its old URI stays.
    wchar_t* copy = new (std::nothrow) wchar_t[uri.size() + 1];
    if (copy == nullptr)
        return KV_LOG_RETURN(E_OUTOFMEMORY);
    std::memcpy(copy, uri.c_str(), (uri.size() + 1) * sizeof(wchar_t));
    wchar_t* previous = nullptr;
    {
        KvUtils::CCriticalSectionLock hold(registry.m_lock);
        // Only an owned earlier copy is kept for freeing; the default text is never deleted.
        if (descriptor->m_bOwnsURI)
            previous = descriptor->m_pwszResourceURI;
        descriptor->m_pwszResourceURI = copy;
        descriptor->m_bOwnsURI = true;
    }
    // Freed after the lock is released; readers copy the URI under the same lock, so none of them
    // is still reading the old buffer.
    delete[] previous;
    return KV_LOG_RETURN(S_OK);
}

} // namespace KvDeviceModel
