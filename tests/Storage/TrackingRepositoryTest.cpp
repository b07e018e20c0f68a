/*
 * Runs the tracking repository against a migrated database on a fake clock: importing pages of
 * library entries, advancing the sync cursor, deciding whether a workflow may be tracked, and
 * replacing an account's topic bindings. Tests act through the service and then check the result
 * over a second, raw connection, either with single queries or by comparing dumps of the database
 * taken before and after. The raw connection also plants states for the service to meet, such as
 * malformed cursors or a trigger that deletes a paper. The page and cursor helpers share one
 * account and topic, so an import and the cursor read after it refer to the same stored setting.
 */
#include "StoredRecordsTestSupport.h"

#include "Domain/FetchSummary.h"
#include "Domain/RunRecord.h"
#include "Domain/TrackingAgentSnapshot.h"
#include "Domain/TrackingLibraryPage.h"
#include "Domain/WorkflowRecord.h"
#include "Platform/Json.h"
#include "Storage/Internal/TrackingStatements.h"
#include "Storage/PaperRepository.h"
#include "Storage/RunRepository.h"
#include "Storage/TrackingRepository.h"
#include "Storage/WorkflowRepository.h"

#include <gtest/gtest.h>

namespace vellicor {
namespace {

using namespace std::chrono_literals;
using test::column;
using test::StoredRecordsTest;
using test::thrownAppError;

// Derives the run id and paper texts from the two ids, so calling it again with the same arguments
// gives an equal entry. The import test relies on that to recompute the judgment it expects: id 11
// and "T-1" give "run-11" and "Tracked T-1" each time.
TrackingLibraryEntry entry(std::int64_t id, const std::string& paperID, std::optional<std::string> doi = {}) {
    TrackingLibraryEntry result;
    result.id = id;
    result.runId = "run-" + std::to_string(id);
    result.paper.id = paperID;
    result.paper.title = "Tracked " + paperID;
    result.paper.url = "https://example.org/" + paperID;
    result.paper.abstract = "Abstract of " + paperID;
    result.paper.abstractSource = "openalex";
    result.paper.authors = {"Ada Lovelace", "Alan Turing"};
    result.paper.year = 2024;
    // Padded on purpose: the import test expects "Journal of Tracking" back, so the surrounding
    // spaces and newline have to be trimmed on the way in.
    result.paper.venue = "  Journal of Tracking \n";
    result.paper.doi = std::move(doi);
    result.paper.date = "2024-04-02";
    // The second text is padded too, and the last one is left blank, so the recommendation built
    // from this judgment has a verdict and an evidence paragraph but no paragraph about limits.
    result.judgment = {"direct", " 与问题直接相关 ", {"证据一"}, ""};
    return result;
}

class TrackingRepositoryTest : public StoredRecordsTest {
protected:
    // The cursor is passed separately from the entries and need not follow their ids, which lets a
    // test send an empty page with a cursor or a page whose cursor is lower than the stored one.
    TrackingLibraryPage page(std::vector<TrackingLibraryEntry> entries, std::int64_t nextCursor) const {
        return {"acct", "topic-1", workflowID(), std::move(entries), nextCursor, false};
    }

    // Reads through the service instead of the settings table, so the parsing of the stored value
    // is part of what gets checked.
    std::int64_t cursor() { return database().tracking().trackingCursor("acct", "topic-1", workflowID()); }

    // The table name is joined into the SQL because SQLite cannot bind identifiers, so pass only
    // fixed names from the test itself.
    std::int64_t rows(const std::string& table) {
        return count(raw(), "SELECT COUNT(*) FROM " + table + ";");
    }

    // Written raw so that a subscription exists without going through a configuration save and the
    // rules that apply there.
    void insertJournalSource(const std::string& workflow) {
        insertRow("journal_sources", {{"id", "source-1"},
                                      {"workflow_id", workflow},
                                      {"issn", "1234-5678"},
                                      {"enabled", 1},
                                      {"created_at", nowText()},
                                      {"updated_at", nowText()}});
    }
};

// With no row stored yet the cursor is 0, the same value that unreadable text falls back to in the
// cases below.
TEST_F(TrackingRepositoryTest, CursorReadsOnlyPlainIntegers) {
    EXPECT_EQ(cursor(), 0);
    // The key format is pinned because the test writes under it directly. If it changed, cursors
    // already stored under the old key would no longer be found and would read as 0.
    const auto key = TrackingStatements::trackingCursorKey("acct", "topic-1", workflowID());
    EXPECT_EQ(key, "tracking_cursor:acct:topic-1:" + workflowID());
    struct Case {
        SQLiteValue stored;
        std::int64_t expected;
    };
    // The whole text has to be an integer: "12.0" gives 0, not 12, and " 7" gives 0, not 7. A
    // leading plus or minus is accepted, and 99 stored as a number instead of text reads back as
    // 99.
    const Case cases[] = {{"abc", 0}, {"12.0", 0}, {"", 0}, {" 7", 0}, {"+42", 42}, {"-3", -3}, {99, 99}};
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.stored.stringValue().value_or("<null>"));
        // The key is the same on each pass, so REPLACE swaps out the value left by the previous
        // case.
        raw().execute("INSERT OR REPLACE INTO settings (key, value, updated_at) VALUES (?, ?, ?);",
                      {key, testCase.stored, nowText()});
        EXPECT_EQ(cursor(), testCase.expected);
    }
}

