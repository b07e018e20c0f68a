/*
 * Checks what LLMProvider derives from a bare id: name, default address, credential needs, model
 * catalog and the list of selectable providers. Answers combine the currently installed model
 * library with fixed rules for certain ids. An empty, a shipped and a hand-made library are
 * installed in turn to tell the two sources apart, and each must be in place before the lookups.
 * The last test covers the text and JSON form, which needs no library.
 */
#include "Domain/LLMProvider.h"

#include "Domain/ModelLibraryDocument.h"
#include "Platform/Json.h"
#include "Platform/ResourceLocator.h"
#include "ScopedModelLibrary.h"

#include <gtest/gtest.h>

namespace vellicor {
namespace {

using test::emptyModelLibrary;
using test::sampleLibraryProvider;
using test::ScopedModelLibrary;

// Reads the library from a resource directory set at build time, so the tests follow its content
// instead of a copy kept here.
ModelLibraryDocument shippedLibrary() {
    return ModelLibraryDocument::loadShipped(ResourceLocator({VELLICOR_TEST_RESOURCES_DIR}));
}

struct Expectation {
    const char* id;
    std::string displayName;
    std::string baseURL;
    bool requiresCredential;
    std::string credentialKind;
    std::size_t catalogSize;
};

// Uses EXPECT throughout, so one wrong field does not hide the others, and the trace names the id
// at fault.
void expectMetadata(const Expectation& e) {
    SCOPED_TRACE(e.id);
    const LLMProvider provider{e.id};
    EXPECT_EQ(provider.displayName(), e.displayName);
    EXPECT_EQ(provider.defaultBaseURL(), e.baseURL);
    EXPECT_EQ(provider.requiresCredential(), e.requiresCredential);
    EXPECT_EQ(provider.credentialKind().rawValue, e.credentialKind);
    EXPECT_EQ(provider.catalog().size(), e.catalogSize);
}

TEST(LLMProviderTest, MetadataWithAnEmptyLibrary) {
    // With nothing in the library, every answer below comes from a fixed rule or a fallback.
    ScopedModelLibrary library(emptyModelLibrary());
    // An id without a rule of its own, such as my_gateway, falls back to the id as its name, an
    // empty address, a required credential and the kind "llm_provider." plus the id. The ids
    // deepseek and ollama keep the shorter "_api_key" kind even without a library entry, and
    // ollama needs no credential.
    const Expectation expectations[] = {
        {"openai", "OpenAI（旧配置）", "https://api.openai.com/v1", true, "openai_api_key", 0},
        {"anthropic", "Claude（旧配置）", "https://api.anthropic.com", true, "anthropic_api_key", 0},
        {"ollama", "ollama", "", false, "ollama_api_key", 0},
        {"deepseek", "deepseek", "", true, "deepseek_api_key", 0},
        {"my_gateway", "my_gateway", "", true, "llm_provider.my_gateway", 0},
        {"chatgpt_subscription", "ChatGPT 订阅账户", "https://api.openai.com/v1", true,
         "chatgpt_subscription_token", 0},
        {"mosswick_cloud", "Mosswick 云端自动模型", LLMProvider::mosswickCloudPlaceholderBaseURL, false,
         "mosswick_cloud", 1},
        // Ids compare exactly: none of the rules of "openai" apply.
        {"OpenAI", "OpenAI", "", true, "llm_provider.OpenAI", 0},
    };
    for (const auto& e : expectations) {
        expectMetadata(e);
    }
    // The cloud route is listed even when the library offers no providers.
    EXPECT_EQ(LLMProvider::allCases(), std::vector<LLMProvider>{LLMProvider::mosswickCloud()});

    const auto cloudCatalog = LLMProvider::mosswickCloud().catalog();
    ASSERT_EQ(cloudCatalog.size(), 1u);
    EXPECT_EQ(cloudCatalog[0],
              (ProviderModelOption{"mosswick-cloud-auto", "自动选择", std::nullopt, std::nullopt}));
}

TEST(LLMProviderTest, MetadataWithTheShippedLibrary) {
    const auto shipped = shippedLibrary();
    ScopedModelLibrary library(shipped);
    // Expected values are taken from each definition, so editing a name, address or model list
    // needs no change here.
    for (const auto& definition : shipped.providers) {
        SCOPED_TRACE(definition.id);
        const LLMProvider provider{definition.id};
        EXPECT_EQ(provider.definition(), definition);
        EXPECT_EQ(provider.displayName(), definition.displayName);
        EXPECT_EQ(provider.defaultBaseURL(), definition.baseURL);
        EXPECT_EQ(provider.requiresCredential(), definition.requiresCredential);
        // This one is a rule, not a copied value: a provider added to the shipped library fails
        // here unless its credential kind is its id plus "_api_key".
        EXPECT_EQ(provider.credentialKind().rawValue, definition.id + "_api_key");
        EXPECT_EQ(provider.catalog(), definition.models);
    }
    EXPECT_FALSE(LLMProvider{"ollama"}.requiresCredential());
    EXPECT_EQ(LLMProvider{"ollama"}.defaultBaseURL(), "http://localhost:11434/v1");

    // Library providers come first in library order and the cloud route is appended, so n
    // definitions give n + 1 entries.
    const auto all = LLMProvider::allCases();
    ASSERT_EQ(all.size(), shipped.providers.size() + 1);
    for (std::size_t i = 0; i < shipped.providers.size(); ++i) {
        EXPECT_EQ(all[i].rawValue, shipped.providers[i].id);
    }
    EXPECT_EQ(all.back(), LLMProvider::mosswickCloud());
    // The subscription route is listed only when a library names it.
    EXPECT_EQ(std::count(all.begin(), all.end(), LLMProvider::chatGPTSubscription()), 0);
}

TEST(LLMProviderTest, LibraryEntriesAndFixedRules) {
    // The values set here differ from the fixed rules for the same ids, so each check below shows
    // whether the library or the rule wins.
    auto openai = sampleLibraryProvider("openai");
    openai.displayName = "OpenAI 官方";
    openai.baseURL = "https://proxy.example.com/v1";
    openai.requiresCredential = false;
    auto cloud = sampleLibraryProvider("mosswick_cloud");
    cloud.requiresCredential = true;
    auto unnamed = sampleLibraryProvider("");
    auto custom = sampleLibraryProvider("my_gateway");
    ScopedModelLibrary library({1, 1, "x", {openai, unnamed, cloud, custom}});

    // The library decides name, credential flag and models; the OpenAI address stays fixed.
    const LLMProvider provider = LLMProvider::openAI();
    EXPECT_EQ(provider.displayName(), "OpenAI 官方");
    EXPECT_FALSE(provider.requiresCredential());
    EXPECT_EQ(provider.catalog(), openai.models);
    EXPECT_EQ(provider.defaultBaseURL(), "https://api.openai.com/v1");
    EXPECT_EQ(provider.credentialKind().rawValue, "openai_api_key");

    // A library entry for the cloud route changes its credential flag but not its name or catalog.
    EXPECT_TRUE(LLMProvider::mosswickCloud().requiresCredential());
    EXPECT_EQ(LLMProvider::mosswickCloud().displayName(), "Mosswick 云端自动模型");
    EXPECT_EQ(LLMProvider::mosswickCloud().catalog().size(), 1u);

    // Being listed in the library supplies the address but does not change the credential kind,
    // which keeps its prefix.
    EXPECT_EQ(LLMProvider{"my_gateway"}.credentialKind().rawValue, "llm_provider.my_gateway");
    EXPECT_EQ(LLMProvider{"my_gateway"}.defaultBaseURL(), custom.baseURL);

    // The empty id is skipped; nothing is de-duplicated.
    const std::vector<LLMProvider> expected = {
        {"openai"}, {"mosswick_cloud"}, {"my_gateway"}, {"mosswick_cloud"}};
    // Of the four library entries the unnamed one drops out, leaving three, and the appended cloud
    // route makes four. That route therefore appears twice, once from the library and once from
    // the fixed ending.
    EXPECT_EQ(LLMProvider::allCases(), expected);
}

TEST(LLMProviderTest, TextForm) {
    // The two ways in differ on empty text: fromRawValue refuses it, while JSON reading accepts
    // it. Blanks are kept as typed, so " deepseek" is a different id from "deepseek".
    EXPECT_FALSE(LLMProvider::fromRawValue("").has_value());
    EXPECT_EQ(LLMProvider::fromRawValue(" deepseek")->rawValue, " deepseek");
    EXPECT_EQ(decodeJSONStrict<LLMProvider>("\"\"").rawValue, "");
    EXPECT_EQ(decodeJSONStrict<LLMProvider>("\"kimi\""), LLMProvider{"kimi"});
    // A provider is stored as a bare JSON string, and the object form is refused on reading.
    EXPECT_EQ(encodeJSON(LLMProvider{"qwen"}), "\"qwen\"");
    EXPECT_THROW(decodeJSONStrict<LLMProvider>(R"({"rawValue": "qwen"})"), JSONDecodeError);
}

} // namespace
} // namespace vellicor
