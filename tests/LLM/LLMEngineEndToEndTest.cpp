// A digest run's analysis end to end: the real request front against
// loopback fakes of an OpenAI-compatible provider, Anthropic and the cloud
// model gateway, the engine on a real migrated database.
#include "LLM/LLMOrchestrator.h"

#include "Cloud/CloudLLMAuthorizationContext.h"
#include "Domain/SanitizedExcerpt.h"
#include "LLM/LLMService.h"
#include "Platform/Json.h"
#include "Platform/Timestamp.h"
#include "Support/Fixtures.h"

#include "FakeModelProviders.h"
#include "LLMEngineTestSupport.h"
#include "LLMLoopbackSupport.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <regex>

namespace vellicor {
namespace {

using namespace std::chrono_literals;
using test::FakeModelProviders;
using test::ModelProtocol;
using test::ProviderAnswer;

// The user text of a request in any of the three protocols.
std::string userTextOf(ModelProtocol protocol, const Json& body) {
    // A body without messages gives an empty array, and the at() calls below then throw instead of
    // reading past the end.
    const Json& messages = body.value("messages", Json::array());
    // Anthropic takes the system prompt as a field beside the messages, so the user message comes
    // first there. For the other two protocols it is read from the second place.
    const Json& user = protocol == ModelProtocol::anthropicMessages ? messages.at(0) : messages.at(1);
    const Json& content = user.at("content");
    if (content.is_string()) {
        return content.get<std::string>();
    }
    // Content can also be a list of parts. The first part must be the text; page images may follow
    // it.
    return content.at(0).at("text").get<std::string>();
}

// The paper id an analysis or repair request is about.
std::string paperIDOf(const std::string& userText) {
    // Matches both forms in which a prompt names the paper, such as paperId: 12 and paperId 必须为
    // "12, and captures the digits.
    static const std::regex pattern(R"(paperId(?:: | 必须为 ")(\d+))");
    std::smatch match;
    // Without a match the id is empty. No test scripts exchanges for an empty id, so the responder
    // reports such a request as unexpected.
    return std::regex_search(userText, match, pattern) ? match[1].str() : std::string();
}

// One expected exchange of a paper: the protocol it must use, the answer.
struct Exchange {
    ModelProtocol protocol;
    ProviderAnswer answer;
};

// Answers each request from a queue kept per paper. The order is strict within a paper, while
// requests of different papers may interleave in whatever way the engine runs them.
class LLMEngineEndToEndTest : public test::AnalysisEngineTest {
protected:
    void SetUp() override {
        m_providers.setResponder([this](ModelProtocol protocol, const Json& body) {
            const std::string paperID = paperIDOf(userTextOf(protocol, body));
            // Held while the queue is inspected and popped, so that two requests arriving together
            // cannot take the same exchange.
            const std::lock_guard lock(m_mutex);
            auto& queue = m_exchanges[paperID];
            // A request in the wrong protocol is not popped, so the exchange it should have
            // matched also shows up as left over at the end of the test.
            if (queue.empty() || queue.front().protocol != protocol) {
                ADD_FAILURE() << "unexpected request for paper " << paperID;
                // ADD_FAILURE does not leave the function, so the client still needs an answer; a
                // 500 lets the run go on to its end.
                return ProviderAnswer{500, "{}", {}};
            }
            // Copied before the pop, which destroys the queue's front element.
            auto answer = queue.front().answer;
            queue.pop_front();
            return answer;
        });
    }

    // Appends to what the paper already expects, so several calls for one paper add up in call
    // order. Exchanges have to be queued before the run sends its requests.
    void expect(const std::string& paperID, std::vector<Exchange> exchanges) {
        const std::lock_guard lock(m_mutex);
        auto& queue = m_exchanges[paperID];
        queue.insert(queue.end(), exchanges.begin(), exchanges.end());
    }

    // Builds the real service on the fakes' client and the fixture's clock, so that the service
    // and the scheduler read the same time.
    std::shared_ptr<LLMService> service() const {
        LLMServiceOptions options;
        options.cloudServiceBaseURL = FakeModelProviders::cloudBaseURL;
        options.now = m_clock.function();
        return std::make_shared<LLMService>(m_providers.client(), std::move(options));
    }

    static std::string analysisText(const std::string& paperID) { return test::validAnalysisText(paperID); }

    static ProviderAnswer fixtureAnswer(int status, const std::string& fixture,
                                        std::vector<std::pair<std::string, std::string>> headers = {}) {
        return {status, test::readFixture(fixture), std::move(headers)};
    }

