/*
 * Exercises the daily lookup counter and the daily host states through the repository calls, then
 * checks the stored rows with a second, raw connection to the same file. The current time and the
 * calendar are passed into the repository calls, so a test can stand exactly on a day boundary
 * without waiting or touching the system clock. Rows are keyed by the local day that the calendar
 * derives from the instant, and a new day therefore begins with no usage and no host marks. Some
 * tests write rows the repository would not produce, to pin down what reading makes of them.
 */
#include "DatabaseTestSupport.h"

#include "Platform/LocalCalendar.h"
#include "Storage/FullTextBudgetRepository.h"
#include "Storage/PDFHostProtectionState.h"

#include <gtest/gtest.h>

namespace vellicor {
namespace {

using namespace std::chrono_literals;
using test::at;
using test::DatabaseTest;

class FullTextBudgetRepositoryTest : public DatabaseTest {
protected:
    // Opening migrates the file, so the tables exist before a test inserts rows through its raw
    // connection.
    void SetUp() override { m_database = openDatabase(); }

    AppDatabase& database() { return *m_database; }

    // Shanghai has no daylight saving: its day starts at 16:00 UTC.
    const LocalCalendar calendar{"Asia/Shanghai"};
    const Date morning = at("2024-05-01T01:00:00.000Z"); // 09:00 on 2024-05-01 in Shanghai

private:
    // Stays open for the whole test while raw connections read and write the same file, so both
    // sides must see each other's committed rows.
    std::unique_ptr<AppDatabase> m_database;
};

// Starts one below the limit: 199 is not yet reached, one grant makes it 200, and the next request
// is refused.
TEST_F(FullTextBudgetRepositoryTest, BudgetGrantsUpToTheLimitThenRefusesWithoutWriting) {
    auto raw = rawConnection();
    // Writing the row directly saves 199 calls and shows that the repository continues a count it
    // finds in the file.
    raw->execute("INSERT INTO unpaywall_daily_usage (day_key, lookup_count, updated_at) VALUES (?, ?, ?);",
                 {"2024-05-01", 199, "2024-05-01T00:30:00.000Z"});

    EXPECT_FALSE(database().fullTextBudget().isUnpaywallLookupBudgetReached(200, morning, calendar));
    EXPECT_TRUE(database().fullTextBudget().consumeUnpaywallLookupBudget(200, morning, calendar));
    EXPECT_EQ(count(*raw, "SELECT lookup_count FROM unpaywall_daily_usage WHERE day_key = '2024-05-01';"),
              200);
    // The stored time is the instant passed in, not the system clock, and it replaces the seeded
    // 00:30.
    EXPECT_EQ(text(*raw, "SELECT updated_at FROM unpaywall_daily_usage;"), "2024-05-01T01:00:00.000Z");

    // One hour later is 10:00 in Shanghai, still the same day key, so the spent budget applies.
    EXPECT_TRUE(database().fullTextBudget().isUnpaywallLookupBudgetReached(200, morning + 1h, calendar));
    EXPECT_FALSE(database().fullTextBudget().consumeUnpaywallLookupBudget(200, morning + 1h, calendar));
    EXPECT_EQ(count(*raw, "SELECT lookup_count FROM unpaywall_daily_usage;"), 200);
    // A refusal that rewrote the row would have stored 02:00 here. The unchanged time shows that
    // nothing was written, which the count alone could not prove.
    EXPECT_EQ(text(*raw, "SELECT updated_at FROM unpaywall_daily_usage;"), "2024-05-01T01:00:00.000Z");
}

// Limits of 0 and -5 behave like 1: the first request of the day is granted and the second
// refused. A limit setting can therefore not switch lookups off.
TEST_F(FullTextBudgetRepositoryTest, LimitBelowOneAllowsOneLookupADay) {
    for (const int limit : {0, -5}) {
        SCOPED_TRACE(limit);
        // Each limit gets a day of its own, 2024-05-02 for 0 and 2024-05-03 for -5. On a shared
        // day the grant made for 0 would already have used up the one for -5.
        const auto day = morning + 24h * (limit == 0 ? 1 : 2);
        EXPECT_FALSE(database().fullTextBudget().isUnpaywallLookupBudgetReached(limit, day, calendar));
        EXPECT_TRUE(database().fullTextBudget().consumeUnpaywallLookupBudget(limit, day, calendar));
        EXPECT_TRUE(database().fullTextBudget().isUnpaywallLookupBudgetReached(limit, day, calendar));
        EXPECT_FALSE(database().fullTextBudget().consumeUnpaywallLookupBudget(limit, day, calendar));
    }
}

TEST_F(FullTextBudgetRepositoryTest, BudgetIsKeyedByTheLocalDay) {
    auto raw = rawConnection();
    // 15:59 UTC is the last minute of 2024-05-01 in Shanghai, 16:00 UTC its next day.
    const auto lastMinute = at("2024-05-01T15:59:30.000Z");
    // Only 30 seconds after the other instant and on the same UTC date, so a key built from UTC
    // would put both lookups on one day.
    const auto afterMidnight = at("2024-05-01T16:00:00.000Z");

    EXPECT_TRUE(database().fullTextBudget().consumeUnpaywallLookupBudget(1, lastMinute, calendar));
    EXPECT_TRUE(database().fullTextBudget().isUnpaywallLookupBudgetReached(1, lastMinute, calendar));

    // With a limit of 1 the budget of 2024-05-01 is spent, so this can only be false if the
    // instant maps to a new key.
    EXPECT_FALSE(database().fullTextBudget().isUnpaywallLookupBudgetReached(1, afterMidnight, calendar));
    EXPECT_TRUE(database().fullTextBudget().consumeUnpaywallLookupBudget(1, afterMidnight, calendar));
    EXPECT_EQ(count(*raw, "SELECT lookup_count FROM unpaywall_daily_usage WHERE day_key = '2024-05-02';"), 1);
    // The earlier day keeps its own row; a grant on the next day neither resets nor raises it.
    EXPECT_EQ(count(*raw, "SELECT lookup_count FROM unpaywall_daily_usage WHERE day_key = '2024-05-01';"), 1);

    // The same instant is still 2024-05-01 in a calendar west of Greenwich.
    EXPECT_TRUE(database().fullTextBudget().isUnpaywallLookupBudgetReached(
        1, afterMidnight, LocalCalendar("America/New_York")));
}

TEST_F(FullTextBudgetRepositoryTest, UnreadableStoredCountCountsAsNone) {
    auto raw = rawConnection();
    // A word stands where the number belongs. Reading takes it as 0, which is below the limit of
    // 1, so a damaged row does not block lookups or throw.
    raw->execute("INSERT INTO unpaywall_daily_usage (day_key, lookup_count, updated_at) VALUES (?, ?, ?);",
                 {"2024-05-01", "many", "2024-05-01T00:30:00.000Z"});
    EXPECT_FALSE(database().fullTextBudget().isUnpaywallLookupBudgetReached(1, morning, calendar));
}

// The host is normalised on writing and on reading, so differently typed spellings share one row.
TEST_F(FullTextBudgetRepositoryTest, HostNameIsTrimmedAndLowerCased) {
    const auto written = database().fullTextBudget().recordPDFHostAttempt("  Www.Example.COM\n", 0, false,
                                                                          std::nullopt, morning, calendar);
    EXPECT_EQ(written.host, "www.example.com");
    EXPECT_EQ(written.dayKey, "2024-05-01");
    EXPECT_EQ(written.totalAttemptCount, 1);

    // Comparing the whole state shows that the value returned by the write is also what a later
    // read finds in the file.
    EXPECT_EQ(database().fullTextBudget().pdfHostProtectionState("www.example.com", morning, calendar),
              written);
    EXPECT_EQ(database().fullTextBudget().pdfHostProtectionState("\tWWW.EXAMPLE.COM ", morning, calendar),
              written);

    // A host that is blank after trimming yields this neutral state, with the day key still filled
    // in. The attempt below passes a manual count, a risk mark and a time, and all of them are
    // dropped.
    const PDFHostProtectionState empty{"", "2024-05-01", 0, 0, false, std::nullopt};
    EXPECT_EQ(database().fullTextBudget().pdfHostProtectionState("   ", morning, calendar), empty);
    EXPECT_EQ(database().fullTextBudget().recordPDFHostAttempt(" ", 1, true, morning, morning, calendar),
              empty);
    // Asking about a host without a row returns zeros under its name instead of failing.
    const PDFHostProtectionState untouched{"other.org", "2024-05-01", 0, 0, false, std::nullopt};
    EXPECT_EQ(database().fullTextBudget().pdfHostProtectionState("other.org", morning, calendar), untouched);

    auto raw = rawConnection();
    // Only the first attempt left a row. Neither the blank attempt nor the reads for unknown hosts
    // inserted one.
    EXPECT_EQ(count(*raw, "SELECT COUNT(*) FROM pdf_host_daily_state;"), 1);
}

// The total grows by one per recorded attempt, while the manual count grows by the number passed
// in: 1 and then 0 give a total of 2 and 1 manual.
TEST_F(FullTextBudgetRepositoryTest, AttemptsAddUpAndKeepTheRetryAfterTime) {
    const auto retryAfter = morning + 2h;
    const auto first = database().fullTextBudget().recordPDFHostAttempt("pubs.example.org", 1, false,
                                                                        retryAfter, morning, calendar);
    EXPECT_EQ(first.totalAttemptCount, 1);
    EXPECT_EQ(first.manualAttemptCount, 1);
    EXPECT_EQ(first.retryAfterUntil, retryAfter);

    // Passing no time means nothing new is known, so the two-hour wait stored by the first attempt
    // must survive.
    const auto second = database().fullTextBudget().recordPDFHostAttempt(
        "pubs.example.org", 0, false, std::nullopt, morning + 5min, calendar);
    const PDFHostProtectionState expected{"pubs.example.org", "2024-05-01", 2, 1, false, retryAfter};
    EXPECT_EQ(second, expected);
}

// Once set, the mark is not cleared by a later verdict of false or by an attempt that passes
// false; only a new day key drops it.
TEST_F(FullTextBudgetRepositoryTest, HighRiskMarkStaysForTheRestOfTheDay) {
    database().fullTextBudget().updatePDFHostProtection({"risky.org"}, true, std::nullopt, morning, calendar);
    database().fullTextBudget().updatePDFHostProtection({"risky.org"}, false, std::nullopt, morning + 1h,
                                                        calendar);
    database().fullTextBudget().recordPDFHostAttempt("risky.org", 0, false, std::nullopt, morning + 2h,
                                                     calendar);

    const auto state =
        database().fullTextBudget().pdfHostProtectionState("risky.org", morning + 3h, calendar);
    EXPECT_TRUE(state.isHighRisk);
    // The two verdict updates do not count as attempts; only the single recorded one does.
    EXPECT_EQ(state.totalAttemptCount, 1);
    EXPECT_EQ(state.manualAttemptCount, 0);

    // The next local day starts clean.
    const auto tomorrow =
        database().fullTextBudget().pdfHostProtectionState("risky.org", morning + 24h, calendar);
    const PDFHostProtectionState fresh{"risky.org", "2024-05-02", 0, 0, false, std::nullopt};
    EXPECT_EQ(tomorrow, fresh);
}

// The stored time acts as a maximum within the day, so a shorter wait reported later cannot
// shorten one already promised.
TEST_F(FullTextBudgetRepositoryTest, RetryAfterOnlyMovesLater) {
    const auto stored = morning + 3h;
    // Both spellings normalise to slow.org, so the reads below find the row under the plain name.
    database().fullTextBudget().updatePDFHostProtection({"slow.org", "  SLOW.org"}, false, stored, morning,
                                                        calendar);

    struct Case {
        const char* name;
        std::optional<Date> given;
        Date expected;
    };
    // The cases run against the same row and build on each other. The one that replaces the time
    // has to come last, because it raises the stored value from three to five hours.
    const Case cases[] = {
        {"earlier keeps the stored time", morning + 1h, stored},
        {"none keeps the stored time", std::nullopt, stored},
        {"equal keeps it", stored, stored},
        {"later replaces it", morning + 5h, morning + 5h},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        database().fullTextBudget().updatePDFHostProtection({"slow.org"}, false, testCase.given,
                                                            morning + 10min, calendar);
        const auto state =
            database().fullTextBudget().pdfHostProtectionState("slow.org", morning + 20min, calendar);
        EXPECT_EQ(state.retryAfterUntil, testCase.expected);
        EXPECT_EQ(state.totalAttemptCount, 0);
    }

    // An attempt with an earlier time does not pull it back either.
    const auto afterAttempt = database().fullTextBudget().recordPDFHostAttempt(
        "slow.org", 0, false, morning + 4h, morning + 30min, calendar);
    // The attempt offered four hours, which is earlier than the five stored by the last case.
    EXPECT_EQ(afterAttempt.retryAfterUntil, morning + 5h);
    EXPECT_EQ(afterAttempt.totalAttemptCount, 1);
}

TEST_F(FullTextBudgetRepositoryTest, VerdictOnSeveralHostsWritesEveryHostOnce) {
    // Five entries reduce to two hosts: a.org appears twice once trimmed and lower-cased, and the
    // two blank ones are skipped.
    database().fullTextBudget().updatePDFHostProtection({"a.org", " A.ORG ", "b.org", "  ", ""}, true,
                                                        morning + 1h, morning, calendar);
    auto raw = rawConnection();
    EXPECT_EQ(count(*raw, "SELECT COUNT(*) FROM pdf_host_daily_state;"), 2);
    EXPECT_EQ(count(*raw, "SELECT COUNT(*) FROM pdf_host_daily_state WHERE is_high_risk = 1 AND "
                          "total_attempt_count = 0 AND day_key = '2024-05-01';"),
              2);

    // Nothing to do for an empty or blank set.
    database().fullTextBudget().updatePDFHostProtection({}, true, std::nullopt, morning, calendar);
    // Trimming also removes line breaks, so this set is not empty but still holds no usable host.
    database().fullTextBudget().updatePDFHostProtection({" ", "\n"}, true, std::nullopt, morning, calendar);
    EXPECT_EQ(count(*raw, "SELECT COUNT(*) FROM pdf_host_daily_state;"), 2);
}

TEST_F(FullTextBudgetRepositoryTest, UnreadableHostRowValuesReadAsDefaults) {
    auto raw = rawConnection();
    // Each odd value is judged alone: the word as total becomes 0, the valid 3 is kept, a flag of
    // 2 is not 1 and reads as false, and a time without milliseconds reads as none.
    raw->execute(
        "INSERT INTO pdf_host_daily_state (day_key, host, total_attempt_count, manual_attempt_count, "
        "is_high_risk, retry_after_until, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?);",
        {"2024-05-01", "odd.org", "x", 3, 2, "2024-05-01T03:00:00Z", "2024-05-01T00:00:00.000Z"});
    const PDFHostProtectionState expected{"odd.org", "2024-05-01", 0, 3, false, std::nullopt};
    EXPECT_EQ(database().fullTextBudget().pdfHostProtectionState("odd.org", morning, calendar), expected);
}

} // namespace
} // namespace vellicor
