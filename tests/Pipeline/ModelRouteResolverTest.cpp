#include "PipelineTestSupport.h"

#include "Cloud/AccountRequestError.h"
#include "Cloud/AccountService.h"
#include "Cloud/CloudLLMAuthorizationContext.h"
#include "Domain/ModelLibraryRegistry.h"
#include "Storage/SharedCredentialRepository.h"

#include "FakeCloudService.h"

#include <gtest/gtest.h>

#include <array>

namespace vellicor {
namespace {

using test::thrownAppError;

// A model library with one provider that needs a key and one that needs
// none; the process-wide library is put back afterwards.
class ModelRouteResolverTest : public test::PipelineTest {
protected:
    ModelRouteResolverTest()
        : m_savedLibrary(ModelLibraryRegistry::snapshot()) {
        ModelLibraryDocument library = m_savedLibrary;
        library.providers.clear();
        for (const auto& [id, requiresCredential] :
             {std::pair{"deepseek", true}, std::pair{"localai", false}}) {
            ModelLibraryProvider provider;
            provider.id = id;
            provider.displayName = id;
            provider.baseURL = "https://api." + std::string(id) + ".example/v1";
            provider.wireProtocol = "openai_chat_completions";
            provider.requiresCredential = requiresCredential;
            library.providers.push_back(provider);
        }
        ModelLibraryRegistry::replace(library);
    }
    ~ModelRouteResolverTest() override { ModelLibraryRegistry::replace(m_savedLibrary); }

    static LLMProfile profile(const std::string& id, const std::string& provider, bool enabled = true,
                              LLMProfilePurpose purpose = LLMProfilePurpose::abstractAnalysis) {
        LLMProfile result;
        result.id = id;
        result.provider = {provider};
        result.model = "model-" + id;
        result.enabled = enabled;
        result.purpose = purpose;
        return result;
    }

    void storeKey(const std::string& provider, const std::string& key) {
        credentials()->saveSecret(key, LLMProvider{provider}.credentialKind());
    }

    // A keyring item written as it is (saving through the service trims it).
    void storeRawKey(const std::string& provider, const std::string& key) {
        const std::string kind = LLMProvider{provider}.credentialKind().id();
        secretStore().save(key, "shared." + kind);
        raw().execute("INSERT INTO shared_credentials (kind, keychain_account, updated_at) "
                      "VALUES (?, ?, '2024-05-01T00:00:00.000Z');",
                      {kind, "shared." + kind});
    }

    static std::vector<std::string> routeSummary(const std::vector<LLMResolvedRoute>& routes) {
        std::vector<std::string> summary;
        for (const auto& route : routes) {
            summary.push_back(route.profile.id + "=" + route.apiKey);
        }
        return summary;
    }

