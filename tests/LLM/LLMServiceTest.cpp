// The model request front and the connection test: the path of each
// provider id, the messages, images and headers each path sends.
#include "LLM/LLMService.h"

#include "ChatGPT/ChatGPTAuthService.h"
#include "Cloud/CloudLLMAuthorizationContext.h"
#include "Domain/ScopedModelLibrary.h"
#include "LLM/PromptFactory.h"
#include "Platform/AppError.h"
#include "Platform/Json.h"
#include "Support/FakeClock.h"
#include "Support/InMemorySecretStore.h"

#include "FakeModelProviders.h"
#include "LLMLoopbackSupport.h"
#include "LLMTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <mutex>

namespace vellicor {
namespace {

using test::FakeModelProviders;
using test::ModelProtocol;

// The cloud path takes its credential as the text form of an authorization context rather than a
// plain key, so the tests build it with textForm() and pass the result wherever another path would
// get an "sk" key.
const std::string cloudKey = CloudLLMAuthorizationContext{"route-grant", "device-1", "0.1.0"}.textForm();
// An access token entered by hand for the subscription.
constexpr const char* handToken = "eyJhbGciOiJSUzI1NiJ9.hand-entered";

// Builds the profile that the tests vary. The provider id goes in unaltered, so case and trailing
// blanks reach the path choice as written. Without a base address the service has to find one
// itself: "acme" then goes to the address of the test library. "model-x" is not a model of that
// library, so no listed model's fixed temperature or thinking switches apply.
LLMProfile frontProfile(std::string provider, std::optional<std::string> baseURL = std::nullopt,
                        LLMProfilePurpose purpose = LLMProfilePurpose::abstractAnalysis) {
    LLMProfile profile;
    profile.id = "profile-1";
    profile.purpose = purpose;
    profile.provider = LLMProvider{std::move(provider)};
    profile.model = "model-x";
    profile.baseURL = std::move(baseURL);
    profile.temperature = 0.2;
    profile.maxTokens = 1024;
    return profile;
}

// The requested modules include originalAbstract on purpose: the test of the system text relies on
// finding it there and seeing it dropped from the prompt.
PaperAnalysisInput abstractInput() {
    PaperAnalysisInput input;
    input.paperId = "42";
    input.title = "城市更新与社区治理";
    input.journal = "Urban Studies";
    input.authors = "Li, Wang";
    input.publicationDate = "2024-05-01";
    input.url = "https://openalex.org/W42";
    input.abstract = "An abstract.";
    input.researchTopicSummary = "城市更新";
    input.requestedModules = {ReportModule::originalAbstract, ReportModule::shortHook,
                              ReportModule::relevance};
    return input;
}

// Makes an input with page images numbered from 1 to `pages`; 0 leaves pageAssets empty, which is
// the text-only case. pageCount stays 20 whatever is asked for, so the number of images sent must
// come from the assets and not from the page count. originalAbstract sits between the two other
// modules, so dropping it must also keep their order.
FullTextAnalysisInput fullTextInputWithPages(int pages) {
    FullTextAnalysisInput input;
    input.paperId = "42";
    input.title = "城市更新与社区治理";
    input.researchTopicSummary = "城市更新";
    input.requestedModules = {ReportModule::shortHook, ReportModule::originalAbstract,
                              ReportModule::keyFindings};
    input.pageCount = 20;
    input.textContext = "第 1 页\n正文";
    for (int page = 1; page <= pages; ++page) {
        // The page number ends each data URL, so the three images of one request differ and a
        // swapped order shows: page 3 becomes "data:image/png;base64,UEFHRS3".
        input.pageAssets.push_back({page, "正文", "data:image/png;base64,UEFHRS" + std::to_string(page)});
    }
    return input;
}

// Shared ground of the tests: a scoped model library, a fake clock and fake providers that record
// what they receive. The members are built in this order and destroyed in reverse, so the library
// is in place before the providers start and outlasts them. Services are made per test by
// service(), because the grant callback and the account store differ between tests.
class LLMServiceTest : public ::testing::Test {
protected:
    // Both arguments are empty by default: the cloud path then works from the key the test passes,
    // and the subscription path has no account store to ask. The service works with the fixture's
    // providers and clock, so it should not be kept beyond the test.
    LLMService service(LLMServiceOptions::CloudGrantProvider grant = {},
                       std::shared_ptr<ChatGPTAuthService> chatGPTAuth = nullptr) {
        LLMServiceOptions options;
        options.cloudServiceBaseURL = FakeModelProviders::cloudBaseURL;
        options.cloudGrant = std::move(grant);
        options.chatGPTAuth = std::move(chatGPTAuth);
        options.subscriptionEndpoint = FakeModelProviders::subscriptionEndpoint;
        options.now = m_clock.function();
        // A constant id in place of a generated one, so that nothing differs from run to run on
        // its account.
        options.makeRequestID = [] { return std::string("request-1"); };
        return LLMService(m_providers.client(), std::move(options));
    }

