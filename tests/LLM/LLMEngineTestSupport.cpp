/*
 * Supplies what the engine tests share: a requester that answers from scripts, ready-made replies
 * and failures, a record store that fails on demand, and a fixture with a real database on a fake
 * clock. A test adds jobs, builds their contexts, scripts the answers for each paper and runs an
 * orchestrator, then reads back jobs, attempts and paper states. The database, the scheduler and
 * the orchestrator take their time from the fixture's clock, which makes stored times predictable.
 * Scripts must be in place before the run, since a request without a step fails the test.
 */
#include "LLMEngineTestSupport.h"

#include "Domain/FetchSummary.h"
#include "Domain/FetchedPaper.h"
#include "Domain/ModelLibraryRegistry.h"
#include "Domain/RunRecord.h"
#include "Domain/SanitizedExcerpt.h"
#include "Domain/WorkflowRecord.h"
#include "Platform/AppError.h"
#include "Storage/AppPaths.h"
#include "Storage/DatabaseTestSupport.h"
#include "Storage/PaperRepository.h"
#include "Storage/RunRepository.h"
#include "Storage/WorkflowRepository.h"

#include "LLMTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

namespace vellicor::test {

ScriptedRequester::ScriptedRequester(FakeClock clock)
    : m_clock(std::move(clock)) {}

// Steps are used up in order, one per request, and a further call for the same paper adds to the
// end. Analysis, full text and repair requests of a paper all draw on this one queue.
void ScriptedRequester::script(const std::string& paperID, std::vector<Step> steps) {
    const std::lock_guard lock(m_mutex);
    auto& queue = m_scripts[paperID];
    queue.insert(queue.end(), steps.begin(), steps.end());
}

// Returns a copy made under the lock, so a test can read it while requests are still being
// recorded.
std::vector<RequesterCall> ScriptedRequester::calls() const {
    const std::lock_guard lock(m_mutex);
    return m_calls;
}

// Takes no lock, because calls() does. That call returns a copy, so moving entries out of it
// leaves the recorded calls intact.
std::vector<RequesterCall> ScriptedRequester::calls(const std::string& paperID) const {
    std::vector<RequesterCall> result;
    for (auto& call : calls()) {
        if (call.paperID == paperID) {
            result.push_back(std::move(call));
        }
    }
    return result;
}

// Reduces the request to what tests compare and passes it to answer(). The stop token is ignored,
// so cancelling does not interrupt a scripted request.
LLMTextResponse ScriptedRequester::requestAnalysis(const PaperAnalysisInput& input, const LLMProfile& profile,
                                                   const std::string& apiKey, bool includeResponseFormat,
                                                   std::stop_token) const {
    return answer(
        {RequesterCall::Kind::analysis, input.paperId, profile.id, apiKey, includeResponseFormat, {}, 0});
}

// Also records the number of page assets, which lets a test see that images were passed along.
LLMTextResponse ScriptedRequester::requestFullTextAnalysis(const FullTextAnalysisInput& input,
                                                           const LLMProfile& profile,
                                                           const std::string& apiKey,
                                                           bool includeResponseFormat,
                                                           std::stop_token) const {
    return answer({RequesterCall::Kind::fullTextAnalysis,
                   input.paperId,
                   profile.id,
                   apiKey,
                   includeResponseFormat,
                   {},
                   input.pageAssets.size()});
}

// There is no input object here, so the expected paper id selects the script. The raw reply is
// recorded for inspection, while the requested modules are not.
LLMTextResponse ScriptedRequester::requestRepair(std::string_view raw, const std::string& expectedPaperID,
                                                 const std::vector<ReportModule>&, const LLMProfile& profile,
                                                 const std::string& apiKey, bool includeResponseFormat,
                                                 std::stop_token) const {
    return answer({RequesterCall::Kind::repair, expectedPaperID, profile.id, apiKey, includeResponseFormat,
                   std::string(raw), 0});
}

// The common path of the three request kinds: record the call, take the paper's next step, let its
// latency pass, then run it.
LLMTextResponse ScriptedRequester::answer(RequesterCall call) const {
    Step step;
    {
        // Covers only the bookkeeping. The step itself runs after the lock is released, so its
        // code can call calls() and other threads are not held up.
        const std::lock_guard lock(m_mutex);
        // Recorded before the script is looked up, so an unscripted request appears in calls() as
        // well.
        m_calls.push_back(call);
        auto& queue = m_scripts[call.paperID];
        if (queue.empty()) {
            // Reported to the test framework as well as thrown, so the test fails even when the
            // engine catches the error and records it as a failed attempt.
            ADD_FAILURE() << "unscripted request for paper " << call.paperID;
            throw AppError::llm("unscripted request");
        }
        step = std::move(queue.front());
        queue.pop_front();
    }
    // The time passes before the step runs, so a request that fails also takes its latency.
    m_clock.advance(step.latency);
    return step.answer(call);
}

// The reply has status 200 whatever the text is, so this also serves for replies that cannot be
// parsed. The lambda captures by value because the step runs long after this function has
// returned.
ScriptedRequester::Step replyStep(std::string text, std::optional<LLMUsage> usage,
                                  std::chrono::milliseconds latency, std::string providerName,
                                  std::string model) {
    return {[=](const RequesterCall&) {
                return LLMTextResponse{providerName,          model, text, 200, std::nullopt, usage,
                                       sanitizedExcerpt(text)};
            },
            latency};
}

// Joins the id into the JSON without escaping, which is fine for the decimal ids used here. For id
// 7 the text begins with {"paperId":"7".
std::string validAnalysisText(const std::string& paperID) {
    return R"({"paperId":")" + paperID +
           R"(","shortHook":"一句话介绍","relevanceStatus":"relevant","relevanceText":"与研究方向相关"})";
}

