/*
 * Checks the read side of the paper store: lists by filter, search text and limit, the counters
 * that go with them, and the detail of one paper with its reports, deliveries and Zotero save.
 * Tests add papers through the shared fixture, shape individual columns with raw SQL, and compare
 * what the queries return. Stored times come from the fixture's clock, so a test advances it
 * wherever order or a time window matters. Results are sorted before comparison unless their order
 * is itself under test.
 */
#include "StoredRecordsTestSupport.h"

#include "Domain/DailyReport.h"
#include "Domain/DeliveryRecord.h"
#include "Domain/FetchSummary.h"
#include "Domain/PaperBrowserStats.h"
#include "Domain/PaperDetailSnapshot.h"
#include "Domain/PaperPoolFilter.h"
#include "Domain/RunRecord.h"
#include "Domain/WorkflowRecord.h"
#include "Domain/ZoteroSaveRecord.h"
#include "Storage/PaperBrowserQueries.h"
#include "Storage/ReportRepository.h"
#include "Storage/RunRepository.h"
#include "Storage/WorkflowRepository.h"
#include "Storage/ZoteroRepository.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace vellicor {
namespace {

using namespace std::chrono_literals;
using test::StoredRecordsTest;

// Keeps the order of the query result, so ordering tests can compare it directly while the others
// pass it through sorted().
std::vector<std::string> openAlexIDs(const std::vector<PaperRecord>& papers) {
    std::vector<std::string> ids;
    for (const auto& paper : papers) {
        ids.push_back(paper.openAlexID);
    }
    return ids;
}

std::vector<std::string> sorted(std::vector<std::string> values) {
    std::sort(values.begin(), values.end());
    return values;
}

// Stands in for the report builder: the report with only the paper's first entry.
std::optional<DailyReport> keepPaperEntry(const DailyReport& report, std::int64_t paperID) {
    for (const auto& entry : report.entries) {
        if (entry.paperId == paperID) {
            auto scoped = report;
            scoped.entries = {entry};
            scoped.title = report.title + " · " + entry.paperTitle.value_or("");
            return scoped;
        }
    }
    // An empty result tells the snapshot to leave this report out; the dropOlder check further
    // down depends on the same meaning.
    return std::nullopt;
}

class PaperBrowserQueriesTest : public StoredRecordsTest {
protected:
    // The default limit is far above what these tests store, so it cuts nothing off unless a test
    // passes its own.
    std::vector<PaperRecord> query(PaperPoolFilter filter, const std::string& search = "", int limit = 300) {
        return database().paperBrowser().queryPapers(workflowID(), filter, search, limit);
    }

    // One paper per state, two queued, with full-text marks on some.
    void addPapersInEveryState() {
        // Papers start out queued, so q1 and q2 need no state change below.
        m_ids["q1"] = addPaper("W-q1");
        m_ids["q2"] = addPaper("W-q2");
        m_ids["an"] = addPaper("W-an");
        m_ids["af"] = addPaper("W-af");
        m_ids["df"] = addPaper("W-df");
        m_ids["dl"] = addPaper("W-dl");
        setPaperState(m_ids["an"], PaperState::analyzing);
        setPaperState(m_ids["af"], PaperState::analysisFailed);
        setPaperState(m_ids["df"], PaperState::deliveryFailed);
        setPaperState(m_ids["dl"], PaperState::delivered, true);
        raw().execute("UPDATE papers SET full_text_checked_at = ?, full_text_status = 'cached' WHERE id = ?;",
                      {nowText(), m_ids["q1"]});
        raw().execute(
            "UPDATE papers SET full_text_checked_at = ?, full_text_status = 'no_oa_pdf' WHERE id = ?;",
            {nowText(), m_ids["dl"]});
    }

