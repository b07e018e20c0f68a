/*
 * Checks the text form in which an access grant, a device identifier and an app version travel
 * together, and the headers made from them. Reading has two levels: fromTextForm() accepts a
 * well-formed text even with blank values, while usableFromTextForm() also demands that the
 * context can be used. Text that is not such a form gives nullopt and no exception, so an ordinary
 * API key can be told apart from a context.
 */
#include "Cloud/CloudLLMAuthorizationContext.h"

#include "Platform/HttpHeaders.h"
#include "Platform/Json.h"

#include <gtest/gtest.h>

#include <string>

namespace vellicor {
namespace {

// The slash and the plus sign are there to show that escaping in the text form does not alter the
// grant.
const CloudLLMAuthorizationContext sample{"grant/with+slash", "device-1", "0.1.0"};

TEST(CloudLLMAuthorizationContextTest, TextFormHasExactlyTheThreeKeysAndDecodesBack) {
    const auto text = sample.textForm();
    const auto parsed = parseJSON(text);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(
        *parsed,
        (Json{{"access_grant", "grant/with+slash"}, {"device_id", "device-1"}, {"app_version", "0.1.0"}}));
    EXPECT_EQ(CloudLLMAuthorizationContext::fromTextForm(text), sample);
    EXPECT_EQ(CloudLLMAuthorizationContext::usableFromTextForm(text), sample);
}

// Each of the three members must be present as a string under its snake_case name; additional
// members and the order do not matter.
TEST(CloudLLMAuthorizationContextTest, ReadingTexts) {
    struct Case {
        const char* name;
        std::string text;
        std::optional<CloudLLMAuthorizationContext> expected;
    };
    // Deep enough to exhaust the stack of a parser that recursed without a limit.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    const Case cases[] = {
        {"extra member ignored, order free",
         R"({"app_version":"v","extra":[1,{}],"device_id":"d","access_grant":"g"})",
         CloudLLMAuthorizationContext{"g", "d", "v"}},
        {"escaped slash", R"({"access_grant":"a\/b","device_id":"d","app_version":"v"})",
         CloudLLMAuthorizationContext{"a/b", "d", "v"}},
        {"camel-case keys are not the text form", R"({"accessGrant":"g","deviceID":"d","appVersion":"v"})",
         std::nullopt},
        {"missing member", R"({"access_grant":"g","device_id":"d"})", std::nullopt},
        {"null member", R"({"access_grant":"g","device_id":null,"app_version":"v"})", std::nullopt},
        {"wrong type", R"({"access_grant":"g","device_id":7,"app_version":"v"})", std::nullopt},
        {"not an object", R"(["g","d","v"])", std::nullopt},
        {"empty text", "", std::nullopt},
        {"plain API key", "sk-abc123", std::nullopt},
        {"truncated", R"({"access_grant":"g","device_id":"d","app_ver)", std::nullopt},
        {"invalid UTF-8", "{\"access_grant\":\"\xff\",\"device_id\":\"d\",\"app_version\":\"v\"}",
         std::nullopt},
        {"deeply nested", deep, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CloudLLMAuthorizationContext::fromTextForm(c.text), c.expected);
    }
}

// One blank value of the three is enough to make a context unusable, and blank includes line
// breaks, tabs and the ideographic space U+3000. The text still decodes, so the two readers differ
// only in this check.
TEST(CloudLLMAuthorizationContextTest, BlankValuesStandForAMissingSignIn) {
    const CloudLLMAuthorizationContext contexts[] = {
        {"", "d", "v"}, {"g", " \n\t", "v"}, {"g", "d", "\u3000"}, {"", "", ""}};
    for (const auto& context : contexts) {
        SCOPED_TRACE(context.textForm());
        EXPECT_FALSE(context.isUsable());
        EXPECT_TRUE(CloudLLMAuthorizationContext::fromTextForm(context.textForm()));
        EXPECT_EQ(CloudLLMAuthorizationContext::usableFromTextForm(context.textForm()), std::nullopt);
    }
    EXPECT_TRUE(sample.isUsable());
}

TEST(CloudLLMAuthorizationContextTest, InvalidUTF8NeverBecomesAnotherContext) {
    // The byte C3 opens a two-byte sequence that is not completed. Putting a replacement character
    // there would yield a different grant that looks valid, so the text form becomes "{}", which
    // lacks the members and reads back as nullopt.
    const CloudLLMAuthorizationContext broken{"g\xc3", "d", "v"};
    EXPECT_EQ(broken.textForm(), "{}");
    EXPECT_EQ(CloudLLMAuthorizationContext::fromTextForm(broken.textForm()), std::nullopt);
}

TEST(CloudLLMAuthorizationContextTest, HeadersCarryTheThreeValuesEmptyOnesIncluded) {
    // The old header is spelled in lower case to show that names match regardless of case: it is
    // replaced, not joined by a second value, and the unrelated Content-Type stays.
    HttpHeaders headers{{"authorization", "Bearer old"}, {"Content-Type", "application/json"}};
    CloudLLMAuthorizationContext{"g", "", "0.1.0"}.applyTo(headers);
    EXPECT_EQ(headers.values("Authorization"), std::vector<std::string>{"Bearer g"});
    EXPECT_EQ(headers.value("X-Mosswick-Device-ID"), "");
    EXPECT_EQ(headers.value("X-Mosswick-App-Version"), "0.1.0");
    EXPECT_EQ(headers.value("Content-Type"), "application/json");
}

} // namespace
} // namespace vellicor
