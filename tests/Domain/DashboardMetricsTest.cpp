/*
 * Checks how the dashboard reads the statistics text stored with its latest fetch run: the text
 * becomes a fetch summary when it can be decoded, and no value otherwise.
 */
#include "Domain/DashboardMetrics.h"

#include "Platform/Json.h"
#include "Platform/Timestamp.h"

#include <gtest/gtest.h>

namespace vellicor {
namespace {

TEST(DashboardMetricsTest, LatestFetchSummary) {
    EXPECT_FALSE(DashboardMetrics::empty().latestFetchSummary().has_value());
    EXPECT_TRUE(DashboardMetrics::empty().additions.empty());

    FetchSummary summary;
    summary.fetchedWorkCount = 12;
    summary.insertedCount = 5;
    summary.updatedCount = 7;

    RunRecord run;
    run.id = 3;
    run.workflowID = "WF-1";
    run.kind = RunKind::fetch;
    run.status = RunStatus::succeeded;
    run.startedAt = *parseTimestamp("2024-05-01T08:30:15.123Z");
    run.finishedAt = *parseTimestamp("2024-05-01T08:31:15.123Z");

    struct Case {
        const char* name;
        std::optional<std::string> statsJSON;
        std::optional<FetchSummary> expected;
    };
    const Case cases[] = {
        {"no stats text", std::nullopt, std::nullopt},
        {"not JSON", "fetched 12", std::nullopt},
        {"not a fetch summary", R"({"papers": 3})", std::nullopt},
        {"a fetch summary", encodeJSON(summary), summary},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DashboardMetrics metrics;
        // The same run is used for each case and only its statsJSON changes, so a differing result
        // can come from that text alone. Text that isn't a fetch summary must give nullopt, not an
        // exception, just like a run without any text.
        run.statsJSON = c.statsJSON;
        metrics.latestFetch = run;
        EXPECT_EQ(metrics.latestFetchSummary(), c.expected);
    }
}

} // namespace
} // namespace vellicor