    // The key each path takes.
    static std::string keyFor(const std::string& provider) {
        // The ids are matched exactly, as in the service. The subscription needs a value in the
        // form of an access token, since a plain "sk-" key is refused on that path before a
        // request is made.
        if (provider == "mosswick_cloud") {
            return cloudKey;
        }
        return provider == "chatgpt_subscription" ? handToken : "sk-test";
    }

    // Parses the body of the newest recorded request. Each call reads the recording again, so a
    // body that is to be compared with a later one has to be saved first.
    Json lastBody() {
        const auto requests = m_providers.requests();
        // An EXPECT, because ASSERT returns without a value and cannot be used in a function that
        // returns Json. The check on the next line then gives a null Json, which keeps back() away
        // from an empty list.
        EXPECT_FALSE(requests.empty());
        return requests.empty() ? Json() : test::recordedJSONBody(requests.back());
    }

    test::ScopedModelLibrary m_library{test::llmTestModelLibrary()};
    test::FakeClock m_clock;
    FakeModelProviders m_providers;
};

// Sends one analysis per row and looks at where it arrived. No reply is queued, so the fakes
// answer with their default, and the text check shows that each path unwraps its own reply format
// to the same `{"status":"ok"}`. The misspelt ids carry a base address because the test library
// has no entry for them; they end on the OpenAI-compatible path.
TEST_F(LLMServiceTest, ThePathIsChosenByTheExactProviderID) {
    struct Case {
        std::string provider;
        std::optional<std::string> baseURL;
        std::string host;
        std::string path;
    };
    const std::array cases = {
        Case{"mosswick_cloud", std::nullopt, "cloud.test", "/api/v1/llm/chat-completions"},
        Case{"anthropic", std::nullopt, "api.anthropic.com", "/v1/messages"},
        Case{"chatgpt_subscription", std::nullopt, "chatgpt.test", "/v1/responses"},
        Case{"acme", std::nullopt, "acme.test", "/v1/chat/completions"},
        // Only the exact ids have paths of their own.
        Case{"Anthropic", "https://models.test/v1", "models.test", "/v1/chat/completions"},
        Case{"anthropic ", "https://models.test/v1", "models.test", "/v1/chat/completions"},
        Case{"Mosswick_Cloud", "https://models.test/v1", "models.test", "/v1/chat/completions"},
        Case{"CHATGPT_SUBSCRIPTION", "https://models.test/v1", "models.test", "/v1/chat/completions"},
    };
    const auto front = service();
    for (const auto& row : cases) {
        SCOPED_TRACE(row.provider);
        const auto before = m_providers.requests().size();
        const auto reply = front.requestAnalysis(abstractInput(), frontProfile(row.provider, row.baseURL),
                                                 keyFor(row.provider), true);
        EXPECT_EQ(reply.text, R"({"status":"ok"})");
        const auto requests = m_providers.requests();
        // Exactly one more request than before. This is an ASSERT since otherwise back() could
        // show the request of an earlier row and pass or fail for the wrong reason.
        ASSERT_EQ(requests.size(), before + 1);
        EXPECT_EQ(requests.back().path, row.path);
        // Compares just the leading part of the Host header, so a port after the name does no
        // harm. An absent header becomes an empty string and fails the comparison.
        EXPECT_EQ(test::recordedHeader(requests.back(), "Host").value_or("").substr(0, row.host.size()),
                  row.host);
    }
}

// Each path has its own form for an image, but the order is the same: the prompt text first, then
// the pages as they stand in pageAssets. Three pages therefore give four parts on each path.
TEST_F(LLMServiceTest, PageImagesTravelInOrderOnEveryPath) {
    const auto front = service();
    const auto input = fullTextInputWithPages(3);
    const std::vector<std::string> urls = {input.pageAssets[0].dataURL, input.pageAssets[1].dataURL,
                                           input.pageAssets[2].dataURL};
    const std::string userText = PromptFactory::fullTextAnalysisUserPrompt(input);

    for (const std::string provider : {"acme", "mosswick_cloud"}) {
        SCOPED_TRACE(provider);
        front.requestFullTextAnalysis(input, frontProfile(provider), provider == "acme" ? "sk" : cloudKey,
                                      true);
        const Json body = lastBody();
        // Index 1 is the user message; the system message comes before it in the chat format.
        const Json& content = body["messages"][1]["content"];
        ASSERT_TRUE(content.is_array());
        ASSERT_EQ(content.size(), 4u);
        // The extra parentheses are needed: braces do not shield commas from the preprocessor, so
        // without them the macro would see several arguments.
        EXPECT_EQ(content[0], (Json{{"type", "text"}, {"text", userText}}));
        for (std::size_t index = 0; index < urls.size(); ++index) {
            EXPECT_EQ(content[index + 1],
                      (Json{{"type", "image_url"}, {"image_url", {{"url", urls[index]}}}}));
        }
    }
    // Reads the request of the last loop pass, which is the cloud one. Reordering the provider
    // list above would make these two checks look at the "acme" body.
    EXPECT_EQ(lastBody()["capabilities"], Json::array({"text", "vision"}));
    EXPECT_EQ(lastBody()["input_mode"], "full_text_pdf");

    front.requestFullTextAnalysis(input, frontProfile("anthropic"), "sk-ant", true);
    // The system text is a field of its own in this format, so the user message is at index 0 here
    // and not at 1.
    const Json blocks = lastBody()["messages"][0]["content"];
    ASSERT_EQ(blocks.size(), 4u);
    EXPECT_EQ(blocks[0], (Json{{"type", "text"}, {"text", userText}}));
    // The data URL is taken apart for this path. For page 3, "data:image/png;base64,UEFHRS3" gives
    // the media type "image/png" and the data "UEFHRS3", without the "data:" prefix.
    EXPECT_EQ(blocks[3]["source"],
              (Json{{"type", "base64"}, {"media_type", "image/png"}, {"data", "UEFHRS3"}}));

    front.requestFullTextAnalysis(input, frontProfile("chatgpt_subscription"), handToken, true);
    const Json body = lastBody();
    // The input asks for shortHook, originalAbstract and keyFindings; the expected instructions
    // are built from the first and the last, in that order.
    EXPECT_EQ(body["instructions"],
              PromptFactory::analysisSystemPrompt({ReportModule::shortHook, ReportModule::keyFindings}));
    const Json& parts = body["input"][0]["content"];
    ASSERT_EQ(parts.size(), 4u);
    EXPECT_EQ(parts[0], (Json{{"type", "input_text"}, {"text", userText}}));
    for (std::size_t index = 0; index < urls.size(); ++index) {
        // Here image_url is the data URL itself, not an object with a "url" field as in the chat
        // format.
        EXPECT_EQ(parts[index + 1], (Json{{"type", "input_image"}, {"image_url", urls[index]}}));
    }
    EXPECT_EQ(test::recordedHeader(m_providers.requests().back(), "Authorization"),
              std::string("Bearer ") + handToken);
}

// With no images the content is still an array, holding the one text part, and does not collapse
// to a plain string. The abstract analysis differs: there the user content is the bare prompt
// string.
TEST_F(LLMServiceTest, AFullTextInputWithoutPagesStillSendsAPartList) {
    service().requestFullTextAnalysis(fullTextInputWithPages(0), frontProfile("acme"), "sk", false);
    const Json content = lastBody()["messages"][1]["content"];
    ASSERT_TRUE(content.is_array());
    ASSERT_EQ(content.size(), 1u);
    EXPECT_EQ(content[0]["type"], "text");
}

// Compares the sent texts with what PromptFactory yields for a given module list, so the test
// fixes which modules are passed on and not the wording. The request for originalAbstract,
// shortHook and relevance must give the system prompt for the last two.
TEST_F(LLMServiceTest, TheSystemTextLeavesOutTheOriginalAbstractAndTheRepairKeepsItsModules) {
    const auto front = service();
    const auto input = abstractInput();
    front.requestAnalysis(input, frontProfile("acme"), "sk", false);
    Json body = lastBody();
    EXPECT_EQ(body["messages"][0],
              (Json{{"role", "system"},
                    {"content", PromptFactory::analysisSystemPrompt(
                                    {ReportModule::shortHook, ReportModule::relevance})}}));
    // The user prompt is made from the whole input, so leaving originalAbstract out concerns the
    // system text alone.
    EXPECT_EQ(body["messages"][1]["content"], PromptFactory::analysisUserPrompt(input));

    // The reverse of the order in the abstract input, so a repair that sorted the list or took it
    // from an analysis would produce other prompts.
    const std::vector<ReportModule> modules = {ReportModule::relevance, ReportModule::shortHook};
    front.requestRepair("坏的回复", "42", modules, frontProfile("acme"), "sk", false);
    body = lastBody();
    EXPECT_EQ(body["messages"][0]["content"], PromptFactory::repairSystemPrompt(modules));
    EXPECT_EQ(body["messages"][1]["content"], PromptFactory::repairUserPrompt("坏的回复", "42", modules));
}

// The flag must decide the field on the OpenAI-compatible and cloud paths and have no effect on
// the other two.
TEST_F(LLMServiceTest, TheResponseFormatIsAskedForOnlyWhereThePathHasOne) {
    const auto front = service();
    for (const bool include : {true, false}) {
        SCOPED_TRACE(include);
        front.requestAnalysis(abstractInput(), frontProfile("acme"), "sk", include);
        EXPECT_EQ(lastBody().contains("response_format"), include);
        front.requestAnalysis(abstractInput(), frontProfile("mosswick_cloud"), cloudKey, include);
        EXPECT_EQ(lastBody().contains("response_format"), include);
        // False whether or not a format is asked for. An analysis leaves the fallback to its
        // caller; the connection test sends true in the same field.
        EXPECT_EQ(lastBody()["allow_response_format_fallback"], false);
    }
    for (const std::string provider : {"anthropic", "chatgpt_subscription"}) {
        SCOPED_TRACE(provider);
        front.requestAnalysis(abstractInput(), frontProfile(provider), keyFor(provider), true);
        // Kept before the second call, because lastBody() would then return the newer body.
        // Comparing the two whole bodies shows that the flag changes nothing at all in them.
        const Json withFormat = lastBody();
        front.requestAnalysis(abstractInput(), frontProfile(provider), keyFor(provider), false);
        EXPECT_EQ(lastBody(), withFormat);
        EXPECT_FALSE(withFormat.contains("response_format"));
        // "text" is where the Responses API takes its output format, so its absence shows that no
        // format was sent under that name either.
        EXPECT_FALSE(withFormat.contains("text"));
    }
}

TEST_F(LLMServiceTest, CredentialAndTitleHeadersOfTheOpenAICompatiblePath) {
    // An empty optional in the last three fields means that the header must be absent, which is
    // not the same as present and empty. The lookup gives an optional as well, so both cases are
    // settled by one comparison.
    struct Case {
        std::string provider;
        std::optional<std::string> baseURL;
        std::string key;
        std::optional<std::string> authorization;
        std::optional<std::string> apiKeyHeader;
        std::optional<std::string> title;
    };
    const std::array cases = {
        // Not in the library: the bearer form.
        Case{"local_thing", "https://models.test/v1", "k1", "Bearer k1", std::nullopt, std::nullopt},
        Case{"acme", std::nullopt, "k2", "Bearer k2", std::nullopt, std::nullopt},
        // The library's header and bare key.
        Case{"beta", std::nullopt, "k3", std::nullopt, "k3", std::nullopt},
        // Blank keys send no credential; OpenRouter is named either way.
        Case{"acme", std::nullopt, " \n\t", std::nullopt, std::nullopt, std::nullopt},
        Case{"openrouter", std::nullopt, "k4", "Bearer k4", std::nullopt, "Vellicor"},
        Case{"openrouter", std::nullopt, "", std::nullopt, std::nullopt, "Vellicor"},
    };
    const auto front = service();
    for (const auto& row : cases) {
        SCOPED_TRACE(row.provider + "/" + row.key);
        front.requestAnalysis(abstractInput(), frontProfile(row.provider, row.baseURL), row.key, false);
        // The header name and prefix come from the provider's library entry. For "beta" these are
        // "api-key" and an empty prefix, so key "k3" is sent bare and there must be no
        // Authorization header beside it.
        const auto request = m_providers.requests().back();
        EXPECT_EQ(test::recordedHeader(request, "Authorization"), row.authorization);
        EXPECT_EQ(test::recordedHeader(request, "api-key"), row.apiKeyHeader);
        EXPECT_EQ(test::recordedHeader(request, "X-Title"), row.title);
        EXPECT_EQ(test::recordedHeader(request, "Content-Type"), "application/json");
    }
}

// A repair is given text and modules but no analysis input, so the profile's purpose is what tells
// full text from abstract. The analysis at the end uses the same path and must name its own phase.
TEST_F(LLMServiceTest, ACloudRepairNamesThePhaseAndTheInputOfTheProfilesPurpose) {
    const auto front = service();
    for (const auto purpose : {LLMProfilePurpose::fullTextAnalysis, LLMProfilePurpose::abstractAnalysis}) {
        front.requestRepair("x", "42", {ReportModule::shortHook},
                            frontProfile("mosswick_cloud", std::nullopt, purpose), cloudKey, true);
        const Json body = lastBody();
        EXPECT_EQ(body["phase"], "repair");
        EXPECT_EQ(body["input_mode"],
                  purpose == LLMProfilePurpose::fullTextAnalysis ? "full_text_pdf" : "abstract");
    }
    front.requestAnalysis(abstractInput(), frontProfile("mosswick_cloud"), cloudKey, true);
    EXPECT_EQ(lastBody()["phase"], "analyze");
    EXPECT_EQ(lastBody()["input_mode"], "abstract");
}

// The grant callback takes precedence over the key: cloudKey is passed in both calls, yet the
// header carries the callback's grant. The counter makes each grant different, so a grant kept
// from the first request would show up as "fresh-grant-1" in the second.
TEST_F(LLMServiceTest, ACloudRouteAsksTheAccountForAFreshGrantPerRequest) {
    int asked = 0;
    const auto front = service([&](std::stop_token) {
        ++asked;
        return CloudLLMAuthorizationContext{"fresh-grant-" + std::to_string(asked), "device-1", "0.1.0"};
    });
    for (int request = 1; request <= 2; ++request) {
        front.requestAnalysis(abstractInput(), frontProfile("mosswick_cloud"), cloudKey, true);
        EXPECT_EQ(test::recordedHeader(m_providers.requests().back(), "Authorization"),
                  "Bearer fresh-grant-" + std::to_string(request));
    }
    EXPECT_EQ(asked, 2);

    // Without a sign-in the account's error is the request's; nothing is sent.
    const auto signedOut = service([](std::stop_token) -> CloudLLMAuthorizationContext {
        // The lambda does nothing but throw, so its return type has to be spelled out; it would
        // otherwise be deduced as void and not fit the callback type.
        throw AppError::configuration("请先登录 Mosswick 账户。");
    });
    // The two requests made above are already recorded, so the check compares counts instead of
    // expecting an empty list.
    const auto before = m_providers.requests().size();
    const auto error = test::thrownError<AppError>(
        [&] { signedOut.requestAnalysis(abstractInput(), frontProfile("mosswick_cloud"), cloudKey, true); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message(), "请先登录 Mosswick 账户。");
    EXPECT_EQ(m_providers.requests().size(), before);
}

// The text of the error depends on the path, but the kind does not. Both entry points are tried
// for each provider, since the connection test must report a bad address just as an analysis does.
TEST_F(LLMServiceTest, AnUnusableBaseAddressFailsBeforeAnythingIsSent) {
    struct Case {
        std::string provider;
        std::string message;
    };
    const std::array cases = {Case{"acme", "模型 Base URL 无效。"},
                              Case{"anthropic", "Anthropic Base URL 无效。"}};
    const auto front = service();
    for (const auto& row : cases) {
        SCOPED_TRACE(row.provider);
        const auto profile = frontProfile(row.provider, "not an address");
        // Wrapping the calls in std::function gives the two lambdas one type to loop over. They
        // capture by reference and are run within this pass, while the profile is alive.
        for (const auto& call : std::vector<std::function<void()>>{
                 [&] { front.requestAnalysis(abstractInput(), profile, "sk", true); },
                 [&] { front.testConnection(profile, "sk"); }}) {
            const auto error = test::thrownError<AppError>(call);
            ASSERT_TRUE(error);
            EXPECT_EQ(error->kind(), AppError::Kind::llm);
            EXPECT_EQ(error->message(), row.message);
        }
    }
    // Stands after the loops, so it covers all four calls at once.
    EXPECT_TRUE(m_providers.requests().empty());
}

// The check is a plain substring search for "ok" or "OK", not a reading of the JSON. That is why
// "tokens" passes through its letters "ok", while the mixed form "Ok" does not.
TEST_F(LLMServiceTest, TheConnectionTestPassesWhenTheReplyContainsOkOrOK) {
    struct Case {
        std::string reply;
        bool passes;
    };
    const std::array cases = {
        Case{R"({"status":"ok"})", true},
        Case{"OK", true},
        Case{"tokens", true},
        Case{"Ok", false},
        Case{"好的", false},
        Case{R"({"status":"fine"})", false},
    };
    const auto front = service();
    for (const auto& row : cases) {
        SCOPED_TRACE(row.reply);
        // Each row runs on all four paths. Every pass queues one reply and makes one call, so no
        // reply is left over to be taken by the next provider, which could not read its format.
        for (const std::string provider : {"acme", "anthropic", "mosswick_cloud", "chatgpt_subscription"}) {
            SCOPED_TRACE(provider);
            if (provider == "anthropic") {
                m_providers.push(FakeModelProviders::anthropicReply(row.reply));
            } else if (provider == "mosswick_cloud") {
                m_providers.push(FakeModelProviders::cloudReply(row.reply));
            } else if (provider == "chatgpt_subscription") {
                m_providers.push(FakeModelProviders::subscriptionReply(row.reply));
            } else {
                m_providers.push(FakeModelProviders::chatReply(row.reply));
            }
            const auto key = keyFor(provider);
            if (row.passes) {
                EXPECT_NO_THROW(front.testConnection(frontProfile(provider), key));
            } else {
                // The exchange itself succeeded here, so the failure comes from the content of the
                // reply and has the kind llm, not a network or status error.
                const auto error =
                    test::thrownError<AppError>([&] { front.testConnection(frontProfile(provider), key); });
                ASSERT_TRUE(error);
                EXPECT_EQ(error->kind(), AppError::Kind::llm);
                EXPECT_EQ(error->message(), "模型连接测试未返回预期结果。");
            }
        }
    }
}

// The same two texts travel on all paths, each in the place its format has for system and user
// text.
TEST_F(LLMServiceTest, TheConnectionTestSendsItsFixedTextsThroughEachPath) {
    const auto front = service();
    front.testConnection(frontProfile("acme"), "sk");
    Json body = lastBody();
    EXPECT_EQ(body["messages"],
              (Json::array({{{"role", "system"}, {"content", "Return only JSON."}},
                            {{"role", "user"}, {"content", R"(Return exactly {"status":"ok"}.)"}}})));
    EXPECT_EQ(body["response_format"], (Json{{"type", "json_object"}}));

    front.testConnection(frontProfile("mosswick_cloud"), cloudKey);
    body = lastBody();
    EXPECT_EQ(body["phase"], "test");
    EXPECT_EQ(body["input_mode"], "abstract");
    // The opposite of what an analysis sends. A connection test is a single question with no later
    // attempt by a caller, so the fallback is allowed at once.
    EXPECT_EQ(body["allow_response_format_fallback"], true);
    EXPECT_TRUE(body.contains("response_format"));

    front.testConnection(frontProfile("anthropic"), "sk-ant");
    body = lastBody();
    EXPECT_EQ(body["system"], "Return only JSON.");
    EXPECT_EQ(body["messages"][0]["content"],
              Json::array({{{"type", "text"}, {"text", R"(Return exactly {"status":"ok"}.)"}}}));

    front.testConnection(frontProfile("chatgpt_subscription"), handToken);
    body = lastBody();
    EXPECT_EQ(body["instructions"], "Return only JSON.");
    EXPECT_EQ(body["input"][0]["content"],
              Json::array({{{"type", "input_text"}, {"text", R"(Return exactly {"status":"ok"}.)"}}}));
    // The profile sets a temperature of 0.2, so the field is absent because this path leaves it
    // out and not because there was no value.
    EXPECT_FALSE(body.contains("temperature"));
}

// Three cases in turn: a value that is no token, a reference to an account, and a token entered by
// hand. The first two must fail before the request count moves; the last one must arrive.
TEST_F(LLMServiceTest, TheSubscriptionTokenComesFromTheAccountStoreOrIsAHandEnteredOne) {
    // Without a store a value that is no access token never leaves the machine.
    auto error = test::thrownError<AppError>([&] {
        service().requestAnalysis(abstractInput(), frontProfile("chatgpt_subscription"), "sk-key", false);
    });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), AppError::Kind::configuration);
    EXPECT_EQ(error->message(), "请输入 Sign in with ChatGPT 授权产生的 Access Token。");

