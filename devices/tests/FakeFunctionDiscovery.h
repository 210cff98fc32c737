#pragma once
// Function Discovery and PnP-X for the device manager's tests: a collection, Plug and Play
// instances with the PnP-X values of a WSD printer, Function Discovery with a scripted query that
// reports from a thread of its own, and the PnP-X association, all counting but owning nothing.
// A query by "RemoteAddress" sends a real directed WS-Discovery probe to its URL, as Windows' WSD
// provider does, and reports the instance of the endpoint that answered.
#include <windows.h>

#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "devices/PnpInstances.h"
#include "devices/tests/NetworkTestSupport.h"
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
    std::function<void()> onRelease;  // runs at each Release, before the count drops

    // The same fake as a new object, as CoCreateInstance hands out one: empty, one reference.
    void Renew()
    {
        items.clear();
        references = 1;
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        if (onRelease)
            onRelease();
        return --references;
    }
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
    std::function<void()> onAssociate;  // what Windows does once associated: makes the devnode
    HRESULT STDMETHODCALLTYPE Associate(PCWSTR) override
    {
        ++associations;
        if (SUCCEEDED(associateAnswer) && onAssociate)
            onAssociate();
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
// printer: its identity, its queue's name, its addresses and its devnode's container.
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
    std::wstring containerId;                 // braced; empty: the store reports none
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
    HRESULT openStoreAnswer = S_OK;
    bool named = true;  // whether the store holds the queue's name
    HRESULT STDMETHODCALLTYPE OpenPropertyStore(DWORD, IPropertyStore** store) override
    {
        *store = SUCCEEDED(openStoreAnswer) ? this : nullptr;
        return openStoreAnswer;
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
            return named ? Text(m_name, value) : E_FAIL;
        if (IsEqualPropertyKey(key, KvPlatform::PKEY_Device_ContainerId))
            return containerId.empty() ? E_FAIL : Guid(containerId, value);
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
    static HRESULT Guid(const std::wstring& text, PROPVARIANT* value)
    {
        value->vt = VT_CLSID;
        value->puuid = static_cast<CLSID*>(CoTaskMemAlloc(sizeof(CLSID)));
        return IIDFromString(text.c_str(), value->puuid);
    }
    std::wstring m_identity;
    std::wstring m_name;
    std::wstring m_address;
};

// Where a directed probe goes: the numeric host and port of an "http://" URL, and its path.
struct ProbeTarget
{
    std::string host;
    unsigned short port = 80;
    std::string path;
};

// False for anything but an http URL whose host is an IPv4 or IPv6 address: the tests resolve no
// names.
inline bool ParseProbeUrl(const std::wstring& url, ProbeTarget& target)
{
    const std::string text(url.begin(), url.end());
    if (text.compare(0, 7, "http://") != 0)
        return false;
    const size_t slash = text.find('/', 7);
    const std::string authority = text.substr(7, slash == std::string::npos ? std::string::npos : slash - 7);
    target.path = slash == std::string::npos ? "/" : text.substr(slash);
    std::string port;
    if (!authority.empty() && authority[0] == '[')
    {
        const size_t close = authority.find(']');
        if (close == std::string::npos)
            return false;
        target.host = authority.substr(1, close - 1);
        if (close + 1 < authority.size())
            port = authority[close + 1] == ':' ? authority.substr(close + 2) : "x";
    }
    else
    {
        const size_t colon = authority.find(':');
        target.host = authority.substr(0, colon);
        if (colon != std::string::npos)
            port = authority.substr(colon + 1);
    }
    if (!port.empty())
    {
        if (port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos)
            return false;
        target.port = static_cast<unsigned short>(std::stoul(port));
    }
    return KvNetTest::IsNumericAddress(target.host);
}

// The first text of an element with this local name, whatever its prefix.
inline std::string LocalElementText(const std::string& document, const std::string& localName)
{
    for (size_t at = document.find(":" + localName + ">"); at != std::string::npos;
         at = document.find(":" + localName + ">", at + 1))
    {
        const size_t open = document.rfind('<', at);
        if (open == std::string::npos || document[open + 1] == '/')
            continue;
        const size_t begin = at + localName.size() + 2;
        const size_t end = document.find("</", begin);
        return end == std::string::npos ? std::string() : document.substr(begin, end - begin);
    }
    return std::string();
}

// Sends one directed Probe and gives the endpoint address of the ProbeMatch that answers it
// (empty when none does, or when the answer relates to another message). Each probe has a message
// id of its own: a target answers a repeated one only once.
inline std::wstring DirectedProbe(const ProbeTarget& target)
{
    GUID unique = {};
    CoCreateGuid(&unique);
    char id[64];
    snprintf(id, sizeof(id), "urn:uuid:%08lx-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x",
             static_cast<unsigned long>(unique.Data1), unique.Data2, unique.Data3, unique.Data4[0], unique.Data4[1],
             unique.Data4[2], unique.Data4[3], unique.Data4[4], unique.Data4[5], unique.Data4[6], unique.Data4[7]);
    const std::string probe =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
        "<soap:Envelope xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\" "
        "xmlns:wsa=\"http://schemas.xmlsoap.org/ws/2004/08/addressing\" "
        "xmlns:wsd=\"http://schemas.xmlsoap.org/ws/2005/04/discovery\"><soap:Header>"
        "<wsa:To>urn:schemas-xmlsoap-org:ws:2005:04:discovery</wsa:To>"
        "<wsa:Action>http://schemas.xmlsoap.org/ws/2005/04/discovery/Probe</wsa:Action>"
        "<wsa:MessageID>" + std::string(id) + "</wsa:MessageID></soap:Header>"
        "<soap:Body><wsd:Probe></wsd:Probe></soap:Body></soap:Envelope>";
    std::string answer;
    if (!KvNetTest::HttpExchange(target.host, target.port, target.path, probe, answer) ||
        LocalElementText(answer, "RelatesTo") != id || answer.find("ProbeMatch>") == std::string::npos)
        return std::wstring();
    const std::string endpoint = LocalElementText(answer, "Address");
    return std::wstring(endpoint.begin(), endpoint.end());
}

// A query of the WSD provider: each Execute answers executeAnswer; the one numbered answerAt
// (from 1) first has the notification told of each instance of reports, from a thread of its own.
// A query whose last constraint is "RemoteAddress" instead probes that URL at each Execute and
// tells of the instances of reports whose identity is the endpoint that answered.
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
    HRESULT errorReport = S_OK;  // when failed, the answering Execute reports this error instead
    int probes = 0;          // directed probes sent
    int unprobed = 0;        // "RemoteAddress" queries whose URL names no address
    std::wstring answeredBy; // the endpoint of the last ProbeMatch

    HRESULT STDMETHODCALLTYPE Execute(IFunctionInstanceCollection**) override
    {
        ++executions;
        std::vector<IFunctionInstance*> told;
        if (!constraints.empty() && constraints.back().first == L"RemoteAddress")
        {
            ProbeTarget target;
            if (!ParseProbeUrl(constraints.back().second, target))
            {
                ++unprobed;
            }
            else
            {
                ++probes;
                answeredBy = DirectedProbe(target);
                for (IFunctionInstance* instance : reports)
                    if (!answeredBy.empty() && Identity(*instance) == answeredBy)
                        told.push_back(instance);
            }
        }
        else if (executions == answerAt)
        {
            told = reports;
        }
        if (!told.empty())
            std::thread([this, &told] {
                if (FAILED(errorReport))
                    notification->OnError(errorReport, 0, nullptr);
                else
                    for (IFunctionInstance* instance : told)
                        notification->OnUpdate(QUA_ADD, 0, instance);
            }).join();
        return executeAnswer;
    }

private:
    static std::wstring Identity(IFunctionInstance& instance)
    {
        IPropertyStore* store = nullptr;
        PROPVARIANT value;
        PropVariantInit(&value);
        if (FAILED(instance.OpenPropertyStore(STGM_READ, &store)) || store == nullptr ||
            FAILED(store->GetValue(PKEY_PNPX_GlobalIdentity, &value)) || value.vt != VT_LPWSTR)
            return std::wstring();
        const std::wstring identity = value.pwszVal;
        PropVariantClear(&value);
        return identity;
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
