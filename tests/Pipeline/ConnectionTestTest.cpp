/*
 * Checks how a connection test picks its credentials and where it sends its one request. Two fakes
 * take part: one serves the account and its tokens, the other plays the model providers and
 * records what reaches them. A profile for the cloud provider goes out with the signed-in
 * account's token, another profile with the key typed by the user. The remaining tests cover
 * failures before a request is sent, replies that are not accepted, and independence from the run
 * slot.
 */
#include "PipelineTestSupport.h"

#include "Cloud/AccountRequestError.h"
#include "Cloud/AccountService.h"
#include "LLM/LLMService.h"
#include "LLM/LLMServiceOptions.h"
#include "Platform/Json.h"
#include "Support/InMemorySecretStore.h"

#include "FakeCloudService.h"
#include "FakeModelProviders.h"

#include <gtest/gtest.h>

#include <array>

namespace vellicor {
namespace {

using test::thrownAppError;

// Distinctive text, so that a search through headers, bodies and error messages shows whether the
// key got out.
constexpr const char* typedKey = "sk-typed-in-the-editor";

// The engine's connection test against loopback model providers, with the
// companion cloud service's account for cloud profiles.
class ConnectionTestTest : public test::PipelineTest {
protected:
    // Registers the user but does not sign in; a test that needs a token calls authenticate
    // itself, and the signed-out case relies on its absence.
    ConnectionTestTest() {
        m_cloud.addUser("reader@example.org", "password");
        // The secret store lives in memory, and the fixed device id is the one later expected in
        // the request header.
        m_account = std::make_shared<AccountService>(
            m_cloud.httpClient(), std::make_shared<test::InMemorySecretStore>(),
            test::FakeCloudService::baseURL, [] { return std::string("device-1"); }, clock().function(),
            "0.1.0", "书房的电脑");
    }

    // Builds a pipeline of its own from the fixture's services, replacing the model service and
    // the account. Without an account the pointer is null, which is how the missing service is
    // simulated.
    AppPipeline engine(bool withAccount) {
        auto built = services();
        LLMServiceOptions options;
        // Model calls for the cloud provider go to the providers' fake, not to the fake that
        // handles the account, so both kinds of profile are recorded in one place.
        options.cloudServiceBaseURL = test::FakeModelProviders::cloudBaseURL;
        built.llmService = std::make_shared<const LLMService>(m_providers.client(), std::move(options));
        built.accountService = withAccount ? m_account : nullptr;
        return AppPipeline(std::move(built));
    }

    static LLMProfile profile(const std::string& provider) {
        LLMProfile result;
        result.id = "draft";
        result.provider = LLMProvider{provider};
        result.model = "model-x";
        // Where an ordinary provider is reached; the cloud path never uses it.
        result.baseURL = "https://models.test/v1";
        return result;
    }

    // Gives an empty string for an absent header, so comparing it with an expected value fails
    // normally instead of needing a separate check.
    static std::string header(const test::RecordedRequest& request, const std::string& name) {
        const auto found = request.headers.find(name);
        return found == request.headers.end() ? std::string() : found->second;
    }

    // Declared before the account, and so destroyed after it, because the account works through
    // this fake's HTTP client.
    test::FakeCloudService m_cloud;
    std::shared_ptr<AccountService> m_account;
    test::FakeModelProviders m_providers;
};

// Sends one request per row and checks its path and credentials. The near misses differ in case,
// by a trailing space or by a suffix, and are treated as ordinary providers with the typed key.
TEST_F(ConnectionTestTest, CloudProfileUsesTheAccountsGrantOthersTheTypedKey) {
    m_account->authenticate("reader@example.org", "password", std::nullopt, false);
    struct Row {
        const char* provider;
        const char* path;
        bool cloud;
    };
    const std::array rows = {
        Row{"mosswick_cloud", "/api/v1/llm/chat-completions", true},
        Row{"acme", "/v1/chat/completions", false},
        // Only the exact id is the cloud's.
        Row{"Mosswick_Cloud", "/v1/chat/completions", false},
        Row{"mosswick_cloud ", "/v1/chat/completions", false},
        Row{"mosswick_cloud_beta", "/v1/chat/completions", false},
    };
    auto pipeline = engine(true);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.provider);
        // The reply is queued before the call and has the format of the path the row expects.
        m_providers.push(row.cloud ? test::FakeModelProviders::cloudReply(R"({"status":"ok"})")
                                   : test::FakeModelProviders::chatReply(R"({"status":"ok"})"));
        // Recorded requests pile up over the rows, so the check is for one more than before. For
        // the third row that means going from two to three.
        const auto before = m_providers.requests().size();

