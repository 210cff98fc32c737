// Enumeration values by 1-based position, guarded by the count their user expects.
#include "documents/SchemaEnumeration.h"

#include <gtest/gtest.h>

#include "schemas/vedra/KvVedraXml.h"

namespace {

using KvDeviceModel::CSchemaEnumeration;

// Wraps one enumeration type of the generated binder, chosen by index, together with the value
// count its user expects.
CSchemaEnumeration Of(int typeIndex, uint32_t expected)
{
    return CSchemaEnumeration(KvVedraXml::binder.types[typeIndex], expected);
}

// `IndexOf` is 1-based and case-sensitive. On any failure it writes 0, and the 99 start value
// proves the write.
TEST(SchemaEnumeration, IndexOfComparesExactly)
{
    const CSchemaEnumeration enableDisable = Of(KvVedraXml::TypeIndex::dd_EnableDisable, 2);
    struct Case {
        const char* name;
        const wchar_t* value;
        HRESULT result;
        int32_t index;
    } cases[] = {
        {"first value", L"enabled", S_OK, 1},
        {"second value", L"disabled", S_OK, 2},
        {"letter case differs", L"Enabled", E_INVALIDARG, 0},
        {"empty text", L"", E_INVALIDARG, 0},
        {"not a value", L"maybe", E_INVALIDARG, 0},
    };
    for (const Case& c : cases) {
        int32_t index = 99;
        EXPECT_EQ(c.result, enableDisable.IndexOf(c.value, index)) << c.name;
        EXPECT_EQ(c.index, index) << c.name;
    }
}

// When the list holds a different number of values than expected, every lookup gives E_FAIL.
// `IndexOf` still zeroes its output, while `ValueAt` leaves the caller's string as it was.
TEST(SchemaEnumeration, ACountOtherThanExpectedFailsEveryLookup)
{
    const CSchemaEnumeration wrong = Of(KvVedraXml::TypeIndex::dd_EnableDisableRemove, 2);  // holds 3
    int32_t index = 7;
    EXPECT_EQ(E_FAIL, wrong.IndexOf(L"enabled", index));
    EXPECT_EQ(0, index);
    std::wstring value = L"kept";
    EXPECT_EQ(E_FAIL, wrong.ValueAt(1, value));
    EXPECT_EQ(L"kept", value);

    // An empty list with an expected count of 0 passes the count check, so an empty lookup fails
    // as a normal miss (E_INVALIDARG), not E_FAIL.
    const CSchemaEnumeration empty(std::vector<std::wstring>(), 0);
    EXPECT_EQ(E_INVALIDARG, empty.IndexOf(L"", index));
}

// `ValueAt` accepts positions 1 to the list's own length. Position 0 or anything past the end
// gives E_INVALIDARG and leaves the output unchanged. The 31-value list shows that no smaller
// fixed bound applies.
TEST(SchemaEnumeration, ValueAtIsBoundedByTheListItself)
{
    const CSchemaEnumeration jobStates = Of(KvVedraXml::TypeIndex::anon_JobState, 8);
    const CSchemaEnumeration passwordStatus = Of(KvVedraXml::TypeIndex::dd_PasswordStatus, 2);
    const CSchemaEnumeration autoOff = Of(KvVedraXml::TypeIndex::dd_AutoOffTime, 31);
    struct Case {
        const char* name;
        // Held by reference, so the three lists declared above must outlive `cases`.
        const CSchemaEnumeration& list;
        uint32_t index;
        HRESULT result;
        const wchar_t* value;
    } cases[] = {
        {"position 0", jobStates, 0, E_INVALIDARG, L"kept"},
        {"past eight job states", jobStates, 9, E_INVALIDARG, L"kept"},
        {"fifth job state", jobStates, 5, S_OK, L"Canceled"},
        {"past a two-value list", passwordStatus, 3, E_INVALIDARG, L"kept"},
        {"last of two", passwordStatus, 2, S_OK, L"notSet"},
        {"beyond eight in a long list", autoOff, 31, S_OK, L"24hours"},
    };
    for (const Case& c : cases) {
        std::wstring value = L"kept";
        EXPECT_EQ(c.result, c.list.ValueAt(c.index, value)) << c.name;
        EXPECT_EQ(c.value, value) << c.name;
    }
}

} // namespace
