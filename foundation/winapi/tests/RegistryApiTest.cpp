// The registry family is the one family whose operations differ from the
// Windows functions they call: they fill in Windows' reserved, class,
// security and time parameters themselves. A round trip through a scratch key
// of the current user shows that what they pass leaves the calls working.
#include "foundation/winapi/RegistryApi.h"

#include <gtest/gtest.h>

#include <string>

using namespace KvWinApi;

namespace {

// SetUp creates this key under HKEY_CURRENT_USER, and TearDown deletes the whole tree of its
// parent, so each run starts and ends without it.
const wchar_t kScratchKey[] = L"Software\\KvWinApiTests\\RegistryRoundTrip";

class RegistryApiTest : public testing::Test
{
protected:
    void SetUp() override
    {
        DWORD disposition = 0;
        // REG_OPTION_VOLATILE keeps the key in memory only, so a run that never reaches TearDown
        // still leaves nothing on disk.
        ASSERT_EQ(ERROR_SUCCESS, g_pRegistryApi->CreateKey(HKEY_CURRENT_USER, kScratchKey, REG_OPTION_VOLATILE,
                                                           KEY_ALL_ACCESS, &m_key, &disposition));
        // The disposition must report a new key, so a key left over from an earlier run fails here
        // instead of skewing the counts below.
        EXPECT_EQ(static_cast<DWORD>(REG_CREATED_NEW_KEY), disposition);
    }

    void TearDown() override
    {
        // m_key stays null when CreateKey failed in SetUp, and closing is then skipped; the tree
        // delete runs either way.
        if (m_key)
            g_pRegistryApi->CloseKey(m_key);
        ::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\KvWinApiTests");
    }

    HKEY m_key = nullptr;
};

TEST_F(RegistryApiTest, ValuesAndSubKeysRoundTripAndAreCounted)
{
    // sizeof text counts the terminating null: 9 wide characters make 18 bytes, which is also the
    // longest data expected below.
    const wchar_t text[] = L"Orv port";
    ASSERT_EQ(ERROR_SUCCESS, g_pRegistryApi->SetValue(m_key, L"Name", REG_SZ, reinterpret_cast<const BYTE*>(text),
                                                      sizeof text));
    const DWORD number = 9100;
    ASSERT_EQ(ERROR_SUCCESS, g_pRegistryApi->SetValue(m_key, L"PortNumber", REG_DWORD,
                                                      reinterpret_cast<const BYTE*>(&number), sizeof number));
    HKEY child = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, g_pRegistryApi->CreateKey(m_key, L"Child", REG_OPTION_VOLATILE, KEY_ALL_ACCESS, &child,
                                                       nullptr));
    g_pRegistryApi->CloseKey(child);

    DWORD subKeys = 0, longestSubKey = 0, values = 0, longestValueName = 0, longestData = 0;
    ASSERT_EQ(ERROR_SUCCESS, g_pRegistryApi->QueryInfoKey(m_key, &subKeys, &longestSubKey, &values, &longestValueName,
                                                          &longestData));
    EXPECT_EQ(1u, subKeys);
    // Name lengths are counted in characters without the terminator, so "Child" gives 5 and
    // "PortNumber" gives 10. Data length is counted in bytes, so the 18-byte string beats the
    // 4-byte DWORD.
    EXPECT_EQ(5u, longestSubKey);
    EXPECT_EQ(2u, values);
    EXPECT_EQ(10u, longestValueName);
    EXPECT_EQ(sizeof text, longestData);

    wchar_t read[32] = {};
    DWORD type = 0, size = sizeof read;
    ASSERT_EQ(ERROR_SUCCESS, g_pRegistryApi->QueryValue(m_key, L"Name", &type, reinterpret_cast<BYTE*>(read), &size));
    EXPECT_EQ(static_cast<DWORD>(REG_SZ), type);
    EXPECT_EQ(std::wstring(text), read);

    wchar_t name[32] = {};
    // nameLength is in characters and is both input and output. Each call overwrites it, so it is
    // reset before every call.
    DWORD nameLength = 32;
    ASSERT_EQ(ERROR_SUCCESS, g_pRegistryApi->EnumKey(m_key, 0, name, &nameLength));
    EXPECT_EQ(std::wstring(L"Child"), name);
    nameLength = 32;
    // Index 1 is one past the single subkey.
    EXPECT_EQ(ERROR_NO_MORE_ITEMS, g_pRegistryApi->EnumKey(m_key, 1, name, &nameLength));

    DWORD enumerated = 0;
    for (DWORD index = 0;; ++index)
    {
        nameLength = 32;
        // size is in bytes and is also overwritten by each call. Resetting both keeps a short
        // earlier value from making a later call fail with a too-small buffer.
        size = sizeof read;
        const LONG result = g_pRegistryApi->EnumValue(m_key, index, name, &nameLength, &type,
                                                      reinterpret_cast<BYTE*>(read), &size);
        if (result == ERROR_NO_MORE_ITEMS)
            break;
        ASSERT_EQ(ERROR_SUCCESS, result);
        ++enumerated;
    }
    EXPECT_EQ(2u, enumerated);

    EXPECT_EQ(ERROR_SUCCESS, g_pRegistryApi->DeleteValue(m_key, L"Name"));
    // Null type, data and size pointers ask only whether the value exists.
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, g_pRegistryApi->QueryValue(m_key, L"Name", nullptr, nullptr, nullptr));
    EXPECT_EQ(ERROR_SUCCESS, g_pRegistryApi->DeleteKey(m_key, L"Child"));

    HKEY reopened = nullptr;
    // ERROR_FILE_NOT_FOUND from OpenKey shows that DeleteKey removed Child rather than leaving it
    // in place.
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, g_pRegistryApi->OpenKey(m_key, L"Child", KEY_READ, &reopened));
}

} // namespace
