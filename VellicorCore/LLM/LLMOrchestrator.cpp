// The run and its jobs: which jobs run, one thread each, the full-text chain
// before the abstract chain, and what a job writes when it ends.
#include "LLM/LLMOrchestrator.h"

#include "Platform/Json.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>

namespace vellicor {

namespace {

// Stands as the failure text when no chain ran to supply one.
constexpr const char* unknownJobError = "未知错误";

} // namespace

// m_routes is built from m_attempts by its default initializer, so m_attempts must stay declared
// before it.
LLMOrchestrator::LLMOrchestrator(std::shared_ptr<AnalysisRecordStore> store,
                                 std::shared_ptr<const AnalysisRequester> llmService,
                                 LLMExecutionPolicy executionPolicy,
                                 std::shared_ptr<LLMDispatchScheduler> scheduler, NowFunction now)
    : m_attempts(std::move(store), std::move(llmService), executionPolicy, std::move(scheduler),
                 std::move(now)) {}

// Works in three steps: the stored job rows fill the result and the two id sets, the pending jobs
// run on threads that append to one list, and after the join that list is folded into the result
// on the calling thread.
LLMOrchestrationOutcome LLMOrchestrator::process(std::int64_t runID, const std::string& workflowID,
                                                 const std::vector<PreparedPaperAnalysisContext>& contexts,
                                                 const std::vector<DigestPaperJobRecord>& jobs,
                                                 const std::vector<LLMResolvedRoute>& abstractRoutes,
                                                 const std::vector<LLMResolvedRoute>& fullTextRoutes,
                                                 std::stop_token stop) const {
    // Contexts are one per paper; should two share an id, the first is used.
    std::map<std::int64_t, const PreparedPaperAnalysisContext*> contextsByPaper;
    // The map holds pointers into the caller's vector, which stays valid because this call blocks
    // until the last thread has ended.
    for (const auto& context : contexts) {
        contextsByPaper.emplace(context.paper.id, &context);
    }

    LLMOrchestrationOutcome result;
    std::set<std::int64_t> succeeded;
    std::set<std::int64_t> failed;
    for (const auto& job : jobs) {
        // The stored analysis and the status are read independently: a succeeded row whose JSON
        // does not decode still puts its paper in the succeeded set but adds no analysis.
        if (job.resultJSON) {
            if (auto analysis = decodeJSON<PaperAnalysisResult>(*job.resultJSON)) {
                result.analyses.push_back(std::move(*analysis));
            }
        }
        if (job.status == DigestPaperJobStatus::succeeded) {
            succeeded.insert(job.paperID);
        } else if (job.status == DigestPaperJobStatus::failed) {
            failed.insert(job.paperID);
        }
    }

    // Both are declared outside the block below so that they outlive the threads writing to them.
    std::mutex finishedMutex;
    std::vector<LLMJobExecutionOutcome> finished; // guarded by finishedMutex; in the order jobs ended
    {
        std::vector<std::jthread> threads;
        threads.reserve(jobs.size());
        for (const auto& job : jobs) {
            // Rows marked running are taken up too, since a job cancelled midway keeps that
            // status.
            if (job.status != DigestPaperJobStatus::queued && job.status != DigestPaperJobStatus::running) {
                continue;
            }
            const auto context = contextsByPaper.find(job.paperID);
            // A job without a context is passed over: its row is not touched and no counter
            // changes.
            if (context == contextsByPaper.end()) {
                continue;
            }
            // The job and context pointers are captured by value because the loop variables they
            // come from are gone or changed when the thread reads them. The rest is captured by
            // reference and outlives the join.
            auto runJob = [&, job = &job, context = context->second] {
                LLMJobExecutionOutcome outcome;
                try {
                    outcome =
                        executeJob(*job, *context, runID, workflowID, abstractRoutes, fullTextRoutes, stop);
                } catch (const std::exception& error) {
                    // Nothing of a job may end the run; whatever escaped the
                    // job's own handling fails that job alone.
                    LLMJobExecutionOutcome failure;
                    // Counters gathered before the exception are lost with the old outcome. The
                    // paper id must be set here, since failJob uses it to mark the paper.
                    failure.paperID = context->paper.id;
                    outcome = failJob(*job, error.what(), failure);
                }
                // Held only for the append, so jobs never wait for each other's requests here.
                const std::lock_guard lock(finishedMutex);
                finished.push_back(std::move(outcome));
            };
            try {
                // The callable is passed as an lvalue and so copied, which leaves it usable in the
                // handler when the thread cannot be created. Run there, it blocks this loop, and
                // later jobs start only after it ends.
                threads.emplace_back(runJob);
            } catch (const std::system_error&) {
                // The system has no thread to spare: this job runs here, the
                // others keep theirs.
                runJob();
            }
        }
    } // every job's thread is joined here

    // No lock is needed from here on, as the threads have been joined. Cancelled and failed jobs
    // add their counters as well.
    for (auto& outcome : finished) {
        result.fallbackSwitchCount += outcome.fallbackSwitchCount;
        result.totalAttemptCount += outcome.totalAttemptCount;
        result.dispatchWaitMS += outcome.dispatchWaitMS;
        result.fullTextAvailableCount += outcome.fullTextAvailable ? 1 : 0;
        result.fullTextUsedCount += outcome.usedFullText ? 1 : 0;
        result.abstractFallbackCount += outcome.usedAbstractFallback ? 1 : 0;
        if (outcome.analysis) {
            result.analyses.push_back(std::move(*outcome.analysis));
            succeeded.insert(outcome.paperID);
            // Takes out a paper that an older row or an earlier outcome had listed as failed.
            failed.erase(outcome.paperID);
        } else if (!outcome.cancelled) {
            failed.insert(outcome.paperID);
        }
    }
    // The sets drop duplicate ids, so a paper with two failed rows is listed once.
    result.succeededPaperIDs.assign(succeeded.begin(), succeeded.end());
    result.failedPaperIDs.assign(failed.begin(), failed.end());
    return result;
}

// A chain ends in one of four ways: with an analysis, cancelled, with a success that could not be
// recorded, or with a plain failure. Only the plain failure lets the job go on to the next step;
// the other three return at once.
LLMJobExecutionOutcome LLMOrchestrator::executeJob(const DigestPaperJobRecord& job,
                                                   const PreparedPaperAnalysisContext& context,
                                                   std::int64_t runID, const std::string& workflowID,
                                                   const std::vector<LLMResolvedRoute>& abstractRoutes,
                                                   const std::vector<LLMResolvedRoute>& fullTextRoutes,
                                                   std::stop_token stop) const {
    LLMJobExecutionOutcome outcome;
    outcome.paperID = context.paper.id;
    // Checked before the row is marked running, so a job not yet started keeps its queued status.
    if (stop.stop_requested()) {
        // Not started: the job stays as it is for the next run.
        outcome.cancelled = true;
        return outcome;
    }
    try {
        // On failure the outcome carries neither an analysis nor the cancelled flag, which is what
        // process counts as failed.
        m_attempts.store().markDigestPaperJobRunning(job.id);
    } catch (const std::exception&) {
        // Without its row the job cannot be accounted for: skipped, counted failed.
        return outcome;
    }

    // Having full text and running its chain are separate facts: a paper with full text but no
    // full-text routes counts as available, and its abstract analysis is then no fallback.
    const bool fullTextChainRuns = context.fullTextInput && !fullTextRoutes.empty();
    outcome.fullTextAvailable = context.fullTextInput.has_value();
    const AnalysisJobScope scope{job, context.paper, runID, workflowID, stop};
    // Called before the chain's result is looked at, so the requests of a failed or cancelled
    // chain are counted too.
    const auto addCounts = [&outcome](const RouteExecutionOutcome& chain) {
        outcome.fallbackSwitchCount += chain.fallbackSwitchCount;
        outcome.totalAttemptCount += chain.totalAttemptCount;
        outcome.dispatchWaitMS += chain.dispatchWaitMS;
    };

    std::string message = unknownJobError;
    if (fullTextChainRuns) {
        auto chain = m_routes.run(scope, AnalysisRequestPayload::fullText(*context.fullTextInput),
                                  AnalysisInputMode::fullTextPDF, fullTextRoutes);
        addCounts(chain);
        if (chain.analysis) {
            outcome.analysis = std::move(chain.analysis);
            outcome.usedFullText = true;
            return outcome;
        }
        if (chain.cancelled) {
            outcome.cancelled = true;
            return outcome;
        }
        // Ends the job as failed without trying the abstract chain, although a reply had come in.
        if (chain.successNotRecorded) {
            return failJob(job, chain.lastErrorMessage, outcome);
        }
        message = chain.lastErrorMessage;
        // The move counts only when there is a chain to move to. One switch among the full-text
        // routes, the move, and no switch among the abstract routes make 2.
        if (!abstractRoutes.empty()) {
            outcome.fallbackSwitchCount += 1;
        }
    }

    // Built even without abstract routes, because the check after the chain reads its module list.
    const auto abstractPayload = AnalysisRequestPayload::abstract(context.abstractInput);
    if (!abstractRoutes.empty()) {
        auto chain = m_routes.run(scope, abstractPayload, AnalysisInputMode::abstract, abstractRoutes);
        addCounts(chain);
        if (chain.analysis) {
            outcome.analysis = std::move(chain.analysis);
            outcome.usedAbstractFallback = fullTextChainRuns;
            return outcome;
        }
        if (chain.cancelled) {
            outcome.cancelled = true;
            return outcome;
        }
        if (chain.successNotRecorded) {
            return failJob(job, chain.lastErrorMessage, outcome);
        }
        // Replaces the full-text chain's message, so the row shows the error of the chain that ran
        // last.
        message = chain.lastErrorMessage;
    }

    // Stands after the chains, so a job asking for no module succeeds with the empty analysis even
    // when a chain that ran gave none.
    if (abstractPayload.requestedModules().empty()) {
        // Nothing for a model to write: the job succeeds without one.
        auto analysis = emptyAnalysis(context.abstractInput.paperId);
        try {
            m_attempts.store().finishDigestPaperJobSuccess(job.id, analysis, "", "",
                                                           AnalysisInputMode::abstract, fullTextChainRuns);
        } catch (const std::exception&) {
            // The analysis is empty and made again by the next run.
        }
        outcome.analysis = std::move(analysis);
        outcome.usedAbstractFallback = fullTextChainRuns;
        return outcome;
    }
    // Reached when no chain gave an analysis and there were modules to write.
    return failJob(job, message, outcome);
}

// Takes the outcome by value and clears only the result flags and the analysis. The paper id, the
// counters and fullTextAvailable survive, so the requests a failed job made still reach the run's
// totals.
LLMJobExecutionOutcome LLMOrchestrator::failJob(const DigestPaperJobRecord& job, const std::string& message,
                                                LLMJobExecutionOutcome outcome) const {
    // Both writes are tried; neither failure changes the outcome.
    try {
        m_attempts.store().finishDigestPaperJobFailure(job.id, message);
    } catch (const std::exception&) {
    }
    try {
        m_attempts.store().markPapersState({outcome.paperID}, PaperState::analysisFailed, message);
    } catch (const std::exception&) {
    }
    outcome.analysis.reset();
    outcome.usedFullText = false;
    outcome.usedAbstractFallback = false;
    outcome.cancelled = false;
    return outcome;
}

// Marked as relevant and as coming from the abstract; the fields not set here keep their defaults.
PaperAnalysisResult LLMOrchestrator::emptyAnalysis(const std::string& paperID) {
    PaperAnalysisResult analysis;
    analysis.paperId = paperID;
    analysis.analysisSource = AnalysisInputMode::abstract;
    analysis.relevanceStatus = RelevanceStatus::relevant;
    return analysis;
}

} // namespace vellicor
