// Printer-given URIs are checked before they become request targets.
#include "documents/DeviceUri.h"

#include <gtest/gtest.h>

namespace {

// Checks CheckDeviceURI on a table of URIs. Plain paths, absolute URLs with a port, a query and
// percent escapes, and non-ASCII letters pass. An empty URI fails with E_INVALIDARG, and so does
// any URI holding an ASCII blank or control, DEL, a C1 control, or one of the Unicode space
// characters listed, wherever it sits.
TEST(DeviceUri, ControlCharactersAndBlanksAreRefused)
{
    // The NUL case gives the string an explicit length of 9 so the characters after the embedded
    // NUL stay in it. Built from the literal alone, the string would end at the NUL.
    struct Case {
        const char* name;
        std::wstring uri;
        HRESULT result;
    } const cases[] = {
        {"a job path", L"/Jobs/JobList/7", S_OK},
        {"an absolute URL with a port and a query", L"http://127.69.0.1:18080/Jobs/JobList/7?x=1&y=%20", S_OK},
        {"non-ASCII letters", L"/Jobs/\u00e4\u4e2d", S_OK},
        {"empty", L"", E_INVALIDARG},
        {"a blank", L"/Jobs/JobList/7 HTTP/1.1", E_INVALIDARG},
        {"a header smuggled in", L"/Jobs/JobList/7\r\nX-Evil: 1", E_INVALIDARG},
        {"a line feed alone", L"/Jobs/\n", E_INVALIDARG},
        {"a tab", L"/Jobs/\t7", E_INVALIDARG},
        {"a NUL inside", std::wstring(L"/Jobs/\0/7", 9), E_INVALIDARG},
        {"DEL", L"/Jobs/\x7f", E_INVALIDARG},
        {"a C1 control", L"/Jobs/\x85", E_INVALIDARG},
        {"a no-break space", L"/Jobs/\xa0" L"7", E_INVALIDARG},
        {"a line separator", L"/Jobs/\u2028", E_INVALIDARG},
        {"an em space, a blank on the wire", L"/Jobs/JobList/1\u2003HTTP/1.0\u2003X", E_INVALIDARG},
        {"an en quad", L"/Jobs/\u2000" L"7", E_INVALIDARG},
        {"a six-per-em space", L"/Jobs/\u2006" L"7", E_INVALIDARG},
        {"a hair space", L"/Jobs/\u200a" L"7", E_INVALIDARG},
        {"an ideographic space", L"/Jobs/\u3000" L"7", E_INVALIDARG},
        {"an ogham space mark", L"/Jobs/\u1680" L"7", E_INVALIDARG},
        {"a narrow no-break space", L"/Jobs/\u202f" L"7", E_INVALIDARG},
        {"a medium mathematical space", L"/Jobs/\u205f" L"7", E_INVALIDARG},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.result, KvDeviceModel::CheckDeviceURI(c.uri)) << c.name;
}

} // namespace