// Takes the paper id from the call and not from a parameter, so the same step suits any paper.
ScriptedRequester::Step validReplyStep(std::chrono::milliseconds latency, std::string providerName,
                                       std::string model) {
    return {[=](const RequesterCall& call) {
                const std::string text = validAnalysisText(call.paperID);
                return LLMTextResponse{
                    providerName,          model, text, 200, std::nullopt, LLMUsage{100, 20, 120},
                    sanitizedExcerpt(text)};
            },
            latency};
}

// The lambda names its return type because it only throws; without that the type would be deduced
// as void and not fit the step.
ScriptedRequester::Step failureStep(LLMRequestFailure failure, std::chrono::milliseconds latency) {
    return {[=](const RequesterCall&) -> LLMTextResponse { throw failure; }, latency};
}

// For exceptions other than a request failure. Should the thrower return normally, an AppError is
// thrown in its place, so the step never gives a reply.
ScriptedRequester::Step throwingStep(std::function<void()> thrower) {
    return {[thrower = std::move(thrower)](const RequesterCall&) -> LLMTextResponse {
                thrower();
                throw AppError::llm("thrower threw nothing");
            },
            std::chrono::milliseconds(0)};
}

// The one failure of these four that can carry a wait asked for by the provider; an empty value
// means that it named none.
LLMRequestFailure rateLimitedFailure(std::optional<double> retryAfterSeconds) {
    return LLMRequestFailure("Acme 模型", "Acme 模型 请求失败（429）：slow down", LLMErrorKind::rateLimited,
                             true, 429, retryAfterSeconds, "slow down");
}

LLMRequestFailure serverFailure() {
    return LLMRequestFailure("Acme 模型", "Acme 模型 请求失败（503）：busy", LLMErrorKind::server, true, 503,
                             std::nullopt, "busy");
}

// Not marked retryable, unlike the rate limit and the server failure.
LLMRequestFailure authenticationFailure() {
    return LLMRequestFailure("Acme 模型", "Acme 模型 请求失败（401）：bad key", LLMErrorKind::authentication,
                             false, 401, std::nullopt, "bad key");
}

