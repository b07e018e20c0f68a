/*
 * Fixes the JSON form of LLMExecutionPolicy: its exact keys and values, a strict round trip, and a
 * failure when a key is missing.
 */
#include "Domain/LLMExecutionPolicy.h"
#include "Platform/Json.h"

#include <gtest/gtest.h>

namespace vellicor {
namespace {

TEST(LLMExecutionPolicyTest, JSONForm) {
    const LLMExecutionPolicy policy{3.0, 3, 1, 90.0, 3, 300.0};
    const auto json = toJSON(policy);
    EXPECT_EQ(json, Json::parse(R"({"dispatchIntervalSeconds": 3.0, "maxAttemptsPerEndpoint": 3,
        "maxRepairAttempts": 1, "requestTimeoutSeconds": 90.0, "circuitBreakerThreshold": 3,
        "cooldownSeconds": 300.0})"));
    EXPECT_EQ(decodeJSONStrict<LLMExecutionPolicy>(encodeJSON(policy)), policy);
    // Each pass drops one key from a fresh copy, so giving a field a default on reading would fail
    // here.
    for (auto it = json.begin(); it != json.end(); ++it) {
        SCOPED_TRACE(it.key());
        Json missing = json;
        missing.erase(it.key());
        EXPECT_THROW(jsonValue<LLMExecutionPolicy>(missing), JSONDecodeError);
    }
}

} // namespace
} // namespace vellicor
