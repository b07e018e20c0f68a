/*
 * Checks the pure text rules behind cloud requests: which base addresses are accepted and how
 * paths are joined to them, how path segments and queries are percent-encoded, and how snake_case
 * reply keys become camelCase. Most tests are tables in which a row pairs an input with its exact
 * result, so a new rule usually needs only a new row. The last test covers the limits on nesting
 * depth, where the converter and the parser have to agree.
 */
#include "Cloud/CloudServiceAddress.h"
#include "Cloud/SnakeCaseKeys.h"
#include "Platform/Json.h"

#include <gtest/gtest.h>

namespace vellicor {
namespace {

TEST(CloudServiceAddressTest, BaseAddresses) {
    // Accepted addresses lose outer blanks and trailing slashes, get a lower-case scheme and keep
    // their port and path. Plain http passes only for loopback hosts, and the host is compared as
    // a whole: "127.0.0.1.evil.test" merely begins like one. Ports must lie between 1 and 65535,
    // and a line break is refused because it could start a new header line.
    const struct {
        const char* base;
        std::optional<std::string> pool; // the address of "v1/llm/pool", nothing when refused
    } cases[] = {
        {"https://cloud.test", "https://cloud.test/v1/llm/pool"},
        {"https://cloud.test/", "https://cloud.test/v1/llm/pool"},
        {"  HTTPS://cloud.test:8443//  ", "https://cloud.test:8443/v1/llm/pool"},
        {"https://cloud.test/api", "https://cloud.test/api/v1/llm/pool"},
        {"https://cloud.test/api/", "https://cloud.test/api/v1/llm/pool"},
        {"https://[2001:db8::1]:443/x", "https://[2001:db8::1]:443/x/v1/llm/pool"},
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080/v1/llm/pool"},
        {"http://localhost", "http://localhost/v1/llm/pool"},
        {"http://[::1]:9", "http://[::1]:9/v1/llm/pool"},
        {"http://cloud.test", std::nullopt}, // credentials never travel in clear text
        {"http://127.0.0.1.evil.test", std::nullopt},
        {"http://10.0.0.1", std::nullopt},
        {"ftp://cloud.test", std::nullopt},
        {"cloud.test", std::nullopt},
        {"https://", std::nullopt},
        {"https://user@cloud.test", std::nullopt},
        {"https://cloud.test?x=1", std::nullopt},
        {"https://cloud.test/a?x=1", std::nullopt},
        {"https://cloud.test/#f", std::nullopt},
        {"https://cloud.test/a b", std::nullopt},
        {"https://cloud.test:0", std::nullopt},
        {"https://cloud.test:99999", std::nullopt},
        {"https://cloud.test:x", std::nullopt},
        {"https://cloud.test/a%zz", std::nullopt}, // would be sent re-encoded
        {"https://cloud.test/a|b", std::nullopt},
        {"https://clo ud.test", std::nullopt},
        {"https://cloud.test\r\nHost: x", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.base);
        const auto address = CloudServiceAddress::parse(c.base);
        // A refused address becomes nullopt, so one comparison covers both the refusal and the
        // exact joined URL.
        EXPECT_EQ(address ? std::optional(address->url("v1/llm/pool")) : std::nullopt, c.pool);
    }
    EXPECT_TRUE(CloudServiceAddress::parse(CloudServiceAddress::defaultBaseURL));
}

TEST(CloudServiceAddressTest, SegmentsAndQueries) {
    // The slash is encoded so that an identifier stays one segment, and the percent sign so that
    // text which looks encoded arrives unchanged.
    EXPECT_EQ(cloudPathSegment("a b?c/d#e%f"), "a%20b%3Fc%2Fd%23e%25f");
    EXPECT_EQ(cloudPathSegment("topic-1_x.y~z"), "topic-1_x.y~z");
    // One or two dots alone mean "this" or "the parent" level in a URL path, so they are encoded
    // although dots are otherwise left as they are; three dots have no such meaning.
    EXPECT_EQ(cloudPathSegment("."), "%2E");
    EXPECT_EQ(cloudPathSegment(".."), "%2E%2E");
    EXPECT_EQ(cloudPathSegment("..."), "...");
    // Encoding works on UTF-8 bytes: two characters of three bytes each give six escapes.
    EXPECT_EQ(cloudPathSegment("主题"), "%E4%B8%BB%E9%A2%98");
    // Pairs keep the order given, and a blank becomes %20, not a plus sign.
    EXPECT_EQ(cloudQuery({{"topic_id", "T 1&x=2"}, {"after", "0"}}), "topic_id=T%201%26x%3D2&after=0");
    EXPECT_EQ(cloudQuery({}), "");
}

TEST(SnakeCaseKeysTest, KeyConversion) {
    // Underscores at either end are kept; those between words are dropped and the next word is
    // capitalised. In "URL_list" the first word is lowered to "url", but a key without an inner
    // underscore, such as "nextCursor", is left alone.
    const struct {
        const char* key;
        const char* expected;
    } cases[] = {
        {"next_cursor", "nextCursor"},
        {"nextCursor", "nextCursor"},
        {"id", "id"},
        {"first_page", "firstPage"},
        {"balance_note", "balanceNote"},
        {"URL_list", "urlList"},
        {"a__b", "aB"},
        {"_private_key", "_privateKey"},
        {"trailing_", "trailing_"},
        {"___", "___"},
        {"", ""},
        {"has_more_items", "hasMoreItems"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(camelCaseKey(c.key), c.expected);
    }
}

// Only keys are converted, so the value "keep_me" stays. When two spellings collide, byte order
// decides: "C" sorts before "_", so nextCursor comes first and its value 2 is kept.
TEST(SnakeCaseKeysTest, ConversionReachesEveryDepthAndRefusesHostileNesting) {
    const auto converted = snakeCaseKeysConverted(
        Json::parse(R"({"outer_key":[{"inner_key":{"deep_key":1}}],"plain":"keep_me"})"));
    EXPECT_EQ(converted, Json::parse(R"({"outerKey":[{"innerKey":{"deepKey":1}}],"plain":"keep_me"})"));
    // Both spellings of one field: the first in key order is kept.
    EXPECT_EQ(snakeCaseKeysConverted(Json::parse(R"({"next_cursor":1,"nextCursor":2})")),
              Json::parse(R"({"nextCursor":2})"));

    // Built in memory, so the parser's depth limit does not apply and the converter has to refuse
    // the 300 levels itself.
    Json deep = 1;
    for (int i = 0; i < 300; ++i) {
        deep = Json::array({deep});
    }
    EXPECT_THROW(snakeCaseKeysConverted(deep), JSONDecodeError);
    EXPECT_THROW(decodeSnakeCaseReply<Json>(""), JSONDecodeError);
    // The deepest reply the parser accepts still converts; one level more is not JSON.
    const std::string deepest = std::string(maximumJSONDepth, '[') + std::string(maximumJSONDepth, ']');
    EXPECT_NO_THROW(decodeSnakeCaseReply<Json>(deepest));
    EXPECT_THROW(decodeSnakeCaseReply<Json>("[" + deepest + "]"), JSONDecodeError);
}

} // namespace
} // namespace vellicor
