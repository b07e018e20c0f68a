/*
 * Fixes the JSON form of LLMProfile: what is written, that strict reading restores it, and which
 * keys may be missing. Both profile tests start from the same sample and change one thing at a
 * time. Only baseURL may be left out, and purposes are read by their exact snake_case text.
 */
#include "Domain/LLMProfile.h"

#include "Platform/Json.h"
#include "Platform/Timestamp.h"

#include <gtest/gtest.h>

namespace vellicor {
namespace {

LLMProfile sampleProfile() {
    LLMProfile profile;
    profile.id = "2B1E6F0A-9C1D-4E5F-8A7B-0C1D2E3F4A5B";
    profile.workflowID = "WF-1";
    profile.priority = 2;
    profile.purpose = LLMProfilePurpose::fullTextAnalysis;
    profile.provider = LLMProvider{"deepseek"};
    profile.model = "deepseek-chat";
    profile.baseURL = "https://api.deepseek.com";
    profile.apiKeyRef = "shared.deepseek_api_key";
    profile.temperature = 0.2;
    profile.maxTokens = 4096;
    profile.enabled = false;
    // The 123 ms make the round trip sensitive to lost precision; a writer that cut to whole
    // seconds would fail.
    profile.createdAt = *parseTimestamp("2024-05-01T08:30:15.123Z");
    profile.updatedAt = *parseTimestamp("2024-05-02T09:00:00.000Z");
    return profile;
}

TEST(LLMProfileTest, JSONForm) {
    const auto profile = sampleProfile();
    const auto json = toJSON(profile);
    // The whole object is compared, so an added, renamed or missing key fails, while the layout of
    // the text does not matter.
    EXPECT_EQ(json, Json::parse(R"({
        "id": "2B1E6F0A-9C1D-4E5F-8A7B-0C1D2E3F4A5B", "workflowID": "WF-1", "priority": 2,
        "purpose": "full_text_analysis", "provider": "deepseek", "model": "deepseek-chat",
        "baseURL": "https://api.deepseek.com", "apiKeyRef": "shared.deepseek_api_key", "temperature": 0.2,
        "maxTokens": 4096, "enabled": false, "createdAt": "2024-05-01T08:30:15.123Z",
        "updatedAt": "2024-05-02T09:00:00.000Z"})"));
    EXPECT_EQ(decodeJSONStrict<LLMProfile>(encodeJSON(profile)), profile);

    auto withoutBase = profile;
    // An absent address leaves the key out entirely, and reading gives back an absent value, not
    // an empty string.
    withoutBase.baseURL.reset();
    EXPECT_FALSE(toJSON(withoutBase).contains("baseURL"));
    EXPECT_EQ(decodeJSONStrict<LLMProfile>(encodeJSON(withoutBase)), withoutBase);
}

TEST(LLMProfileTest, EveryOtherKeyIsRequired) {
    const auto json = toJSON(sampleProfile());
    for (auto it = json.begin(); it != json.end(); ++it) {
        // Skipped because a profile without this key reads successfully, so the expected exception
        // would not come.
        if (it.key() == "baseURL") {
            continue;
        }
        SCOPED_TRACE(it.key());
        Json missing = json;
        missing.erase(it.key());
        EXPECT_THROW(jsonValue<LLMProfile>(missing), JSONDecodeError);
    }
    Json unknownPurpose = json;
    // This is the enumerator's name in code, not its stored text abstract_analysis, so reading
    // must refuse it.
    unknownPurpose["purpose"] = "abstractAnalysis";
    EXPECT_THROW(jsonValue<LLMProfile>(unknownPurpose), JSONDecodeError);
}

TEST(LLMProfileTest, PurposeTexts) {
    EXPECT_EQ(enumText(LLMProfilePurpose::abstractAnalysis), "abstract_analysis");
    EXPECT_EQ(enumFromText<LLMProfilePurpose>("full_text_analysis"), LLMProfilePurpose::fullTextAnalysis);
    EXPECT_FALSE(enumFromText<LLMProfilePurpose>("Full_text_analysis").has_value());
}

} // namespace
} // namespace vellicor
