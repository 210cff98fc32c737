// Request parameters: extra headers in wire order, the nonce count and client nonce, method texts.
#include <gtest/gtest.h>

#include "io/httpclient/HttpNavigateParams.h"

using namespace KvIOStack;

namespace {

// A default-constructed object describes a GET with an empty URI, no extra headers, no
// authentication scheme, no authentication tried yet and a data length of zero.
TEST(NavigateParams, NewObjectDescribesAnEmptyGet)
{
    CHTTPNavigateParams params;
    EXPECT_STREQ(L"", params.GetURI());
    EXPECT_EQ(AuthSchemeNone, params.GetAuthScheme());
    EXPECT_FALSE(params.TriedAuthenticating());
    EXPECT_STREQ(L"", params.GetExtraHeaders());
    EXPECT_EQ(HTTPMethodGet, params.GetHTTPRequestMethod());
    EXPECT_EQ(0u, params.GetDataLength(nullptr));
}

TEST(NavigateParams, ExtraHeaderTextIsParsedAddedAndCleared)
{
    CHTTPNavigateParams params;
    // The spaces after the colon and the trailing CRLF are not part of the stored value.
    params.SetExtraHeaders(L"If-None-Match:   \"abc\"\r\n");
    EXPECT_STREQ(L"\"abc\"", params.GetExtraHeader(L"If-None-Match"));
    // A second call adds to the headers already held instead of replacing them, and a last line
    // without CRLF is still read.
    params.SetExtraHeaders(L"X-Last: without line end");
    EXPECT_STREQ(L"\"abc\"", params.GetExtraHeader(L"If-None-Match"));
    EXPECT_STREQ(L"without line end", params.GetExtraHeader(L"X-Last"));
    // Empty text clears every extra header, so each lookup then returns null.
    params.SetExtraHeaders(L"");
    EXPECT_EQ(nullptr, params.GetExtraHeader(L"If-None-Match"));
    EXPECT_EQ(nullptr, params.GetExtraHeader(L"X-Last"));
}

TEST(NavigateParams, ExtraHeadersAreWrittenInOrdinalOrder)
{
    // Headers come out sorted by ordinal comparison of their names: 'A' < 'H' < 'I', and "HOST"
    // sorts before "Host" because 'O' has a lower code than 'o', so names that differ only in case
    // stay two headers.
    CHTTPNavigateParams params;
    params.AddExtraHeader(L"If-None-Match", L"\"e\"");
    params.AddExtraHeader(L"Host", L"lower");
    params.AddExtraHeader(L"HOST", L"upper");
    params.AddExtraHeader(L"Authorization", L"Basic x");
    EXPECT_STREQ(L"Authorization: Basic x\r\nHOST: upper\r\nHost: lower\r\nIf-None-Match: \"e\"\r\n",
                 params.GetExtraHeaders());
}

TEST(NavigateParams, NonceCountAndClientNonce)
{
    CHTTPNavigateParams params;
    // The count starts at zero, and each call raises it and returns it padded to eight digits.
    EXPECT_STREQ(L"00000001", params.IncrNonceCount());
    EXPECT_STREQ(L"00000002", params.IncrNonceCount());
    params.ResetNonceCount();
    EXPECT_STREQ(L"00000001", params.IncrNonceCount());
    // The first call makes a client nonce and later calls return the same one; after it is set
    // empty, the next call makes a non-empty one again.
    const std::wstring first = params.GetCNonce();
    EXPECT_FALSE(first.empty());
    EXPECT_EQ(first, params.GetCNonce());
    params.SetCNonce(L"");
    EXPECT_FALSE(std::wstring(params.GetCNonce()).empty());
}

TEST(NavigateParams, MethodTexts)
{
    // Each text ends with a space, and its index is the method's enum value from 0 to 4.
    const wchar_t* texts[] = {L"GET ", L"PUT ", L"POST ", L"DELETE ", L"HEAD "};
    CHTTPNavigateParams params;
    for (int method = 0; method <= 4; ++method) {
        params.SetHTTPRequestMethod(static_cast<EHTTPRequestMethod>(method));
        std::wstring text;
        ASSERT_TRUE(params.GetHTTPMethodText(text));
        EXPECT_EQ(texts[method], text);
    }
    // The value 5 names no method, so the call returns false and leaves the caller's string as it
    // was.
    params.SetHTTPRequestMethod(static_cast<EHTTPRequestMethod>(5));
    std::wstring untouched = L"keep";
    EXPECT_FALSE(params.GetHTTPMethodText(untouched));
    EXPECT_EQ(L"keep", untouched);
}

} // namespace
