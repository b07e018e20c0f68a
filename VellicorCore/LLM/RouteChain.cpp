// One route chain of a job: the attempts on each route in list order, their
// rows, retries, the resend without the JSON response format, and the hand
// over of a malformed reply to the repair pass.
#include "LLM/RouteChain.h"

#include "LLM/AnalysisReplyDecoding.h"
#include "LLM/LLMAttemptCompletion.h"
#include "LLM/LLMAttemptStart.h"
#include "Platform/AppError.h"

namespace vellicor {

namespace {

// The Anthropic and subscription requests have no JSON response format.
bool routeAsksForResponseFormat(const LLMProvider& provider) {
    // Compares raw provider values, so a provider not named here is asked for the format; if it
    // refuses, the resend in the loops drops it.
    return provider.rawValue != "anthropic" && provider.rawValue != "chatgpt_subscription";
}

} // namespace

// The chain and its repair pass share one `attempts`, and so the same scheduler, store and policy;
// it must outlive both.
RouteChain::RouteChain(const AnalysisAttempts& attempts)
    : m_attempts(attempts)
    , m_repair(attempts) {}

// Tries the routes in order, each up to `limit` counted attempts, and stops at the first analysis
// that is decoded and stored. A cancellation or a failure to store a good reply ends the whole
// chain at once; other failures move on to the next attempt or route.
RouteExecutionOutcome RouteChain::run(const AnalysisJobScope& scope, const AnalysisRequestPayload& payload,
                                      AnalysisInputMode inputMode,
                                      const std::vector<LLMResolvedRoute>& routes) const {
    if (routes.empty()) {
        return RouteExecutionOutcome{std::nullopt, 0, 0, 0, "未知错误"};
    }
    // Raised to at least 1, so a policy of 0 still gives each route one attempt.
    const std::int64_t limit = std::max<std::int64_t>(m_attempts.policy().maxAttemptsPerEndpoint, 1);
    const auto requestedModules = payload.requestedModules();

    std::int64_t routeSwitches = 0;
    // Counts the current attempt in advance: it starts at 1 and grows just before each further
    // attempt. Two routes with a limit of 2 that fail throughout give 1, then 2 for the second
    // try, 3 for the switch and 4 for the last try.
    std::int64_t dispatchCount = 1;
    std::int64_t dispatchWait = 0;
    std::string lastError = "未知错误";

    // Reads the counters and `lastError` by reference at the moment of the call, so they must be
    // up to date before it. A success carries an empty error message even if earlier attempts
    // failed.
    const auto ended = [&](std::optional<PaperAnalysisResult> analysis) {
        RouteExecutionOutcome outcome;
        outcome.analysis = std::move(analysis);
        outcome.fallbackSwitchCount = routeSwitches;
        outcome.totalAttemptCount = dispatchCount;
        outcome.dispatchWaitMS = dispatchWait;
        outcome.lastErrorMessage = outcome.analysis ? std::string() : lastError;
        return outcome;
    };
    // `started` says whether the current attempt's request had begun; one
    // that never started is not counted.
    const auto cancelled = [&](bool started) {
        // Takes back the advance count: a run cancelled while waiting for its first slot reports 0
        // attempts.
        if (!started) {
            dispatchCount -= 1;
        }
        auto outcome = ended(std::nullopt);
        outcome.cancelled = true;
        return outcome;
    };

    for (std::size_t routeIndex = 0; routeIndex < routes.size(); ++routeIndex) {
        const LLMResolvedRoute& route = routes[routeIndex];
        const LLMProvider& provider = route.profile.provider;
        // Decided afresh for each route; a format refused by one route is still asked of the next.
        bool includeResponseFormat = routeAsksForResponseFormat(provider);
        std::int64_t attemptsOnRoute = 0;
        std::int64_t attemptIndex = 1;
        std::optional<Date> earliestStart;

        while (true) {
            std::optional<LLMDispatchLease> lease;
            try {
                lease = m_attempts.scheduler().acquire(earliestStart, scope.stop);
            } catch (const CancellationError&) {
                return cancelled(false);
            } catch (const std::exception& error) {
                // With no lease the rest of the round is skipped and the attempt is used up.
                // `earliestStart` isn't cleared on this path, so a pending retry time still holds
                // for the next slot.
                lastError = error.what();
            }
            if (lease && scope.stop.stop_requested()) {
                // A slot that needed no wait is granted even to a cancelled run.
                return cancelled(false);
            }

            if (lease) {
                earliestStart.reset();
                dispatchWait += lease->dispatchWaitMS;

                std::optional<std::int64_t> attemptID;
                try {
                    attemptID = m_attempts.store().insertLLMAttempt(LLMAttemptStart{
                        scope.job.id, scope.runID, scope.workflowID, scope.paper.id, LLMAttemptPhase::analyze,
                        inputMode, route.profile.id, provider.displayName(), route.profile.model,
                        attemptIndex, lease->scheduledAt, lease->dispatchWaitMS});
                } catch (const std::exception& error) {
                    // No row, no request: the attempt counts as failed.
                    lastError = error.what();
                }

                if (attemptID) {
                    // Carries the reply out of the `try`, so errors from decoding or storing don't
                    // land in the handlers meant for the request.
                    std::optional<LLMTextResponse> reply;
                    try {
                        reply = m_attempts.sendAnalysis(payload, route, includeResponseFormat, scope.stop);
                    } catch (const CancellationError&) {
                        // The row is finished before leaving, so a cancelled request isn't left
                        // without a completion.
                        m_attempts.finishAttemptQuietly(
                            attemptID, LLMAttemptCompletion::unclassifiedFailure(*lease, m_attempts.now(),
                                                                                 LLMErrorKind::unknown));
                        return cancelled(true);
                    } catch (const LLMRequestFailure& failure) {
                        m_attempts.finishAttemptQuietly(attemptID, LLMAttemptCompletion::classifiedFailure(
                                                                       *lease, m_attempts.now(), failure));
                        if (AnalysisAttempts::shouldDisableResponseFormat(failure, includeResponseFormat,
                                                                          provider)) {
                            // The same route again without the format; this
                            // request does not count against the route.
                            includeResponseFormat = false;
                            // `attemptsOnRoute` is left alone: after a refused first request the
                            // resend is number 2 in the rows, yet the route still has its full
                            // limit.
                            attemptIndex += 1;
                            dispatchCount += 1;
                            continue;
                        }
                        // A retry time is set only when this route is tried again; with a limit of
                        // 3 that is after the first and second failures. A failure that isn't
                        // retryable still uses the remaining attempts, just without a retry time.
                        if (failure.retryable && attemptsOnRoute + 1 < limit) {
                            earliestStart = m_attempts.retryTime(failure);
                        }
                        lastError = failure.message;
                    } catch (const std::exception& error) {
                        m_attempts.finishAttemptQuietly(
                            attemptID, LLMAttemptCompletion::unclassifiedFailure(*lease, m_attempts.now(),
                                                                                 LLMErrorKind::unknown));
                        lastError = error.what();
                    }

                    if (reply) {
                        // Finish time of a reply: its arrival, before decoding.
                        const Date finishedAt = m_attempts.now();
                        std::optional<PaperAnalysisResult> analysis;
                        std::string decodingError;
                        try {
                            analysis = AnalysisReplyDecoding::decodeAnalysis(reply->text, payload.paperID(),
                                                                             requestedModules);
                        } catch (const std::exception& error) {
                            // Kept aside, since a successful repair makes it irrelevant; it
                            // becomes `lastError` only when the repair brings nothing.
                            decodingError = error.what();
                        }

                        if (analysis) {
                            analysis->analysisSource = inputMode;
                            try {
                                m_attempts.store().finishLLMAttempt(
                                    *attemptID, LLMAttemptCompletion::succeeded(*lease, finishedAt, *reply));
                                // `analysis` is passed on before it is moved into the outcome
                                // below. The last argument tells the store whether a route after
                                // the first one gave the answer.
                                m_attempts.store().finishDigestPaperJobSuccess(
                                    scope.job.id, *analysis, reply->providerName, reply->model, inputMode,
                                    routeIndex > 0);
                            } catch (const std::exception& error) {
                                // The reply was good; asking the model again
                                // would not mend the database. The job fails
                                // with the storage error.
                                lastError = error.what();
                                auto outcome = ended(std::nullopt);
                                outcome.successNotRecorded = true;
                                return outcome;
                            }
                            return ended(std::move(analysis));
                        }

                        bool invalidReplyRecorded = true;
                        try {
                            // The row is closed as an invalid reply before the repair starts,
                            // because repairs write rows of their own.
                            m_attempts.store().finishLLMAttempt(
                                *attemptID, LLMAttemptCompletion::invalidReply(*lease, finishedAt, *reply));
                        } catch (const std::exception& error) {
                            // Handled as a failed request with the storage
                            // error; no repair without the reply's row.
                            invalidReplyRecorded = false;
                            m_attempts.finishAttemptQuietly(
                                attemptID, LLMAttemptCompletion::unclassifiedFailure(*lease, m_attempts.now(),
                                                                                     LLMErrorKind::unknown));
                            lastError = error.what();
                        }

                        if (invalidReplyRecorded) {
                            // Passes the current `includeResponseFormat`, so a route that has
                            // already refused the format isn't asked for it again in the repair.
                            auto repair = m_repair.repair(scope, payload, reply->text, route, routeIndex,
                                                          inputMode, includeResponseFormat);
                            // A failed repair's requests and waits count too:
                            // the job made them.
                            dispatchCount += repair.requestCount;
                            // Added before the result is examined, so the exits below all report
                            // it. One analysis request followed by two repairs makes a total of 3.
                            dispatchWait += repair.dispatchWaitMS;
                            if (repair.outcome) {
                                routeSwitches += repair.outcome->fallbackSwitchCount;
                                // Nothing is stored here: the repair pass has already recorded the
                                // job's success.
                                return ended(std::move(repair.outcome->analysis));
                            }
                            if (repair.cancelled) {
                                // `true` because the analysis request of this attempt was sent,
                                // whatever became of the repair.
                                return cancelled(true);
                            }
                            if (repair.successNotRecorded) {
                                lastError = *repair.successNotRecorded;
                                auto outcome = ended(std::nullopt);
                                outcome.successNotRecorded = true;
                                return outcome;
                            }
                            // Reports why the original reply didn't decode, not why the repair
                            // failed. If attempts remain, the next one sends the whole analysis
                            // again.
                            lastError = decodingError;
                        }
                    }
                }
            }

            // The attempt is used up.
            attemptsOnRoute += 1;
            // Reached by every failure that neither returned nor resent without the format,
            // including a missing slot or row.
            if (attemptsOnRoute < limit) {
                attemptIndex += 1;
                dispatchCount += 1;
                continue;
            }
            break;
        }

        // Returns before the counters below grow, as no further route will be tried.
        if (routeIndex + 1 == routes.size()) {
            return ended(std::nullopt);
        }
        // The switch is counted together with the first attempt on the next route, which keeps the
        // advance count right.
        routeSwitches += 1;
        dispatchCount += 1;
    }
    return ended(std::nullopt); // not reached: the last route returns above
}

} // namespace vellicor
