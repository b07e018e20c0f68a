/*
 * Checks the temperature guidance given for a provider and model pair while a temporary model
 * library is installed. The answer is settled in order: a fixed temperature in the library entry,
 * then the Kimi K2.5 rule, then the default of 0.2 with nothing fixed. Summaries are compared as
 * whole texts.
 */
#include "Domain/LLMModelTuning.h"

#include "ScopedModelLibrary.h"

#include <gtest/gtest.h>

namespace vellicor {
namespace {

const std::string fixedSummary06 = "此模型的温度固定为 0.6。";
const std::string kimiSummary =
    "Kimi K2.5 仅支持 temperature = 1.0。应用会自动固定为 1.0，确保测试连接和正式运行成功。";
const std::string defaultSummary = "推荐温度 0.2。当前工作流以摘要、翻译、相关性判断和 JSON "
                                   "结构化输出为主，较低温度更稳定，能减少跑偏和格式错误。";

TEST(LLMModelTuningTest, TemperatureGuidance) {
    auto provider = test::sampleLibraryProvider("kimi");
    ModelRequestParameters fixed06;
    fixed06.fixedTemperature = 0.6;
    ModelRequestParameters fixedOne;
    fixedOne.fixedTemperature = 1.0;
    // This entry has request parameters but no fixed temperature, so its model gets the default
    // guidance: being listed is not enough.
    ModelRequestParameters withoutTemperature;
    withoutTemperature.enableThinking = false;
    provider.models = {
        {"fixed-model", "Fixed", std::nullopt, fixed06},
        {"Kimi-K2.5-Fixed", "Kimi fixed by library", std::nullopt, fixed06},
        {"one-model", "One", std::nullopt, fixedOne},
        {"plain-model", "Plain", std::nullopt, withoutTemperature},
    };
    // The guidance calls are not handed this library, so it must stay in scope until the loop
    // ends.
    test::ScopedModelLibrary library({1, 1, "x", {provider}});

    struct Case {
        const char* provider;
        const char* model;
        ModelTemperatureGuidance expected;
    };
    // Unlike the library match, the Kimi rule ignores case, outer blanks, a vendor prefix and a
    // suffix, and applies under other providers too. It still needs the K2.5 part, so kimi-k2 gets
    // the default. The library match also depends on the provider: fixed-model gets nothing fixed
    // under chatgpt_subscription.
    const Case cases[] = {
        {"kimi", "fixed-model", {0.6, 0.6, fixedSummary06}},
        {"kimi", "one-model", {1.0, 1.0, "此模型的温度固定为 1.0。"}},
        // The library match is exact: other case or surrounding blanks fall through.
        {"kimi", "Fixed-Model", {0.2, std::nullopt, defaultSummary}},
        {"kimi", " fixed-model", {0.2, std::nullopt, defaultSummary}},
        // A library fixed temperature wins over the Kimi rule.
        {"kimi", "Kimi-K2.5-Fixed", {0.6, 0.6, fixedSummary06}},
        {"kimi", "plain-model", {0.2, std::nullopt, defaultSummary}},
        {"kimi", "kimi-k2.5", {1.0, 1.0, kimiSummary}},
        {"openrouter", "  MoonshotAI/KIMI-K2.5-preview \n", {1.0, 1.0, kimiSummary}},
        {"chatgpt_subscription", "kimi-k2.5", {1.0, 1.0, kimiSummary}},
        {"chatgpt_subscription", "fixed-model", {0.2, std::nullopt, defaultSummary}},
        {"kimi", "kimi-k2-0905-preview", {0.2, std::nullopt, defaultSummary}},
        {"kimi", "kimi-k2", {0.2, std::nullopt, defaultSummary}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.provider) + " / " + c.model);
        EXPECT_EQ(LLMModelTuning::guidance(LLMProvider{c.provider}, c.model), c.expected);
    }
}

} // namespace
} // namespace vellicor
