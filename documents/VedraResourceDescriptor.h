#pragma once
// The vocabulary of VEDRA resource types: one static descriptor per known type (type text, default
// URI, volatility) and the process-wide registry that finds a descriptor by its type. The table
// itself is generated from data/VedraResources.json into documents/VedraResourceTable.h
// (KvDeviceModel::VedraResources::ProductConfigDyn and so on).
//
// A printer's own URIs live in its document cache (IXmlDocumentCache::GetResourceURI), never in
// the descriptors: query threads of several printers run at once, and a process-wide URI would
// send one printer's request to the path another printer announced. The descriptors' URIs stay
// the defaults unless SetResourceURI is called, which nothing in this library does.
#include <winsock2.h>  // before windows.h, which would bring Winsock 1
#include <windows.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace KvDeviceModel {

class CVedraResourceRegistry;

class CVedraResourceDescriptor {
public:
    // Registers the descriptor under its type (an empty type is not registered).
    CVedraResourceDescriptor(const wchar_t* type, const wchar_t* defaultUri, int32_t volatility);
    ~CVedraResourceDescriptor();
    CVedraResourceDescriptor(const CVedraResourceDescriptor&) = delete;
    CVedraResourceDescriptor& operator=(const CVedraResourceDescriptor&) = delete;

    // The type as printers name it; compared exactly, case-sensitive.
    const wchar_t* const ResourceType;
    // 2: may be kept in the disk cache for the cache's life; 0: fetched on every read.
    const int32_t Volatility;
    // Set to 1 by a discovery tree that announces the resource as "anonymous"; read by nobody here.
    volatile LONG PrivacyAnonymous;

    // A copy of the current URI, taken under the registry lock (empty when none is known).
    std::wstring GetResourceURI() const;
    const wchar_t* GetDefaultURI() const { return m_pwszDefaultURI; }
    bool OwnsURI() const;

private:
    friend class CVedraResourceRegistry;
    const wchar_t* const m_pwszDefaultURI;
    wchar_t* m_pwszResourceURI;  // the default text until SetResourceURI gives an owned copy
    bool m_bOwnsURI;
};

class CVedraResourceRegistry {
public:
    static CVedraResourceRegistry& Instance();

    // The descriptor of a type, or null.
    const CVedraResourceDescriptor* Find(const std::wstring& type) const;
    // Replaces the URI of a known type with an owned copy; S_OK also for an unknown type (nothing
    // changes); E_OUTOFMEMORY keeps the old URI.
    static HRESULT SetResourceURI(const std::wstring& type, const std::wstring& uri);
    // The volatility of a type's descriptor, 0 for an unknown type.
    int32_t VolatilityOf(const std::wstring& type) const;
    size_t Count() const;

private:
    friend class CVedraResourceDescriptor;
    CVedraResourceRegistry();
    ~CVedraResourceRegistry();
    CVedraResourceRegistry(const CVedraResourceRegistry&) = delete;
    CVedraResourceRegistry& operator=(const CVedraResourceRegistry&) = delete;

    void Register(CVedraResourceDescriptor* descriptor);
    CVedraResourceDescriptor* FindMutable(const std::wstring& type) const;
    CRITICAL_SECTION& Lock() const { return m_lock; }

    std::map<std::wstring, CVedraResourceDescriptor*> m_descriptors;
    mutable CRITICAL_SECTION m_lock;
};

} // namespace KvDeviceModel
