#include "Domain/ModelLibraryDocument.h"

#include "Domain/ModelLibraryRegistry.h"
#include "Platform/AppError.h"
#include "Platform/Json.h"
#include "Platform/ResourceLocator.h"
#include "ScopedModelLibrary.h"
#include "Support/TemporaryDirectory.h"

#include <functional>
#include <set>
#include <string>

#include <gtest/gtest.h>

namespace vellicor {
namespace {

using test::sampleLibraryProvider;

constexpr const char* documentMessage = "模型库格式或版本不受支持。";

ModelLibraryDocument sampleDocument() {
    return ModelLibraryDocument{
        1, 3, "2024-06-01", {sampleLibraryProvider("alpha"), sampleLibraryProvider("beta")}};
}

// The message validation fails with, or "" when it passes.
std::string validationMessage(const ModelLibraryDocument& document) {
    try {
        const auto result = document.validated();
        EXPECT_EQ(result, document) << "validation must not change the document";
        return "";
    } catch (const AppError& error) {
        EXPECT_EQ(error.kind(), AppError::Kind::configuration);
        return error.message();
    }
}

std::string providerMessage(const std::string& id) {
    return "模型库中的供应商或模型配置无效：" + id;
}

TEST(ModelLibraryDocumentTest, DocumentRules) {
    struct Case {
        const char* name;
        std::function<void(ModelLibraryDocument&)> change;
        std::string expected;
    };
    const Case cases[] = {
        {"valid", [](auto&) {}, ""},
        {"schema version 2", [](auto& d) { d.schemaVersion = 2; }, documentMessage},
        {"version 0", [](auto& d) { d.version = 0; }, documentMessage},
        {"empty publication text", [](auto& d) { d.publishedAt = ""; }, documentMessage},
        {"a single blank publication text passes", [](auto& d) { d.publishedAt = " "; }, ""},
        {"no providers", [](auto& d) { d.providers.clear(); }, documentMessage},
        {"100 providers",
         [](auto& d) {
             d.providers.clear();
             for (int i = 0; i < 100; ++i) {
                 d.providers.push_back(sampleLibraryProvider("p" + std::to_string(i)));
             }
         },
         ""},
        {"101 providers",
         [](auto& d) {
             d.providers.clear();
             for (int i = 0; i < 101; ++i) {
                 d.providers.push_back(sampleLibraryProvider("p" + std::to_string(i)));
             }
         },
         documentMessage},
        // The duplicate is a document fault even though "OpenAI" also breaks a provider rule first.
        {"duplicate provider ids",
         [](auto& d) {
             d.providers = {sampleLibraryProvider("OpenAI"), sampleLibraryProvider("OpenAI")};
         },
         documentMessage},
        {"first bad provider is named",
         [](auto& d) {
             d.providers[0].displayName = " \n";
             d.providers[1].wireProtocol = "responses";
         },
         providerMessage("alpha")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto document = sampleDocument();
        c.change(document);
        EXPECT_EQ(validationMessage(document), c.expected);
    }
}

TEST(ModelLibraryDocumentTest, ProviderIDsAndHeaders) {
    struct Case {
        std::string id;
        std::function<void(ModelLibraryProvider&)> change;
        bool passes;
    };
    const Case cases[] = {
        {"my_provider2", [](auto&) {}, true},
        {"OpenAI", [](auto&) {}, false},
        {"open-ai", [](auto&) {}, false},
        {"mosswick_cloud", [](auto&) {}, false},
        {"chatgpt_subscription", [](auto&) {}, false},
        {"claude", [](auto&) {}, false},
        {"deepseek", [](auto& p) { p.authPrefix = "Bearer"; }, false},
        {"deepseek", [](auto& p) { p.authPrefix = ""; }, true},
        {"deepseek", [](auto& p) { p.authHeader = "authorization"; }, false},
        {"deepseek", [](auto& p) { p.authHeader = "x-api-key"; }, true},
        {"deepseek", [](auto& p) { p.maxTokensField = "maxTokens"; }, false},
        {"deepseek", [](auto& p) { p.maxTokensField = "max_completion_tokens"; }, true},
        {"deepseek", [](auto& p) { p.wireProtocol = "Chat_Completions"; }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        auto provider = sampleLibraryProvider(c.id);
        c.change(provider);
        const ModelLibraryDocument document{1, 1, "x", {provider}};
        EXPECT_EQ(validationMessage(document), c.passes ? "" : providerMessage(c.id));
    }
}

TEST(ModelLibraryDocumentTest, BaseAddressRule) {
    struct Case {
        const char* url;
        bool passes;
    };
    const Case cases[] = {
        {"https://api.example.com/v1/compatible", true},
        {"https://api.example.com:8443", true},
        {"http://localhost:11434/v1", true},
        {"http://127.0.0.1:8080", true},
        {"http://[::1]:8080/v1", true},
        {"http://192.168.1.10:11434/v1", false},
        {"http://example.com", false},
        {"ftp://files.example.com", false},
        {"https://user:secret@api.example.com", false},
        {"https://api.example.com/v1?key=1", false},
        {"https://api.example.com/v1#part", false},
        {"HTTPS://api.example.com", false},
        {"https://", false},
        {"https:api.example.com", false},
        {"api.example.com/v1", false},
        {"https://api example.com", false},
        {"https://api.example.com/v 1", false},
        {"https://api.example.com/100%", false},
        {"https://api.example.com:65536", false},
        {"https://[::g]/v1", false},
        {"http://LOCALHOST:8080", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        auto provider = sampleLibraryProvider();
        provider.baseURL = c.url;
        EXPECT_EQ(validationMessage({1, 1, "x", {provider}}), c.passes ? "" : providerMessage(provider.id));
    }
}

// Plain http to this machine is read one way: written plainly it passes in
// any case of scheme and host; shorthand IPv4 forms that only some readers
// take for this machine never do.
TEST(ModelLibraryDocumentTest, CredentialAddressRuleReadsThisMachineOneWay) {
    struct Case {
        const char* url;
        bool passes;
    };
    const Case cases[] = {
        {"Http://localhost:11434/v1", true},
        {"HTTP://LOCALHOST:11434/v1", true},
        {"HTTPS://api.example.com/v1", true},
        {"https://api.example.com/v1/chat/completions?api-version=1#x", true},
        {"http://127.0.0.1:8080/v1", true},
        {"http://127.0.0.2/v1", true},
        {"http://[::1]:8080/v1", true},
        {"http://[0:0:0:0:0:0:0:1]/v1", true},
        {"http://[::0:1]/v1", true},
        {"http://127.1/", false},
        {"http://0x7f.0.0.1/", false},
        {"http://0177.0.0.1/", false},
        {"http://2130706433/", false},
        {"http://127.0.0.01/", false},
        {"http://127.0.0.1./", false},
        {"http://127.0.0.1.example.com/", false},
        {"http://[::ffff:127.0.0.1]/", false},
        {"http://[::1%25lo]/", false},
        {"http://[0:0:0:0:0:0:0:2]/", false},
        {"http://localhost.example.com/", false},
        {"http://user@localhost/", false},
        {"http://192.168.1.10/v1", false},
        {"ftp://localhost/", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(ModelLibraryDocument::mayReceiveCredential(c.url), c.passes);
    }
}

TEST(ModelLibraryDocumentTest, ModelRules) {
    auto manyModels = [](int count) {
        std::vector<ProviderModelOption> models;
        for (int i = 0; i < count; ++i) {
            models.push_back({"m" + std::to_string(i), "Model " + std::to_string(i), {}, {}});
        }
        return models;
    };
    struct Case {
        const char* name;
        std::vector<ProviderModelOption> models;
        bool passes;
    };
    const Case cases[] = {
        {"1000 models", manyModels(1000), true},
        {"1001 models", manyModels(1001), false},
        {"no models", {}, false},
        {"duplicate model id", {{"a", "A", {}, {}}, {"a", "B", {}, {}}}, false},
        {"display name containing GPT", {{"fast", "Fast GpT clone", {}, {}}}, false},
        {"id beginning with openai/", {{"openai/o3", "Reasoner", {}, {}}}, false},
        {"claude in the id", {{"claude-sonnet", "Sonnet", {}, {}}}, false},
        {"blank display name", {{"a", "  ", {}, {}}}, false},
        {"blank id", {{" ", "A", {}, {}}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto provider = sampleLibraryProvider();
        provider.models = c.models;
        EXPECT_EQ(validationMessage({1, 1, "x", {provider}}), c.passes ? "" : providerMessage(provider.id));
    }

    // The same model id under two providers is allowed.
    auto first = sampleLibraryProvider("first");
    auto second = sampleLibraryProvider("second");
    EXPECT_EQ(validationMessage({1, 1, "x", {first, second}}), "");
}

TEST(ModelLibraryDocumentTest, JSONFormUsesMixedCaseKeys) {
    const auto text = R"({
        "schemaVersion": 1, "version": 7, "publishedAt": "2024-06-01", "extra": true,
        "providers": [{
            "id": "deepseek", "displayName": "DeepSeek", "baseURL": "https://api.deepseek.com",
            "wireProtocol": "chat_completions", "requiresCredential": true, "authHeader": "Authorization",
            "authPrefix": "Bearer ", "maxTokensField": "max_tokens", "sources": null,
            "models": [
                {"id": "deepseek-chat", "displayName": "Chat"},
                {"id": "deepseek-reasoner", "displayName": "Reasoner", "capabilities": ["reasoning"],
                 "parameters": {"fixedTemperature": 0.6, "enableThinking": false}}
            ]
        }]
    })";
    const auto document = decodeJSONStrict<ModelLibraryDocument>(text);
    EXPECT_EQ(document.version, 7);
    ASSERT_EQ(document.providers.size(), 1u);
    const auto& provider = document.providers[0];
    EXPECT_EQ(provider.baseURL, "https://api.deepseek.com");
    EXPECT_FALSE(provider.sources.has_value());
    ASSERT_EQ(provider.models.size(), 2u);
    EXPECT_FALSE(provider.models[0].capabilities.has_value());
    EXPECT_FALSE(provider.models[0].parameters.has_value());
    EXPECT_EQ(provider.models[1].parameters->fixedTemperature, 0.6);
    EXPECT_EQ(provider.models[1].parameters->enableThinking, false);
    EXPECT_EQ(document.validated(), document);

    // Written back, absent optionals are left out and the document reads back equal.
    const auto json = toJSON(document);
    EXPECT_FALSE(json["providers"][0].contains("sources"));
    EXPECT_FALSE(json["providers"][0]["models"][0].contains("parameters"));
    EXPECT_TRUE(json["providers"][0].contains("baseURL"));
    EXPECT_EQ(decodeJSONStrict<ModelLibraryDocument>(encodeJSON(document)), document);
}

TEST(ModelLibraryDocumentTest, UnreadableDocuments) {
    const char* texts[] = {
        // snake-case keys are not read
        R"({"schema_version": 1, "version": 1, "publishedAt": "x", "providers": []})",
        // a string where a number belongs
        R"({"schemaVersion": "1", "version": 1, "publishedAt": "x", "providers": []})",
        // a required provider key missing
        R"({"schemaVersion": 1, "version": 1, "publishedAt": "x", "providers": [{"id": "a", "displayName": "A",
            "baseURL": "https://a.example", "wireProtocol": "chat_completions", "authHeader": "Authorization",
            "authPrefix": "", "maxTokensField": "max_tokens", "models": []}]})",
        // null for a required key
        R"({"schemaVersion": 1, "version": null, "publishedAt": "x", "providers": []})",
        "",
    };
    for (const auto* text : texts) {
        SCOPED_TRACE(text);
        EXPECT_THROW(decodeJSONStrict<ModelLibraryDocument>(text), JSONDecodeError);
    }
}

TEST(ModelLibraryDocumentTest, ShippedLibraryLoadsAndValidates) {
    const ResourceLocator locator({VELLICOR_TEST_RESOURCES_DIR});
    const auto document = ModelLibraryDocument::loadShipped(locator);
    EXPECT_EQ(document.validated(), document);
    std::set<std::string> ids;
    for (const auto& provider : document.providers) {
        ids.insert(provider.id);
    }
    const std::set<std::string> expected = {"deepseek", "gemini",     "kimi",        "qwen",    "groq",
                                            "xiaomi",   "openrouter", "siliconflow", "minimax", "ollama"};
    EXPECT_EQ(ids, expected);
    EXPECT_EQ(ModelLibraryDocument::bundled(), document);
}

class ModelLibraryShippedFileTest : public test::SandboxTest {};

TEST_F(ModelLibraryShippedFileTest, FoundInSubdirectoryThenAtRoot) {
    const auto valid = encodeJSON(ModelLibraryDocument{1, 2, "x", {sampleLibraryProvider()}});
    writeFile("model_catalog.json", valid);
    const ResourceLocator locator({sandbox()});
    EXPECT_EQ(ModelLibraryDocument::loadShipped(locator).version, 2);

    writeFile("ModelCatalog/model_catalog.json",
              encodeJSON(ModelLibraryDocument{1, 5, "x", {sampleLibraryProvider()}}));
    EXPECT_EQ(ModelLibraryDocument::loadShipped(locator).version, 5);
}

TEST_F(ModelLibraryShippedFileTest, PackagingFaultsAreConfigurationErrors) {
    const ResourceLocator locator({sandbox()});
    auto messageOf = [&] {
        try {
            ModelLibraryDocument::loadShipped(locator);
        } catch (const AppError& error) {
            EXPECT_EQ(error.kind(), AppError::Kind::configuration);
            return error.message();
        }
        return std::string("no error");
    };
    EXPECT_EQ(messageOf(), "找不到内置模型库文件：model_catalog.json");

    writeFile("ModelCatalog/model_catalog.json", "{\"schemaVersion\": 1}");
    EXPECT_EQ(messageOf().rfind("内置模型库文件格式无效：", 0), 0u);

    writeFile("ModelCatalog/model_catalog.json",
              encodeJSON(ModelLibraryDocument{2, 1, "x", {sampleLibraryProvider()}}));
    EXPECT_EQ(messageOf(), documentMessage);
}

} // namespace
} // namespace vellicor
