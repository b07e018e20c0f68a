#pragma once

#include "Domain/RunLLMContext.h"
#include "Platform/Clock.h"
#include "Platform/EnumText.h"
#include "Platform/JsonFwd.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace vellicor {

// What a run does. Its summary in statsJSON: FetchSummary for fetch and
// trackingImport, DigestSummary for digest, DeliveryRetrySummary for deliver.
enum class RunKind { fetch, trackingImport, digest, deliver };

template <>
struct EnumTextTable<RunKind> {
    static constexpr std::pair<RunKind, std::string_view> entries[] = {
        {RunKind::fetch, "fetch"},
        {RunKind::trackingImport, "tracking_import"},
        {RunKind::digest, "digest"},
        {RunKind::deliver, "deliver"},
    };
};

// `interrupted`: still running when the application started again; the
// start-up repair closed it and the next digest run resumes it.
enum class RunStatus { running, succeeded, partial, failed, interrupted };

template <>
struct EnumTextTable<RunStatus> {
    static constexpr std::pair<RunStatus, std::string_view> entries[] = {
        {RunStatus::running, "running"},         {RunStatus::succeeded, "succeeded"},
        {RunStatus::partial, "partial"},         {RunStatus::failed, "failed"},
        {RunStatus::interrupted, "interrupted"},
    };
};

// One run of a workflow (a row of `runs`).
struct RunRecord {
    std::int64_t id = 0;
    std::string workflowID;
    RunKind kind = RunKind::fetch;
    Date startedAt{};
    std::optional<Date> finishedAt;
    RunStatus status = RunStatus::running;
    std::optional<std::int64_t> reportID;
    std::optional<RunLLMContext> llmContext; // digest runs only
    std::optional<std::string> statsJSON;    // the kind's summary, see RunKind
    std::optional<std::string> errorMessage;

    bool operator==(const RunRecord&) const = default;
};

// Keys are the field names; llmContext is a nested object; absent optionals
// are left out; strict reading.
void to_json(Json& json, const RunRecord& run);
void from_json(const Json& json, RunRecord& run);

} // namespace vellicor