    ModelRouteResolver resolver(std::shared_ptr<AccountService> account = nullptr) const {
        return ModelRouteResolver(credentials(), std::move(account));
    }

private:
    ModelLibraryDocument m_savedLibrary;
};

TEST_F(ModelRouteResolverTest, DisabledKeylessAndKeyedProfiles) {
    storeRawKey("deepseek", " sk-deep ");
    storeRawKey("localai", "  local-key \n");
    storeKey("ollama", "sk-ollama");
    const std::vector<LLMProfile> profiles = {
        profile("disabled", "deepseek", false),
        profile("keyless", "siliconflow"), // needs a key of its own kind; none stored
        profile("full-text", "deepseek", true, LLMProfilePurpose::fullTextAnalysis),
        profile("local", "localai"),             // needs none by the library; stored key trimmed
        profile("ollama", "ollama"),             // needs none without a library entry
        profile("look-alike", "Mosswick_Cloud"), // an ordinary provider without a key
        profile("spaced", " mosswick_cloud"),    // likewise
        profile("cloud-off", "mosswick_cloud", false),
        profile("again", "deepseek"),
    };

    const auto routes = resolver().resolvedRoutes(profiles);

    // Input order, whatever the purposes; no sorting, no removal of repeats.
    EXPECT_EQ(routeSummary(routes), (std::vector<std::string>{"full-text= sk-deep ", "local=local-key",
                                                              "ollama=sk-ollama", "again= sk-deep "}));
    EXPECT_EQ(routes.front().profile, profiles[2]);

    credentials()->deleteSecret(LLMProvider{"localai"}.credentialKind());
    credentials()->deleteSecret(LLMProvider{"ollama"}.credentialKind());
    EXPECT_EQ(
        routeSummary(resolver().resolvedRoutes({profile("local", "localai"), profile("ollama", "ollama")})),
        (std::vector<std::string>{"local=", "ollama="}));
}

TEST_F(ModelRouteResolverTest, BlankStoredKeyPassesTheProfileOver) {
    storeRawKey("deepseek", " \n\t");
    EXPECT_TRUE(resolver().resolvedRoutes({profile("deep", "deepseek")}).empty());
}

TEST_F(ModelRouteResolverTest, KeyringErrorAbortsResolution) {
    storeKey("deepseek", "sk-deep");
    storeKey("openai", "sk-openai");
    storeKey("moonshot", "sk-moon");
    // A fresh service (as after a restart) that has read the first two keys only.
    const auto fresh = std::make_shared<SharedCredentialService>(
        sharedPart(sharedDatabase(), &AppDatabase::sharedCredentials),
        test::PipelineTest::credentials()->secretStore(), clock().function());
    ASSERT_EQ(fresh->secret({"deepseek_api_key"}), "sk-deep");
    ASSERT_EQ(fresh->secret({"openai_api_key"}), "sk-openai");
    secretStore().setLoadsFail(true);

    const AppError failed = thrownAppError([&] {
        ModelRouteResolver(fresh, nullptr)
            .resolvedRoutes({profile("a", "deepseek"), profile("b", "openai"), profile("c", "moonshot")});
    });

    EXPECT_EQ(failed, AppError::configuration("无法从 Keychain 读取 API Key。"));
}

TEST_F(ModelRouteResolverTest, CloudProfileNeedsTheCloudService) {
    storeKey("deepseek", "sk-deep");
    EXPECT_EQ(
        thrownAppError([&] {
            resolver().resolvedRoutes({profile("deep", "deepseek"), profile("cloud", "mosswick_cloud")});
        }),
        AppError::configuration("尚未配置官方云端服务，请选择自备模型。"));
    EXPECT_EQ(routeSummary(resolver().resolvedRoutes({profile("cloud", "mosswick_cloud", false)})),
              std::vector<std::string>{});
}

TEST_F(ModelRouteResolverTest, CloudRouteCarriesTheAccountsAuthorisation) {
    test::FakeCloudService cloud;
    cloud.addUser("reader@example.org", "password");
    const auto account = std::make_shared<AccountService>(
        cloud.httpClient(), std::make_shared<test::InMemorySecretStore>(), test::FakeCloudService::baseURL,
        [] { return std::string("device-1"); }, clock().function(), "0.1.0", "书房的电脑");

    // Not signed in: the account's own error, unchanged.
    try {
        resolver(account).resolvedRoutes({profile("cloud", "mosswick_cloud")});
        ADD_FAILURE() << "resolved without a sign-in";
    } catch (const AccountRequestError& error) {
        EXPECT_EQ(error.status(), 401);
        EXPECT_EQ(error.message(), "请先登录账户。");
    }

    account->authenticate("reader@example.org", "password", std::nullopt, false);
    const auto routes = resolver(account).resolvedRoutes({profile("cloud", "mosswick_cloud")});

    ASSERT_EQ(routes.size(), 1u);
    const auto context = CloudLLMAuthorizationContext::usableFromTextForm(routes.front().apiKey);
    ASSERT_TRUE(context);
    EXPECT_EQ(context->accessGrant, cloud.currentAccessToken());
    EXPECT_EQ(context->deviceID, "device-1");
    EXPECT_EQ(context->appVersion, "0.1.0");
    // Nothing of it was kept: no secret written, no row.
    EXPECT_TRUE(secretStore().contents().empty());
    EXPECT_EQ(count("SELECT COUNT(*) FROM shared_credentials;"), 0);
}

TEST_F(ModelRouteResolverTest, RunContextOfARouteKeepsNoCredentials) {
    struct Row {
        std::optional<std::string> baseURL;
        std::optional<std::string> stored;
    };
    const std::array rows = {
        Row{std::nullopt, std::nullopt},
        Row{"   ", ""},
        Row{" https://api.example.com/v1 ", "https://api.example.com/v1"},
        Row{"https://user:secret@api.example.com/v1", "https://api.example.com/v1"},
        Row{"https://user:p@ss@api.example.com:8443/v1?x=@", "https://api.example.com:8443/v1?x=@"},
        Row{"http://key@127.0.0.1:11434", "http://127.0.0.1:11434"},
        Row{"token@host.example/v1", "host.example/v1"},
        Row{"https://api.example.com/v1/@team", "https://api.example.com/v1/@team"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.baseURL.value_or("<none>"));
        LLMResolvedRoute route{profile("p", "deepseek"), "sk-secret"};
        route.profile.baseURL = row.baseURL;
        const RunLLMContext context = ModelRouteResolver::runLLMContext(route);
        EXPECT_EQ(context.provider, "deepseek");
        EXPECT_EQ(context.model, "model-p");
        EXPECT_EQ(context.baseURL, row.stored);
    }
}

} // namespace
} // namespace vellicor
