#include "Domain/ModelRequestParameters.h"
#include "Platform/Json.h"

#include <gtest/gtest.h>

namespace vellicor {
namespace {

ModelRequestParameters with(void (*set)(ModelRequestParameters&)) {
    ModelRequestParameters parameters;
    set(parameters);
    return parameters;
}

TEST(ModelRequestParametersTest, ApplyRewritesTheBody) {
    struct Case {
        const char* name;
        ModelRequestParameters parameters;
        Json body;
        Json expected;
    };
    const Json base = {{"model", "m"}, {"temperature", 0.2}};
    const Case cases[] = {
        {"nothing set", {}, base, base},
        {"enableThinking false is written",
         with([](auto& p) { p.enableThinking = false; }),
         Json::object(),
         {{"enable_thinking", false}}},
        {"disableReasoning false adds nothing", with([](auto& p) { p.disableReasoning = false; }),
         Json::object(), Json::object()},
        {"disableReasoning true",
         with([](auto& p) { p.disableReasoning = true; }),
         Json::object(),
         {{"reasoning", {{"enabled", false}}}}},
        {"thinking mode replaces an existing key",
         with([](auto& p) { p.thinkingMode = "disabled"; }),
         {{"thinking", "old"}},
         {{"thinking", {{"type", "disabled"}}}}},
        {"reasoning effort",
         with([](auto& p) { p.reasoningEffort = "low"; }),
         Json::object(),
         {{"reasoning_effort", "low"}}},
        {"fixed temperature overrides",
         with([](auto& p) { p.fixedTemperature = 0.6; }),
         base,
         {{"model", "m"}, {"temperature", 0.6}}},
        {"omit wins over fixed",
         with([](auto& p) {
             p.fixedTemperature = 0.6;
             p.omitTemperature = true;
         }),
         base,
         {{"model", "m"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Json body = c.body;
        c.parameters.apply(body);
        EXPECT_EQ(body, c.expected);
    }
}

TEST(ModelRequestParametersTest, JSONRoundTrip) {
    const ModelRequestParameters full{"enabled", true, "high", true, 1.0, false};
    EXPECT_EQ(decodeJSONStrict<ModelRequestParameters>(encodeJSON(full)), full);
    EXPECT_EQ(encodeJSON(ModelRequestParameters{}), "{}");
    EXPECT_EQ(decodeJSONStrict<ModelRequestParameters>("{}"), ModelRequestParameters{});
    EXPECT_THROW(decodeJSONStrict<ModelRequestParameters>(R"({"enableThinking": "yes"})"), JSONDecodeError);
}

} // namespace
} // namespace vellicor
