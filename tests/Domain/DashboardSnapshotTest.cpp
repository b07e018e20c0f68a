/*
 * Checks that snapshots compare by content, down to maps and nested records.
 */
#include "Domain/DashboardSnapshot.h"

#include "Domain/PaperBrowserSnapshot.h"
#include "Domain/PaperDetailSnapshot.h"

#include <gtest/gtest.h>

namespace vellicor {
namespace {

TEST(DashboardSnapshotTest, ComparesMapsByContent) {
    DashboardSnapshot first;
    first.queuedCount = 2;
    DigestPaperJobRecord job;
    job.id = 9;
    job.runID = 4;
    first.digestJobsByRunID[4] = {job};
    // The copy owns its own map and lists, so the edit to its job leaves the first snapshot as it
    // was.
    auto second = first;
    EXPECT_EQ(first, second);
    second.digestJobsByRunID[4].front().status = DigestPaperJobStatus::failed;
    EXPECT_NE(first, second);

    PaperDetailSnapshot detail;
    // A key with an empty list still differs from a map without that key.
    detail.deliveriesByReportID[1] = {};
    EXPECT_NE(detail, PaperDetailSnapshot{});

    PaperBrowserSnapshot page;
    EXPECT_EQ(page.filter, PaperPoolFilter::all);
    page.stats.cachedPDFCount = 1;
    EXPECT_NE(page, PaperBrowserSnapshot{});
}

} // namespace
} // namespace vellicor
