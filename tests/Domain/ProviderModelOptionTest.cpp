/*
 * Pins the JSON form of one model offered by a provider: id and displayName are required, while
 * capabilities and parameters are optional and left out when absent. decodeJSONStrict returns the
 * value directly and throws when a required key is missing.
 */
#include "Domain/ProviderModelOption.h"
#include "Platform/Json.h"

#include <gtest/gtest.h>

namespace vellicor {
namespace {

TEST(ProviderModelOptionTest, JSONForm) {
    const auto minimal = decodeJSONStrict<ProviderModelOption>(R"({"id": "m", "displayName": "M"})");
    EXPECT_EQ(minimal, (ProviderModelOption{"m", "M", std::nullopt, std::nullopt}));
    // The exact text is compared, so key order matters: keys come out alphabetically, whatever
    // order they were read in.
    EXPECT_EQ(encodeJSON(minimal), R"({"displayName":"M","id":"m"})");

    ModelRequestParameters parameters;
    // Only this parameter is set, and only it appears in the nested object.
    parameters.omitTemperature = true;
    const ProviderModelOption full{"m", "M", std::vector<std::string>{"vision"}, parameters};
    EXPECT_EQ(
        encodeJSON(full),
        R"({"capabilities":["vision"],"displayName":"M","id":"m","parameters":{"omitTemperature":true}})");
    EXPECT_EQ(decodeJSONStrict<ProviderModelOption>(encodeJSON(full)), full);

    EXPECT_THROW(decodeJSONStrict<ProviderModelOption>(R"({"id": "m"})"), JSONDecodeError);
    EXPECT_THROW(decodeJSONStrict<ProviderModelOption>(R"({"displayName": "M"})"), JSONDecodeError);
}

} // namespace
} // namespace vellicor
