// The repair pass: a reply that arrived but did not decode is sent back to
// the route's model, which is asked to rewrite it as the valid object.
#include "LLM/RepairPass.h"

#include "LLM/AnalysisReplyDecoding.h"
#include "LLM/LLMAttemptCompletion.h"
#include "LLM/LLMAttemptStart.h"
#include "Platform/AppError.h"

namespace vellicor {

RepairPass::RepairPass(const AnalysisAttempts& attempts)
    : m_attempts(attempts) {}

// Loops until a reply decodes, the counted repairs run out, or a cancellation, scheduler error or
// storage error ends it. Each round sends the same original `raw`, not the newer reply that failed
// to decode. `result` gathers requests and waits along the way, so they reach the caller however
// the loop ends.
RepairPass::Outcome RepairPass::repair(const AnalysisJobScope& scope, const AnalysisRequestPayload& payload,
                                       const std::string& raw, const LLMResolvedRoute& route,
                                       std::size_t routeIndex, AnalysisInputMode inputMode,
                                       bool includeResponseFormat) const {
    const std::int64_t maxRepairs = m_attempts.policy().maxRepairAttempts;
    // With no repairs allowed the result is empty: no slot is taken and no request counted, and
    // the caller carries on with its own decoding error.
    if (maxRepairs <= 0) {
        return {};
    }
    const auto requestedModules = payload.requestedModules();
    const LLMProvider& provider = route.profile.provider;

    std::int64_t repairsUsed = 0;
    std::int64_t attemptIndex = 1;
    std::optional<Date> earliestStart;
    Outcome result;
    // Returns a copy of `result`, so the requests and waits of earlier rounds survive the
    // cancellation.
    const auto cancelled = [&result] {
        result.cancelled = true;
        return result;
    };

    while (true) {
        LLMDispatchLease lease;
        try {
            lease = m_attempts.scheduler().acquire(earliestStart, scope.stop);
        } catch (const CancellationError&) {
            return cancelled();
        } catch (const std::exception&) {
            // Without a slot nothing more is sent. No flag is set, so the caller handles this as a
            // repair that failed.
            return result;
        }
        if (scope.stop.stop_requested()) {
            return cancelled();
        }
        // A retry time holds for one slot; if kept, it would also bind a later round that set
        // none.
        earliestStart.reset();
        // Counted ahead of the row and the request, so a request that fails still shows in the
        // job's total.
        result.requestCount += 1;
        result.dispatchWaitMS += lease.dispatchWaitMS;

        std::optional<std::int64_t> attemptID;
        try {
            attemptID = m_attempts.store().insertLLMAttempt(
                LLMAttemptStart{scope.job.id, scope.runID, scope.workflowID, scope.paper.id,
                                LLMAttemptPhase::repair, inputMode, route.profile.id, provider.displayName(),
                                route.profile.model, attemptIndex, lease.scheduledAt, lease.dispatchWaitMS});
        } catch (const std::exception&) {
            // The repair is still asked for; it just has no row.
        }

        // Stays empty when decoding fails with some other error than a request failure; the next
        // round then asks for a slot without a retry time.
        std::optional<LLMRequestFailure> classified;
        try {
            const LLMTextResponse reply =
                m_attempts.requester().requestRepair(raw, payload.paperID(), requestedModules, route.profile,
                                                     route.apiKey, includeResponseFormat, scope.stop);
            // Finish time of a decoded reply: its arrival; of one that does
            // not decode, after decoding.
            const Date arrivedAt = m_attempts.now();
            try {
                auto analysis =
                    AnalysisReplyDecoding::decodeAnalysis(reply.text, payload.paperID(), requestedModules);
                analysis.analysisSource = inputMode;
                try {
                    // Without a row there is nothing to finish, but the analysis is still stored
                    // for the job.
                    if (attemptID) {
                        m_attempts.store().finishLLMAttempt(
                            *attemptID, LLMAttemptCompletion::succeeded(lease, arrivedAt, reply));
                    }
                    m_attempts.store().finishDigestPaperJobSuccess(scope.job.id, analysis, reply.providerName,
                                                                   reply.model, inputMode, routeIndex > 0);
                } catch (const std::exception& error) {
                    // `outcome` stays empty although the reply was good; the error text is what
                    // tells the caller this apart from a failed repair.
                    result.successNotRecorded = error.what();
                    return result;
                }
                LLMJobExecutionOutcome outcome;
                outcome.analysis = std::move(analysis);
                outcome.paperID = scope.paper.id;
                // Counts repair requests only. The route chain adds `result.requestCount` to its
                // own total instead of reading this field.
                outcome.totalAttemptCount = result.requestCount;
                outcome.dispatchWaitMS = result.dispatchWaitMS;
                outcome.fullTextAvailable = inputMode == AnalysisInputMode::fullTextPDF;
                outcome.usedFullText = outcome.fullTextAvailable;
                result.outcome = std::move(outcome);
                return result;
            } catch (const LLMRequestFailure& failure) {
                m_attempts.finishAttemptQuietly(
                    attemptID, LLMAttemptCompletion::classifiedFailure(lease, m_attempts.now(), failure));
                classified = failure;
            } catch (const std::exception&) {
                m_attempts.finishAttemptQuietly(
                    attemptID, LLMAttemptCompletion::unclassifiedFailure(lease, m_attempts.now(),
                                                                         LLMErrorKind::invalidResponse));
            }
        } catch (const CancellationError&) {
            m_attempts.finishAttemptQuietly(
                attemptID, LLMAttemptCompletion::unclassifiedFailure(lease, m_attempts.now(),
                                                                     LLMErrorKind::invalidResponse));
            return cancelled();
        } catch (const LLMRequestFailure& failure) {
            m_attempts.finishAttemptQuietly(
                attemptID, LLMAttemptCompletion::classifiedFailure(lease, m_attempts.now(), failure));
            classified = failure;
        } catch (const std::exception&) {
            m_attempts.finishAttemptQuietly(
                attemptID, LLMAttemptCompletion::unclassifiedFailure(lease, m_attempts.now(),
                                                                     LLMErrorKind::invalidResponse));
        }

        if (classified) {
            if (AnalysisAttempts::shouldDisableResponseFormat(*classified, includeResponseFormat, provider)) {
                // Asked again without the format; not a counted repair.
                includeResponseFormat = false;
                // The resend gets its own number in the rows while `repairsUsed` stays as it is,
                // so a policy of one repair still has that repair left after a refused format.
                attemptIndex += 1;
                continue;
            }
            // A retry time is set only if another repair follows. With two allowed, the first
            // failure gives 0 + 1 < 2 and sets one; the second gives 1 + 1 < 2, which is false. A
            // failure that isn't retryable doesn't end the pass; the next repair just goes without
            // a retry time.
            if (classified->retryable && repairsUsed + 1 < maxRepairs) {
                earliestStart = m_attempts.retryTime(*classified);
            }
        }
        if (repairsUsed + 1 >= maxRepairs) {
            return result;
        }
        repairsUsed += 1;
        attemptIndex += 1;
    }
}

} // namespace vellicor