    // Row ids by short label, needed because the state and full-text updates address papers by row
    // id while the expectations use OpenAlex ids.
    std::map<std::string, std::int64_t> m_ids;
};

TEST_F(PaperBrowserQueriesTest, EveryFilterAgreesWithItsCounter) {
    addPapersInEveryState();
    const auto stats = database().paperBrowser().paperBrowserStats(workflowID());
    // Six papers, two of them queued and one in each of the four other states. The trailing 2 and
    // 1 fit the full-text marks: q1 and dl were checked, and only q1 has a cached file.
    const PaperBrowserStats expected{6, 2, 1, 1, 1, 1, 2, 1};
    EXPECT_EQ(stats, expected);

    struct Case {
        PaperPoolFilter filter;
        std::int64_t counter;
        std::vector<std::string> papers;
    };
    // The counts are derived from the stats and not typed in, so a filter and its counter cannot
    // drift apart unnoticed. Pending means not delivered, 6 - 1 = 5, and so includes the failed
    // papers; needsAttention adds both kinds of failure, 1 + 1 = 2. The id lists are in
    // alphabetical order to match sorted().
    const Case cases[] = {
        {PaperPoolFilter::all, stats.totalCount, {"W-af", "W-an", "W-df", "W-dl", "W-q1", "W-q2"}},
        {PaperPoolFilter::pending,
         stats.totalCount - stats.deliveredCount,
         {"W-af", "W-an", "W-df", "W-q1", "W-q2"}},
        {PaperPoolFilter::needsAttention,
         stats.analysisFailedCount + stats.deliveryFailedCount,
         {"W-af", "W-df"}},
        {PaperPoolFilter::queued, stats.queuedCount, {"W-q1", "W-q2"}},
        {PaperPoolFilter::analyzing, stats.analyzingCount, {"W-an"}},
        {PaperPoolFilter::analysisFailed, stats.analysisFailedCount, {"W-af"}},
        {PaperPoolFilter::deliveryFailed, stats.deliveryFailedCount, {"W-df"}},
        {PaperPoolFilter::delivered, stats.deliveredCount, {"W-dl"}},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(std::string(enumText(testCase.filter)));
        const auto papers = query(testCase.filter);
        EXPECT_EQ(static_cast<std::int64_t>(papers.size()), testCase.counter);
        EXPECT_EQ(sorted(openAlexIDs(papers)), testCase.papers);
    }
    EXPECT_EQ(database().paperBrowser().countPapers(PaperState::queued, workflowID()), 2);
    // This workflow does have one delivered paper, so the 0 shows that the count is limited to the
    // workflow asked for.
    EXPECT_EQ(database().paperBrowser().countPapers(PaperState::delivered, "another"), 0);
}

TEST_F(PaperBrowserQueriesTest, EmptyWorkflowHasZeroCounters) {
    // In SQL a SUM over no rows gives NULL, not 0, which makes the empty workflow a case of its
    // own.
    EXPECT_EQ(database().paperBrowser().paperBrowserStats(workflowID()), PaperBrowserStats{});
    EXPECT_TRUE(query(PaperPoolFilter::all).empty());
}

TEST_F(PaperBrowserQueriesTest, RecentFetchListsThePapersOfTheLatestFinishedFetch) {
    addPaper("W-before");
    EXPECT_TRUE(query(PaperPoolFilter::recentFetch).empty()); // never fetched

    // Puts W-before a full minute ahead of the run, clearly outside its window.
    clock().advance(1min);
    const auto runID = database().runs().startRun(RunKind::fetch, workflowID(), std::nullopt, std::nullopt);
    addPaper("W-first");                                      // first seen at the run's very start
    EXPECT_TRUE(query(PaperPoolFilter::recentFetch).empty()); // the only fetch is still running
    clock().advance(30s);
    addPaper("W-last"); // at the run's very end
    database().runs().finishRun(runID, RunStatus::succeeded, encodeJSON(FetchSummary::empty()), std::nullopt);
    // The window includes both ends: W-first shares the start time and W-last the finish time, 30
    // seconds later. W-after is a single millisecond past the end and must stay out, so stored
    // times have to keep millisecond precision.
    clock().advance(1ms);
    addPaper("W-after");

    EXPECT_EQ(sorted(openAlexIDs(query(PaperPoolFilter::recentFetch))),
              (std::vector<std::string>{"W-first", "W-last"}));
    // The search narrows the filtered list: both W-first and W-last are in the window, and only
    // one contains the text.
    EXPECT_EQ(openAlexIDs(query(PaperPoolFilter::recentFetch, "LAST")), (std::vector<std::string>{"W-last"}));
}

TEST_F(PaperBrowserQueriesTest, SearchIsTrimmedCaseInsensitiveAndSpansTheColumns) {
    const auto inJournal = addPaper("W-journal");
    const auto inTitle = addPaper("W-title");
    const auto noAuthors = addPaper("W-noauthors");
    addPaper("W-other", std::string("10.1000/XYZ"));
    raw().execute("UPDATE papers SET journal = 'review of geology' WHERE id = ?;", {inJournal});
    raw().execute("UPDATE papers SET title = 'NEW GEOLOGY RESULTS' WHERE id = ?;", {inTitle});
    // Joining NULL to text in SQL gives NULL, so a search over concatenated columns would lose
    // this row unless NULL is handled. Its title must still be found.
    raw().execute("UPDATE papers SET authors = NULL, title = 'Geology without authors' WHERE id = ?;",
                  {noAuthors});

    struct Case {
        const char* search;
        std::vector<std::string> papers;
    };
    // Each row aims at another column or rule. The ISSN row returns all four papers because they
    // share the fixture's ISSN, and blank text does so because nothing is left after trimming. In
    // "geo_ogy" the underscore stands for the "l", so it finds the same three papers as "geology".
    const Case cases[] = {
        {"  GeoLogy \n", {"W-journal", "W-noauthors", "W-title"}},
        {"10.1000/xyz", {"W-other"}},                                      // DOI
        {"w-OTHER", {"W-other"}},                                          // OpenAlex id
        {"author w-title", {"W-title"}},                                   // authors
        {"1234-5678", {"W-journal", "W-noauthors", "W-other", "W-title"}}, // ISSN
        {"   ", {"W-journal", "W-noauthors", "W-other", "W-title"}},       // no search
        {"geo_ogy", {"W-journal", "W-noauthors", "W-title"}},              // a typed "_" is a wildcard
        {"nothing like this", {}},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.search);
        EXPECT_EQ(sorted(openAlexIDs(query(PaperPoolFilter::all, testCase.search))), testCase.papers);
    }
    // A quote in the search text is only text.
    EXPECT_TRUE(query(PaperPoolFilter::all, "x' OR 1=1 --").empty());
}

