/*
 * Checks how papers are stored and moved through their states: fetched works are inserted,
 * refreshed or skipped, pending and failed papers are listed, and states, errors and full-text
 * columns change by fixed rules. The flag passed last to upsertFetchedPapers picks between
 * refreshing known papers and leaving them untouched. Tests force unusual rows with raw SQL and
 * compare a dump of the database before and after where nothing may change. The fixture's clock
 * supplies the stored times, so its steps decide the order of failures.
 */
#include "StoredRecordsTestSupport.h"

#include "Domain/FetchSummary.h"
#include "Domain/WorkflowRecord.h"
#include "Platform/Timestamp.h"
#include "Storage/PaperRepository.h"
#include "Storage/WorkflowRepository.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace vellicor {
namespace {

using test::column;
using test::thrownAppError;

class PaperRepositoryTest : public test::StoredRecordsTest {
protected:
    std::vector<std::int64_t> ids(const std::vector<PaperRecord>& papers) {
        std::vector<std::int64_t> result;
        for (const auto& paper : papers) {
            result.push_back(paper.id);
        }
        return result;
    }

    // count() serves here as a reader for a single integer, so the result is the row id and not a
    // number of rows. The workflow is part of the condition because another workflow may hold the
    // same OpenAlex id.
    std::int64_t idOf(const std::string& openAlexID) {
        return count(raw(), "SELECT id FROM papers WHERE workflow_id = ? AND openalex_id = ?;",
                     {workflowID(), openAlexID});
    }
};

TEST_F(PaperRepositoryTest, FetchedWorksAreInsertedThenRefreshed) {
    auto first = work("W1", "10.1/a", "2024-01-01");
    auto second = work("W2");
    auto third = work("W3");
    // Gives the third work an ISSN of its own while the first two share the helper's. That is why
    // three works yield a requested ISSN count of 2, with the source and journal counts also 2.
    third.issn = "9999-9999";
    const auto inserted =
        database().papers().upsertFetchedPapers({first, second, third}, workflowID(), false);
    EXPECT_EQ(inserted.insertedCount, 3);
    EXPECT_EQ(inserted.fetchedWorkCount, 3);
    EXPECT_EQ(inserted.requestedSourceCount, 2);
    EXPECT_EQ(inserted.requestedJournalCount, 2);
    EXPECT_EQ(inserted.requestedISSNCount, 2);
    EXPECT_EQ(inserted.requestedTopicCount, 0);
    EXPECT_TRUE(inserted.fetchedOpenAlexIDs.empty());
    const auto stored = *database().papers().paper(idOf("W1"), workflowID());
    EXPECT_EQ(stored.state, PaperState::queued);
    EXPECT_EQ(stored.fullTextStatus, FullTextStatus::unchecked);
    EXPECT_EQ(stored.firstSeenAt, clock().now());
    EXPECT_EQ(stored.citation.journal, "Journal of W1");
    EXPECT_EQ(stored.citation.publicationDate, "2024-01-01");

    // W2 failed its analysis, W3 went out in a report with a later error.
    raw().execute("UPDATE papers SET state = 'analysis_failed', last_error = 'x' WHERE openalex_id = 'W2';");
    // W3 has pushed_at set although its state is not delivered. The refresh below still counts it
    // as already delivered and keeps its state and error.
    raw().execute(
        "UPDATE papers SET state = 'delivery_failed', last_error = 'y', pushed_at = ? WHERE openalex_id = "
        "'W3';",
        {nowText()});
    // The two hours make the two times distinguishable after the refresh: lastSeenAt moves to the
    // present and firstSeenAt stays where it was.
    clock().advance(std::chrono::hours(2));
    first.citation.title = "Better title";
    const auto refreshed =
        database().papers().upsertFetchedPapers({first, second, third}, workflowID(), false);
    EXPECT_EQ(refreshed.insertedCount, 0);
    // The three works split into two refreshed, W1 and W2, and one skipped, W3; none is inserted
    // again.
    EXPECT_EQ(refreshed.updatedCount, 2);
    EXPECT_EQ(refreshed.skippedDeliveredCount, 1);
    const auto w1 = *database().papers().paper(idOf("W1"), workflowID());
    EXPECT_EQ(w1.citation.title, "Better title");
    EXPECT_EQ(w1.lastSeenAt, clock().now());
    EXPECT_EQ(w1.firstSeenAt, clock().now() - std::chrono::hours(2));
    const auto w2 = *database().papers().paper(idOf("W2"), workflowID());
    // A refresh gives a failed analysis another chance: the paper returns to the queue and its old
    // error is cleared.
    EXPECT_EQ(w2.state, PaperState::queued);
    EXPECT_EQ(w2.lastError, std::nullopt);
    const auto w3 = *database().papers().paper(idOf("W3"), workflowID());
    EXPECT_EQ(w3.state, PaperState::deliveryFailed);
    EXPECT_EQ(w3.lastError, "y");
    EXPECT_EQ(count(raw(), "SELECT COUNT(*) FROM papers;"), 3);
}

TEST_F(PaperRepositoryTest, TitleAndAbstractWithANulCharacterAreStoredWhole) {
    using namespace std::string_literals;
    auto withNul = work("W1");
    // The s suffix builds the string with its full length; from a plain literal it would end at
    // the NUL and the test would prove nothing. Storing and reading must likewise go by length and
    // not stop at the first zero byte.
    withNul.citation.title = "Before\0after"s;
    withNul.abstract = "An abstract\0 that goes on after U+0000."s;
    EXPECT_EQ(database().papers().upsertFetchedPapers({withNul}, workflowID(), false).insertedCount, 1);
    const auto stored = *database().papers().paper(idOf("W1"), workflowID());
    EXPECT_EQ(stored.citation.title, withNul.citation.title);
    EXPECT_EQ(stored.abstract, withNul.abstract);
}

TEST_F(PaperRepositoryTest, SecondWorkWithTheSameIDInOneCallRefreshesTheFirst) {
    auto again = work("W1");
    again.citation.title = "Second";
    // The second work has to see the row inserted a moment earlier in the same call, hence one
    // insert and one update, with the later title kept.
    const auto summary = database().papers().upsertFetchedPapers({work("W1"), again}, workflowID(), false);
    EXPECT_EQ(summary.insertedCount, 1);
    EXPECT_EQ(summary.updatedCount, 1);
    EXPECT_EQ(column(raw(), "SELECT title FROM papers;"), std::vector<std::string>{"Second"});
}

TEST_F(PaperRepositoryTest, PreservingMatchesByNormalisedDOIAndLeavesRowsUntouched) {
    // The stored DOIs are deliberately written in differing forms, so a match needs both sides
    // normalised, not just the incoming one.
    addPaper("W1", "https://doi.org/10.1000/abc");
    addPaper("W2", "HTTPS://DX.DOI.ORG/10.1000/XYZ");
    const auto delivered = addPaper("W3", " doi:10.1000/Done ");
    setPaperState(delivered, PaperState::delivered, true);
    const auto before = dump(raw());

    // N1 and N2 match W1 and W2 by DOI, and N3 matches the delivered W3. The last work matches W1
    // by OpenAlex id, and its different DOI is not taken over. Only N3 is counted, as skipped; the
    // other three matches appear in neither the inserted nor the updated count.
    const auto summary = database().papers().upsertFetchedPapers(
        {work("N1", "HTTPS://DOI.ORG/10.1000/ABC"), work("N2", "doi: 10.1000/xyz"),
         work("N3", "10.1000/done"), work("W1", "10.9/other")},
        workflowID(), true);
    EXPECT_EQ(summary.insertedCount, 0);
    EXPECT_EQ(summary.updatedCount, 0);
    EXPECT_EQ(summary.skippedDeliveredCount, 1);
    EXPECT_EQ(dump(raw()), before);

    // Without a DOI only the OpenAlex id matches; within one call, inserted DOIs match later works.
    const auto added = database().papers().upsertFetchedPapers(
        {work("N4"), work("N5", "10.2/new"), work("N6", "https://doi.org/10.2/NEW")}, workflowID(), true);
    // N4 and N5 go in. N6 carries the DOI of N5 in another spelling, so it is treated as already
    // known.
    EXPECT_EQ(added.insertedCount, 2);
    EXPECT_EQ(column(raw(), "SELECT openalex_id FROM papers WHERE id > ? ORDER BY id;", {delivered}),
              (std::vector<std::string>{"N4", "N5"}));
}

TEST_F(PaperRepositoryTest, RefreshingWithoutPreservingInsertsTheSameDOIUnderANewID) {
    addPaper("W1", "10.1/a");
    // With the flag off, only the OpenAlex id identifies a paper, so one DOI may occupy two rows
    // of a workflow.
    const auto summary = database().papers().upsertFetchedPapers({work("W2", "10.1/a")}, workflowID(), false);
    EXPECT_EQ(summary.insertedCount, 1);
    EXPECT_EQ(count(raw(), "SELECT COUNT(*) FROM papers WHERE doi = '10.1/a';"), 2);
}

TEST_F(PaperRepositoryTest, AChangedDOIResetsTheFullTextColumns) {
    struct Case {
        const char* name;
        std::string newDOI;
        bool reset;
    };
    // The old and new DOI are compared after trimming but with letter case intact: "10.1/A" counts
    // as a change from "10.1/a", while added spaces do not. This is stricter than the matching
    // used when preserving, which ignores case.
    const Case cases[] = {
        {"other DOI", "10.1/b", true},
        {"surrounding spaces", "  10.1/a\n", false},
        {"letter case", "10.1/A", true},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh paper for each case, W1 to W3, so a reset in one cannot influence the next.
        const auto openAlexID = "W" + std::to_string(++n);
        const auto id = addPaper(openAlexID, "10.1/a");
        raw().execute(
            "UPDATE papers SET cached_pdf_path = '/x.pdf', full_text_status = 'cached', full_text_page_count "
            "= 12, source_pdf_url = 'https://p' WHERE id = ?;",
            {id});
        database().papers().upsertFetchedPapers({work(openAlexID, c.newDOI)}, workflowID(), false);
        const auto paper = *database().papers().paper(id, workflowID());
        // The new DOI is stored exactly as given, spaces included, even when it counts as
        // unchanged.
        EXPECT_EQ(paper.citation.doi, c.newDOI);
        EXPECT_EQ(paper.cachedPDFPath.has_value(), !c.reset);
        EXPECT_EQ(paper.sourcePDFURL.has_value(), !c.reset);
        EXPECT_EQ(paper.fullTextPageCount.has_value(), !c.reset);
        EXPECT_EQ(paper.fullTextStatus, c.reset ? FullTextStatus::unchecked : FullTextStatus::cached);
    }
}

TEST_F(PaperRepositoryTest, AFailingWorkStoresNoneOfTheCall) {
    // Makes the insert of W3 fail inside SQLite. By then W0 has been refreshed and W1 and W2
    // inserted, so an unchanged dump means the whole call was rolled back together.
    raw().execute("CREATE TRIGGER refuse_w3 BEFORE INSERT ON papers WHEN NEW.openalex_id = 'W3' BEGIN SELECT "
                  "RAISE(ABORT, 'refused'); END;");
    addPaper("W0");
    const auto before = dump(raw());
    const auto error = thrownAppError([&] {
        database().papers().upsertFetchedPapers({work("W0"), work("W1"), work("W2"), work("W3")},
                                                workflowID(), false);
    });
    EXPECT_EQ(error.kind(), AppError::Kind::database);
    EXPECT_EQ(dump(raw()), before);
    // The connection is usable again afterwards.
    EXPECT_EQ(database().papers().upsertFetchedPapers({work("W1")}, workflowID(), false).insertedCount, 1);
}

TEST_F(PaperRepositoryTest, PendingPapersAreDatedOldestFirstThenUndated) {
    database().papers().upsertFetchedPapers(
        {work("U1"), work("D2", std::nullopt, "2024-03-01"), work("D1", std::nullopt, "2023-12-31"),
         work("U2"), work("DX", std::nullopt, "2020-01-01"), work("DF", std::nullopt, "2019-01-01")},
        workflowID(), false);
    // DX and DF have the earliest dates of all, so either would head the list if its exclusion
    // broke.
    setPaperState(idOf("DX"), PaperState::queued, true);   // pushed: never pending
    setPaperState(idOf("DF"), PaperState::analysisFailed); // not queued
    std::vector<std::string> order;
    for (const auto& paper : database().papers().fetchPendingPapers(workflowID(), 10)) {
        order.push_back(paper.openAlexID);
    }
    // SQLite sorts NULL before other values in ascending order, so having undated papers last must
    // be asked for explicitly. U1 and U2 keep the order they were stored in.
    EXPECT_EQ(order, (std::vector<std::string>{"D1", "D2", "U1", "U2"}));
    EXPECT_EQ(database().papers().fetchPendingPapers(workflowID(), 2).size(), 2u);
}

TEST_F(PaperRepositoryTest, PapersAreFoundByOpenAlexIDAndByIDInTheCallersOrder) {
    for (const auto* id : {"W1", "W2", "W3", "W4", "W5", "W6", "W7"}) {
        addPaper(id);
    }
    const auto other = database().workflows().createWorkflow("其他");
    // Same OpenAlex id as a paper of the first workflow, which is allowed; it serves below as a
    // row id that must not be found from there.
    const auto foreign = addPaper("W7", std::nullopt, other.id);

    std::vector<std::string> found;
    // The ids are trimmed, blanks and repeats dropped, and the unknown W9 ignored. The result does
    // not follow the request: W3 was asked for first, yet W1 leads.
    for (const auto& paper :
         database().papers().fetchPapers(workflowID(), {" W3 ", "W1", "", "W3", "\n", "W9"})) {
        found.push_back(paper.openAlexID);
    }
    EXPECT_EQ(found, (std::vector<std::string>{"W1", "W3"}));
    EXPECT_TRUE(database().papers().fetchPapers(workflowID(), {" ", ""}).empty());

    // Lookup by row id does keep the caller's order, W7, W3, W5. The foreign id is left out
    // without an error, so the result can be shorter than the request and must not be paired with
    // it by position.
    const auto byID = database().papers().papers({idOf("W7"), idOf("W3"), foreign, idOf("W5")}, workflowID());
    EXPECT_EQ(ids(byID), (std::vector<std::int64_t>{idOf("W7"), idOf("W3"), idOf("W5")}));
    EXPECT_TRUE(database().papers().papers({}, workflowID()).empty());
    EXPECT_EQ(database().papers().paper(foreign, workflowID()), std::nullopt);
}

TEST_F(PaperRepositoryTest, StatesMoveFromQueuedThroughAnalysisToFailureOrDelivery) {
    const auto a = addPaper("A");
    const auto b = addPaper("B");
    const auto c = addPaper("C");
    database().papers().markPapersState({a, b, c}, PaperState::analyzing, std::nullopt);
    EXPECT_EQ(paperState(a), PaperState::analyzing);
    // Each failure gets its own second, a before b, so that listFailedPapers can be checked for
    // newest first. The list holds both kinds of failure.
    clock().advance(std::chrono::seconds(1));
    database().papers().markPapersState({a}, PaperState::analysisFailed, "模型超时");
    clock().advance(std::chrono::seconds(1));
    database().papers().markPapersState({b}, PaperState::deliveryFailed, "投递失败");
    database().papers().markPapersDelivered({c});
    // Empty id lists are valid and change nothing. In particular, the next call must not put every
    // paper back in the queue.
    database().papers().markPapersDelivered({});
    database().papers().markPapersState({}, PaperState::queued, std::nullopt);

    const auto delivered = *database().papers().paper(c, workflowID());
    EXPECT_EQ(delivered.state, PaperState::delivered);
    EXPECT_EQ(delivered.pushedAt, clock().now());
    EXPECT_EQ(delivered.lastError, std::nullopt);
    EXPECT_EQ(database().papers().paper(a, workflowID())->lastError, "模型超时");
    EXPECT_EQ(ids(database().papers().listFailedPapers(workflowID(), 10)), (std::vector<std::int64_t>{b, a}));
    EXPECT_EQ(ids(database().papers().listFailedPapers(workflowID(), 1)), std::vector<std::int64_t>{b});

    // Requeueing touches only failed analyses, and only the given ones when ids are given.
    const auto d = addPaper("D");
    database().papers().markPapersState({d}, PaperState::analysisFailed, "x");
    // Of the two ids given only a is a failed analysis, so the count is 1. b failed at delivery
    // and keeps its state; d qualifies but was not named.
    EXPECT_EQ(database().papers().requeueAnalysisFailedPapers(workflowID(), {a, b}), 1);
    EXPECT_EQ(paperState(a), PaperState::queued);
    EXPECT_EQ(database().papers().paper(a, workflowID())->lastError, std::nullopt);
    EXPECT_EQ(paperState(b), PaperState::deliveryFailed);
    EXPECT_EQ(paperState(d), PaperState::analysisFailed);
    // Unlike in markPapersState, an empty set here means no restriction: d is requeued, and the
    // repeat finds nothing left to do.
    EXPECT_EQ(database().papers().requeueAnalysisFailedPapers(workflowID(), {}), 1);
    EXPECT_EQ(database().papers().requeueAnalysisFailedPapers(workflowID(), {}), 0);
}

TEST_F(PaperRepositoryTest, BackfillResetsOnlyPapersWithADOIAndNoReadableFile) {
    // The file has to exist on disk, because the backfill looks for the file itself and not just
    // for a path in the row.
    const auto file = writeFile("cache/paper.pdf", "%PDF-1.4");
    const auto cached = addPaper("CACHED", "10.1/c");
    raw().execute("UPDATE papers SET cached_pdf_path = ?, full_text_status = 'no_oa_pdf' WHERE id = ?;",
                  {file.string(), cached});
    // A DOI of one space is as good as none, so this paper is no candidate.
    const auto noDOI = addPaper("NODOI", " ");
    raw().execute("UPDATE papers SET full_text_status = 'no_doi' WHERE id = ?;", {noDOI});
    const auto before = dump(raw());
    EXPECT_TRUE(database().papers().prepareMissingFullTextBackfill(workflowID()).empty());
    EXPECT_EQ(dump(raw()), before);

    // A path is stored but no file is there, which makes the paper a candidate like one that has
    // no path.
    const auto lost = addPaper("LOST", "10.1/l");
    raw().execute(
        "UPDATE papers SET cached_pdf_path = '/nowhere/x.pdf', full_text_status = 'no_doi' WHERE id = ?;",
        {lost});
    const auto failed = addPaper("FAILED", "10.1/f");
    raw().execute("UPDATE papers SET full_text_status = 'download_failed' WHERE id = ?;", {failed});
    const auto candidates = database().papers().prepareMissingFullTextBackfill(workflowID());
    // Compared as sets, so the order of the returned OpenAlex ids is left open.
    EXPECT_EQ(std::set<std::string>(candidates.begin(), candidates.end()),
              (std::set<std::string>{"LOST", "FAILED"}));
    // Being a candidate does not imply a status change: LOST goes from no_doi back to unchecked,
    // while FAILED is returned with download_failed intact. CACHED keeps its status because its
    // file is present, whatever that status says.
    EXPECT_EQ(text(raw(), "SELECT full_text_status FROM papers WHERE id = ?;", {lost}), "unchecked");
    EXPECT_EQ(text(raw(), "SELECT full_text_status FROM papers WHERE id = ?;", {failed}), "download_failed");
    EXPECT_EQ(text(raw(), "SELECT full_text_status FROM papers WHERE id = ?;", {cached}), "no_oa_pdf");
}

} // namespace
} // namespace vellicor
