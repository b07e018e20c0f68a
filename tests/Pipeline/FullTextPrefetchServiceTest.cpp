/*
 * Tests which papers the full-text prefetch picks, how it shares them among workers and when it
 * stops. The fixture's service() builds a real FullTextPrefetchService on the test database but
 * replaces resolving, sleeping, random delays and the clock, so pauses are recorded rather than
 * waited for. FakePrefetchResolver notes papers and e-mails from the worker threads and can force
 * a failure, a cancellation or a meeting of several workers. Tests add papers, run the prefetch
 * and compare what the resolver and the sleep function noted; the last test goes through the
 * pipeline instead.
 */
#include "PipelineTestSupport.h"

#include "Domain/AppSettings.h"
#include "Domain/FetchedPaper.h"
#include "Domain/PaperRecord.h"
#include "Pipeline/FullTextPrefetchService.h"
#include "Platform/LocalCalendar.h"
#include "Platform/Timestamp.h"
#include "Retrieval/AppDatabaseFullTextStore.h"
#include "Storage/PaperRepository.h"
#include "Storage/RunRepository.h"
#include "Storage/SettingsRepository.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <latch>
#include <mutex>
#include <set>

namespace vellicor {
namespace {

using namespace std::chrono_literals;

// A resolver that records what it was given and can fail one paper, cancel
// the call, or hold its first resolutions until several are in flight.
class FakePrefetchResolver {
public:
    // These controls are read by the workers without a lock, so a test has to set them before it
    // starts a prefetch.
    std::optional<std::string> failingOpenAlexID;
    std::stop_source* cancelOnFirstCall = nullptr;
    std::latch* inFlightTogether = nullptr;

    // The returned function captures this, so the resolver must outlive any service that uses it;
    // as a fixture member it does.
    FullTextPrefetchService::ResolveFunction function() {
        return [this](const PaperRecord& paper, const std::string& email, std::stop_token) {
            std::size_t call = 0;
            {
                const std::lock_guard lock(m_mutex);
                // The size before the push numbers the calls from 0. Reading it and pushing under
                // one lock gives each call a number of its own, so just one worker sees 0.
                call = m_resolved.size();
                m_resolved.push_back(paper.openAlexID);
                m_emails.insert(email);
            }
            // From here on the lock is released: a worker waiting at the latch with the mutex held
            // would keep the others from ever arriving.
            if (cancelOnFirstCall && call == 0) {
                cancelOnFirstCall->request_stop();
            }
            if (inFlightTogether && call < static_cast<std::size_t>(inFlightCount)) {
                // A latch must not be counted below zero, so inFlightCount has to equal the count
                // the latch was made with; later calls pass by.
                inFlightTogether->arrive_and_wait();
            }
            // The paper was noted above before this throw, so a failed one still appears in
            // resolved().
            if (failingOpenAlexID && paper.openAlexID == *failingOpenAlexID) {
                throw AppError::database("SQLite 执行失败: disk I/O error [UPDATE papers]");
            }
        };
    }
    int inFlightCount = 0;

    void reset() {
        const std::lock_guard lock(m_mutex);
        m_resolved.clear();
        m_emails.clear();
    }
    std::vector<std::string> resolved() const {
        const std::lock_guard lock(m_mutex);
        return m_resolved;
    }
    std::set<std::string> emails() const {
        const std::lock_guard lock(m_mutex);
        return m_emails;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_resolved;
    std::set<std::string> m_emails;
};

class FullTextPrefetchServiceTest : public test::PipelineTest {
protected:
    // The full-text store and setLookupsToday() share this calendar, so both mean the same day by
    // "today".
    const LocalCalendar calendar{"Asia/Shanghai"};

    FullTextPrefetchService service(FullTextPrefetchPolicy policy = {}) {
        FullTextPrefetchService::Services services;
        services.database = sharedDatabase();
        services.fullTextStore = std::make_shared<AppDatabaseFullTextStore>(sharedDatabase(), calendar);
        services.resolveFullText = resolver.function();
        services.policy = policy;
        // Notes the duration instead of waiting, and throws when a stop was already requested, as
        // an interrupted pause would. It runs on the worker threads, so the list has its own
        // mutex.
        services.prefetchSleep = [this](std::chrono::nanoseconds duration, std::stop_token stop) {
            if (stop.stop_requested()) {
                throw CancellationError();
            }
            const std::lock_guard lock(m_sleepMutex);
            m_sleeps.push_back(duration);
        };
        // Taking the upper bound makes each pause predictable: a range of 2.5 to 2.5 seconds gives
        // 2500 ms.
        services.randomDelayProvider = [](SecondsRange range) { return range.upperBound; };
        services.now = clock().function();
        return FullTextPrefetchService(std::move(services));
    }