    // With a store, an account reference it cannot serve fails with its error.
    auto store = std::make_shared<ChatGPTAuthService>(std::make_shared<test::InMemorySecretStore>(),
                                                      std::nullopt, m_providers.client());
    // The secret store behind this service is new and holds no account, so the reference used
    // below cannot be resolved.
    const auto withStore = service({}, store);
    error = test::thrownError<AppError>([&] {
        withStore.testConnection(frontProfile("chatgpt_subscription"), "siwc:account-that-is-not-signed-in");
    });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message(), "ChatGPT 账户已切换或退出，请重新开始此操作。");
    // The account service was given the same client as the model requests, so this also shows that
    // it made no call of its own for either failure.
    EXPECT_TRUE(m_providers.requests().empty());

    // A hand-entered token passes through the store to the request.
    m_providers.push(FakeModelProviders::subscriptionReply("OK"));
    // The blanks and the line break around the token imitate a pasted value. They must be gone
    // from the header, where a line break could not stand.
    withStore.testConnection(frontProfile("chatgpt_subscription"), std::string("  ") + handToken + "\n");
    ASSERT_EQ(m_providers.requests().size(), 1u);
    EXPECT_EQ(test::recordedHeader(m_providers.requests().back(), "Authorization"),
              std::string("Bearer ") + handToken);
}

