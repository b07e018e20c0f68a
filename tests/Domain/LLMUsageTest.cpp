#include "Domain/LLMUsage.h"
#include "Platform/Json.h"

#include <gtest/gtest.h>

namespace vellicor {
namespace {

TEST(LLMUsageTest, StoredTextHasSortedCamelCaseKeys) {
    struct Case {
        const char* name;
        LLMUsage usage;
        const char* text;
    };
    const Case cases[] = {
        {"all counts", {10, 20, 30}, R"({"completionTokens":20,"promptTokens":10,"totalTokens":30})"},
        {"total only", {std::nullopt, std::nullopt, 30}, R"({"totalTokens":30})"},
        {"no counts", {}, "{}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(encodeJSON(c.usage), c.text);
        EXPECT_EQ(decodeJSON<LLMUsage>(c.text), c.usage);
    }
}

TEST(LLMUsageTest, ProviderSpellingsAreNotRead) {
    EXPECT_EQ(decodeJSON<LLMUsage>(R"({"prompt_tokens":5,"totalTokens":9})"),
              (LLMUsage{std::nullopt, std::nullopt, 9}));
    EXPECT_EQ(decodeJSON<LLMUsage>(R"({"promptTokens":null})"), LLMUsage{});
    EXPECT_EQ(decodeJSON<LLMUsage>(R"({"promptTokens":"5"})"), std::nullopt);
}

} // namespace
} // namespace vellicor
