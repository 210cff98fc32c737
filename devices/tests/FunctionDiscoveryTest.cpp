// The Function Discovery and PnP-X interfaces as the device manager declares them (their slots in
// the published order), and the emulated function instance that stands for an offline printer.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "devices/EmulatedFunctionInstance.h"
#include "platform/functiondiscovery/FunctionDiscovery.h"

using namespace KvDeviceManager;
using namespace KvPlatform;

namespace
{

// GCC's C++ ABI stores a pointer to a virtual member function as one plus the byte offset of its
// entry in the virtual table.
template <typename TMember>
std::ptrdiff_t SlotOf(TMember member)
{
    // Mirrors the two words of a member pointer under that ABI: the function word, and the
    // adjustment added to this. The slot calculation ignores the adjustment.
    struct Representation
    {
        std::uintptr_t function;
        std::ptrdiff_t adjustment;
    } representation;
    // Fails the build if the member pointer is not two words, so memcpy never copies into a layout
    // that does not match.
    static_assert(sizeof(TMember) == sizeof(Representation), "unexpected member-pointer layout");
    std::memcpy(&representation, &member, sizeof representation);
    // A clear low bit marks a non-virtual member, whose word holds the function's address; that
    // case gives -1, so the check fails. For slot 3 with 8-byte pointers, the word is 1 + 24 = 25,
    // and (25 - 1) / 8 gives 3.
    return (representation.function & 1) == 0 ? -1 : static_cast<std::ptrdiff_t>((representation.function - 1) / sizeof(void*));
}

TEST(FunctionDiscoveryTest, InterfacesKeepThePublishedSlotOrder)
{
    // Each case pairs a member with the slot it must have. IUnknown fills COM slots 0 to 2, so
    // each interface's own methods start at 3; gaps in the expected numbers are methods not
    // checked here. QueryService is cast to its three-argument form so the pointer names one
    // function.
    struct Case
    {
        const char* operation;
        std::ptrdiff_t slot;
        std::ptrdiff_t expected;
    } cases[] = {
        {"IFunctionInstance::QueryService", SlotOf(static_cast<HRESULT (STDMETHODCALLTYPE IServiceProvider::*)(REFGUID, REFIID, void**)>(
                                                    &IServiceProvider::QueryService)), 3},
        {"IFunctionInstance::GetID", SlotOf(&IFunctionInstance::GetID), 4},
        {"IFunctionInstance::GetProviderInstanceID", SlotOf(&IFunctionInstance::GetProviderInstanceID), 5},
        {"IFunctionInstance::OpenPropertyStore", SlotOf(&IFunctionInstance::OpenPropertyStore), 6},
        {"IFunctionInstance::GetCategory", SlotOf(&IFunctionInstance::GetCategory), 7},
        {"IFunctionInstanceCollection::GetCount", SlotOf(&IFunctionInstanceCollection::GetCount), 3},
        {"IFunctionInstanceCollection::Get", SlotOf(&IFunctionInstanceCollection::Get), 4},
        {"IFunctionInstanceCollection::Item", SlotOf(&IFunctionInstanceCollection::Item), 5},
        {"IFunctionInstanceCollection::Add", SlotOf(&IFunctionInstanceCollection::Add), 6},
        {"IFunctionInstanceCollection::DeleteAll", SlotOf(&IFunctionInstanceCollection::DeleteAll), 9},
        {"IFunctionInstanceCollectionQuery::AddQueryConstraint",
         SlotOf(&IFunctionInstanceCollectionQuery::AddQueryConstraint), 3},
        {"IFunctionInstanceCollectionQuery::Execute", SlotOf(&IFunctionInstanceCollectionQuery::Execute), 5},
        {"IFunctionDiscoveryNotification::OnUpdate", SlotOf(&IFunctionDiscoveryNotification::OnUpdate), 3},
        {"IFunctionDiscoveryNotification::OnEvent", SlotOf(&IFunctionDiscoveryNotification::OnEvent), 5},
        {"IFunctionDiscovery::GetInstanceCollection", SlotOf(&IFunctionDiscovery::GetInstanceCollection), 3},
        {"IFunctionDiscovery::CreateInstanceCollectionQuery",
         SlotOf(&IFunctionDiscovery::CreateInstanceCollectionQuery), 5},
        {"IFunctionDiscovery::RemoveInstance", SlotOf(&IFunctionDiscovery::RemoveInstance), 8},
        {"IPNPXAssociation::Associate", SlotOf(&IPNPXAssociation::Associate), 3},
        {"IPNPXAssociation::Unassociate", SlotOf(&IPNPXAssociation::Unassociate), 4},
        {"IPNPXAssociation::Delete", SlotOf(&IPNPXAssociation::Delete), 5},
        {"IFunctionDiscoveryServiceProvider::Initialize", SlotOf(&IFunctionDiscoveryServiceProvider::Initialize), 3},
    };
    // Checks every case instead of stopping at the first mismatch, and names the operation in each
    // failure.
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, c.slot) << c.operation;
}

