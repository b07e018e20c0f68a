/*
 * Checks that formURLEncoded keeps the order of the fields and percent-encodes the UTF-8 bytes of
 * reserved and non-ASCII characters.
 */
#include "Platform/HttpRequestBody.h"

#include <gtest/gtest.h>

namespace vellicor {
namespace {

TEST(HttpRequestBodyTest, FormFieldsKeepOnlyUnreservedCharacters) {
    // A space becomes %20 rather than a plus sign, and 中 becomes three escapes, one per byte.
    EXPECT_EQ(formURLEncoded({{"grant_type", "authorization_code"},
                              {"redirect_uri", "http://127.0.0.1:1455/auth/callback"},
                              {"scope", "openid profile"},
                              {"name~.-", "a+b&c=d 中"}}),
              "grant_type=authorization_code&redirect_uri=http%3A%2F%2F127.0.0.1%3A1455%2Fauth%2Fcallback"
              "&scope=openid%20profile&name~.-=a%2Bb%26c%3Dd%20%E4%B8%AD");
    EXPECT_EQ(formURLEncoded({}), "");
}

} // namespace
} // namespace vellicor
