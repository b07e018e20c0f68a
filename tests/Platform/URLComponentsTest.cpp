/*
 * Checks how a URL is split into parts, joined again by string(), and how query items and paths
 * are encoded. The parts keep the spelling of the input, while normalizedHost gives a separate
 * form of the host. Invalid characters after the authority are encoded, but a bad scheme, host or
 * port makes the parse fail as a whole.
 */
#include "Platform/URLComponents.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace vellicor {
namespace {

TEST(URLComponentsTest, ParsesEveryPart) {
    const auto parsed = URLComponents::parse("https://user:pw@Example.org:8443/a/b.pdf?x=1&y=%20#frag");
    // Ends the test on failure, because the lines below dereference the result.
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->scheme, "https");
    EXPECT_EQ(parsed->user, "user");
    EXPECT_EQ(parsed->password, "pw");
    EXPECT_EQ(parsed->host, "Example.org");
    EXPECT_EQ(parsed->normalizedHost(), "example.org");
    EXPECT_EQ(parsed->port, 8443);
    EXPECT_EQ(parsed->path, "/a/b.pdf");
    // Escapes are kept as written, which lets string() give back the input exactly.
    EXPECT_EQ(parsed->query, "x=1&y=%20");
    EXPECT_EQ(parsed->fragment, "frag");
    EXPECT_EQ(parsed->string(), "https://user:pw@Example.org:8443/a/b.pdf?x=1&y=%20#frag");

    const auto ipv6 = URLComponents::parse("http://[2001:DB8::1]:80/");
    ASSERT_TRUE(ipv6);
    // The brackets are part of host and return in the joined text; normalizedHost drops them as
    // well as lower-casing the digits.
    EXPECT_EQ(ipv6->host, "[2001:DB8::1]");
    EXPECT_EQ(ipv6->normalizedHost(), "2001:db8::1");
    EXPECT_EQ(ipv6->string(), "http://[2001:DB8::1]:80/");
}

TEST(URLComponentsTest, EncodesInvalidCharactersOutsideTheAuthorityAndRefusesThemInside) {
    struct Case {
        const char* input;
        std::optional<std::string> expected;
    };
    // A percent sign that starts no escape becomes %25, and é becomes one escape for each of its
    // two UTF-8 bytes. A relative or empty text is accepted without a host.
    const Case cases[] = {
        {"https://example.org/a b/\xC3\xA9.pdf?q=a b#x y",
         "https://example.org/a%20b/%C3%A9.pdf?q=a%20b#x%20y"},
        {"https://example.org/100%/x", "https://example.org/100%25/x"},
        {"https://example.org/a{b}|c", "https://example.org/a%7Bb%7D%7Cc"},
        {"https://exa mple.org/", std::nullopt},
        {"https://ex\xC3\xA4mple.org/", std::nullopt},
        {"https://example.org:8x/", std::nullopt},
        {"https://[::1/", std::nullopt},
        {"1http://example.org/", std::nullopt},
        {"relative/path?q", "relative/path?q"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        const auto parsed = URLComponents::parse(c.input);
        EXPECT_EQ(parsed ? std::optional(parsed->string()) : std::nullopt, c.expected);
    }
}

TEST(URLComponentsTest, QueryItemsEncodeTheirDelimiters) {
    // Inside a value, & and = and + and # must be escaped, or they would be read as part of the
    // query's own structure. The colon and the comma stay readable.
    EXPECT_EQ(encodedQuery({{"filter", "type:article,primary_topic.id:T10"},
                            {"search", "\"deep learning\" AND NOT \"x&y=z+1#\""},
                            {"per-page", "100"}}),
              "filter=type:article,primary_topic.id:T10&search=%22deep%20learning%22%20AND%20NOT%20%22x%26y%"
              "3Dz%2B1%"
              "23%22&per-page=100");
    // A slash is allowed by this character set, but ? and # would end the path and a lone % would
    // start an escape, so all three are encoded.
    EXPECT_EQ(percentEncoded("10.1002/(SICI)<1>?#%", urlPathAllowedCharacters),
              "10.1002/(SICI)%3C1%3E%3F%23%25");
}

} // namespace
} // namespace vellicor