    FakeModelProviders m_providers;
    std::mutex m_mutex;
    std::map<std::string, std::deque<Exchange>> m_exchanges; // guarded by m_mutex
};

TEST_F(LLMEngineEndToEndTest, ARunOfSeveralPapersRecordsEveryAttemptAndCountsThemAll) {
    const auto jobs = addJobs(5);
    // Paper ids come from the database, so scripts and expected texts are built from the jobs and
    // not from fixed numbers.
    const auto id = [&](int index) { return std::to_string(jobs[index].paperID); };
    // Prose before the JSON, an empty hook and no relevance fields. The attempt row is expected to
    // keep this text whole as its excerpt.
    const std::string malformed = "以下是分析：{\"paperId\":\"" + id(2) + "\",\"shortHook\":\"\"}";

    // Full text: Anthropic is overloaded once, then answers.
    expect(id(0),
           {{ModelProtocol::anthropicMessages, fixtureAnswer(529, "anthropic/error_529_overloaded.json")},
            {ModelProtocol::anthropicMessages,
             FakeModelProviders::anthropicReply(analysisText(id(0)), 900, 80)}});
    // Abstract: rate limited with a wait, then answered.
    expect(id(1),
           {{ModelProtocol::chatCompletions,
             fixtureAnswer(429, "openai/error_429_tokens_per_min.json", {{"Retry-After", "7"}})},
            {ModelProtocol::chatCompletions, FakeModelProviders::chatReply(analysisText(id(1)), 300, 40)}});
    // Abstract: a malformed reply, mended by the repair.
    expect(id(2),
           {{ModelProtocol::chatCompletions, FakeModelProviders::chatReply(malformed, 310, 41)},
            {ModelProtocol::chatCompletions, FakeModelProviders::chatReply(analysisText(id(2)), 120, 60)}});
    // Abstract: the key is refused three times; the cloud gateway answers.
    expect(id(3),
           {{ModelProtocol::chatCompletions, fixtureAnswer(401, "openai/error_401_invalid_api_key.json")},
            {ModelProtocol::chatCompletions, fixtureAnswer(401, "openai/error_401_invalid_api_key.json")},
            {ModelProtocol::chatCompletions, fixtureAnswer(401, "openai/error_401_invalid_api_key.json")},
            {ModelProtocol::cloudGateway, FakeModelProviders::cloudReply(analysisText(id(3)), 500, 70)}});
    // Full text: the model does not exist; the abstract chain answers.
    expect(
        id(4),
        {{ModelProtocol::anthropicMessages, fixtureAnswer(404, "anthropic/error_404_not_found_error.json")},
         {ModelProtocol::anthropicMessages, fixtureAnswer(404, "anthropic/error_404_not_found_error.json")},
         {ModelProtocol::anthropicMessages, fixtureAnswer(404, "anthropic/error_404_not_found_error.json")},
         {ModelProtocol::chatCompletions, FakeModelProviders::chatReply(analysisText(id(4)), 200, 30)}});

    std::vector<PreparedPaperAnalysisContext> contexts;
    for (int index = 0; index < 5; ++index) {
        // Two page images for paper 0 and one for paper 4; -1 leaves the others without full text,
        // so they go straight to the abstract routes.
        contexts.push_back(contextFor(jobs[index], index == 0 ? 2 : index == 4 ? 1 : -1));
    }
    // The cloud route's key is a whole authorization context in text form. Only its grant is
    // expected in the Authorization header, as checked at the end.
    LLMResolvedRoute cloud{test::engineProfile("a2", "mosswick_cloud", "auto"),
                           CloudLLMAuthorizationContext{"grant", "device", "0.1.0"}.textForm()};
    // The order is the order of trying: a2 gets a request only after a1 has used up its attempts.
    const std::vector<LLMResolvedRoute> abstractRoutes = {test::engineRoute("a1"), cloud};
    const std::vector<LLMResolvedRoute> fullTextRoutes = {
        test::engineRoute("f1", "anthropic", "claude-test", LLMProfilePurpose::fullTextAnalysis)};

    const auto outcome = orchestrator(service()).process(runID(), workflowID(), contexts, jobs,
                                                         abstractRoutes, fullTextRoutes);

    // Read without the lock, which relies on no request being under way once process() has
    // returned. A queue that is not empty means an expected request was never sent.
    for (const auto& [paperID, queue] : m_exchanges) {
        EXPECT_TRUE(queue.empty()) << "paper " << paperID << " left " << queue.size() << " exchanges";
    }

    // Every attempt row: its status, kind, status code and usage, by paper.
    std::map<std::int64_t, std::vector<std::string>> rowsByPaper;
    // Summed over the rows to be compared with the total that the outcome reports.
    std::int64_t waits = 0;
    std::vector<Date> slots;
    const auto rows = attempts();
    for (const auto& row : rows) {
        waits += row.dispatchWaitMS;
        // Has to be an ASSERT, because the three optionals are dereferenced below.
        ASSERT_TRUE(row.scheduledAt && row.startedAt && row.finishedAt);
        slots.push_back(*row.scheduledAt);
        EXPECT_GE(*row.startedAt, *row.scheduledAt);
        EXPECT_EQ(row.latencyMS, LLMAttemptCompletion::latencyMilliseconds(*row.startedAt, *row.finishedAt));
        EXPECT_EQ(row.createdAt <= row.updatedAt, true);
        // Each row becomes one string, so a failed comparison shows the whole history of a paper.
        // A dash stands for an absent value or a false retryable flag, as in "analyze a1#1 Acme 模型
        // abstract failed rate_limited 429 R -". Rows arrive sorted by id, which keeps the
        // attempts of a paper in order.
        rowsByPaper[row.paperID].push_back(
            std::string(enumText(row.phase)) + " " + row.profileID.value_or("-") + "#" +
            std::to_string(row.attemptIndex) + " " + row.provider + " " +
            std::string(enumText(row.inputMode)) + " " + std::string(enumText(row.status)) + " " +
            (row.errorKind ? std::string(enumText(*row.errorKind)) : "-") + " " +
            (row.httpStatus ? std::to_string(*row.httpStatus) : "-") + " " + (row.retryable ? "R" : "-") +
            " " + row.usageJSON.value_or("-"));
    }
    // The 529 row is not marked retryable, yet a second attempt follows on the same route: the
    // flag is recorded but does not decide here whether the route is tried again.
    EXPECT_EQ(rowsByPaper[jobs[0].paperID],
              (std::vector<std::string>{"analyze f1#1 Claude（旧配置） full_text_pdf failed unknown 529 - -",
                                        "analyze f1#2 Claude（旧配置） full_text_pdf succeeded - 200 - "
                                        R"({"completionTokens":80,"promptTokens":900,"totalTokens":980})"}));
    EXPECT_EQ(rowsByPaper[jobs[1].paperID],
              (std::vector<std::string>{"analyze a1#1 Acme 模型 abstract failed rate_limited 429 R -",
                                        "analyze a1#2 Acme 模型 abstract succeeded - 200 - "
                                        R"({"completionTokens":40,"promptTokens":300,"totalTokens":340})"}));
    // A reply that cannot be used still cost tokens, so its usage is kept, but its row has no
    // status code. The repair runs on the same profile and counts its attempts from 1 again.
    EXPECT_EQ(rowsByPaper[jobs[2].paperID],
              (std::vector<std::string>{"analyze a1#1 Acme 模型 abstract failed invalid_response - - "
                                        R"({"completionTokens":41,"promptTokens":310,"totalTokens":351})",
                                        "repair a1#1 Acme 模型 abstract succeeded - 200 - "
                                        R"({"completionTokens":60,"promptTokens":120,"totalTokens":180})"}));
    // Three refusals use up a1. The attempt index then starts anew at 1 for a2.
    EXPECT_EQ(rowsByPaper[jobs[3].paperID],
              (std::vector<std::string>{"analyze a1#1 Acme 模型 abstract failed authentication 401 - -",
                                        "analyze a1#2 Acme 模型 abstract failed authentication 401 - -",
                                        "analyze a1#3 Acme 模型 abstract failed authentication 401 - -",
                                        "analyze a2#1 Mosswick 云端自动模型 abstract succeeded - 200 - "
                                        R"({"completionTokens":70,"promptTokens":500,"totalTokens":570})"}));
    // Once the only full text route is used up, the same paper goes on along the abstract routes,
    // and the input mode of its row changes with it.
    EXPECT_EQ(
        rowsByPaper[jobs[4].paperID],
        (std::vector<std::string>{"analyze f1#1 Claude（旧配置） full_text_pdf failed not_found 404 - -",
                                  "analyze f1#2 Claude（旧配置） full_text_pdf failed not_found 404 - -",
                                  "analyze f1#3 Claude（旧配置） full_text_pdf failed not_found 404 - -",
                                  "analyze a1#1 Acme 模型 abstract succeeded - 200 - "
                                  R"({"completionTokens":30,"promptTokens":200,"totalTokens":230})"}));

    // The excerpts the rows keep: the error body's, or the reply's.
    for (const auto& row : rows) {
        if (row.paperID == jobs[1].paperID && row.status == LLMAttemptStatus::failed) {
            EXPECT_EQ(row.sanitizedExcerpt,
                      sanitizedExcerpt(test::readFixture("openai/error_429_tokens_per_min.json")));
        }
        // Limited to the analyze row, as the repair row of this paper has an excerpt of its own.
        if (row.paperID == jobs[2].paperID && row.phase == LLMAttemptPhase::analyze) {
            EXPECT_EQ(row.sanitizedExcerpt, malformed);
        }
    }

    // The wait the provider asked for moved the retry: 7 s after the failure.
    const auto paperRows = [&](int index) {
        std::vector<LLMAttemptRecord> selected;
        for (const auto& row : rows) {
            if (row.paperID == jobs[index].paperID) {
                selected.push_back(row);
            }
        }
        return selected;
    };
    // Index 0 is the refused attempt and index 1 its retry, since the rows are sorted by id.
    const auto limited = paperRows(1);
    // Not an exact match: slots taken by other papers can push the retry later than the 7 s asked
    // for.
    EXPECT_GE(*limited[1].scheduledAt, *limited[0].finishedAt + 7s);

    // One schedule for the whole run: no two starts closer than 3 s.
    std::sort(slots.begin(), slots.end());
    // Covers the attempts of all papers and both phases, so repairs and retries have to keep the
    // spacing too.
    for (std::size_t index = 1; index < slots.size(); ++index) {
        EXPECT_GE(slots[index] - slots[index - 1], 3s) << index;
    }

    // The jobs and papers.
    const std::map<int, std::pair<std::string, bool>> finals = {{0, {"Claude（旧配置）", false}},
                                                                {1, {"Acme 模型", false}},
                                                                {2, {"Acme 模型", false}},
                                                                {3, {"DeepSeek", true}},
                                                                {4, {"Acme 模型", false}}};
    for (const auto& [index, expected] : finals) {
        SCOPED_TRACE(index);
        const auto stored = job(jobs[index].id);
        EXPECT_EQ(stored.status, DigestPaperJobStatus::succeeded);
        // Paper 3 ends with DeepSeek although its attempt row is labelled Mosswick 云端自动模型, so the
        // final provider is not the label of the row.
        EXPECT_EQ(stored.finalProvider, expected.first);
        // Only paper 3 sets the flag, having moved from a1 to a2. Paper 4 moved from full text to
        // abstract and was answered by the first abstract route, which leaves the flag false.
        EXPECT_EQ(stored.fallbackUsed, expected.second);
        EXPECT_EQ(stored.finalAnalysisSource,
                  index == 0 ? AnalysisInputMode::fullTextPDF : AnalysisInputMode::abstract);
        // A finished analysis leaves the paper's own state alone; process() changes the job here
        // and not the paper.
        EXPECT_EQ(paperState(jobs[index].paperID), "queued");
    }

    // The counters returned are the rows written.
    EXPECT_EQ(outcome.totalAttemptCount, static_cast<std::int64_t>(rows.size()));
    // Papers 0, 1 and 2 made two attempts each and papers 3 and 4 four each: 6 + 8 = 14.
    EXPECT_EQ(rows.size(), 14u);
    EXPECT_EQ(outcome.dispatchWaitMS, waits);
    // The rows show two changes of route: paper 3 from a1 to a2 and paper 4 from f1 to a1.
    EXPECT_EQ(outcome.fallbackSwitchCount, 2);
    // Papers 0 and 4 came with full text. Paper 0 was answered from it, and paper 4 fell back to
    // its abstract, hence the two counts of one below.
    EXPECT_EQ(outcome.fullTextAvailableCount, 2);
    EXPECT_EQ(outcome.fullTextUsedCount, 1);
    EXPECT_EQ(outcome.abstractFallbackCount, 1);
    EXPECT_EQ(outcome.succeededPaperIDs.size(), 5u);
    EXPECT_TRUE(outcome.failedPaperIDs.empty());
    ASSERT_EQ(outcome.analyses.size(), 5u);
    for (const auto& analysis : outcome.analyses) {
        EXPECT_EQ(analysis.analysis.shortHook, "一句话介绍");
    }

    // What went out: page images of the full text, the route keys where they belong.
    std::size_t imageRequests = 0;
    for (const auto& request : m_providers.requests()) {
        const Json body = test::recordedJSONBody(request);
        if (FakeModelProviders::protocolOf(request.path) == ModelProtocol::anthropicMessages) {
            // engineRoute() builds this key from the provider name.
            EXPECT_EQ(test::recordedHeader(request, "x-api-key"), "key-anthropic");
            // More than one content part means that images follow the text.
            imageRequests += body["messages"][0]["content"].size() > 1 ? 1 : 0;
        }
        if (FakeModelProviders::protocolOf(request.path) == ModelProtocol::cloudGateway) {
            EXPECT_EQ(test::recordedHeader(request, "Authorization"), "Bearer grant");
        }
    }
    // Each retry sends the images again: two requests for paper 0 and three for paper 4.
    EXPECT_EQ(imageRequests, 5u);
}

} // namespace
} // namespace vellicor