// This kind makes AnalysisAttempts::shouldDisableResponseFormat() answer true for a provider such
// as acme, provided that the format was sent.
LLMRequestFailure unsupportedFormatFailure() {
    return LLMRequestFailure("Acme 模型", "Acme 模型 请求失败（400）：response_format is not supported",
                             LLMErrorKind::unsupportedFeature, false, 400, std::nullopt,
                             "response_format is not supported");
}

// Sets only the fields the engine tests need; the others keep the defaults of LLMProfile.
LLMProfile engineProfile(std::string id, std::string provider, std::string model, LLMProfilePurpose purpose) {
    LLMProfile profile;
    profile.id = std::move(id);
    profile.purpose = purpose;
    profile.provider = LLMProvider{std::move(provider)};
    profile.model = std::move(model);
    profile.temperature = 0.2;
    profile.maxTokens = 2048;
    return profile;
}

LLMResolvedRoute engineRoute(std::string id, std::string provider, std::string model,
                             LLMProfilePurpose purpose) {
    // Built before the provider string is moved into the profile; afterwards its content could no
    // longer be relied on. For anthropic the key is key-anthropic.
    std::string key = "key-" + provider;
    return {engineProfile(std::move(id), std::move(provider), std::move(model), purpose), std::move(key)};
}

// Passes each statement on to the inner store unless a rule set by failFrom() applies, so
// everything before the failure is really written.
FailingRecordStore::FailingRecordStore(std::shared_ptr<AnalysisRecordStore> inner)
    : m_inner(std::move(inner)) {}

// Sets the rule for one kind of statement; setting it again replaces the earlier one. Calls count
// from 1, and the failure lasts: from call 3 on means that calls 1 and 2 pass and each later one
// throws, unless a status narrows it.
void FailingRecordStore::failFrom(Statement statement, int fromCall,
                                  std::optional<LLMAttemptStatus> onlyStatus) {
    const std::lock_guard lock(m_mutex);
    m_failures[statement] = {fromCall, onlyStatus};
}

void FailingRecordStore::check(Statement statement, std::optional<LLMAttemptStatus> status) {
    const std::lock_guard lock(m_mutex);
    // Counted before the rule is looked up, so calls made before failFrom() count as well.
    const int call = ++m_calls[statement];
    const auto failure = m_failures.find(statement);
    if (failure == m_failures.end() || call < failure->second.first) {
        return;
    }
    // A call with another status passes but has been counted. From call 2 on, for failed only: a
    // succeeded call 2 goes through and a failed call 3 throws. A statement that gives no status
    // never matches such a rule.
    if (failure->second.second && failure->second.second != status) {
        return;
    }
    throw AppError::database(failureMessage);
}

void FailingRecordStore::markDigestPaperJobRunning(std::int64_t jobID) {
    // Each method checks first, so a call that fails has not touched the database.
    check(Statement::markRunning);
    m_inner->markDigestPaperJobRunning(jobID);
}

void FailingRecordStore::finishDigestPaperJobSuccess(std::int64_t jobID, const PaperAnalysisResult& result,
                                                     const std::string& finalProvider,
                                                     const std::string& finalModel,
                                                     AnalysisInputMode finalAnalysisSource,
                                                     bool fallbackUsed) {
    check(Statement::jobSuccess);
    m_inner->finishDigestPaperJobSuccess(jobID, result, finalProvider, finalModel, finalAnalysisSource,
                                         fallbackUsed);
}

void FailingRecordStore::finishDigestPaperJobFailure(std::int64_t jobID, const std::string& errorMessage) {
    check(Statement::jobFailure);
    m_inner->finishDigestPaperJobFailure(jobID, errorMessage);
}

void FailingRecordStore::markPapersState(const std::vector<std::int64_t>& paperIDs, PaperState state,
                                         const std::optional<std::string>& errorMessage) {
    check(Statement::paperState);
    m_inner->markPapersState(paperIDs, state, errorMessage);
}

