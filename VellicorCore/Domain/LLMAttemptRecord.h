#pragma once

#include "Domain/AnalysisInputMode.h"
#include "Domain/LLMErrorKind.h"
#include "Platform/Clock.h"
#include "Platform/EnumText.h"
#include "Platform/JsonFwd.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace vellicor {

// The engine writes only running, succeeded and failed; queued and skipped
// belong to the stored vocabulary and must still read.
enum class LLMAttemptStatus { queued, running, succeeded, failed, skipped };

template <>
struct EnumTextTable<LLMAttemptStatus> {
    static constexpr std::pair<LLMAttemptStatus, std::string_view> entries[] = {
        {LLMAttemptStatus::queued, "queued"},       {LLMAttemptStatus::running, "running"},
        {LLMAttemptStatus::succeeded, "succeeded"}, {LLMAttemptStatus::failed, "failed"},
        {LLMAttemptStatus::skipped, "skipped"},
    };
};

// An analysis call, or a follow-up call asking the model to repair an answer
// that did not parse.
enum class LLMAttemptPhase { analyze, repair };

template <>
struct EnumTextTable<LLMAttemptPhase> {
    static constexpr std::pair<LLMAttemptPhase, std::string_view> entries[] = {
        {LLMAttemptPhase::analyze, "analyze"},
        {LLMAttemptPhase::repair, "repair"},
    };
};

// One call of one model for one digest job (a row of `llm_attempts`).
struct LLMAttemptRecord {
    std::int64_t id = 0;
    std::int64_t jobID = 0;
    std::int64_t runID = 0;
    std::string workflowID;
    std::int64_t paperID = 0;
    LLMAttemptPhase phase = LLMAttemptPhase::analyze;
    AnalysisInputMode inputMode = AnalysisInputMode::abstract;
    std::optional<std::string> profileID;
    std::string provider;
    std::string model;
    std::int64_t attemptIndex = 0;
    std::optional<Date> scheduledAt;
    std::optional<Date> startedAt;
    std::optional<Date> finishedAt;
    std::int64_t dispatchWaitMS = 0;
    LLMAttemptStatus status = LLMAttemptStatus::queued;
    std::optional<std::int64_t> httpStatus;
    std::optional<LLMErrorKind> errorKind;
    bool retryable = false;
    std::optional<std::int64_t> latencyMS;
    std::optional<std::string> usageJSON; // LLMUsage JSON text
    std::optional<std::string> sanitizedExcerpt;
    Date createdAt{};
    Date updatedAt{};

    bool operator==(const LLMAttemptRecord&) const = default;
};

// Keys are the field names; absent optionals are left out; strict reading.
void to_json(Json& json, const LLMAttemptRecord& attempt);
void from_json(const Json& json, LLMAttemptRecord& attempt);

} // namespace vellicor
