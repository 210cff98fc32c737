// Registry values read one way, against Wine's real registry: a scratch key under
// HKEY_LOCAL_MACHINE that the test makes and removes.
#include "foundation/winapi/RegistryApi.h"

#include <gtest/gtest.h>

#include <string>

#include "devices/DeviceErrors.h"
#include "devices/RegUtil.h"

namespace
{

using namespace KvDeviceManager;
using namespace KvErrorCode;

// Each test gets a fresh key under HKEY_LOCAL_MACHINE, opened with full access, and loses it in
// TearDown. RegDeleteKeyW removes only that leaf key, so the shared parent "KvDeviceManagerTest"
// stays.
class RegUtilTest : public testing::Test
{
protected:
    void SetUp() override
    {
        wchar_t name[96] = {};
        // The process id keeps parallel runs apart. The zeroed array and the 95-character limit
        // keep the name terminated.
        _snwprintf(name, 95, L"Software\\KvDeviceManagerTest\\RegUtil-%lu", static_cast<unsigned long>(GetCurrentProcessId()));
        m_subKey = name;
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, m_subKey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                                 &m_key, nullptr));
    }
    void TearDown() override
    {
        RegCloseKey(m_key);
        RegDeleteKeyW(HKEY_LOCAL_MACHINE, m_subKey.c_str());
    }
    // Writes exactly the given bytes, so each test decides whether a terminator is stored.
    void Set(const wchar_t* name, DWORD type, const void* data, size_t bytes)
    {
        ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(m_key, name, 0, type, static_cast<const BYTE*>(data), static_cast<DWORD>(bytes)));
    }

    std::wstring m_subKey;
    HKEY m_key = nullptr;
};

TEST_F(RegUtilTest, AddressListSplitsAtItsNuls)
{
    struct Case
    {
        const char* name;
        std::wstring data;  // as stored, NULs included
        StringList expected;
    };
    // The list is split at each NUL and stops at the first empty string. A last entry without its
    // NUL still counts, and an empty value gives an empty list with S_OK.
    const Case cases[] = {
        {"TwoAddresses", std::wstring(L"fe80::1\0fd00::7\0\0", 18), {L"fe80::1", L"fd00::7"}},
        {"LastWithoutItsNul", std::wstring(L"fe80::1\0fd00::7", 15), {L"fe80::1", L"fd00::7"}},
        {"DoubleNulEndsTheList", std::wstring(L"fe80::1\0\0fd00::7\0\0", 19), {L"fe80::1"}},
        {"Empty", std::wstring(), {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Set(L"IPV6AddressEx", REG_MULTI_SZ, c.data.data(), c.data.size() * sizeof(wchar_t));
        // The "left over" entry must be gone afterwards, which shows the list is replaced rather
        // than appended to.
        StringList values{L"left over"};
        EXPECT_EQ(S_OK, CRegUtil::GetValue(m_subKey.c_str(), values));
        EXPECT_EQ(c.expected, values);
    }
}

TEST_F(RegUtilTest, TypesAndAbsenceHaveTheirCodes)
{
    const DWORD number = 0x20000;
    Set(L"Number", REG_DWORD, &number, sizeof(number));
    // 10 characters plus the terminator give 11 wide characters.
    Set(L"Text", REG_SZ, L"SimPrinter", 11 * sizeof(wchar_t));
    Set(L"Expandable", REG_EXPAND_SZ, L"%SystemRoot%", 13 * sizeof(wchar_t));
    Set(L"OnlyNul", REG_SZ, L"", sizeof(wchar_t));
    std::wstring text;
    DWORD value = 0;
    EXPECT_EQ(S_OK, CRegUtil::GetValue(m_subKey.c_str(), L"Text", text));
    EXPECT_EQ(L"SimPrinter", text);
    EXPECT_EQ(S_OK, CRegUtil::GetValue(m_subKey.c_str(), L"OnlyNul", text));
    EXPECT_EQ(L"", text);
    EXPECT_EQ(S_OK, CRegUtil::GetValue(m_subKey.c_str(), L"Number", value));
    EXPECT_EQ(number, value);
    // Only REG_SZ counts as text and REG_DWORD as a number. REG_EXPAND_SZ and crossed types give
    // WrongType. A missing value gives PrinterDataNotFound, while a missing key gives InvalidArg.
    EXPECT_EQ(DevMgrError_PrinterDataWrongType, CRegUtil::GetValue(m_subKey.c_str(), L"Expandable", text));
    EXPECT_EQ(DevMgrError_PrinterDataWrongType, CRegUtil::GetValue(m_subKey.c_str(), L"Text", value));
    EXPECT_EQ(DevMgrError_PrinterDataWrongType, CRegUtil::GetValue(m_subKey.c_str(), L"Number", text));
    EXPECT_EQ(DevMgrError_PrinterDataNotFound, CRegUtil::GetValue(m_subKey.c_str(), L"Missing", text));
    EXPECT_EQ(DevMgrError_InvalidArg, CRegUtil::GetValue((m_subKey + L"\\NoSuchKey").c_str(), L"Text", text));
}

} // namespace