TEST_F(PaperBrowserQueriesTest, SearchFindsTitlesWithNonASCIICapitals) {
    const auto paper = addPaper("W-eco");
    raw().execute("UPDATE papers SET title = 'ÉCONOMIE ET ÖKOLOGIE' WHERE id = ?;", {paper});
    // SQLite's built-in LIKE and lower() fold case for ASCII letters only, so on their own they
    // would not match "é" with the stored "É". The lowercase searches fail if matching falls back
    // to them.
    for (const char* search : {"Économie", "économie", "ökologie"}) {
        SCOPED_TRACE(search);
        EXPECT_EQ(openAlexIDs(query(PaperPoolFilter::all, search)), std::vector<std::string>{"W-eco"});
    }
}

TEST_F(PaperBrowserQueriesTest, DatedPapersComeFirstNewestFirst) {
    // Times run W-old at 0 s, W-undated-a at 1 s, W-recent at 2 s, then W-undated-b and W-same-day
    // at 3 s. W-same-day and W-recent get the same date, so the later storing time puts W-same-day
    // first; between the undated papers it puts b ahead of a.
    const auto old = addPaper("W-old");
    clock().advance(1s);
    const auto undatedA = addPaper("W-undated-a");
    clock().advance(1s);
    const auto recent = addPaper("W-recent");
    clock().advance(1s);
    const auto undatedB = addPaper("W-undated-b");
    const auto sameDayLater = addPaper("W-same-day");
    raw().execute("UPDATE papers SET publication_date = '2023-01-05' WHERE id = ?;", {old});
    raw().execute("UPDATE papers SET publication_date = '2024-03-01' WHERE id IN (?, ?);",
                  {recent, sameDayLater});
    (void)undatedA;
    (void)undatedB;

    // Same date: the later stored first; same time: the higher id first.
    const std::vector<std::string> expected = {"W-same-day", "W-recent", "W-old", "W-undated-b",
                                               "W-undated-a"};
    // All five papers are still queued, so the three filters select the same rows and must agree
    // on their order too.
    for (const auto filter : {PaperPoolFilter::all, PaperPoolFilter::pending, PaperPoolFilter::queued}) {
        SCOPED_TRACE(std::string(enumText(filter)));
        EXPECT_EQ(openAlexIDs(query(filter)), expected);
    }
    // The limit applies after sorting: the two rows kept are the first two of the full order, not
    // the first two stored.
    EXPECT_EQ(openAlexIDs(query(PaperPoolFilter::all, "", 2)),
              (std::vector<std::string>{"W-same-day", "W-recent"}));
}

