#pragma once
// Function Discovery and PnP-X for the device manager's tests: a collection, Plug and Play
// instances with the PnP-X values of a WSD printer, Function Discovery with a scripted query that
// reports from a thread of its own, and the PnP-X association, all counting but owning nothing.
#include <windows.h>

#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/functiondiscovery/FunctionDiscovery.h"

namespace KvFakeFD
{

using namespace KvPlatform;

// A collection of instances found by their identity (what Windows' collection object does).
class CCollection : public IFunctionInstanceCollection
{
public:
    HRESULT failAdd = S_OK;
    std::vector<IFunctionInstance*> items;
    LONG references = 1;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
    ULONG STDMETHODCALLTYPE Release() override { return --references; }
    HRESULT STDMETHODCALLTYPE GetCount(DWORD* count) override
    {
        *count = static_cast<DWORD>(items.size());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Get(PCWSTR identity, DWORD* index, IFunctionInstance** instance) override
    {
        *instance = nullptr;
        for (size_t i = 0; i < items.size(); ++i)
        {
            PWSTR id = nullptr;
            items[i]->GetID(&id);
            const bool same = id != nullptr && std::wstring(id) == identity;
            CoTaskMemFree(id);
            if (same)
            {
                *index = static_cast<DWORD>(i);
                *instance = items[i];
                items[i]->AddRef();
                return S_OK;
            }
        }
        return S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Item(DWORD index, IFunctionInstance** instance) override
    {
        *instance = index < items.size() ? items[index] : nullptr;
        return *instance != nullptr ? S_OK : E_INVALIDARG;
    }
    HRESULT STDMETHODCALLTYPE Add(IFunctionInstance* instance) override
    {
        if (FAILED(failAdd))
            return failAdd;
        items.push_back(instance);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Remove(DWORD, IFunctionInstance**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Delete(DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DeleteAll() override { return E_NOTIMPL; }
};

// PnP-X as the offline deletion meets it: a service provider that is initialised with the
// (emulated) instance and hands out the association.
class CAssociation : public IFunctionDiscoveryServiceProvider, public IPNPXAssociation
{
public:
    HRESULT deleteAnswer = S_OK;
    HRESULT initializeAnswer = S_OK;
    std::wstring initializedWith;
    int deletions = 0;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        *out = nullptr;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IFunctionDiscoveryServiceProvider))
            *out = static_cast<IFunctionDiscoveryServiceProvider*>(this);
        return *out != nullptr ? S_OK : E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE Initialize(IFunctionInstance* instance, REFIID iid, void** out) override
    {
        PWSTR id = nullptr;
        if (SUCCEEDED(instance->GetID(&id)))
            initializedWith = id;
        CoTaskMemFree(id);
        *out = nullptr;
        if (FAILED(initializeAnswer) || !IsEqualIID(iid, IID_IPNPXAssociation))
            return FAILED(initializeAnswer) ? initializeAnswer : E_NOINTERFACE;
        *out = static_cast<IPNPXAssociation*>(this);
        return S_OK;
    }
    HRESULT associateAnswer = S_OK;
    int associations = 0;
    HRESULT STDMETHODCALLTYPE Associate(PCWSTR) override
    {
        ++associations;
        return associateAnswer;
    }
    HRESULT STDMETHODCALLTYPE Unassociate(PCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Delete(PCWSTR) override
    {
        ++deletions;
        return deleteAnswer;
    }
};

// A function instance of the Plug and Play provider with the PnP-X values Windows keeps for a WSD
// printer: its identity, its queue's name and its addresses.
class CPnpInstance : public IFunctionInstance, public IPropertyStore
{
public:
    CPnpInstance(std::wstring identity, std::wstring name, std::wstring address)
        : m_identity(std::move(identity)), m_name(std::move(name)), m_address(std::move(address))
    {
    }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    IPNPXAssociation* association = nullptr;  // what QueryService gives for PnP-X
    // The same instance later: its queue and address changed.
    void Moved(std::wstring name, std::wstring address)
    {
        m_name = std::move(name);
        m_address = std::move(address);
    }
    HRESULT STDMETHODCALLTYPE QueryService(REFGUID service, REFIID iid, void** out) override
    {
        *out = nullptr;
        if (association == nullptr || !IsEqualGUID(service, CLSID_PNPXAssociation) || !IsEqualIID(iid, IID_IPNPXAssociation))
            return E_NOINTERFACE;
        *out = association;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetID(PWSTR* id) override
    {
        PROPVARIANT text;
        Text(std::wstring(kWsdProviderCategory) + L"//" + m_identity, &text);
        *id = text.pwszVal;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetProviderInstanceID(PWSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE OpenPropertyStore(DWORD, IPropertyStore** store) override
    {
        *store = this;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetCategory(PWSTR*, PWSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetCount(DWORD*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetAt(DWORD, PROPERTYKEY*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetValue(REFPROPERTYKEY key, PROPVARIANT* value) override
    {
        PropVariantInit(value);
        if (IsEqualPropertyKey(key, PKEY_PNPX_GlobalIdentity))
            return Text(m_identity, value);
        if (IsEqualPropertyKey(key, PKEY_Device_FriendlyName))
            return Text(m_name, value);
        if (!IsEqualPropertyKey(key, PKEY_PNPX_IpAddress))
            return E_FAIL;
        value->vt = VT_VECTOR | VT_LPWSTR;
        value->calpwstr.cElems = 1;
        value->calpwstr.pElems = static_cast<LPWSTR*>(CoTaskMemAlloc(sizeof(LPWSTR)));
        PROPVARIANT single;
        Text(m_address, &single);
        value->calpwstr.pElems[0] = single.pwszVal;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetValue(REFPROPERTYKEY, REFPROPVARIANT) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Commit() override { return E_NOTIMPL; }

private:
    static HRESULT Text(const std::wstring& text, PROPVARIANT* value)
    {
        value->vt = VT_LPWSTR;
        value->pwszVal = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
        wcscpy(value->pwszVal, text.c_str());
        return S_OK;
    }
    std::wstring m_identity;
    std::wstring m_name;
    std::wstring m_address;
};

// A query of the WSD provider: each Execute answers executeAnswer; the one numbered answerAt
// (from 1) first has the notification told of each instance of reports, from a thread of its own.
class CQuery : public IFunctionInstanceCollectionQuery
{
public:
    IFunctionDiscoveryNotification* notification = nullptr;
    std::vector<std::pair<std::wstring, std::wstring>> constraints;
    std::vector<IFunctionInstance*> reports;
    int answerAt = 1;
    int executions = 0;
    HRESULT executeAnswer = E_PENDING;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE AddQueryConstraint(PCWSTR name, PCWSTR value) override
    {
        constraints.emplace_back(name, value);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE AddPropertyConstraint(REFPROPERTYKEY, const PROPVARIANT*, PropertyConstraint) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Execute(IFunctionInstanceCollection**) override
    {
        if (++executions == answerAt)
            std::thread([this] {
                for (IFunctionInstance* instance : reports)
                    notification->OnUpdate(QUA_ADD, 0, instance);
            }).join();
        return executeAnswer;
    }
};

// Function Discovery with the Plug and Play instances a test puts in its collection, and one query.
class CDiscovery : public IFunctionDiscovery
{
public:
    CCollection instances;
    CQuery query;
    std::vector<std::wstring> queriedCategories;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE GetInstanceCollection(PCWSTR category, PCWSTR, BOOL, IFunctionInstanceCollection** out) override
    {
        if (std::wstring(category) != kPnpProviderCategory)
            return E_INVALIDARG;
        *out = &instances;
        instances.AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetInstance(PCWSTR, IFunctionInstance**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CreateInstanceCollectionQuery(PCWSTR category, PCWSTR, BOOL,
                                                            IFunctionDiscoveryNotification* notification, FDQUERYCONTEXT*,
                                                            IFunctionInstanceCollectionQuery** out) override
    {
        queriedCategories.push_back(category);
        query.notification = notification;
        *out = &query;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE CreateInstanceQuery(PCWSTR, IFunctionDiscoveryNotification*, FDQUERYCONTEXT*,
                                                  IFunctionInstanceQuery**) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE AddInstance(SystemVisibilityFlags, PCWSTR, PCWSTR, PCWSTR, IFunctionInstance**) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE RemoveInstance(SystemVisibilityFlags, PCWSTR, PCWSTR, PCWSTR) override { return E_NOTIMPL; }
};


} // namespace KvFakeFD