        pipeline.testConnection(profile(row.provider), typedKey);

        const auto requests = m_providers.requests();
        // Stops the test on a wrong count, since back() on an empty list would be undefined.
        ASSERT_EQ(requests.size(), before + 1);
        const auto& sent = requests.back();
        EXPECT_EQ(sent.path, row.path);
        if (row.cloud) {
            EXPECT_EQ(header(sent, "Authorization"), "Bearer " + m_cloud.currentAccessToken());
            EXPECT_EQ(header(sent, "X-Mosswick-Device-ID"), "device-1");
            // Looks at the other headers too, as the key could travel outside Authorization.
            for (const auto& [name, value] : sent.headers) {
                EXPECT_EQ(value.find(typedKey), std::string::npos) << name;
            }
            EXPECT_EQ(sent.body.find(typedKey), std::string::npos);
        } else {
            EXPECT_EQ(header(sent, "Authorization"), std::string("Bearer ") + typedKey);
        }
    }
    // The test keeps nothing: no run, no attempt.
    EXPECT_EQ(count("SELECT COUNT(*) FROM runs;"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM llm_attempts;"), 0);
}

TEST_F(ConnectionTestTest, CloudProfileWithoutAccountServiceOrSignInFailsBeforeAnyRequest) {
    // With no account service the cloud profile is refused as a configuration error, even though a
    // key was typed: the key is no fallback.
    const AppError missing =
        thrownAppError([&] { engine(false).testConnection(profile("mosswick_cloud"), typedKey); });
    EXPECT_EQ(missing.kind(), AppError::Kind::configuration);
    EXPECT_EQ(missing.message(), "云端模型需要账户授权服务。");

    // Signed out: the account's own error, unchanged.
    try {
        // The service is present but this test did not authenticate. A try block is used here
        // because the status belongs to AccountRequestError.
        engine(true).testConnection(profile("mosswick_cloud"), typedKey);
        // Reached if nothing was thrown, which would otherwise let the test pass unnoticed.
        ADD_FAILURE() << "tested without a sign-in";
    } catch (const AccountRequestError& error) {
        EXPECT_EQ(error.status(), 401);
        EXPECT_EQ(error.message(), "请先登录账户。");
    }
    // Covers both attempts above, as they share this fake.
    EXPECT_TRUE(m_providers.requests().empty());
}

TEST_F(ConnectionTestTest, ModelsFailurePassesUnchangedAndTheSlotIsNotNeeded) {
    // An ordinary provider needs no account service, so the null account does not matter here.
    auto pipeline = engine(false);
    // A run holds the slot: the test still runs.
    pipeline.beginExclusiveRun(RunKind::digest);
    // A reply that arrives properly but says something else counts as a failure; "OK" below
    // passes, as does the JSON status in the first test.
    m_providers.push(test::FakeModelProviders::chatReply("fine"));
    const AppError unexpected = thrownAppError([&] { pipeline.testConnection(profile("acme"), typedKey); });
    EXPECT_EQ(unexpected.kind(), AppError::Kind::llm);
    EXPECT_EQ(unexpected.message(), "模型连接测试未返回预期结果。");
    EXPECT_EQ(unexpected.message().find(typedKey), std::string::npos);

    m_providers.push(test::FakeModelProviders::chatReply("OK"));
    EXPECT_NO_THROW(pipeline.testConnection(profile("acme"), typedKey));
    // The connection test neither freed nor took over the slot; the digest still holds it.
    EXPECT_EQ(pipeline.activeRunKind(), RunKind::digest);
    pipeline.endExclusiveRun(RunKind::digest);
}

} // namespace
} // namespace vellicor
