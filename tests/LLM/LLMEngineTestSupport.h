#pragma once

// Shared pieces of the analysis engine's tests: a sleep that moves a fake
// clock, a requester that answers from a script, and a fixture that stands
// on a real migrated database with a digest run, its papers and their jobs.

#include "Domain/DigestPaperJobRecord.h"
#include "Domain/LLMAttemptRecord.h"
#include "Domain/LLMExecutionPolicy.h"
#include "Domain/LLMRequestFailure.h"
#include "Domain/LLMResolvedRoute.h"
#include "Domain/PreparedPaperAnalysisContext.h"
#include "Domain/ScopedModelLibrary.h"
#include "LLM/AnalysisRequester.h"
#include "LLM/AppDatabaseAnalysisRecordStore.h"
#include "LLM/LLMDispatchScheduler.h"
#include "LLM/LLMOrchestrator.h"
#include "Storage/AppDatabase.h"
#include "Storage/SQLiteDatabase.h"
#include "Support/FakeClock.h"
#include "Support/FakeSleep.h"
#include "Support/TemporaryDirectory.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace vellicor::test {

// One call the scripted requester received.
struct RequesterCall {
    enum class Kind { analysis, fullTextAnalysis, repair };
    Kind kind = Kind::analysis;
    std::string paperID;
    std::string profileID;
    std::string apiKey;
    bool includeResponseFormat = false;
    std::string raw; // the reply to mend (repairs only)
    std::size_t pageImages = 0;
};

// An AnalysisRequester that answers each paper's calls, in order, from that
// paper's script: a reply, or a thrown failure. A call beyond the script
// fails the test and throws. Each answer may move the clock (the request's
// latency) or run a hook first (to cancel a run while a request is in
// flight). Thread-safe.
class ScriptedRequester : public AnalysisRequester {
public:
    struct Step {
        std::function<LLMTextResponse(const RequesterCall&)> answer;
        std::chrono::milliseconds latency{0}; // the clock moves by this before the answer
    };

    explicit ScriptedRequester(FakeClock clock);

    void script(const std::string& paperID, std::vector<Step> steps);
    std::vector<RequesterCall> calls() const;
    std::vector<RequesterCall> calls(const std::string& paperID) const;

    LLMTextResponse requestAnalysis(const PaperAnalysisInput& input, const LLMProfile& profile,
                                    const std::string& apiKey, bool includeResponseFormat,
                                    std::stop_token stop) const override;
    LLMTextResponse requestFullTextAnalysis(const FullTextAnalysisInput& input, const LLMProfile& profile,
                                            const std::string& apiKey, bool includeResponseFormat,
                                            std::stop_token stop) const override;
    LLMTextResponse requestRepair(std::string_view raw, const std::string& expectedPaperID,
                                  const std::vector<ReportModule>& requestedModules,
                                  const LLMProfile& profile, const std::string& apiKey,
                                  bool includeResponseFormat, std::stop_token stop) const override;

private:
    LLMTextResponse answer(RequesterCall call) const;

    mutable FakeClock m_clock;
    mutable std::mutex m_mutex;
    mutable std::map<std::string, std::deque<Step>> m_scripts; // guarded by m_mutex
    mutable std::vector<RequesterCall> m_calls;                // guarded by m_mutex
};

// Script steps.
// A reply with `text`, HTTP 200, the usage given and its excerpt; the clock
// moves by `latency` first.
ScriptedRequester::Step replyStep(std::string text, std::optional<LLMUsage> usage = std::nullopt,
                                  std::chrono::milliseconds latency = std::chrono::milliseconds(0),
                                  std::string providerName = "Acme 模型", std::string model = "acme-chat");
// A valid analysis of the paper the call is for (modules short hook and relevance).
ScriptedRequester::Step validReplyStep(std::chrono::milliseconds latency = std::chrono::milliseconds(0),
                                       std::string providerName = "Acme 模型",
                                       std::string model = "acme-chat");
ScriptedRequester::Step failureStep(LLMRequestFailure failure,
                                    std::chrono::milliseconds latency = std::chrono::milliseconds(0));
// Throws what `thrower` throws (errors that are not LLMRequestFailure).
ScriptedRequester::Step throwingStep(std::function<void()> thrower);

// The text of a valid analysis of `paperID` for short hook and relevance.
std::string validAnalysisText(const std::string& paperID);

LLMRequestFailure rateLimitedFailure(std::optional<double> retryAfterSeconds);
LLMRequestFailure serverFailure();
LLMRequestFailure authenticationFailure();
LLMRequestFailure unsupportedFormatFailure();

