#pragma once

#include "Domain/DashboardDayCount.h"
#include "Domain/FetchSummary.h"
#include "Domain/RunRecord.h"
#include "Platform/Clock.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace vellicor {

// The dashboard's counters for one workflow, read together by storage.
struct DashboardMetrics {
    std::int64_t totalPapers = 0;
    std::int64_t deliveredPapers = 0;
    std::int64_t analyzingPapers = 0;
    std::int64_t totalReports = 0;
    // Reports whose latest delivery to each output succeeded and that no running run references.
    std::int64_t deliveredReports = 0;
    // The finished fetch or tracking-import run with stats that started last.
    std::optional<RunRecord> latestFetch;
    // When the most recent fetch run finished, or started if it has not finished.
    std::optional<Date> latestFetchRunDate;
    // The seven days ending today, oldest first.
    std::vector<DashboardDayCount> additions;

    bool operator==(const DashboardMetrics&) const = default;

    // Every counter 0, nothing else: the value before the first read.
    static DashboardMetrics empty() { return {}; }

    // The latest fetch run's summary; nothing when there is no such run, it
    // has no stats text or the text is not a fetch summary. Never fails.
    std::optional<FetchSummary> latestFetchSummary() const;
};

} // namespace vellicor
