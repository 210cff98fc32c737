// Ini files through Wine's real private-profile functions, in a folder with a non-ASCII name.

// First: the wrapper headers bring winsock2.h before windows.h.
#include "foundation/utils/tests/UtilsTestSupport.h"

#include "foundation/utils/IniFile.h"

#include <gtest/gtest.h>

using KvUtils::CIniFile;

namespace {

class IniFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_path = m_folder / L"Ger\u00e4te.ini";
        // Written as UTF-16 into a file whose name is non-ASCII; DeviceInfo holds 23 keys, with
        // Text first, Empty second, Spaced third and No at index 16.
        KvUtilsTest::WriteUtf16File(m_path,
                                    L"[DeviceInfo]\r\n"
                                    L"Text=Hello\r\n"
                                    L"Empty=\r\n"
                                    L"Spaced =  padded  \r\n"
                                    L"Umlaut=M\u00fcller \u0141\u00f3d\u017a\r\n"
                                    L"Zero=0\r\n"
                                    L"Number=42\r\n"
                                    L"Negative= -17\r\n"
                                    L"Letters=abc\r\n"
                                    L"Leading=12abc\r\n"
                                    L"Half=2.5\r\n"
                                    L"ZeroPoint=0.0\r\n"
                                    L"Exponent=-1.5e3\r\n"
                                    L"TrueCaps=TRUE\r\n"
                                    L"TrueMixed=True\r\n"
                                    L"Yes=yes\r\n"
                                    L"YesCaps=YES\r\n"
                                    L"No=No\r\n"
                                    L"FullWidth=\uff13\uff10\r\n"
                                    L"ArabicIndic=\u0663\u0660\r\n"
                                    L"Devanagari=\u0969\u0966\r\n"
                                    L"DigitThenFullWidth=3\uff10\r\n"
                                    L"Huge=99999999999\r\n"
                                    L"FullWidthFraction=\uff12.5\r\n"
                                    L"[Other]\r\n"
                                    L"Text=Other section\r\n");
        // The file exists here, but a later test shows SetFileName also succeeds for a file not
        // yet created.
        ASSERT_TRUE(m_ini.SetFileName(m_path));
    }

    KvUtilsTest::ScratchFolder m_folder;
    std::wstring m_path;
    CIniFile m_ini;
};

TEST_F(IniFileTest, Strings)
{
    struct Case {
        const char* proves;
        const wchar_t* section;
        const wchar_t* key;
        bool found;
        const wchar_t* value;
    } const cases[] = {
        {"plain value", L"DeviceInfo", L"Text", true, L"Hello"},
        {"section and key match without case", L"deviceinfo", L"TEXT", true, L"Hello"},
        {"same key in another section", L"Other", L"Text", true, L"Other section"},
        {"blanks around key and value are trimmed", L"DeviceInfo", L"Spaced", true, L"padded"},
        {"non-ASCII value", L"DeviceInfo", L"Umlaut", true, L"M\u00fcller \u0141\u00f3d\u017a"},
        {"empty value reads as absent", L"DeviceInfo", L"Empty", false, L""},
        {"missing key", L"DeviceInfo", L"Missing", false, L""},
        {"missing section", L"Nowhere", L"Text", false, L""},
    };
    for (const Case& c : cases) {
        // Both outputs are seeded: ReadString must overwrite its output even on failure, while
        // GetString must leave it alone unless the key is found; an empty value counts as absent
        // for both.
        std::wstring read = L"previous";
        EXPECT_EQ(m_ini.ReadString(c.section, c.key, read), c.found) << c.proves;
        EXPECT_EQ(read, c.value) << c.proves << ": ReadString always replaces the output";

        std::wstring got = L"previous";
        EXPECT_EQ(m_ini.GetString(c.section, c.key, got), c.found) << c.proves;
        EXPECT_EQ(got, c.found ? std::wstring(c.value) : std::wstring(L"previous"))
            << c.proves << ": GetString replaces the output only on success";
    }
}

