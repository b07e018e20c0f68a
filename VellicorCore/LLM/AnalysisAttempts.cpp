/*
 * Sends the analysis request of a model attempt and settles what follows from its outcome. The
 * payload decides between the full-text and the abstract request. A failure is then turned into
 * the earliest retry time and into the choice of whether to drop the response format, while the
 * attempt's row is closed on a best-effort basis. The members are set at construction and not
 * reassigned here, so jobs can share one object.
 */
#include "LLM/AnalysisAttempts.h"

#include "LLM/LLMTransport.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace vellicor {
namespace {

// Beyond a day a dispatch interval is a broken policy (see the scheduler).
constexpr double longestRetryIntervalSeconds = 24 * 60 * 60;

// Maps NaN, infinities, zero and negatives to 0 and caps the rest, so the later conversion to
// clock ticks gets a finite, bounded number. An infinite wait therefore counts as none, not as the
// cap.
double attemptSeconds(double value, double upperBound) {
    if (!std::isfinite(value) || value <= 0) {
        return 0;
    }
    return std::min(value, upperBound);
}

} // namespace

AnalysisAttempts::AnalysisAttempts(std::shared_ptr<AnalysisRecordStore> store,
                                   std::shared_ptr<const AnalysisRequester> requester,
                                   LLMExecutionPolicy executionPolicy,
                                   std::shared_ptr<LLMDispatchScheduler> scheduler, NowFunction now)
    : m_store(std::move(store))
    , m_requester(std::move(requester))
    , m_executionPolicy(executionPolicy)
    , m_scheduler(std::move(scheduler))
    , m_now(std::move(now)) {}

LLMTextResponse AnalysisAttempts::sendAnalysis(const AnalysisRequestPayload& payload,
                                               const LLMResolvedRoute& route, bool includeResponseFormat,
                                               std::stop_token stop) const {
    // Full text takes precedence; a payload without it must hold an abstract input, since that
    // pointer is dereferenced unchecked.
    if (const auto* input = payload.fullTextInput()) {
        return m_requester->requestFullTextAnalysis(*input, route.profile, route.apiKey,
                                                    includeResponseFormat, std::move(stop));
    }
    return m_requester->requestAnalysis(*payload.abstractInput(), route.profile, route.apiKey,
                                        includeResponseFormat, std::move(stop));
}

Date AnalysisAttempts::retryTime(const LLMRequestFailure& failure) const {
    // However long a provider asks to wait, the whole run's schedule moves
    // by at most the transport's cap.
    const double asked =
        attemptSeconds(failure.retryAfterSeconds.value_or(0), LLMTransport::maximumRetryAfterSeconds);
    const double interval =
        attemptSeconds(m_executionPolicy.dispatchIntervalSeconds, longestRetryIntervalSeconds);
    // The larger wait wins and the two are not added: 30 s asked with a 2 s interval waits 30 s,
    // and with nothing asked it waits 2 s.
    const std::chrono::duration<double> wait(std::max(asked, interval));
    return m_now() + std::chrono::duration_cast<Date::duration>(wait);
}

void AnalysisAttempts::finishAttemptQuietly(std::optional<std::int64_t> attemptID,
                                            const LLMAttemptCompletion& completion) const {
    // Without an id there is no row to complete.
    if (!attemptID) {
        return;
    }
    try {
        m_store->finishLLMAttempt(*attemptID, completion);
    } catch (const std::exception&) {
        // The row stays "running"; the attempt's outcome is known all the same.
    }
}

// All three conditions must hold. Requiring that the format was included means an attempt already
// sent without it does not ask for the same change again.
bool AnalysisAttempts::shouldDisableResponseFormat(const LLMRequestFailure& failure,
                                                   bool includeResponseFormat, const LLMProvider& provider) {
    return includeResponseFormat && provider.rawValue != "anthropic" &&
           provider.rawValue != "chatgpt_subscription" &&
           failure.errorKind == LLMErrorKind::unsupportedFeature;
}

} // namespace vellicor
