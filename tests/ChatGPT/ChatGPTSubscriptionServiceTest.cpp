#include "ChatGPT/ChatGPTSubscriptionService.h"

#include "Platform/AppError.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace vellicor {
namespace {

TEST(ChatGPTSubscriptionServiceTest, AccessTokenCheck) {
    std::string cjk;
    for (int i = 0; i < 16384; ++i) {
        cjk += "\u4E2D"; // three bytes, one character
    }
    const struct {
        const char* name;
        std::string token;
        std::optional<std::string> expected; // nothing: refused
    } cases[] = {
        {"plain", "eyJ.abc-_", "eyJ.abc-_"},
        {"surrounded by blanks and line breaks", " \n\teyJ.abc \r\n", "eyJ.abc"},
        {"a space inside", "eyJ abc", std::nullopt},
        {"a tab inside", "eyJ\tabc", std::nullopt},
        {"a line break inside", "eyJ\nabc", std::nullopt},
        {"a paragraph separator inside", "eyJ\u2029abc", std::nullopt},
        {"empty", "", std::nullopt},
        {"blank", " \n ", std::nullopt},
        {"exactly the limit", std::string(16384, 'a'), std::string(16384, 'a')},
        {"one over the limit", std::string(16385, 'a'), std::nullopt},
        {"the limit counts characters", cjk, cjk},
        {"an API key", "sk-proj-abc", std::nullopt},
        {"an API key after blanks", "  sk-abc", std::nullopt},
        {"the prefix in capitals", "SK-abc", "SK-abc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.expected) {
            EXPECT_EQ(ChatGPTSubscriptionService::validatedAccessToken(c.token), *c.expected);
            continue;
        }
        try {
            (void)ChatGPTSubscriptionService::validatedAccessToken(c.token);
            ADD_FAILURE() << "accepted";
        } catch (const AppError& error) {
            EXPECT_EQ(error,
                      AppError::configuration("请输入 Sign in with ChatGPT 授权产生的 Access Token。"));
        }
    }
}

} // namespace
} // namespace vellicor