    // A queued paper of the workflow; the date orders the pending list.
    std::int64_t addPaper(const std::string& id, const std::string& publicationDate = "2024-01-01",
                          FullTextStatus status = FullTextStatus::unchecked,
                          std::optional<Date> checkedAt = std::nullopt,
                          std::optional<std::string> cachedPath = std::nullopt) {
        FetchedPaper work;
        work.openAlexID = id;
        work.issn = test::scieISSN;
        work.citation.title = "Title " + id;
        work.citation.doi = "10.1234/" + id;
        work.citation.publicationDate = publicationDate;
        database().papers().upsertFetchedPapers({work}, workflowID(), false);
        // The upsert creates the row and ties it to the workflow; the full-text state a test asks
        // for is then written straight into the columns.
        raw().execute("UPDATE papers SET full_text_status = ?, full_text_checked_at = ?, cached_pdf_path = ? "
                      "WHERE openalex_id = ?;",
                      {std::string(enumText(status)),
                       checkedAt ? SQLiteValue(formatTimestamp(*checkedAt)) : SQLiteValue(),
                       SQLiteValue::optional(cachedPath), id});
        // count() serves here to read a single number, the row id of the paper.
        return count("SELECT id FROM papers WHERE openalex_id = ?;", {id});
    }
    void addPapers(int n) {
        for (int i = 0; i < n; ++i) {
            // Starting at 100 keeps the ids equally long, so W100, W101 and so on sort as text in
            // number order for up to 900 papers.
            addPaper("W" + std::to_string(100 + i));
        }
    }

    void setLookupsToday(int lookups) {
        // Replacing the day's row lets one test set the count several times. The day comes from
        // the fake clock, not from the machine's date.
        raw().execute("INSERT OR REPLACE INTO unpaywall_daily_usage (day_key, lookup_count, updated_at) "
                      "VALUES (?, ?, ?);",
                      {calendar.dayKey(clock().now()), lookups, formatTimestamp(clock().now())});
    }

    std::vector<std::chrono::nanoseconds> sleeps() {
        const std::lock_guard lock(m_sleepMutex);
        return m_sleeps;
    }

    static std::vector<std::string> ids(const std::vector<PaperRecord>& papers) {
        std::vector<std::string> result;
        for (const auto& paper : papers) {
            result.push_back(paper.openAlexID);
        }
        return result;
    }

