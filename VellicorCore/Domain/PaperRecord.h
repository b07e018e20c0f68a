#pragma once

#include "Domain/PaperCitation.h"
#include "Platform/Clock.h"
#include "Platform/EnumText.h"
#include "Platform/JsonFwd.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace vellicor {

// Where a stored paper stands in the digest pipeline.
enum class PaperState { queued, analyzing, analysisFailed, delivered, deliveryFailed };

template <>
struct EnumTextTable<PaperState> {
    static constexpr std::pair<PaperState, std::string_view> entries[] = {
        {PaperState::queued, "queued"},
        {PaperState::analyzing, "analyzing"},
        {PaperState::analysisFailed, "analysis_failed"},
        {PaperState::delivered, "delivered"},
        {PaperState::deliveryFailed, "delivery_failed"},
    };
};

// Outcome of a paper's latest full-text check.
enum class FullTextStatus { unchecked, noDOI, noOAPDF, cached, dailyBudgetExceeded, downloadFailed };

template <>
struct EnumTextTable<FullTextStatus> {
    static constexpr std::pair<FullTextStatus, std::string_view> entries[] = {
        {FullTextStatus::unchecked, "unchecked"},
        {FullTextStatus::noDOI, "no_doi"},
        {FullTextStatus::noOAPDF, "no_oa_pdf"},
        {FullTextStatus::cached, "cached"},
        {FullTextStatus::dailyBudgetExceeded, "daily_budget_exceeded"},
        {FullTextStatus::downloadFailed, "download_failed"},
    };
};

// One stored paper of a workflow (a row of `papers`). The full-text group
// (sourcePDFURL, sourceLandingURL and cachedPDFPath to fullTextPageCount) is
// always replaced as a unit by one finished full-text check.
struct PaperRecord {
    std::int64_t id = 0;
    std::string workflowID;
    std::string openAlexID;
    std::string issn;
    PaperCitation citation;
    std::string abstract;
    std::optional<std::int64_t> publicationYear;
    std::optional<std::string> volume;
    std::optional<std::string> issue;
    std::optional<std::string> firstPage;
    std::optional<std::string> lastPage;
    std::optional<std::string> sourcePDFURL;
    std::optional<std::string> sourceLandingURL;
    std::optional<std::string> trackingRecommendation;
    std::optional<std::string> cachedPDFPath;
    std::optional<std::string> cachedPDFFileName;
    std::optional<std::int64_t> cachedPDFByteSize;
    std::optional<Date> cachedPDFDownloadedAt;
    FullTextStatus fullTextStatus = FullTextStatus::unchecked;
    std::optional<Date> fullTextCheckedAt;
    std::optional<std::string> fullTextError;
    std::optional<std::int64_t> fullTextPageCount;
    Date firstSeenAt{};
    Date lastSeenAt{};
    PaperState state = PaperState::queued;
    std::optional<Date> pushedAt;
    std::optional<std::string> lastError;
    Date createdAt{};
    Date updatedAt{};

    bool operator==(const PaperRecord&) const = default;
};

// Keys are the field names; absent optionals are left out. Reading is strict:
// every non-optional key is required and there are no defaults.
void to_json(Json& json, const PaperRecord& paper);
void from_json(const Json& json, PaperRecord& paper);

} // namespace vellicor
