#pragma once

#include "Domain/AnalysisInputMode.h"
#include "Platform/Clock.h"
#include "Platform/EnumText.h"
#include "Platform/JsonFwd.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace vellicor {

enum class DigestPaperJobStatus { queued, running, succeeded, failed };

template <>
struct EnumTextTable<DigestPaperJobStatus> {
    static constexpr std::pair<DigestPaperJobStatus, std::string_view> entries[] = {
        {DigestPaperJobStatus::queued, "queued"},
        {DigestPaperJobStatus::running, "running"},
        {DigestPaperJobStatus::succeeded, "succeeded"},
        {DigestPaperJobStatus::failed, "failed"},
    };
};

// The analysis of one paper within one digest run (a row of
// `digest_paper_jobs`). Jobs outlive an interruption so a resumed run can
// continue from them.
struct DigestPaperJobRecord {
    std::int64_t id = 0;
    std::int64_t runID = 0;
    std::string workflowID;
    std::int64_t paperID = 0;
    std::int64_t position = 0; // 0-based place in the run's paper list
    DigestPaperJobStatus status = DigestPaperJobStatus::queued;
    std::optional<std::string> resultJSON; // PaperAnalysisResult JSON text after success
    std::optional<std::string> finalProvider;
    std::optional<std::string> finalModel;
    std::optional<AnalysisInputMode> finalAnalysisSource;
    bool fallbackUsed = false;
    std::optional<std::string> lastError;
    Date createdAt{};
    Date updatedAt{};

    bool operator==(const DigestPaperJobRecord&) const = default;
};

// Keys are the field names; absent optionals are left out; strict reading.
void to_json(Json& json, const DigestPaperJobRecord& job);
void from_json(const Json& json, DigestPaperJobRecord& job);

} // namespace vellicor