TEST_F(IniFileTest, Numbers)
{
    struct Case {
        const char* proves;
        const wchar_t* key;
        bool intOk;
        int intValue;
    } const ints[] = {
        {"zero written as 0", L"Zero", true, 0},
        {"positive", L"Number", true, 42},
        {"negative with leading blank", L"Negative", true, -17},
        {"letters give false and 0", L"Letters", false, 0},
        {"leading digits", L"Leading", true, 12},
        // The run-time library's wcstol reads other scripts' digits as numbers (full-width "30" is
        // 30); in an ini file only ASCII digits count.
        {"full-width digits are no digits", L"FullWidth", false, 0},
        {"Arabic-Indic digits are no digits", L"ArabicIndic", false, 0},
        {"Devanagari digits are no digits", L"Devanagari", false, 0},
        {"the number ends at a full-width digit", L"DigitThenFullWidth", true, 3},
        {"above 32 bits gives the largest int", L"Huge", true, 2147483647},
        {"missing key leaves the output", L"Missing", false, 77},
        {"empty value leaves the output", L"Empty", false, 77},
    };
    // The seed 77 separates two failures: a missing or empty key leaves the output, while text
    // with no leading ASCII digit writes 0 and returns false.
    for (const Case& c : ints) {
        int value = 77;
        EXPECT_EQ(m_ini.GetInt(L"DeviceInfo", c.key, value), c.intOk) << c.proves;
        // Leading digits are read and the rest ignored, so 12abc gives 12 and 3 followed by a
        // full-width digit gives 3; an out-of-range number is clamped to the largest int and still
        // reports success.
        EXPECT_EQ(value, c.intValue) << c.proves;
    }

    struct DoubleCase {
        const char* proves;
        const wchar_t* key;
        bool ok;
        double value;
    } const doubles[] = {
        {"fraction", L"Half", true, 2.5},
        {"zero not written as 0 is false", L"ZeroPoint", false, 0.0},
        {"exponent", L"Exponent", true, -1500.0},
        {"0", L"Zero", true, 0.0},
        {"letters", L"Letters", false, 0.0},
        {"full-width digits are no digits", L"FullWidthFraction", false, 0.0},
    };
    for (const DoubleCase& c : doubles) {
        // Seeded with 9.0; every case writes its output, and 0.0 returns false because a zero
        // result counts as success only when the text is exactly 0.
        double value = 9.0;
        EXPECT_EQ(m_ini.GetDouble(L"DeviceInfo", c.key, value), c.ok) << c.proves;
        EXPECT_DOUBLE_EQ(value, c.value) << c.proves;
    }
}

TEST_F(IniFileTest, BooleansAndYesNo)
{
    struct Case {
        const char* proves;
        const wchar_t* key;
        bool found;
        bool boolValue;
        int yesNo;
    } const cases[] = {
        {"TRUE upper case", L"TrueCaps", true, true, 0},
        {"True mixed case", L"TrueMixed", true, true, 0},
        {"yes is not true", L"Yes", true, false, 1},
        {"YES upper case", L"YesCaps", true, false, 1},
        {"No", L"No", true, false, 0},
        {"missing leaves the outputs", L"Missing", false, true, 5},
    };
    for (const Case& c : cases) {
        // Both outputs are seeded: GetBool accepts only true, in any case, and GetYesNo gives 1
        // only for yes, in any case, yet both still report found for other text; a missing key
        // leaves both outputs untouched.
        bool flag = true;
        int yesNo = 5;
        EXPECT_EQ(m_ini.GetBool(L"DeviceInfo", c.key, flag), c.found) << c.proves;
        EXPECT_EQ(m_ini.GetYesNo(L"DeviceInfo", c.key, yesNo), c.found) << c.proves;
        EXPECT_EQ(flag, c.boolValue) << c.proves;
        EXPECT_EQ(yesNo, c.yesNo) << c.proves;
    }
}

TEST_F(IniFileTest, WritesReadBack)
{
    struct Case {
        const char* proves;
        bool (*write)(CIniFile&);
        const wchar_t* text;
    } const cases[] = {
        {"SetBool true", [](CIniFile& f) { return f.SetBool(L"W", L"K", true); }, L"true"},
        {"SetBool false", [](CIniFile& f) { return f.SetBool(L"W", L"K", false); }, L"false"},
        {"SetYesNo 1", [](CIniFile& f) { return f.SetYesNo(L"W", L"K", 1); }, L"Yes"},
        {"SetYesNo 2 is No", [](CIniFile& f) { return f.SetYesNo(L"W", L"K", 2); }, L"No"},
        {"SetInt negative", [](CIniFile& f) { return f.SetInt(L"W", L"K", -2147483647 - 1); }, L"-2147483648"},
        {"SetDouble six decimals", [](CIniFile& f) { return f.SetDouble(L"W", L"K", 2.5); }, L"2.500000"},
        {"SetString non-ASCII", [](CIniFile& f) { return f.SetString(L"W", L"K", L"\u00e4\u00f6\u00fc"); },
         L"\u00e4\u00f6\u00fc"},
        {"WriteString", [](CIniFile& f) { return f.WriteString(L"W", L"K", L"v"); }, L"v"},
    };
    // Every case writes the same W/K key, so each write replaces the one before; SetYesNo writes
    // Yes only for 1, and the minimum int is built as -2147483647 - 1 because 2147483648 does not
    // fit in an int literal.
    for (const Case& c : cases) {
        EXPECT_TRUE(c.write(m_ini)) << c.proves;
        std::wstring read;
        m_ini.ReadString(L"W", L"K", read);
        EXPECT_EQ(read, c.text) << c.proves;
    }
}