    FakePrefetchResolver resolver;

private:
    std::mutex m_sleepMutex;
    std::vector<std::chrono::nanoseconds> m_sleeps;
};

TEST_F(FullTextPrefetchServiceTest, CandidateRuleByStatusAgeAndCachedFile) {
    const Date now = clock().now();
    const auto present = writeFile("cache/present.pdf", "%PDF-1.4");
    std::filesystem::create_directories(sandbox() / "cache/folder.pdf");
    const std::string gone = (sandbox() / "cache/gone.pdf").string();
    struct Row {
        const char* name;
        FullTextStatus status;
        std::optional<Date> checkedAt;
        std::optional<std::string> cachedPath;
        bool candidate;
    };
    // The age limit for no_oa_pdf includes its edge: 24 hours qualifies, 23 does not, and a time
    // in the future counts as recent. A no_doi paper is refused whatever its path says. Otherwise
    // an existing regular file rules a paper out, even with the status download_failed, while a
    // missing file lets it in, even with the status cached.
    const std::array rows{
        Row{"unchecked", FullTextStatus::unchecked, std::nullopt, std::nullopt, true},
        Row{"no_oa_pdf 23 h old", FullTextStatus::noOAPDF, now - 23h, std::nullopt, false},
        Row{"no_oa_pdf 25 h old", FullTextStatus::noOAPDF, now - 25h, std::nullopt, true},
        Row{"no_oa_pdf exactly a day old", FullTextStatus::noOAPDF, now - 24h, std::nullopt, true},
        Row{"no_oa_pdf never checked", FullTextStatus::noOAPDF, std::nullopt, std::nullopt, true},
        Row{"no_oa_pdf checked in the future", FullTextStatus::noOAPDF, now + 1h, std::nullopt, false},
        Row{"cached, file gone", FullTextStatus::cached, now, gone, true},
        Row{"cached, file present", FullTextStatus::cached, now, present.string(), false},
        Row{"download_failed, file present", FullTextStatus::downloadFailed, now, present.string(), false},
        Row{"file present behind spaces", FullTextStatus::unchecked, now, "  " + present.string() + "\n",
            false},
        Row{"a folder is no cached file", FullTextStatus::cached, now,
            (sandbox() / "cache/folder.pdf").string(), true},
        Row{"blank path", FullTextStatus::downloadFailed, now, " \t", true},
        Row{"invalid UTF-8 path", FullTextStatus::cached, now, std::string("/tmp/\xff\xfe.pdf"), true},
        Row{"huge path", FullTextStatus::cached, now, "/" + std::string(100'000, 'a'), true},
        Row{"daily budget exceeded", FullTextStatus::dailyBudgetExceeded, now, std::nullopt, true},
        Row{"no_doi", FullTextStatus::noDOI, std::nullopt, std::nullopt, false},
        Row{"no_doi, file present", FullTextStatus::noDOI, std::nullopt, present.string(), false},
        Row{"no_doi, file gone", FullTextStatus::noDOI, std::nullopt, gone, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The rule is tried on a bare record, with no row stored; only the file system matters,
        // which is why the file and the folder were created above.
        PaperRecord paper;
        paper.fullTextStatus = row.status;
        paper.fullTextCheckedAt = row.checkedAt;
        paper.cachedPDFPath = row.cachedPath;
        EXPECT_EQ(FullTextPrefetchService::isPrefetchCandidate(paper, now), row.candidate);
    }
}

TEST_F(FullTextPrefetchServiceTest, PreferredWorksComeFirstOnceEachThenTheOtherPendingPapers) {
    const Date now = clock().now();
    addPaper("W1", "2024-01-01");
    addPaper("W2", "2024-02-01");
    addPaper("W3", "2024-03-01");
    addPaper("W4", "2024-04-01", FullTextStatus::noOAPDF, now - 23h); // checked recently
    addPaper("W5", "2024-05-01", FullTextStatus::noOAPDF, now - 25h);
    // Delivered: never pending, but a candidate when asked for by id.
    addPaper("W6", "2023-01-01");
    raw().execute("UPDATE papers SET state = 'delivered', pushed_at = ? WHERE openalex_id = 'W6';",
                  {formatTimestamp(now)});

    const auto candidates =
        service().prefetchCandidatePapers(workflowID(), {"W3", " W3 ", "", "  ", "W6", "W4", "W-unknown"});
    // W3 is asked for twice but listed once, the blank and unknown ids vanish, and W4 fails the
    // candidate rule as it was checked 23 hours ago. W6 precedes W3 although it was asked for
    // later, so the preferred part does not keep the order of the request; here it agrees with the
    // publication dates. W1, W2 and W5 follow by date.
    EXPECT_EQ(ids(candidates), (std::vector<std::string>{"W6", "W3", "W1", "W2", "W5"}));
    // With nothing preferred, W3 falls back to its place by date and the delivered W6 is gone.
    EXPECT_EQ(ids(service().prefetchCandidatePapers(workflowID(), {})),
              (std::vector<std::string>{"W1", "W2", "W3", "W5"}));
}

TEST_F(FullTextPrefetchServiceTest, WorkersAreAtMostThePolicysAndOnlyLaterPapersArePaused) {
    struct Row {
        int candidates;
        int maxConcurrent;
        int expectedWorkers;
    };
    // The expected number is the smaller of candidates and maximum, but at least one: 10 and 3
    // give 3, 2 and 3 give 2, 4 and 0 give 1.
    const std::array rows{Row{1, 3, 1},  Row{2, 3, 2}, Row{3, 3, 3},
                          Row{10, 3, 3}, Row{4, 0, 1}, Row{5, 1, 1}};
    for (const auto& row : rows) {
        SCOPED_TRACE("candidates " + std::to_string(row.candidates) + ", at most " +
                     std::to_string(row.maxConcurrent));
        raw().execute("DELETE FROM papers;");
        resolver.reset();
        addPapers(row.candidates);
        // The first resolutions wait for each other: that many workers run at once.
        std::latch together(row.expectedWorkers);
        // With fewer workers than expected the latch would never open and the test would hang here
        // instead of failing. A latch works only once, so each row makes its own.
        resolver.inFlightTogether = &together;
        resolver.inFlightCount = row.expectedWorkers;
        const auto prefetch = service({row.maxConcurrent, {2.5, 2.5}});
        const auto before = sleeps().size();
        prefetch.prefetchFullTextForFetchedPapers(workflowID(), {}, "  me@example.org\n");

        auto resolved = resolver.resolved();
        EXPECT_EQ(resolved.size(), static_cast<std::size_t>(row.candidates));
        // unique() compares neighbours only, so the list is sorted first; it returns end() when
        // nothing occurs twice.
        std::sort(resolved.begin(), resolved.end());
        EXPECT_EQ(std::unique(resolved.begin(), resolved.end()), resolved.end()) << "a paper resolved twice";
        // The e-mail was passed with spaces and a line break around it and must reach the resolver
        // trimmed.
        EXPECT_EQ(resolver.emails(), (std::set<std::string>{"me@example.org"}));
        // A worker's first paper is never paused, every later one is: no
        // more workers ran than the ones held together above.
        const auto pauses = sleeps().size() - before;
        // For 10 papers and 3 workers that makes 7 pauses, for 5 papers and 1 worker 4.
        EXPECT_EQ(pauses, static_cast<std::size_t>(row.candidates - row.expectedWorkers));
        for (std::size_t n = before; n < sleeps().size(); ++n) {
            EXPECT_EQ(sleeps()[n], 2500ms);
        }
    }
    // The latch ended with the loop body, so the resolver must not keep pointing to it.
    resolver.inFlightTogether = nullptr;
}

TEST_F(FullTextPrefetchServiceTest, ZeroDelayRangeNeverPauses) {
    addPapers(10);
    service().prefetchFullTextForFetchedPapers(workflowID(), {}, "me@example.org");
    EXPECT_EQ(resolver.resolved().size(), 10u);
    // The sleep function is not called at all, not even with a duration of zero for the papers
    // after a worker's first.
    EXPECT_TRUE(sleeps().empty());
}

TEST_F(FullTextPrefetchServiceTest, ReachedDailyBudgetEndsEveryWorkerWithoutResolving) {
    addPapers(5);
    setLookupsToday(FullTextPrefetchService::dailyLookupLimit);
    EXPECT_NO_THROW(service().prefetchFullTextForFetchedPapers(workflowID(), {}, "me@example.org"));
    EXPECT_TRUE(resolver.resolved().empty());

    // One lookup below the limit is enough for all five papers, because the fake resolver records
    // no lookups and the count stays where it was set.
    setLookupsToday(FullTextPrefetchService::dailyLookupLimit - 1);
    service().prefetchFullTextForFetchedPapers(workflowID(), {}, "me@example.org");
    EXPECT_EQ(resolver.resolved().size(), 5u);
}

TEST_F(FullTextPrefetchServiceTest, OneFailedResolutionLetsTheOthersFinishThenIsRethrown) {
    addPapers(8);
    // W102 is neither the first nor the last of W100 to W107, so papers remain in the queue when
    // it fails.
    resolver.failingOpenAlexID = "W102";
    const auto error = test::thrownAppError(
        [&] { service().prefetchFullTextForFetchedPapers(workflowID(), {}, "me@example.org"); });
    EXPECT_EQ(error.message(), "SQLite 执行失败: disk I/O error [UPDATE papers]");
    // The count includes W102 itself, which the resolver notes before it throws.
    EXPECT_EQ(resolver.resolved().size(), 8u) << "the other workers went through the whole queue";
}

TEST_F(FullTextPrefetchServiceTest, CancellationStopsEveryWorkerAndIsThrownAfterAllEnded) {
    addPapers(12);
    std::stop_source stop;
    resolver.cancelOnFirstCall = &stop;
    // The range of one second makes workers pause before each later paper, so a stop can also be
    // noticed in the sleep function.
    const auto prefetch = service({3, {1.0, 1.0}});
    EXPECT_THROW(
        prefetch.prefetchFullTextForFetchedPapers(workflowID(), {}, "me@example.org", stop.get_token()),
        CancellationError);
    // Each worker finishes at most the paper it holds when the stop comes.
    EXPECT_LE(resolver.resolved().size(), 3u);
    // A stop request cannot be withdrawn, so this second call begins with a token already stopped
    // and has to throw as well.
    EXPECT_THROW(
        prefetch.prefetchFullTextForFetchedPapers(workflowID(), {}, "me@example.org", stop.get_token()),
        CancellationError);
}

TEST_F(FullTextPrefetchServiceTest, BlankEmailReadsNothingAndFailedCandidateQueryStartsNoWorker) {
    addPapers(3);
    // Hiding the table turns any read of papers into an error, which makes an unwanted query
    // visible.
    raw().execute("ALTER TABLE papers RENAME TO papers_elsewhere;");
    // Any query would fail now: a blank e-mail returns before one.
    EXPECT_NO_THROW(service().prefetchFullTextForFetchedPapers(workflowID(), {"W100"}, " \t\n"));
    EXPECT_NO_THROW(service().prefetchFullTextForFetchedPapers(workflowID(), {}, ""));

    // With a usable e-mail the candidate query does run, and its database error comes out before
    // any paper has been handed to the resolver.
    const auto error = test::thrownAppError(
        [&] { service().prefetchFullTextForFetchedPapers(workflowID(), {"W100"}, "me@example.org"); });
    EXPECT_EQ(error.kind(), AppError::Kind::database);
    EXPECT_TRUE(resolver.resolved().empty());
}

TEST_F(FullTextPrefetchServiceTest, StoredContactEmailIsUsedAndNoneMeansNoPrefetch) {
    addPapers(2);
    // No e-mail has been stored yet, so the two pending papers stay untouched.
    service().prefetchFullTextForOpenAlexIDs(workflowID(), {});
    EXPECT_TRUE(resolver.resolved().empty());

    // The settings are loaded, changed and saved as a whole, so the other values stay as they
    // were.
    AppSettings settings = database().settings().loadAppSettings();
    settings.unpaywallEmail = " reader@example.org ";
    database().settings().saveAppSettings(settings);
    // A single worker takes the papers in queue order, which makes the exact sequence testable:
    // W101 was asked for and comes first, then the pending W100.
    service({1, {0.0, 0.0}}).prefetchFullTextForOpenAlexIDs(workflowID(), {"W101"});
    EXPECT_EQ(resolver.resolved(), (std::vector<std::string>{"W101", "W100"}));
    EXPECT_EQ(resolver.emails(), (std::set<std::string>{"reader@example.org"}));
}

TEST_F(FullTextPrefetchServiceTest, EnginePrefetchStoresTheResolversOutcomeBesideARun) {
    addPaper("W1");
    addPaper("W2");
    raw().execute("UPDATE papers SET doi = '  ';"); // nothing here reaches the network
    AppSettings settings = database().settings().loadAppSettings();
    settings.unpaywallEmail = "reader@example.org";
    database().settings().saveAppSettings(settings);

    // A digest run holds the exclusive slot during the prefetch, which must neither be refused for
    // that nor record a run of its own.
    pipeline().beginExclusiveRun(RunKind::digest);
    pipeline().prefetchFullTextForOpenAlexIDs(workflowID(), {"W2"});
    pipeline().endExclusiveRun(RunKind::digest);
    // Only W2 was asked for, but W1 is pending and is handled too; with blank DOIs both end as
    // no_doi.
    EXPECT_EQ(count("SELECT COUNT(*) FROM papers WHERE full_text_status = 'no_doi';"), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM runs;"), 0);
    // Once marked no_doi, the papers are no longer candidates, even when asked for by id.
    EXPECT_TRUE(service().prefetchCandidatePapers(workflowID(), {"W1", "W2"}).empty());
}

} // namespace
} // namespace vellicor