TEST_F(TrackingRepositoryTest, ImportWritesPapersReceiptsRecommendationsRunAndCursorTogether) {
    // Two new papers with a cursor of 120. The cursor is unrelated to the entry ids 11 and 12, so
    // finding 120 at the end shows that it comes from the page.
    const auto summary = database().tracking().importTrackedLibraryPage(
        page({entry(11, "T-1", "10.1/one"), entry(12, "T-2")}, 120), workflowID());
    EXPECT_EQ(summary.insertedCount, 2);
    EXPECT_EQ(summary.fetchedWorkCount, 2);

    // The papers, as the library described them.
    const auto paperID = count(raw(), "SELECT id FROM papers WHERE openalex_id = 'T-1';");
    // The result is optional and is dereferenced in the checks that follow, so its presence is
    // asserted first and the test stops there if the paper is missing.
    const auto paper = database().papers().paper(paperID, workflowID());
    ASSERT_TRUE(paper.has_value());
    EXPECT_EQ(paper->citation.journal, "Journal of Tracking");
    EXPECT_EQ(paper->citation.authors, "Ada Lovelace, Alan Turing");
    EXPECT_EQ(paper->issn, "");
    EXPECT_EQ(paper->publicationYear, 2024);
    // This check ties the stored text to the domain function, and the literal after it pins the
    // wording. With the first check alone, a change in the function would alter both sides and go
    // unnoticed.
    EXPECT_EQ(paper->trackingRecommendation, entry(11, "T-1").judgment.recommendationText());
    EXPECT_EQ(paper->trackingRecommendation, "直接相关：与问题直接相关\n\n原文依据：证据一");

    // One receipt per entry, pointing at its paper.
    EXPECT_EQ(column(raw(),
                     "SELECT entry_id || ':' || topic_id || ':' || run_id || ':' || judgment_json "
                     "FROM tracking_library_receipts WHERE paper_id = ?;",
                     {paperID}),
              (std::vector<std::string>{"11:topic-1:run-11:" + encodeJSON(entry(11, "T-1").judgment)}));
    // Both entries count for their own topic and none for another topic of the same account and
    // workflow, so the count is filtered by topic.
    EXPECT_EQ(database().tracking().trackedLibraryCount("acct", "topic-1", workflowID()), 2);
    EXPECT_EQ(database().tracking().trackedLibraryCount("acct", "other-topic", workflowID()), 0);

    // A finished tracking-import run carrying the summary.
    const auto runs = database().runs().recentRuns(workflowID(), 10);
    // Asserted because front() on an empty vector is undefined behaviour.
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs.front().kind, RunKind::trackingImport);
    EXPECT_EQ(runs.front().status, RunStatus::succeeded);
    EXPECT_TRUE(runs.front().finishedAt.has_value());
    EXPECT_EQ(decodeJSON<FetchSummary>(runs.front().statsJSON.value_or("")), summary);

    // Checked last, so one successful import is seen to have written papers, receipts,
    // recommendations, run and cursor.
    EXPECT_EQ(cursor(), 120);
}