TEST(FunctionDiscoveryTest, EmulatedInstanceAnswersItsIdentityOnly)
{
    const std::wstring identity = L"urn:uuid:2a7d0c4e-0000-4000-8000-0000000000aa";
    CEmulatedFunctionInstance instance(identity);

    PWSTR id = nullptr;
    ASSERT_EQ(S_OK, instance.GetID(&id));
    // The ID is the fixed provider prefix followed by the identity, in memory the caller frees
    // with CoTaskMemFree.
    EXPECT_EQ(std::wstring(L"Provider\\Microsoft.Networking.WSD//") + identity, id);
    CoTaskMemFree(id);
    // A null out pointer is refused, not written through.
    EXPECT_EQ(E_INVALIDARG, instance.GetID(nullptr));

    IPropertyStore* store = nullptr;
    ASSERT_EQ(S_OK, instance.OpenPropertyStore(STGM_READ, &store));
    // The property store is the instance itself, not a separate object.
    ASSERT_EQ(static_cast<IPropertyStore*>(&instance), store);
    PROPVARIANT value;
    ASSERT_EQ(S_OK, store->GetValue(PKEY_PNPX_GlobalIdentity, &value));
    ASSERT_EQ(VT_LPWSTR, value.vt);
    EXPECT_EQ(identity, value.pwszVal);
    // The string is a fresh allocation, so PropVariantClear below frees only the copy and the
    // instance keeps its identity.
    EXPECT_NE(identity.c_str(), value.pwszVal) << "a copy of its own";
    PropVariantClear(&value);
    ASSERT_EQ(S_OK, store->GetValue(PKEY_Device_FriendlyName, &value)) << "any other key: empty";
    EXPECT_EQ(VT_EMPTY, value.vt);
    EXPECT_EQ(E_INVALIDARG, store->GetValue(PKEY_PNPX_GlobalIdentity, nullptr));
    // Gives back the reference OpenPropertyStore handed out, so the count check below sees only
    // the starting reference.
    store->Release();

    struct Case
    {
        const char* interfaceName;
        IID iid;
        HRESULT expected;
        void* pointer;
    } cases[] = {
        {"IUnknown", IID_IUnknown, S_OK, static_cast<IFunctionInstance*>(&instance)},
        {"IFunctionInstance", IID_IFunctionInstance, S_OK, static_cast<IFunctionInstance*>(&instance)},
        {"IPropertyStore", IID_IPropertyStore, S_OK, static_cast<IPropertyStore*>(&instance)},
        {"IPNPXAssociation", IID_IPNPXAssociation, E_NOINTERFACE, nullptr},
    };
    for (const Case& c : cases)
    {
        // Starts non-null so the test can see a failing query clear the out pointer to null.
        void* answered = &instance;
        EXPECT_EQ(c.expected, instance.QueryInterface(c.iid, &answered)) << c.interfaceName;
        EXPECT_EQ(c.pointer, answered) << c.interfaceName;
        // Only a successful query took a reference, so only that one is released.
        if (answered != nullptr)
            instance.Release();
    }
    EXPECT_EQ(1, instance.GetReferenceCount()) << "every reference given back";
    // The instance lives on the stack. Release from one returns zero, and the test expects it only
    // to lower the count.
    EXPECT_EQ(0u, instance.Release()) << "only counts down";

    void* service = nullptr;
    PWSTR text = nullptr;
    // Everything beyond identity answers E_NOTIMPL: the service lookup, provider ID, category, and
    // the property store's count and commit.
    EXPECT_EQ(E_NOTIMPL, instance.QueryService(IID_IPNPXAssociation, IID_IPNPXAssociation, &service));
    EXPECT_EQ(E_NOTIMPL, instance.GetProviderInstanceID(&text));
    EXPECT_EQ(E_NOTIMPL, instance.GetCategory(&text, &text));
    DWORD count = 0;
    EXPECT_EQ(E_NOTIMPL, instance.GetCount(&count));
    EXPECT_EQ(E_NOTIMPL, instance.Commit());
}

TEST(FunctionDiscoveryTest, IdentityThatDoesNotFitIsRefusedNotCut)
{
    const size_t prefix = wcslen(L"Provider\\Microsoft.Networking.WSD//");
    // kIdChars counts the terminator. An identity of kIdChars - 1 - prefix characters gives an ID
    // of kIdChars - 1 characters that just fits. One more character makes GetID return
    // ERROR_INSUFFICIENT_BUFFER instead of a shortened ID.
    struct Case
    {
        size_t identityChars;
        HRESULT expected;
    } cases[] = {
        {CEmulatedFunctionInstance::kIdChars - 1 - prefix, S_OK},
        {CEmulatedFunctionInstance::kIdChars - prefix, HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER)},
    };
    for (const Case& c : cases)
    {
        CEmulatedFunctionInstance instance(std::wstring(c.identityChars, L'a'));
        PWSTR id = nullptr;
        EXPECT_EQ(c.expected, instance.GetID(&id)) << c.identityChars;
        // Only a returned ID is measured. CoTaskMemFree below accepts null, so it runs on both
        // outcomes.
        if (id != nullptr)
            EXPECT_EQ(prefix + c.identityChars, wcslen(id));
        CoTaskMemFree(id);
    }
}

} // namespace
