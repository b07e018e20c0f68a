#include "Domain/LLMRequestFailure.h"

#include <gtest/gtest.h>

#include <string>

namespace vellicor {
namespace {

TEST(LLMRequestFailureTest, IsThrownAsAnExceptionWhoseDescriptionIsTheMessage) {
    const LLMRequestFailure failure("DeepSeek", "DeepSeek 请求失败（429）：慢一点", LLMErrorKind::rateLimited,
                                    true, 429, 30.0, "慢一点");
    try {
        throw failure;
    } catch (const std::exception& error) {
        EXPECT_STREQ(error.what(), "DeepSeek 请求失败（429）：慢一点");
        const auto* caught = dynamic_cast<const LLMRequestFailure*>(&error);
        ASSERT_NE(caught, nullptr);
        EXPECT_EQ(*caught, failure);
        EXPECT_EQ(caught->errorDescription(), caught->message);
    }
}

TEST(LLMRequestFailureTest, EqualityComparesEveryField) {
    const LLMRequestFailure base("P", "m", LLMErrorKind::server, true, 500, 1.5, "e");
    auto differs = [&](auto change) {
        LLMRequestFailure other = base;
        change(other);
        return !(other == base);
    };
    EXPECT_EQ(base, LLMRequestFailure(base));
    EXPECT_TRUE(differs([](auto& f) { f.providerName = "Q"; }));
    EXPECT_TRUE(differs([](auto& f) { f.message = "n"; }));
    EXPECT_TRUE(differs([](auto& f) { f.errorKind = LLMErrorKind::network; }));
    EXPECT_TRUE(differs([](auto& f) { f.retryable = false; }));
    EXPECT_TRUE(differs([](auto& f) { f.statusCode.reset(); }));
    EXPECT_TRUE(differs([](auto& f) { f.retryAfterSeconds = 2.0; }));
    EXPECT_TRUE(differs([](auto& f) { f.sanitizedExcerpt.reset(); }));
}

} // namespace
} // namespace vellicor