// A profile of `provider` ("acme" is a library provider of llmTestModelLibrary()).
LLMProfile engineProfile(std::string id, std::string provider = "acme", std::string model = "acme-chat",
                         LLMProfilePurpose purpose = LLMProfilePurpose::abstractAnalysis);
LLMResolvedRoute engineRoute(std::string id, std::string provider = "acme", std::string model = "acme-chat",
                             LLMProfilePurpose purpose = LLMProfilePurpose::abstractAnalysis);

// A record store over another that can be told to fail one kind of
// statement (all calls of it, or from its n-th call on).
class FailingRecordStore : public AnalysisRecordStore {
public:
    enum class Statement { markRunning, jobSuccess, jobFailure, paperState, insertAttempt, finishAttempt };

    explicit FailingRecordStore(std::shared_ptr<AnalysisRecordStore> inner);

    // Calls of `statement` numbered `fromCall` and later (1-based) throw
    // AppError::database; `onlyStatus` narrows finishAttempt failures to
    // completions with that status.
    void failFrom(Statement statement, int fromCall = 1,
                  std::optional<LLMAttemptStatus> onlyStatus = std::nullopt);

    void markDigestPaperJobRunning(std::int64_t jobID) override;
    void finishDigestPaperJobSuccess(std::int64_t jobID, const PaperAnalysisResult& result,
                                     const std::string& finalProvider, const std::string& finalModel,
                                     AnalysisInputMode finalAnalysisSource, bool fallbackUsed) override;
    void finishDigestPaperJobFailure(std::int64_t jobID, const std::string& errorMessage) override;
    void markPapersState(const std::vector<std::int64_t>& paperIDs, PaperState state,
                         const std::optional<std::string>& errorMessage) override;
    std::int64_t insertLLMAttempt(const LLMAttemptStart& start) override;
    void finishLLMAttempt(std::int64_t attemptID, const LLMAttemptCompletion& completion) override;

    static constexpr const char* failureMessage = "SQLite 执行失败: disk I/O error [UPDATE]";

private:
    void check(Statement statement, std::optional<LLMAttemptStatus> status = std::nullopt);

    std::shared_ptr<AnalysisRecordStore> m_inner;
    std::mutex m_mutex;
    std::map<Statement, int> m_calls;                                                // guarded by m_mutex
    std::map<Statement, std::pair<int, std::optional<LLMAttemptStatus>>> m_failures; // guarded by m_mutex
};

// A sandbox with a migrated, seeded database on a fake clock, one digest
// run of the default workflow, and helpers to add papers with their jobs
// and to read back what the engine wrote.
class AnalysisEngineTest : public SandboxTest {
protected:
    AnalysisEngineTest();

    // The policy of every run: 3.0 s, 3 attempts, 1 repair, 90 s, 3, 300 s.
    static LLMExecutionPolicy runPolicy();

    // Stores `count` papers and one queued job each; returns the jobs.
    std::vector<DigestPaperJobRecord> addJobs(int count);
    // The context of a job's paper: short hook and relevance asked for; with
    // `pageImages` >= 0 a full-text input with that many page images.
    PreparedPaperAnalysisContext contextFor(const DigestPaperJobRecord& job, int pageImages = -1) const;

    // The engine of one run over the database (through `store` when given).
    LLMOrchestrator orchestrator(std::shared_ptr<const AnalysisRequester> requester,
                                 LLMExecutionPolicy policy = runPolicy(),
                                 std::shared_ptr<AnalysisRecordStore> store = nullptr);

    std::vector<LLMAttemptRecord> attempts(); // every attempt row, oldest first
    std::vector<DigestPaperJobRecord> jobs(); // the run's jobs by position
    DigestPaperJobRecord job(std::int64_t id);
    std::string paperState(std::int64_t paperID);
    std::optional<std::string> paperError(std::int64_t paperID);

    std::shared_ptr<AppDatabaseAnalysisRecordStore> databaseStore() const { return m_store; }
    std::int64_t runID() const { return m_runID; }
    const std::string& workflowID() const { return m_workflowID; }

    // "acme" is "Acme 模型", "openrouter" and "beta" are defined too.
    ScopedModelLibrary m_library;
    FakeClock m_clock;
    FakeSleep m_sleep{m_clock};
    std::shared_ptr<LLMDispatchScheduler> m_scheduler;

private:
    AppPaths m_paths;
    std::shared_ptr<AppDatabase> m_database;
    std::shared_ptr<AppDatabaseAnalysisRecordStore> m_store;
    std::unique_ptr<SQLiteDatabase> m_raw;
    std::string m_workflowID;
    std::int64_t m_runID = 0;
    int m_papers = 0;
};

} // namespace vellicor::test
