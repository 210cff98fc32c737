// The two generated tables: result codes with their aliases, and the resource-type descriptors
// with their registry.
#include "documents/ResultCodeTable.h"
#include "documents/VedraResourceTable.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

namespace {

using namespace KvErrorCode;
using KvDeviceModel::CVedraResourceRegistry;
namespace VedraResources = KvDeviceModel::VedraResources;

std::string Narrow(const std::wstring& text)
{
    return std::string(text.begin(), text.end());
}

// Walks the table once to check that names are unique, that every code carries the same upper 16
// bits, and that each non-alias entry has a non-empty meaning; a second pass then checks the
// aliases against the first-name map.
TEST(ResultCodes, EveryNameHasOneCodeAndEveryCodeOneFirstName)
{
    std::map<std::wstring, HRESULT> byName;
    std::map<HRESULT, std::wstring> firstNames;
    size_t aliases = 0;
    for (size_t i = 0; i < g_resultCodeEntryCount; ++i) {
        const ResultCodeEntry& entry = g_resultCodeEntries[i];
        EXPECT_TRUE(byName.emplace(entry.name, entry.code).second) << "name given twice";
        // The mask keeps only the upper half of the code, so every entry must share that fixed
        // prefix and differ only in its low 16 bits.
        EXPECT_EQ(0x83E80000u, static_cast<uint32_t>(entry.code) & 0xFFFF0000u);
        // Alias entries reuse an existing code, so they are counted and skipped before the
        // duplicate-code check; only the first non-alias entry for a code goes into firstNames.
        if (entry.alias) {
            ++aliases;
            continue;
        }
        EXPECT_TRUE(firstNames.emplace(entry.code, entry.name).second) << "code listed twice";
        EXPECT_NE(L'\0', entry.meaning[0]);
    }
    EXPECT_EQ(5u, aliases);
    // This second pass is needed because an alias may appear before the entry it points at, and
    // firstNames is only complete after the first pass.
    for (size_t i = 0; i < g_resultCodeEntryCount; ++i) {
        if (g_resultCodeEntries[i].alias)
            EXPECT_EQ(1u, firstNames.count(g_resultCodeEntries[i].code)) << "alias of a code outside the table";
    }
    // Standard Windows codes are not in the table, so FindResultCode must return null for each of
    // them rather than match a table entry.
    for (HRESULT standard : {S_OK, S_FALSE, E_FAIL, E_INVALIDARG, E_POINTER, E_OUTOFMEMORY, E_UNEXPECTED, E_ABORT,
                             E_ACCESSDENIED})
        EXPECT_EQ(nullptr, FindResultCode(standard));
}

// Each alias compares equal to its first name's code, and ResultCodeName of the alias returns the
// first, non-alias name, not the alias.
TEST(ResultCodes, AliasesNameTheSameValues)
{
    struct Case {
        HRESULT alias;
        HRESULT first;
        const wchar_t* firstName;
    } cases[] = {
        {Error_DeviceError, Error_IO_DeviceError, L"Error_IO_DeviceError"},
        {Error_Busy, Error_IO_Busy, L"Error_IO_Busy"},
        {Error_CloseFailed, Error_IO_Close_Fail, L"Error_IO_Close_Fail"},
        {Error_OpenFailed, Error_IO_Open_Fail, L"Error_IO_Open_Fail"},
        {Error_Cancelled, Error_Aborted, L"Error_Aborted"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.first, c.alias);
        EXPECT_STREQ(c.firstName, ResultCodeName(c.alias));
    }
}

// HttpStatusFailure places the status in the low 16 bits of a fixed failure prefix: 503 is 0x1F7,
// giving 0x801901F7, and 404 is 0x194, giving 0x80190194. HttpStatusOf reverses this.
TEST(ResultCodes, HttpStatusesTravelInTheirOwnFacility)
{
    EXPECT_EQ(static_cast<HRESULT>(0x801901F7u), HttpStatusFailure(503));
    EXPECT_EQ(503, HttpStatusOf(HttpStatusFailure(503)));
    EXPECT_EQ(static_cast<HRESULT>(0x80190194u), HttpStatusFailure(404));
    // Codes outside that facility, including the table's own HttpNotModified code, make
    // HttpStatusOf return the Error_HttpStatus value instead of a status.
    EXPECT_EQ(static_cast<int32_t>(Error_HttpStatus), HttpStatusOf(E_FAIL));
    EXPECT_EQ(static_cast<int32_t>(Error_HttpStatus), HttpStatusOf(VedraError_HttpNotModified));
}

TEST(VedraResources, TheRegistryHoldsTheWholeTable)
{
    const CVedraResourceRegistry& registry = CVedraResourceRegistry::Instance();
    EXPECT_EQ(172u, registry.Count());
    size_t withUri = 0, kept = 0;
    std::set<std::wstring> types;
    // Every descriptor in kAll must be found under its own type, and the set proves the 172 types
    // are distinct; descriptors with a non-empty default URI and those with Volatility 2 are
    // counted separately.
    for (const auto* descriptor : VedraResources::kAll) {
        EXPECT_EQ(descriptor, registry.Find(descriptor->ResourceType));
        types.insert(descriptor->ResourceType);
        withUri += descriptor->GetDefaultURI()[0] != L'\0' ? 1 : 0;
        kept += descriptor->Volatility == 2 ? 1 : 0;
    }
    EXPECT_EQ(172u, types.size());
    EXPECT_EQ(61u, withUri);
    EXPECT_EQ(56u, kept);
}

// Find matches the type text exactly: a case change or a missing trailing space gives null. Two
// types may share one URI, and a type with an empty URI can still be found.
TEST(VedraResources, LookupsAreExact)
{
    struct Case {
        const wchar_t* type;
        bool found;
        const wchar_t* uri;
        int32_t volatility;
    } cases[] = {
        {L"vedra:orvVedraDiscoveryTree", true, L"/DevMgmt/DiscoveryTree.xml", 2},
        {L"vedra:orvvedradiscoverytree", false, L"", 0},
        {L"vedra:orvVedraProductConfigDyn", true, L"/DevMgmt/ProductConfigDyn.xml", 0},
        {L"job:Jobs", true, L"/Jobs/JobList", 0},
        {L"addr:AddressBookEntries", true, L"/AddressBook/AddressBooks", 0},
        {L"addr:AddressBooks", true, L"/AddressBook/AddressBooks", 0},
        {L"wus:/SecureWalkupScantoCompDestinations ", true, L"/WalkupScanToComp/SecureWalkupScantoCompDestinations ", 0},
        {L"wus:/SecureWalkupScantoCompDestinations", false, L"", 0},
        {L"vedra:orvVedraIoMgmt", true, L"", 2},
    };
    for (const Case& c : cases) {
        const auto* descriptor = CVedraResourceRegistry::Instance().Find(c.type);
        // ASSERT stops the test at the first wrong find, with the type narrowed for the message.
        ASSERT_EQ(c.found, descriptor != nullptr) << Narrow(c.type);
        if (!descriptor)
            continue;
        EXPECT_EQ(std::wstring(c.uri), descriptor->GetResourceURI());
        EXPECT_EQ(c.volatility, descriptor->Volatility);
    }
}

TEST(VedraResources, SetResourceUriReplacesACopyAndIgnoresUnknownTypes)
{
    CVedraResourceRegistry& registry = CVedraResourceRegistry::Instance();
    // An unknown type still yields S_OK, and the registry neither grows nor gains an entry for it.
    EXPECT_EQ(S_OK, CVedraResourceRegistry::SetResourceURI(L"vedra:orvNoSuchResource", L"/x"));
    EXPECT_EQ(172u, registry.Count());
    EXPECT_EQ(nullptr, registry.Find(L"vedra:orvNoSuchResource"));

    const auto& groups = VedraResources::AddressBookGroups;
    // Before any SetResourceURI the descriptor owns no URI copy; after two calls it owns one that
    // holds the last value, while the default URI stays empty.
    EXPECT_FALSE(groups.OwnsURI());
    EXPECT_EQ(S_OK, CVedraResourceRegistry::SetResourceURI(groups.ResourceType, L"/first"));
    EXPECT_EQ(S_OK, CVedraResourceRegistry::SetResourceURI(groups.ResourceType, L"/second"));
    EXPECT_EQ(L"/second", groups.GetResourceURI());
    EXPECT_TRUE(groups.OwnsURI());
    EXPECT_STREQ(L"", groups.GetDefaultURI());
}

} // namespace