std::int64_t FailingRecordStore::insertLLMAttempt(const LLMAttemptStart& start) {
    check(Statement::insertAttempt);
    return m_inner->insertLLMAttempt(start);
}

void FailingRecordStore::finishLLMAttempt(std::int64_t attemptID, const LLMAttemptCompletion& completion) {
    // The only statement that hands over a status, so a rule limited to one status takes effect
    // only here.
    check(Statement::finishAttempt, completion.status);
    m_inner->finishLLMAttempt(attemptID, completion);
}

// Sets up a database under the test's own sandbox directory, with fake catalogs, and starts the
// one digest run to which the jobs of a test belong.
AnalysisEngineTest::AnalysisEngineTest()
    : m_library(llmTestModelLibrary())
    , m_paths(AppPaths::live({sandbox() / "home", sandbox() / "data", sandbox() / "config"})) {
    const CatalogSources catalogs{std::make_shared<FakeJournalCatalog>(),
                                  std::make_shared<FakeTopicCatalog>()};
    // Takes the fixture's clock, which lets tests compare creation and update times exactly.
    m_database = std::make_shared<AppDatabase>(m_paths, catalogs, m_clock.function());
    m_store = std::make_shared<AppDatabaseAnalysisRecordStore>(m_database);
    // A second handle on the same file, with which paperState() and paperError() read columns
    // directly instead of through the repositories.
    m_raw = std::make_unique<SQLiteDatabase>(m_paths.databasePath);
    // Relies on a new database already holding a workflow; front() on an empty list would be
    // undefined.
    m_workflowID = m_database->workflows().listWorkflows().front().id;
    m_runID = m_database->runs().startRun(RunKind::digest, m_workflowID, std::nullopt, std::nullopt);
}

LLMExecutionPolicy AnalysisEngineTest::runPolicy() {
    return LLMExecutionPolicy{3.0, 3, 1, 90.0, 3, 300.0};
}

// Goes through the real repositories: store the papers, read back their ids, create the jobs. It
// can be called more than once in a test and returns only the jobs of the papers it has just
// added.
std::vector<DigestPaperJobRecord> AnalysisEngineTest::addJobs(int count) {
    std::vector<FetchedPaper> works;
    std::vector<std::string> openAlexIDs;
    for (int index = 0; index < count; ++index) {
        FetchedPaper work;
        // The counter belongs to the fixture, so a second call continues the numbering: after W1
        // to W5 comes W6, and no earlier paper is overwritten.
        work.openAlexID = "W" + std::to_string(++m_papers);
        work.issn = "1234-5678";
        work.citation.journal = "Journal of Tests";
        work.citation.title = "Title " + work.openAlexID;
        work.citation.authors = "Author " + work.openAlexID;
        work.abstract = "Abstract " + work.openAlexID;
        work.citation.url = "https://openalex.org/" + work.openAlexID;
        // Has to come before the move below, which empties the work.
        openAlexIDs.push_back(work.openAlexID);
        works.push_back(std::move(work));
    }
    m_database->papers().upsertFetchedPapers(works, m_workflowID, false);
    std::vector<std::int64_t> paperIDs;
    // The database assigns the numeric ids, so they are looked up by the OpenAlex ids.
    for (const auto& paper : m_database->papers().fetchPapers(m_workflowID, openAlexIDs)) {
        paperIDs.push_back(paper.id);
    }
    const auto all = m_database->runs().createDigestPaperJobs(m_runID, m_workflowID, paperIDs);
    std::vector<DigestPaperJobRecord> created;
    for (const auto& job : all) {
        // Drops jobs of papers from earlier calls, should the run's list contain them.
        if (std::find(paperIDs.begin(), paperIDs.end(), job.paperID) != paperIDs.end()) {
            created.push_back(job);
        }
    }
    return created;
}

