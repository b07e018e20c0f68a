/*
 * Builds the record that closes an attempt row, with one factory per outcome: success, a reply
 * that could not be used, a failure with details, and a failure known only by its kind. All four
 * start from timedCompletion, which sets times, status and latency, and then add what their source
 * knows. Fields a factory does not set keep the record's defaults.
 */
#include "LLM/LLMAttemptCompletion.h"

#include "Domain/LLMRequestFailure.h"
#include "Domain/LLMTextResponse.h"
#include "Platform/Json.h"

namespace vellicor {

namespace {

LLMAttemptCompletion timedCompletion(const LLMDispatchLease& lease, Date finishedAt,
                                     LLMAttemptStatus status) {
    LLMAttemptCompletion completion;
    completion.startedAt = lease.startedAt;
    completion.finishedAt = finishedAt;
    completion.status = status;
    // Latency runs from the lease's start to `finishedAt`, the same two times stored in the
    // record, so the three values agree.
    completion.latencyMS = LLMAttemptCompletion::latencyMilliseconds(lease.startedAt, finishedAt);
    return completion;
}

std::optional<std::string> usageText(const std::optional<LLMUsage>& usage) {
    // Missing usage stays none, so it can be told apart from a reply that reported counts of zero.
    return usage ? std::optional(encodeJSON(*usage)) : std::nullopt;
}

} // namespace

LLMAttemptCompletion LLMAttemptCompletion::succeeded(const LLMDispatchLease& lease, Date finishedAt,
                                                     const LLMTextResponse& reply) {
    auto completion = timedCompletion(lease, finishedAt, LLMAttemptStatus::succeeded);
    if (reply.httpStatus) {
        completion.httpStatus = *reply.httpStatus;
    }
    completion.usageJSON = usageText(reply.usage);
    completion.sanitizedExcerpt = reply.sanitizedExcerpt;
    return completion;
}

LLMAttemptCompletion LLMAttemptCompletion::invalidReply(const LLMDispatchLease& lease, Date finishedAt,
                                                        const LLMTextResponse& reply) {
    auto completion = timedCompletion(lease, finishedAt, LLMAttemptStatus::failed);
    // The exchange itself brought a reply, so its usage and excerpt are kept although the attempt
    // counts as failed.
    completion.errorKind = LLMErrorKind::invalidResponse;
    completion.usageJSON = usageText(reply.usage);
    completion.sanitizedExcerpt = reply.sanitizedExcerpt;
    return completion;
}

LLMAttemptCompletion LLMAttemptCompletion::classifiedFailure(const LLMDispatchLease& lease, Date finishedAt,
                                                             const LLMRequestFailure& failure) {
    auto completion = timedCompletion(lease, finishedAt, LLMAttemptStatus::failed);
    if (failure.statusCode) {
        completion.httpStatus = *failure.statusCode;
    }
    // Kind and retry flag are copied as the failure states them, not derived again from the
    // status. No usage is set, as nothing is taken from a reply here.
    completion.errorKind = failure.errorKind;
    completion.retryable = failure.retryable;
    completion.sanitizedExcerpt = failure.sanitizedExcerpt;
    return completion;
}

LLMAttemptCompletion LLMAttemptCompletion::unclassifiedFailure(const LLMDispatchLease& lease, Date finishedAt,
                                                               LLMErrorKind kind) {
    auto completion = timedCompletion(lease, finishedAt, LLMAttemptStatus::failed);
    // Only the caller's kind is known here, so status, usage and excerpt stay unset.
    completion.errorKind = kind;
    return completion;
}

std::int64_t LLMAttemptCompletion::latencyMilliseconds(Date start, Date end) {
    // An end at or before the start, as after a clock set back, gives 0 instead of a negative
    // latency. It also keeps the remainder below from being negative.
    if (end <= start) {
        return 0;
    }
    const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(end - start).count();
    const std::int64_t whole = nanoseconds / 1'000'000;
    // Rounds to the nearest millisecond, halves upward: 2,500,000 ns gives whole 2 and remainder
    // 500,000, so 3, while 2,499,999 ns gives 2.
    return nanoseconds % 1'000'000 >= 500'000 ? whole + 1 : whole;
}

} // namespace vellicor
