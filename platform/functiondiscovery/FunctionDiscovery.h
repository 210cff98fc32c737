/*
 * Declares the Function Discovery and PnP-X COM interfaces, enums, identifiers and property keys,
 * so that the caller can use these services without the system header. The caller creates
 * IFunctionDiscovery from CLSID_FunctionDiscovery and gets instances from it, either directly or
 * through a query. A query reports each change to an IFunctionDiscoveryNotification, tagged with
 * its FDQUERYCONTEXT. Each instance exposes a property store, read with the PKEY constants. For
 * PnP-X, an IFunctionDiscoveryServiceProvider is initialised with an instance to obtain the
 * IPNPXAssociation that links that instance to a devnode.
 */
#pragma once
// Function Discovery and PnP-X as the device manager calls them, declared from the published
// documentation. MinGW's header lacks the PnP-X association interfaces and puts QueryService of
// IFunctionInstance last, where the published interface has it first (IFunctionInstance derives
// from IServiceProvider): code built against that order calls the wrong slot of a real instance.
// The order of every interface below is the published one and must not change.
#include <windows.h>
#include <objbase.h>
#include <propidl.h>
#include <propsys.h>
#include <servprov.h>

namespace KvPlatform
{

using FDQUERYCONTEXT = DWORDLONG;

// What happened to the instance passed to OnUpdate: it was added to, removed from or changed in
// the query's results.
enum QueryUpdateAction
{
    QUA_ADD = 0,
    QUA_REMOVE = 1,
    QUA_CHANGE = 2,
};

// The comparison AddPropertyConstraint applies between an instance's property and the given value.
// The numbering is part of the binary interface, so values must not be renumbered.
enum PropertyConstraint
{
    QC_EQUALS = 0,
    QC_NOTEQUAL = 1,
    QC_LESSTHAN = 2,
    QC_LESSTHANOREQUAL = 3,
    QC_GREATERTHAN = 4,
    QC_GREATERTHANOREQUAL = 5,
    QC_STARTSWITH = 6,
    QC_EXISTS = 7,
    QC_DOESNOTEXIST = 8,
    QC_CONTAINS = 9,
};

// Whether AddInstance and RemoveInstance act on the machine-wide store or on the current user's
// store.
enum SystemVisibilityFlags
{
    SVF_SYSTEM = 0,
    SVF_USER = 1,
};

// The eventId that OnEvent receives when a provider has finished its search for a query.
const DWORD FD_EVENTID_SEARCHCOMPLETE = 1000;

class IFunctionInstance : public IServiceProvider
{
public:
    // Under the COM convention for returned strings, the caller frees identity with CoTaskMemFree.
    virtual HRESULT STDMETHODCALLTYPE GetID(PWSTR* identity) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetProviderInstanceID(PWSTR* providerInstanceId) = 0;
    // access is an STGM mode, such as STGM_READ for a read-only store.
    virtual HRESULT STDMETHODCALLTYPE OpenPropertyStore(DWORD access, IPropertyStore** store) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCategory(PWSTR* category, PWSTR* subCategory) = 0;
};

class IFunctionInstanceCollection : public IUnknown
{
public:
    virtual HRESULT STDMETHODCALLTYPE GetCount(DWORD* count) = 0;
    // Looks up an instance by identity and also returns its position in the collection.
    virtual HRESULT STDMETHODCALLTYPE Get(PCWSTR identity, DWORD* index, IFunctionInstance** instance) = 0;
    virtual HRESULT STDMETHODCALLTYPE Item(DWORD index, IFunctionInstance** instance) = 0;
    virtual HRESULT STDMETHODCALLTYPE Add(IFunctionInstance* instance) = 0;
    virtual HRESULT STDMETHODCALLTYPE Remove(DWORD index, IFunctionInstance** instance) = 0;
    virtual HRESULT STDMETHODCALLTYPE Delete(DWORD index) = 0;
    virtual HRESULT STDMETHODCALLTYPE DeleteAll() = 0;
};

class IFunctionInstanceQuery : public IUnknown
{
public:
    virtual HRESULT STDMETHODCALLTYPE Execute(IFunctionInstance** instance) = 0;
};

class IFunctionInstanceCollectionQuery : public IUnknown
{
public:
    virtual HRESULT STDMETHODCALLTYPE AddQueryConstraint(PCWSTR name, PCWSTR value) = 0;
    // Keeps only the instances whose property key compares to value by constraint; it is added
    // before Execute.
    virtual HRESULT STDMETHODCALLTYPE AddPropertyConstraint(REFPROPERTYKEY key, const PROPVARIANT* value,
                                                            PropertyConstraint constraint) = 0;
    virtual HRESULT STDMETHODCALLTYPE Execute(IFunctionInstanceCollection** collection) = 0;
};

class IFunctionDiscoveryNotification : public IUnknown
{
public:
    // context is the value that was passed when the query was created, so one sink can tell
    // several queries apart.
    virtual HRESULT STDMETHODCALLTYPE OnUpdate(QueryUpdateAction action, FDQUERYCONTEXT context,
                                               IFunctionInstance* instance) = 0;
    virtual HRESULT STDMETHODCALLTYPE OnError(HRESULT result, FDQUERYCONTEXT context, PCWSTR provider) = 0;
    virtual HRESULT STDMETHODCALLTYPE OnEvent(DWORD eventId, FDQUERYCONTEXT context, PCWSTR provider) = 0;
};

class IFunctionDiscovery : public IUnknown
{
public:
    virtual HRESULT STDMETHODCALLTYPE GetInstanceCollection(PCWSTR category, PCWSTR subCategory, BOOL allSubCategories,
                                                            IFunctionInstanceCollection** collection) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetInstance(PCWSTR identity, IFunctionInstance** instance) = 0;
    // notification receives the query's later updates, errors and events, each with the value in
    // context.
    virtual HRESULT STDMETHODCALLTYPE CreateInstanceCollectionQuery(PCWSTR category, PCWSTR subCategory,
                                                                    BOOL allSubCategories,
                                                                    IFunctionDiscoveryNotification* notification,
                                                                    FDQUERYCONTEXT* context,
                                                                    IFunctionInstanceCollectionQuery** query) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateInstanceQuery(PCWSTR identity, IFunctionDiscoveryNotification* notification,
                                                          FDQUERYCONTEXT* context, IFunctionInstanceQuery** query) = 0;
    // Publishes an instance under category and subCategory in the store that visibility selects;
    // RemoveInstance takes the same keys to withdraw it.
    virtual HRESULT STDMETHODCALLTYPE AddInstance(SystemVisibilityFlags visibility, PCWSTR category, PCWSTR subCategory,
                                                  PCWSTR categoryIdentity, IFunctionInstance** instance) = 0;
    virtual HRESULT STDMETHODCALLTYPE RemoveInstance(SystemVisibilityFlags visibility, PCWSTR category,
                                                     PCWSTR subCategory, PCWSTR categoryIdentity) = 0;
};

// PnP-X: the association of a function instance with a devnode (Windows makes the devnode and,
// for a printer, its queue).
class IPNPXAssociation : public IUnknown
{
public:
    // subCategory names the provider subcategory whose devnode is linked, unlinked or deleted.
    virtual HRESULT STDMETHODCALLTYPE Associate(PCWSTR subCategory) = 0;
    virtual HRESULT STDMETHODCALLTYPE Unassociate(PCWSTR subCategory) = 0;
    virtual HRESULT STDMETHODCALLTYPE Delete(PCWSTR subCategory) = 0;
};

// Gives a service (such as the PnP-X association) for a function instance the caller supplies.
class IFunctionDiscoveryServiceProvider : public IUnknown
{
public:
    // Returns, in service, the interface iid bound to the given instance; with
    // IID_IPNPXAssociation this is the association of that instance.
    virtual HRESULT STDMETHODCALLTYPE Initialize(IFunctionInstance* instance, REFIID iid, void** service) = 0;
};

// These identifiers must equal the published values byte for byte; CoCreateInstance and
// QueryInterface fail on any other value.
constexpr CLSID CLSID_FunctionDiscovery = {0xC72BE2EC, 0x8E90, 0x452C, {0xB2, 0x9A, 0xAB, 0x8F, 0xF1, 0xC0, 0x71, 0xFC}};
constexpr IID IID_IFunctionDiscovery = {0x4DF99B70, 0xE148, 0x4432, {0xB0, 0x04, 0x4C, 0x9E, 0xEB, 0x53, 0x5A, 0x5E}};
constexpr CLSID CLSID_FunctionInstanceCollection = {0xBA818CE5, 0xB55F, 0x443F, {0xAD, 0x39, 0x2F, 0xE8, 0x9B, 0xE6, 0x19, 0x1F}};
constexpr IID IID_IFunctionInstanceCollection = {0xF0A3D895, 0x855C, 0x42A2, {0x94, 0x8D, 0x2F, 0x97, 0xD4, 0x50, 0xEC, 0xB1}};
constexpr CLSID CLSID_PNPXAssociation = {0xCEE8CCC9, 0x4F6B, 0x4469, {0xA2, 0x35, 0x5A, 0x22, 0x86, 0x9E, 0xEF, 0x03}};
constexpr IID IID_IPNPXAssociation = {0x0BD7E521, 0x4DA6, 0x42D5, {0x81, 0xBA, 0x19, 0x81, 0xB6, 0xB9, 0x40, 0x75}};
constexpr IID IID_IFunctionDiscoveryServiceProvider = {0x4C81ED02, 0x1B04, 0x43F2, {0xA4, 0x51, 0x69, 0x96, 0x6C, 0xBC, 0xD1, 0xC2}};
constexpr IID IID_IFunctionInstance = {0x33591C10, 0x0BED, 0x4F02, {0xB0, 0xAB, 0x15, 0x30, 0xD5, 0x53, 0x3E, 0xE9}};
constexpr IID IID_IFunctionDiscoveryNotification = {0x5F6C1BA8, 0x5330, 0x422E, {0xA3, 0x68, 0x57, 0x2B, 0x24, 0x4D, 0x3F, 0x87}};
// The two PnP-X keys share a format GUID and differ only in property id.
constexpr PROPERTYKEY PKEY_PNPX_GlobalIdentity = {{0x656A3BB3, 0xECC0, 0x43FD, {0x84, 0x77, 0x4A, 0xE0, 0x40, 0x4A, 0x96, 0xCD}}, 4096};
constexpr PROPERTYKEY PKEY_PNPX_IpAddress = {{0x656A3BB3, 0xECC0, 0x43FD, {0x84, 0x77, 0x4A, 0xE0, 0x40, 0x4A, 0x96, 0xCD}}, 12297};
constexpr PROPERTYKEY PKEY_Device_FriendlyName = {{0xA45C254E, 0xDF1C, 0x4EFD, {0x80, 0x20, 0x67, 0xD1, 0x46, 0xA8, 0x50, 0xE0}}, 14};
// The container of the devnode a PnP instance stands for.
constexpr PROPERTYKEY PKEY_Device_ContainerId = {{0x8C7ED206, 0x3F8A, 0x4827, {0xB3, 0xAB, 0xAE, 0x9E, 0x1F, 0xAE, 0xFC, 0x6C}}, 2};

// Category strings for GetInstanceCollection that select one provider; the backslash is doubled
// only because it sits in a C string literal.
const wchar_t kWsdProviderCategory[] = L"Provider\\Microsoft.Networking.WSD";
const wchar_t kPnpProviderCategory[] = L"Provider\\Microsoft.Base.PnP";

} // namespace KvPlatform