// The number of page images also decides whether there is full text at all: a negative number
// gives none, 0 gives text without images, and 2 gives text with images for pages 1 and 2.
PreparedPaperAnalysisContext AnalysisEngineTest::contextFor(const DigestPaperJobRecord& job,
                                                            int pageImages) const {
    PreparedPaperAnalysisContext context;
    // value() throws if the paper is not in the workflow, so a wrong job stops the test here.
    context.paper = m_database->papers().paper(job.paperID, m_workflowID).value();
    auto& input = context.abstractInput;
    input.paperId = std::to_string(job.paperID);
    input.title = context.paper.citation.title;
    input.journal = "Journal of Tests";
    input.authors = "Author";
    input.publicationDate = "2024-05-01";
    input.url = "https://openalex.org/W";
    input.abstract = "An abstract.";
    input.researchTopicSummary = "城市更新";
    // Includes the original abstract on purpose of coverage: request payloads leave that module
    // out, so both lists differ in a run.
    input.requestedModules = {ReportModule::originalAbstract, ReportModule::shortHook,
                              ReportModule::relevance};
    if (pageImages >= 0) {
        FullTextAnalysisInput fullText;
        fullText.paperId = input.paperId;
        fullText.title = input.title;
        fullText.researchTopicSummary = input.researchTopicSummary;
        fullText.requestedModules = input.requestedModules;
        // Fixed, and independent of how many page images are attached.
        fullText.pageCount = 12;
        fullText.textContext = "第 1 页\n正文";
        for (int page = 1; page <= pageImages; ++page) {
            // The page number at the end makes the data of each image different.
            fullText.pageAssets.push_back(
                {page, "正文", "data:image/png;base64,iVBORw0KGgo" + std::to_string(page)});
        }
        context.fullTextInput = std::move(fullText);
    }
    return context;
}

// Each call makes a new scheduler, so slots taken through an earlier orchestrator do not delay
// this one. m_scheduler then refers to the newest. Without a store of its own, for instance a
// FailingRecordStore, the orchestrator writes to the fixture's database.
LLMOrchestrator AnalysisEngineTest::orchestrator(std::shared_ptr<const AnalysisRequester> requester,
                                                 LLMExecutionPolicy policy,
                                                 std::shared_ptr<AnalysisRecordStore> store) {
    m_scheduler = std::make_shared<LLMDispatchScheduler>(policy, m_clock.function(), m_sleep.function());
    return LLMOrchestrator(store ? std::move(store) : m_store, std::move(requester), policy, m_scheduler,
                           m_clock.function());
}

std::vector<LLMAttemptRecord> AnalysisEngineTest::attempts() {
    std::vector<std::int64_t> jobIDs;
    for (const auto& job : jobs()) {
        jobIDs.push_back(job.id);
    }
    auto rows = m_database->runs().llmAttempts(jobIDs);
    // Sorted here so that tests can index the rows by id order without relying on the order of the
    // query.
    std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
    return rows;
}

std::vector<DigestPaperJobRecord> AnalysisEngineTest::jobs() {
    return m_database->runs().digestPaperJobs(m_runID);
}

DigestPaperJobRecord AnalysisEngineTest::job(std::int64_t id) {
    for (auto& job : jobs()) {
        if (job.id == id) {
            return job;
        }
    }
    // An unknown id fails the test without ending it; the caller goes on with an empty record.
    ADD_FAILURE() << "no job " << id;
    return {};
}

std::string AnalysisEngineTest::paperState(std::int64_t paperID) {
    const auto rows = m_raw->query("SELECT state FROM papers WHERE id = ?;", {paperID});
    // The two markers keep a missing paper and a null state apart from each other and from a real
    // state.
    return rows.empty() ? "<none>" : rows.front().at("state").stringValue().value_or("<null>");
}

std::optional<std::string> AnalysisEngineTest::paperError(std::int64_t paperID) {
    const auto rows = m_raw->query("SELECT last_error FROM papers WHERE id = ?;", {paperID});
    // Here a missing paper and an empty column look the same, so a test that needs to tell them
    // apart has to check paperState() too.
    return rows.empty() ? std::nullopt : rows.front().at("last_error").stringValue();
}

} // namespace vellicor::test
