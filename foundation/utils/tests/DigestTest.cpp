// HTTP Digest responses through the system's cryptographic provider, against RFC 2617's worked
// example and responses computed independently with Python's hashlib at build time.

#include "foundation/utils/MD5.h"

#include <gtest/gtest.h>

#include "foundation/utils/tests/DigestVectors.h"

namespace {

// The seven-argument form takes nonce, client nonce, user, realm, password, qop and uri in that
// order, the same order as the first seven fields passed in the next test.
TEST(DigestTest, Rfc2617WorkedExample)
{
    const KvUtils::MD5 digest(L"dcd98b7102dd2f0e8b11d0f600bfb0c093", L"0a4f113b", L"Mufasa", L"testrealm@host.com",
                              L"Circle Of Life", L"auth", L"/dir/index.html");
    EXPECT_EQ(digest.GetHexDigest(), L"6629fae49393a05397450978507c4ef1");
}

TEST(DigestTest, MatchesAnIndependentComputation)
{
    for (const DigestVector& v : kDigestVectors) {
        // The ten-argument form adds method, nc and body after the seven shared fields; each
        // vector's name is streamed so a failing vector can be identified.
        const KvUtils::MD5 digest(v.nonce, v.cnonce, v.user, v.realm, v.password, v.qop, v.uri, v.method, v.nc, v.body);
        EXPECT_EQ(digest.GetHexDigest(), v.expected) << v.name;
    }
}

TEST(DigestTest, MissingRequiredTextGivesNoDigest)
{
    const wchar_t* full[7] = {L"n", L"c", L"u", L"r", L"p", L"auth", L"/"};
    // Each pass replaces exactly one of the seven arguments with null, so seven digests are built
    // and each must come out empty; the streamed index names the nulled argument.
    for (int missing = 0; missing < 7; ++missing) {
        const wchar_t* a[7];
        for (int i = 0; i < 7; ++i) a[i] = i == missing ? nullptr : full[i];
        const KvUtils::MD5 digest(a[0], a[1], a[2], a[3], a[4], a[5], a[6]);
        EXPECT_EQ(digest.GetHexDigest(), L"") << "argument " << missing;
    }
}

} // namespace
