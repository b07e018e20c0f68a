#pragma once

#include "Domain/LLMAttemptRecord.h"
#include "Domain/LLMErrorKind.h"
#include "LLM/LLMDispatchLease.h"
#include "Platform/Clock.h"

#include <cstdint>
#include <optional>
#include <string>

namespace vellicor {

class LLMRequestFailure;
struct LLMTextResponse;

// The values an attempt row is completed with once its request ended. A
// plain value.
struct LLMAttemptCompletion {
    std::optional<Date> startedAt;  // the lease's start
    std::optional<Date> finishedAt; // when the request ended
    LLMAttemptStatus status = LLMAttemptStatus::failed;
    std::optional<std::int64_t> httpStatus;
    std::optional<LLMErrorKind> errorKind;
    bool retryable = false;
    std::optional<std::int64_t> latencyMS;
    std::optional<std::string> usageJSON; // LLMUsage as JSON text
    std::optional<std::string> sanitizedExcerpt;

    bool operator==(const LLMAttemptCompletion&) const = default;

    // The completions of an attempt that started with `lease` and ended at
    // `finishedAt`; each carries the latency from the lease's start in whole
    // milliseconds (halves rounded up, never negative).

    // A reply that decoded: its status, usage and excerpt.
    static LLMAttemptCompletion succeeded(const LLMDispatchLease& lease, Date finishedAt,
                                          const LLMTextResponse& reply);
    // A reply that did not decode (or whose success could not be stored):
    // "invalid_response" with the reply's usage and excerpt, no status.
    static LLMAttemptCompletion invalidReply(const LLMDispatchLease& lease, Date finishedAt,
                                             const LLMTextResponse& reply);
    // A classified failure: its status, kind, retryable flag and excerpt.
    static LLMAttemptCompletion classifiedFailure(const LLMDispatchLease& lease, Date finishedAt,
                                                  const LLMRequestFailure& failure);
    // Any other failure: only the kind (no status, usage or excerpt).
    static LLMAttemptCompletion unclassifiedFailure(const LLMDispatchLease& lease, Date finishedAt,
                                                    LLMErrorKind kind);

    // Milliseconds from `start` to `end`, rounded to the nearest (halves
    // away from zero), 0 when negative.
    static std::int64_t latencyMilliseconds(Date start, Date end);
};

} // namespace vellicor