TEST_F(IniFileTest, DeleteKeyAndSection)
{
    // A null value removes the key, while DeleteKey with a null key removes the whole section;
    // other keys and sections stay.
    EXPECT_TRUE(m_ini.WriteValue(L"DeviceInfo", L"Text", nullptr));
    std::wstring value;
    EXPECT_FALSE(m_ini.ReadString(L"DeviceInfo", L"Text", value));
    EXPECT_TRUE(m_ini.ReadString(L"DeviceInfo", L"Number", value));
    EXPECT_TRUE(m_ini.DeleteKey(L"DeviceInfo", L"Number"));
    EXPECT_FALSE(m_ini.ReadString(L"DeviceInfo", L"Number", value));
    EXPECT_TRUE(m_ini.DeleteKey(L"Other", nullptr));
    EXPECT_FALSE(m_ini.ReadString(L"Other", L"Text", value));
    EXPECT_TRUE(m_ini.ReadString(L"DeviceInfo", L"Zero", value)) << "other sections stay";
}

TEST_F(IniFileTest, LongValueIsReadInFull)
{
    // Lengths just below, at and past 512, plus one far beyond, must each come back whole; every
    // pass overwrites the same key.
    for (size_t length : {510u, 511u, 512u, 2000u}) {
        const std::wstring longValue(length, L'x');
        ASSERT_TRUE(m_ini.SetString(L"Long", L"Value", longValue));
        std::wstring read;
        EXPECT_TRUE(m_ini.ReadString(L"Long", L"Value", read));
        EXPECT_EQ(read.size(), length);
    }
}

TEST_F(IniFileTest, KeyNamesOfASectionInFileOrder)
{
    // Names come back in file order, a key with an empty value included; an absent section gives
    // an empty list.
    EXPECT_EQ(m_ini.GetKeyNames(L"Other"), std::vector<std::wstring>{L"Text"});
    const std::vector<std::wstring> names = m_ini.GetKeyNames(L"DeviceInfo");
    ASSERT_EQ(names.size(), 23u);
    EXPECT_EQ(names[0], L"Text");
    EXPECT_EQ(names[1], L"Empty"); // a key without a value is still a key
    EXPECT_EQ(names[2], L"Spaced");
    EXPECT_EQ(names[16], L"No");
    EXPECT_TRUE(m_ini.GetKeyNames(L"Absent").empty());
    // More names than the first read's buffer holds.
    for (int key = 0; key < 200; ++key)
        ASSERT_TRUE(m_ini.SetInt(L"Many", std::to_wstring(key).c_str(), key));
    const std::vector<std::wstring> many = m_ini.GetKeyNames(L"Many");
    ASSERT_EQ(many.size(), 200u);
    EXPECT_EQ(many[199], L"199");
}

TEST_F(IniFileTest, MissingFileReadsEmptyAndIsCreatedByTheFirstWrite)
{
    CIniFile fresh;
    const std::wstring path = m_folder / L"new\u00df.ini";
    ASSERT_TRUE(fresh.SetFileName(path));
    std::wstring value;
    // Reading a file that does not exist fails without creating it; the first write creates it.
    EXPECT_FALSE(fresh.ReadString(L"S", L"K", value));
    EXPECT_EQ(GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(fresh.SetInt(L"S", L"K", 5));
    EXPECT_NE(GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES);
    int number = 0;
    EXPECT_TRUE(fresh.GetInt(L"S", L"K", number));
    EXPECT_EQ(number, 5);
}

TEST_F(IniFileTest, NarrowCallsReachTheSameFileAsTheWideCalls)
{
    // The folder and file names hold characters that a byte-wise narrowing of the path would mangle.
    std::string narrow;
    // The narrow calls must reach the same UTF-16 file under its non-ASCII path, and a narrow
    // write must read back through the wide calls.
    EXPECT_TRUE(m_ini.GetStringA("DeviceInfo", "Text", narrow));
    EXPECT_EQ(narrow, "Hello");
    EXPECT_TRUE(m_ini.SetStringA("Narrow", "Key", "written narrow"));
    std::wstring wide;
    EXPECT_TRUE(m_ini.ReadString(L"Narrow", L"Key", wide));
    EXPECT_EQ(wide, L"written narrow");
    narrow = "previous";
    EXPECT_FALSE(m_ini.GetStringA("DeviceInfo", "Empty", narrow));
    EXPECT_EQ(narrow, "") << "like ReadString, the narrow read always replaces the output";
}

TEST_F(IniFileTest, FileName)
{
    CIniFile ini;
    // An empty name is rejected and leaves the name empty; a relative name is accepted and stored
    // exactly as given.
    EXPECT_FALSE(ini.SetFileName(L""));
    EXPECT_EQ(ini.GetFileName(), L"");
    EXPECT_TRUE(ini.SetFileName(L"relative.ini"));
    EXPECT_EQ(ini.GetFileName(), L"relative.ini");
}

} // namespace