TEST_F(TrackingRepositoryTest, ImportingTheSamePageTwiceOnlyRefreshesRecommendations) {
    database().tracking().importTrackedLibraryPage(page({entry(11, "T-1")}, 50), workflowID());
    // Taken after the first import, so it holds the receipt that the second import must leave
    // alone.
    const auto before = dump(raw());

    // Same entry and paper ids with a different judgment. This one has no evidence but does have a
    // limit, so the expected text loses the evidence paragraph and gains one about limits.
    auto again = entry(11, "T-1");
    again.judgment = {"useful", "可作参考", {}, "样本较小"};
    // Moving the clock gives a rewritten receipt a different import time, so the dump comparison
    // at the end would catch it even if the judgment were kept.
    clock().advance(1h);
    const auto summary = database().tracking().importTrackedLibraryPage(page({again}, 40), workflowID());
    // A paper that is already stored counts neither as inserted nor as skipped; only its
    // recommendation is replaced.
    EXPECT_EQ(summary.insertedCount, 0);
    EXPECT_EQ(summary.skippedDeliveredCount, 0);
    EXPECT_EQ(rows("papers"), 1);
    EXPECT_EQ(rows("tracking_library_receipts"), 1);
    EXPECT_EQ(rows("runs"), 1); // only the first import's
    EXPECT_EQ(cursor(), 50);    // a lower cursor never moves it back
    EXPECT_EQ(text(raw(), "SELECT tracking_recommendation FROM papers;"),
              "可借鉴：可作参考\n\n判断限度：样本较小");
    // The first receipt stays as it was.
    EXPECT_EQ(dump(raw())["tracking_library_receipts"], before.at("tracking_library_receipts"));
}

TEST_F(TrackingRepositoryTest, EmptyPageRemovesItsRunAndStillRaisesTheCursor) {
    // Gives the papers table a row, so the comparison below would notice if the empty page changed
    // or removed stored papers.
    addPaper("W-1");
    const auto before = dump(raw());
    const auto summary = database().tracking().importTrackedLibraryPage(page({}, 77), workflowID());
    EXPECT_EQ(summary, FetchSummary::empty());
    EXPECT_EQ(cursor(), 77);
    // Not const because operator[] on a map may insert; the const dump has to be read with at().
    auto after = dump(raw());
    EXPECT_EQ(after["papers"], before.at("papers"));
    // An import that stores no paper leaves no run behind, while the cursor still moves to 77 so
    // the same empty stretch need not be fetched again.
    EXPECT_EQ(after["runs"], before.at("runs"));
}

TEST_F(TrackingRepositoryTest, EntryMatchesAStoredPaperByItsDOI) {
    // The stored DOI is a full link in upper case and the entry carries the bare form in lower
    // case. They match only once the prefix and the case are disregarded, and the OpenAlex ids
    // differ, so nothing else can link the two.
    const auto stored = addPaper("W-stored", std::string("https://doi.org/10.1000/ABC"));
    const auto summary = database().tracking().importTrackedLibraryPage(
        page({entry(5, "T-other-id", "10.1000/abc")}, 5), workflowID());
    EXPECT_EQ(summary.insertedCount, 0);
    EXPECT_EQ(rows("papers"), 1);
    // The receipt points at the existing row, not at a paper created under the entry's own id.
    EXPECT_EQ(count(raw(), "SELECT paper_id FROM tracking_library_receipts;"), stored);
    EXPECT_TRUE(text(raw(), "SELECT tracking_recommendation FROM papers;").has_value());
    // Matching a stored paper inserts nothing, so no import run is kept here either.
    EXPECT_EQ(rows("runs"), 0);

    // Without a DOI only the id matches: a new paper.
    const auto withoutDOI =
        database().tracking().importTrackedLibraryPage(page({entry(6, "T-new")}, 6), workflowID());
    EXPECT_EQ(withoutDOI.insertedCount, 1);
    EXPECT_EQ(rows("papers"), 2);
}

// The workflow is named twice, in the page and in the argument. The first call has the two
// disagree; the second has them agree on a workflow that this test never creates. Both end in the
// same error, and the dump shows that neither wrote a row.
TEST_F(TrackingRepositoryTest, PageOfAnotherWorkflowWritesNothing) {
    const auto before = dump(raw());
    auto foreign = page({entry(1, "T-1")}, 10);
    foreign.workflowId = "another-workflow";
    const auto changed = AppError::database("主动追踪的工作流已变更，等待下次同步。");
    EXPECT_EQ(thrownAppError([&] { database().tracking().importTrackedLibraryPage(foreign, workflowID()); }),
              changed);
    EXPECT_EQ(
        thrownAppError([&] { database().tracking().importTrackedLibraryPage(foreign, "another-workflow"); }),
        changed);
    EXPECT_EQ(dump(raw()), before);
}