// The fakes hand out replies in the order they were queued: first the refusal that names
// response_format, then a reply that passes the test. The call must therefore return normally
// after two requests.
TEST_F(LLMServiceTest, TheConnectionTestAsksOnceMoreWithoutARefusedResponseFormat) {
    m_providers.push(
        {400,
         R"({"error":{"message":"'response_format' of type 'json_object' is not supported with this model."}})",
         {}});
    m_providers.push(FakeModelProviders::chatReply("ok"));

    service().testConnection(frontProfile("acme"), "sk");

    const auto requests = m_providers.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_TRUE(test::recordedJSONBody(requests[0]).contains("response_format"));
    // The second request differs in that the format is gone. The exact count above also rules out
    // a third attempt.
    EXPECT_FALSE(test::recordedJSONBody(requests[1]).contains("response_format"));
}

// The counterpart of the test before: an analysis makes a single request and reports the refusal
// as unsupportedFeature, which lets the caller decide to ask again with the format flag off.
TEST_F(LLMServiceTest, AnAnalysisLeavesARefusedResponseFormatToItsNextAttempt) {
    m_providers.push({400, R"({"error":{"message":"response_format is not supported"}})", {}});

    const auto failure = test::thrownError<LLMRequestFailure>(
        [&] { service().requestAnalysis(abstractInput(), frontProfile("acme"), "sk", true); });

    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->errorKind, LLMErrorKind::unsupportedFeature);
    // A retry inside the service would make this 2, even if the error that finally came out were
    // the same.
    EXPECT_EQ(m_providers.requests().size(), 1u);
}

} // namespace
} // namespace vellicor
