#pragma once

#include "Domain/DashboardMetrics.h"
#include "Domain/DigestPaperJobRecord.h"
#include "Domain/LLMAttemptRecord.h"
#include "Domain/PaperRecord.h"
#include "Domain/ReportHeading.h"
#include "Domain/RunRecord.h"

#include <cstdint>
#include <map>
#include <vector>

namespace vellicor {

// Everything the dashboard shows for one workflow, read by storage in one go.
struct DashboardSnapshot {
    DashboardMetrics metrics;
    std::int64_t queuedCount = 0;
    std::int64_t analysisFailedCount = 0;
    std::int64_t deliveryFailedCount = 0;
    std::vector<PaperRecord> failedPapers;
    // The newest reports, without their pages.
    std::vector<ReportHeading> recentReports;
    std::vector<RunRecord> recentRuns;
    // The per-paper jobs of each listed run, by run id.
    std::map<std::int64_t, std::vector<DigestPaperJobRecord>> digestJobsByRunID;
    // The model attempts of each listed job, by job id.
    std::map<std::int64_t, std::vector<LLMAttemptRecord>> llmAttemptsByJobID;

    bool operator==(const DashboardSnapshot&) const = default;
};

} // namespace vellicor