TEST_F(TrackingRepositoryTest, EntryThatCannotBeFoundRollsTheWholePageBack) {
    // Sets the cursor to 10 and stores a paper, so the rollback has earlier state to return to
    // instead of an empty database.
    database().tracking().importTrackedLibraryPage(page({entry(1, "T-1")}, 10), workflowID());
    // A paper that disappears as soon as it is stored can never be found again.
    raw().execute("CREATE TRIGGER vanish AFTER INSERT ON papers WHEN NEW.openalex_id = 'T-vanish' "
                  "BEGIN DELETE FROM papers WHERE id = NEW.id; END;");
    // Taken after the trigger is created, so the comparison covers only what the failing import
    // does.
    const auto before = dump(raw());
    // T-2 comes first and could be stored without trouble. If entries were committed one by one,
    // it would remain after T-vanish fails and the dumps would differ.
    EXPECT_EQ(thrownAppError([&] {
                  database().tracking().importTrackedLibraryPage(
                      page({entry(2, "T-2"), entry(3, "T-vanish")}, 30), workflowID());
              }),
              AppError::database("主动追踪文献尚未入库，未更新同步进度。"));
    EXPECT_EQ(dump(raw()), before);
    EXPECT_EQ(cursor(), 10);
}

// The states build on each other: a free workflow passes, a journal source then blocks it, and a
// bound topic is added while the source is still there. The last message is the one about the
// binding, so that check takes precedence over the one for subscriptions.
TEST_F(TrackingRepositoryTest, TrackingRouteRefusesBoundWorkflowsAndSubscriptions) {
    EXPECT_NO_THROW(database().tracking().requireTrackingRoute(workflowID()));

    insertJournalSource(workflowID());
    const auto subscriptions =
        AppError::configuration("当前工作流已保存期刊或主题订阅，请先移除已有订阅后再创建问题主动追踪。");
    EXPECT_EQ(thrownAppError([&] { database().tracking().requireTrackingRoute(workflowID()); }),
              subscriptions);

    database().tracking().registerTrackingTopic("acct", "topic-1", workflowID());
    const auto bound = AppError::configuration("此工作流已设置研究问题，请编辑已有追踪。");
    EXPECT_EQ(thrownAppError([&] { database().tracking().requireTrackingRoute(workflowID()); }), bound);
}

TEST_F(TrackingRepositoryTest, BindingsSyncReplacesTheAccountsBindings) {
    // One workflow stays and one is deleted before the sync, so the snapshot can name a workflow
    // that no longer exists.
    const auto second = database().workflows().createWorkflow("第二个工作流");
    const auto gone = database().workflows().createWorkflow("将被删除");
    database().tracking().registerTrackingTopic("acct", "old-topic", second.id);
    database().tracking().registerTrackingTopic("other-acct", "topic-x", second.id);
    // Registering again moves a topic.
    database().tracking().registerTrackingTopic("acct", "moved", second.id);
    database().tracking().registerTrackingTopic("acct", "moved", workflowID());
    database().workflows().deleteWorkflow(gone.id);

    // A topic without a workflow is built by passing nullopt.
    const auto topic = [](std::string id, std::optional<std::string> workflow) {
        TrackingTopic result;
        result.id = std::move(id);
        result.workflowId = std::move(workflow);
        return result;
    };
    TrackingAgentSnapshot snapshot;
    snapshot.accountId = "acct";
    // Only topic-1 and topic-4 can be bound: topic-2 names no workflow and topic-3 names the
    // deleted one. The earlier "old-topic" and "moved" bindings are missing from the snapshot, so
    // they go, while the row of the other account stays.
    snapshot.topics = {topic("topic-1", workflowID()), topic("topic-2", std::nullopt),
                       topic("topic-3", gone.id), topic("topic-4", second.id)};
    database().tracking().syncTrackingWorkflowBindings(snapshot);
    EXPECT_EQ(column(raw(), "SELECT account_id || '/' || topic_id || '/' || workflow_id FROM "
                            "workflow_tracking_topics ORDER BY account_id, topic_id;"),
              (std::vector<std::string>{"acct/topic-1/" + workflowID(), "acct/topic-4/" + second.id,
                                        "other-acct/topic-x/" + second.id}));
    // The second workflow is bound under two accounts but appears once, since the result is a set
    // across accounts.
    EXPECT_EQ(database().tracking().trackingWorkflowIDs(), (std::set<std::string>{workflowID(), second.id}));

    // Two topics with one id: the whole replacement is rolled back.
    auto broken = snapshot;
    // The duplicate id makes the write fail after the old bindings would have been cleared. The
    // count of 3 below shows that the clearing is undone as well.
    broken.topics = {topic("dup", workflowID()), topic("dup", second.id)};
    EXPECT_EQ(thrownAppError([&] { database().tracking().syncTrackingWorkflowBindings(broken); }).kind(),
              AppError::Kind::database);
    EXPECT_EQ(rows("workflow_tracking_topics"), 3);
}

} // namespace
} // namespace vellicor
