/*
 * Checks which credential kinds exist for a given model library and how a kind is written as text.
 * SharedCredentialKind::allCases depends on the library installed in ModelLibraryRegistry, so the
 * listing tests first install their own through ScopedModelLibrary, which restores the previous
 * one when the test ends. The lists are sorted before comparison, so the order of allCases is not
 * part of what is checked.
 */
#include "Domain/SharedCredentialKind.h"

#include "Domain/LLMProvider.h"
#include "Domain/ModelLibraryDocument.h"
#include "Platform/Json.h"
#include "Platform/ResourceLocator.h"
#include "ScopedModelLibrary.h"

#include <algorithm>

#include <gtest/gtest.h>

namespace vellicor {
namespace {

std::vector<std::string> sortedKinds() {
    std::vector<std::string> texts;
    for (const auto& kind : SharedCredentialKind::allCases()) {
        texts.push_back(kind.rawValue);
    }
    std::sort(texts.begin(), texts.end());
    return texts;
}

// These six kinds do not come from library providers, so they remain when the library lists none.
TEST(SharedCredentialKindTest, AllCasesWithAnEmptyLibrary) {
    test::ScopedModelLibrary library(test::emptyModelLibrary());
    const std::vector<std::string> expected = {"anthropic_api_key", "chatgpt_subscription_token",
                                               "mosswick_cloud",    "notion_token",
                                               "openai_api_key",    "zotero_api_key"};
    EXPECT_EQ(sortedKinds(), expected);
}

// The shipped library adds ten kinds to the six fixed ones. A provider added to that resource with
// a credential kind of its own has to be added here too.
TEST(SharedCredentialKindTest, AllCasesWithTheShippedLibrary) {
    test::ScopedModelLibrary library(
        ModelLibraryDocument::loadShipped(ResourceLocator({VELLICOR_TEST_RESOURCES_DIR})));
    const std::vector<std::string> expected = {"anthropic_api_key", "chatgpt_subscription_token",
                                               "deepseek_api_key",  "gemini_api_key",
                                               "groq_api_key",      "kimi_api_key",
                                               "minimax_api_key",   "mosswick_cloud",
                                               "notion_token",      "ollama_api_key",
                                               "openai_api_key",    "openrouter_api_key",
                                               "qwen_api_key",      "siliconflow_api_key",
                                               "xiaomi_api_key",    "zotero_api_key"};
    EXPECT_EQ(sortedKinds(), expected);
}

// A provider id without a fixed kind gets the prefix "llm_provider.", so "my_gateway" becomes
// "llm_provider.my_gateway". The id "openai" maps to openai_api_key, which is present even without
// a library, so the count of 1 shows that the two are merged.
TEST(SharedCredentialKindTest, LibraryProvidersOutsideTheFixedListAndDuplicates) {
    test::ScopedModelLibrary library(
        {1, 1, "x", {test::sampleLibraryProvider("my_gateway"), test::sampleLibraryProvider("openai")}});
    const auto kinds = sortedKinds();
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), "llm_provider.my_gateway"), 1);
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), "openai_api_key"), 1);
}

TEST(SharedCredentialKindTest, TextForm) {
    EXPECT_FALSE(SharedCredentialKind::fromRawValue("").has_value());
    EXPECT_EQ(SharedCredentialKind::fromRawValue("notion_token"), SharedCredentialKind::notionToken());
    // JSON decoding accepts the empty text that fromRawValue turns down.
    EXPECT_EQ(decodeJSONStrict<SharedCredentialKind>("\"\"").rawValue, "");
    EXPECT_EQ(encodeJSON(SharedCredentialKind::zoteroAPIKey()), "\"zotero_api_key\"");
}

} // namespace
} // namespace vellicor
