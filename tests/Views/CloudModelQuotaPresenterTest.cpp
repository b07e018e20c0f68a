/*
 * Checks the pure functions behind the cloud quota card: the share of the bar that is filled,
 * whether the quota is used up, how the reset time is read, and which content the card shows. The
 * tests are tables of input and expected result. The last one also runs present() as a whole,
 * where a held snapshot, an error and a running load combine.
 */
#include "Views/Models/CloudModelQuotaPresenter.h"

#include <QDate>
#include <QLocale>

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace vellicor {
namespace {

// Builds a quota with a readable reset time. Without a fourth argument the remaining count is
// absent, which is not the same as zero.
SharedCloudQuota cloudQuota(std::int64_t used, std::int64_t reserved, std::optional<std::int64_t> limit,
                            std::optional<std::int64_t> remaining = std::nullopt) {
    SharedCloudQuota quota;
    quota.usedTokens = used;
    quota.reservedTokens = reserved;
    quota.tokenLimit = limit;
    quota.remainingTokens = remaining;
    quota.resetsAt = "2026-01-01T00:00:00Z";
    return quota;
}

TEST(CloudModelQuotaPresenterTest, TheBarCountsReservedTokensAndStaysBetweenEmptyAndFull) {
    // Adding this value to itself overflows a signed 64-bit integer, so the sum has to be formed
    // in a way that still ends in a full bar.
    constexpr auto most = std::numeric_limits<std::int64_t>::max();
    struct Row {
        const char* name;
        SharedCloudQuota quota;
        double fraction;
        bool exhausted;
    };
    // The fraction is used plus reserved over the limit, so 300 + 100 of 1000 gives 0.4, and 900 +
    // 200 is cut from 1.1 to 1.0. A missing, zero or negative limit gives an empty bar. Exhausted
    // follows the remaining count and not the bar: a full bar with 5 left is not exhausted, with 0
    // left it is.
    const std::array rows{
        Row{"used and reserved", cloudQuota(300, 100, 1000), 0.4, false},
        Row{"over the limit", cloudQuota(900, 200, 1000, 5), 1.0, false},
        Row{"over the limit and used up", cloudQuota(900, 200, 1000, 0), 1.0, true},
        Row{"no limit", cloudQuota(500, 0, std::nullopt), 0.0, false},
        Row{"zero limit", cloudQuota(500, 0, 0), 0.0, false},
        Row{"negative limit", cloudQuota(500, 0, -10), 0.0, false},
        Row{"negative use", cloudQuota(-500, 0, 1000), 0.0, false},
        Row{"beyond 64 bits", cloudQuota(most, most, 1000), 1.0, false},
        Row{"remaining positive", cloudQuota(0, 0, 1000, 10), 0.0, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_DOUBLE_EQ(CloudModelQuotaPresenter::usageFraction(row.quota), row.fraction);
        EXPECT_EQ(CloudModelQuotaPresenter::exhausted(row.quota), row.exhausted);
    }
}

TEST(CloudModelQuotaPresenterTest, OnlyAnInternetDateTimeGivesAResetDate) {
    struct Row {
        const char* text;
        bool readable;
    };
    // A date, a time and a zone are all required, while fractions of a second are optional. Month
    // 13, an empty text and bytes that are not valid UTF-8 must give no date.
    const std::array rows{
        Row{"2026-03-01T08:00:00Z", true},
        Row{"2026-03-01T08:00:00.250Z", true},
        Row{"2026-03-01T08:00:00+08:00", true},
        Row{"2026-03-01T08:00:00.5-05:00", true},
        Row{"2026-03-01", false},
        Row{"2026-03-01T08:00:00", false},
        Row{"next month", false},
        Row{"", false},
        Row{"2026-13-45T99:00:00Z", false},
        Row{"\xff\xfe", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(CloudModelQuotaPresenter::resetDate(row.text).has_value(), row.readable);
    }
    // Noon UTC in the middle of the month is in March in any time zone, so the check does not
    // depend on where the test runs.
    const auto date = CloudModelQuotaPresenter::resetDate("2026-03-15T12:00:00Z");
    ASSERT_TRUE(date.has_value());
    EXPECT_EQ(date->month(), 3);
}

TEST(CloudModelQuotaPresenterTest, TheCardShowsOneContentForEachStateOfThePool) {
    CloudPoolSnapshot snapshot;
    // Remaining is 0 although 400 of 1000 tokens are counted, so the fraction and the exhausted
    // flag are seen to be separate.
    snapshot.quota = cloudQuota(300, 100, 1000, 0);
    snapshot.quota.resetsAt = "2026-03-15T12:00:00.000Z";
    struct Row {
        const char* name;
        bool held;
        bool failed;
        bool loading;
        CloudQuotaContent content;
        bool stale;
    };
    // A held snapshot wins over everything else, and a running load wins over a failure. The stale
    // caption needs both a held snapshot and an error.
    const std::array rows{
        Row{"nothing yet", false, false, false, CloudQuotaContent::empty, false},
        Row{"first load", false, false, true, CloudQuotaContent::loading, false},
        Row{"failed", false, true, false, CloudQuotaContent::empty, false},
        Row{"failed and loading", false, true, true, CloudQuotaContent::loading, false},
        Row{"held", true, false, false, CloudQuotaContent::quota, false},
        Row{"held and loading", true, false, true, CloudQuotaContent::quota, false},
        Row{"held and failed", true, true, false, CloudQuotaContent::quota, true},
    };
    // A fixed locale keeps the wording of the reset line independent of the machine.
    const QLocale locale(QLocale::Chinese, QLocale::China);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        CloudPoolState state;
        if (row.held) {
            state.cloudPoolSnapshot = snapshot;
        }
        if (row.failed) {
            state.cloudPoolError = "请登录账户后查看云端额度。";
        }
        state.isLoadingCloudPool = row.loading;
        const auto view = CloudModelQuotaPresenter::present(state, locale);
        EXPECT_EQ(view.content, row.content);
        EXPECT_EQ(view.showsStaleCaption, row.stale);
        EXPECT_EQ(view.refreshEnabled, !row.loading);
        // The error notice accompanies whatever content is shown, even while a new load is
        // running.
        EXPECT_EQ(view.errorNotice.has_value(), row.failed);
        if (view.errorNotice) {
            EXPECT_TRUE(view.errorNotice->isError);
            EXPECT_EQ(view.errorNotice->text, QStringLiteral("请登录账户后查看云端额度。"));
        }
        if (row.held) {
            EXPECT_DOUBLE_EQ(view.usageFraction, 0.4);
            EXPECT_TRUE(view.exhausted);
            EXPECT_TRUE(view.resetLine.startsWith(QStringLiteral("下次重置：")));
            EXPECT_TRUE(view.resetLine.contains(QStringLiteral("15")));
        }
    }
}

} // namespace
} // namespace vellicor