TEST_F(PaperBrowserQueriesTest, DetailHasNarrowedReportsNewestFirstWithTheirDeliveries) {
    const auto paperID = addPaper("W-detail");
    const auto otherID = addPaper("W-other");
    // Here the paper is the second of two entries, so the snapshot has to narrow the report. The
    // third report below does not contain the paper and must not show up.
    const auto older = database().reports().createReport(builtReport({otherID, paperID}), workflowID());
    clock().advance(1h);
    const auto newer = database().reports().createReport(builtReport({paperID}), workflowID());
    clock().advance(1h);
    database().reports().createReport(builtReport({otherID}), workflowID());

    // Both deliveries belong to the older report: a failure, then a successful retry a minute
    // later. The gap fixes their order, and the newer report is left without a delivery on
    // purpose.
    const auto failedPDF = database().reports().startDelivery(older.id, OutputKind::pdf);
    database().reports().finishDelivery(failedPDF, DeliveryStatus::failed, std::nullopt,
                                        std::string("磁盘已满"));
    clock().advance(1min);
    const auto retriedPDF = database().reports().startDelivery(older.id, OutputKind::pdf);
    database().reports().finishDelivery(retriedPDF, DeliveryStatus::succeeded, std::nullopt, std::nullopt);

    ZoteroSaveRecord save;
    save.workflowID = workflowID();
    save.paperID = paperID;
    save.targetTreeViewID = "C12";
    save.status = ZoteroSaveStatus::success;
    save.savedAt = clock().now();
    save.updatedAt = clock().now();
    database().zotero().upsertZoteroSaveRecord(save);

    const auto detail = database().paperBrowser().paperDetailSnapshot(workflowID(), paperID, keepPaperEntry);
    ASSERT_TRUE(detail.has_value());
    EXPECT_EQ(detail->paper.openAlexID, "W-detail");
    // Stops the test on a wrong size, since the indexing that follows would otherwise read past
    // the end.
    ASSERT_EQ(detail->reports.size(), 2u);
    EXPECT_EQ(detail->reports[0].id, newer.id);
    EXPECT_EQ(detail->reports[1].id, older.id);
    for (const auto& report : detail->reports) {
        ASSERT_EQ(report.entries.size(), 1u);
        EXPECT_EQ(report.entries.front().paperId, paperID);
    }
    ASSERT_EQ(detail->deliveriesByReportID.size(), 2u);
    // A report without deliveries still has its key, with an empty list; at() would throw if the
    // key were absent.
    EXPECT_TRUE(detail->deliveriesByReportID.at(newer.id).empty());
    const auto& deliveries = detail->deliveriesByReportID.at(older.id);
    ASSERT_EQ(deliveries.size(), 2u);
    EXPECT_EQ(deliveries[0].id, retriedPDF); // newest first
    EXPECT_EQ(deliveries[1].id, failedPDF);
    EXPECT_EQ(detail->zoteroSaveRecord, save);

    // A report the narrowing drops leaves no trace in the map either.
    const auto dropOlder = [&](const DailyReport& report, std::int64_t id) -> std::optional<DailyReport> {
        return report.id == older.id ? std::nullopt : keepPaperEntry(report, id);
    };
    // Same data, but the callback now rejects the older report, the one with two deliveries. They
    // must go with it, leaving one report and no key for the other.
    const auto narrowed = database().paperBrowser().paperDetailSnapshot(workflowID(), paperID, dropOlder);
    ASSERT_TRUE(narrowed.has_value());
    ASSERT_EQ(narrowed->reports.size(), 1u);
    EXPECT_EQ(narrowed->deliveriesByReportID.count(older.id), 0u);
}

TEST_F(PaperBrowserQueriesTest, DetailOfAnotherWorkflowsPaperIsNothing) {
    const auto second = database().workflows().createWorkflow("第二个工作流");
    const auto foreign = addPaper("W-foreign", std::nullopt, second.id);
    // A paper of another workflow and an id that was not stored give the same empty result, so a
    // caller cannot tell the two apart.
    EXPECT_FALSE(
        database().paperBrowser().paperDetailSnapshot(workflowID(), foreign, keepPaperEntry).has_value());
    EXPECT_FALSE(
        database().paperBrowser().paperDetailSnapshot(workflowID(), 987654, keepPaperEntry).has_value());

    // Asked through its own workflow the same paper is found, which shows that the workflow caused
    // the refusal above. No reports and no save record are a valid detail, not a failure.
    const auto detail = database().paperBrowser().paperDetailSnapshot(second.id, foreign, keepPaperEntry);
    ASSERT_TRUE(detail.has_value());
    EXPECT_TRUE(detail->reports.empty());
    EXPECT_FALSE(detail->zoteroSaveRecord.has_value());
}

} // namespace
} // namespace vellicor
