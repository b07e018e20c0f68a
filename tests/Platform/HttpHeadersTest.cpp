/*
 * Pins how HttpHeaders finds, replaces and removes fields when the letter case of a name differs,
 * and which names isCredentialHeader picks out. The first test changes one list step by step, so
 * its later checks depend on the calls before them. The second runs a table of names and traces
 * the name, so a failing row can be told apart.
 */
#include "Platform/HttpHeaders.h"

#include <gtest/gtest.h>

#include <array>

namespace vellicor {
namespace {

TEST(HttpHeadersTest, NamesCompareWithoutLetterCase) {
    HttpHeaders headers{{"Content-Type", "text/plain"}, {"set-cookie", "a=1"}, {"Set-Cookie", "b=2"}};

    EXPECT_EQ(headers.value("content-type"), "text/plain");
    EXPECT_EQ(headers.values("SET-COOKIE"), (std::vector<std::string>{"a=1", "b=2"}));
    EXPECT_FALSE(headers.value("Accept").has_value());

    // Two fields match this name. set folds them into one, so the list goes from three fields to
    // two, and the remove below leaves one.
    headers.set("SET-COOKIE", "c=3");
    EXPECT_EQ(headers.values("set-cookie"), std::vector<std::string>{"c=3"});
    // The replaced field keeps its place and takes the new spelling.
    EXPECT_EQ(headers.entries()[1], (HttpHeader{"SET-COOKIE", "c=3"}));

    headers.remove("CONTENT-type");
    EXPECT_FALSE(headers.contains("Content-Type"));
    EXPECT_EQ(headers.entries().size(), 1u);
}

TEST(HttpHeadersTest, CredentialFieldsAreRecognisedByName) {
    struct Case {
        const char* name;
        bool credential;
    };
    const std::array cases = {
        Case{"Authorization", true},
        Case{"proxy-authorization", true},
        Case{"Cookie", true},
        Case{"x-api-key", true},
        Case{"Zotero-API-Key", true},
        Case{"X-Auth-Token", true},
        Case{"ChatGPT-Account-Id", false},
        Case{"Accept", false},
        Case{"Content-Type", false},
        Case{"User-Agent", false},
        Case{"Notion-Version", false},
        Case{"Referer", false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(isCredentialHeader(row.name), row.credential);
    }
}

} // namespace
} // namespace vellicor
