/*
 * Tests what a fetch run asks of OpenAlex, what it stores and what it reports, using a local fake
 * endpoint and a test database. A typical test inserts journal, topic or keyword sources, sets the
 * fake's answers, calls fetchNewPapers() and then checks the summary, the stored rows and the
 * filters the fake received. The rule behind the failure tests is that a failing source leaves the
 * others' papers stored and the run "partial", while a run in which every source fails throws one
 * error naming them all.
 */
#include "PipelineTestSupport.h"

#include "Domain/KeywordSubscription.h"
#include "Pipeline/FetchRun.h"
#include "Platform/LocalCalendar.h"
#include "Platform/Timestamp.h"
#include "Platform/UnicodeText.h"
#include "Retrieval/OpenAlexClient.h"
#include "Storage/PaperRepository.h"
#include "Support/Fixtures.h"
#include "Support/LoopbackServer.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>

namespace vellicor {
namespace {

using test::FakeOpenAlex;
using test::thrownAppError;

class FetchRunTest : public test::PipelineTest {
protected:
    // Reads the table directly and sorted by id, so a test can compare the result with a fixed
    // list.
    std::vector<std::string> storedOpenAlexIDs() {
        std::vector<std::string> ids;
        for (const auto& row : raw().query("SELECT openalex_id FROM papers ORDER BY openalex_id;")) {
            ids.push_back(*row.at("openalex_id").stringValue());
        }
        return ids;
    }

    // Builds a subscription with one included term; the caller sets the threshold it needs on the
    // returned copy.
    static KeywordSubscription keywords(KeywordSubscriptionMode mode) {
        KeywordSubscription subscription;
        subscription.clauses = {{"sleep", KeywordInclusionMode::include}};
        subscription.mode = mode;
        return subscription;
    }
};

TEST_F(FetchRunTest, NoEnabledSourceStillRecordsASucceededRunOfZeros) {
    // The source exists but is disabled, so the run has a row to pass over and must do so without
    // sending a request.
    auto disabled = journalSource("off", test::scieISSN);
    disabled.enabled = false;
    insertSource(disabled);

    const FetchSummary summary = pipeline().fetchNewPapers(workflowID());

    EXPECT_EQ(summary, FetchSummary::empty());
    EXPECT_TRUE(openAlex().requests().empty());
    // Eight counts, keys sorted, no identifier list.
    EXPECT_EQ(runRows(), std::vector<std::string>{
                             "fetch succeeded <null> "
                             R"({"fetchedWorkCount":0,"insertedCount":0,"requestedISSNCount":0,)"
                             R"("requestedJournalCount":0,"requestedSourceCount":0,"requestedTopicCount":0,)"
                             R"("skippedDeliveredCount":0,"updatedCount":0})"});
}

TEST_F(FetchRunTest, RecordedJournalPageIsStoredWithItsCounts) {
    insertSource(journalSource("journal", "1234-5678"));
    openAlex().answerISSN("1234-5678",
                          {{200, test::readFixture("openalex/works_list_per_page_200_count_49.json")}});

    const FetchSummary summary = pipeline().fetchNewPapers(workflowID());

    // 46 of the 49 recorded works have an abstract; all are kept for a journal.
    EXPECT_EQ(summary.fetchedWorkCount, 46);
    EXPECT_EQ(summary.insertedCount, 46);
    EXPECT_EQ(summary.requestedSourceCount, 1);
    EXPECT_EQ(summary.requestedJournalCount, 1);
    EXPECT_EQ(summary.requestedISSNCount, 1);
    EXPECT_EQ(summary.requestedTopicCount, 0);
    // The summary's ids must match the table's ORDER BY result one for one, so they have to be
    // sorted and complete.
    EXPECT_EQ(summary.fetchedOpenAlexIDs, storedOpenAlexIDs());
    EXPECT_TRUE(std::is_sorted(summary.fetchedOpenAlexIDs.begin(), summary.fetchedOpenAlexIDs.end()));
    EXPECT_EQ(count("SELECT COUNT(*) FROM papers WHERE state = 'queued';"), 46);
    // The run's row keeps the counts but not the list of ids, so the list is cleared in a copy
    // before the two are compared.
    EXPECT_EQ(decodeJSON<FetchSummary>(*text("SELECT stats_json FROM runs;")), [&] {
        auto stored = summary;
        stored.fetchedOpenAlexIDs.clear();
        return stored;
    }());
}

TEST_F(FetchRunTest, DuplicateAcrossSourcesCountsTwiceAndIsInsertedOnce) {
    insertSource(journalSource("a", "1000-0001"));
    insertSource(journalSource("b", "1000-0002"));
    // W7 is served to both sources with the same content, while W8 comes from the first source
    // only.
    const Json shared = FakeOpenAlex::work("W7", "1000-0001");
    openAlex().answerISSN("1000-0001", {FakeOpenAlex::page({shared, FakeOpenAlex::work("W8", "1000-0001")})});
    openAlex().answerISSN("1000-0002", {FakeOpenAlex::page({shared})});

    const FetchSummary summary = pipeline().fetchNewPapers(workflowID());

    // The first source gives W7 and W8 and the second gives W7 again: 3 fetched, split into 2
    // inserted and 1 updated.
    EXPECT_EQ(summary.fetchedWorkCount, 3);
    EXPECT_EQ(summary.insertedCount, 2);
    EXPECT_EQ(summary.updatedCount, 1); // the second copy refreshes the first
    // Unlike the fetched count, the list names W7 only once.
    EXPECT_EQ(summary.fetchedOpenAlexIDs,
              (std::vector<std::string>{"https://openalex.org/W7", "https://openalex.org/W8"}));
    EXPECT_EQ(count("SELECT COUNT(*) FROM papers;"), 2);
    // Sources are asked one after another in stored (ISSN) order.
    EXPECT_EQ(openAlex().filters(),
              (std::vector<std::string>{"type:article,primary_location.source.issn:1000-0001",
                                        "type:article,primary_location.source.issn:1000-0002"}));
}

TEST_F(FetchRunTest, DeliveredPapersAreCountedAsSkippedAndKeepTheirState) {
    insertSource(journalSource("a", "1000-0001"));
    openAlex().answerISSN("1000-0001", {FakeOpenAlex::page({FakeOpenAlex::work("W1", "1000-0001")})});
    pipeline().fetchNewPapers(workflowID());
    // The first run left W1 in the table; its state is changed here by hand so that the next run
    // meets a paper already delivered.
    raw().execute("UPDATE papers SET state = 'delivered', pushed_at = '2024-05-01T00:00:00.000Z';");

    const FetchSummary again = pipeline().fetchNewPapers(workflowID());

    EXPECT_EQ(again.insertedCount, 0);
    EXPECT_EQ(again.skippedDeliveredCount, 1);
    // A skipped paper is still listed among the fetched ids, although it adds nothing to the
    // inserted count.
    EXPECT_EQ(again.fetchedOpenAlexIDs, std::vector<std::string>{"https://openalex.org/W1"});
    EXPECT_EQ(text("SELECT state FROM papers;"), "delivered");
}

TEST_F(FetchRunTest, CatalogueFilterNarrowsTopicSourcesOnly) {
    // A journal source keeps works of journals outside the catalogue.
    insertSource(journalSource("journal", test::outsideISSN));
    openAlex().answerISSN(test::outsideISSN,
                          {FakeOpenAlex::page({FakeOpenAlex::work("J1", test::outsideISSN)})});
    // Topic T1 allows SSCI and ESCI; topic T2 allows any index (none chosen).
    auto narrow = themeSource("narrow", JournalSourceKind::topicLatest, "T1");
    // ssci is given twice and out of order on purpose: the repetition must not change which works
    // pass.
    narrow.allowedJournalIndices = {JournalIndex::esci, JournalIndex::ssci, JournalIndex::ssci};
    insertSource(narrow);
    insertSource(themeSource("any", JournalSourceKind::topicClassic, "T2"));
    const std::vector<Json> themeWorks = {
        FakeOpenAlex::work("S1", test::ssciISSN),    FakeOpenAlex::work("A1", test::ahciISSN),
        FakeOpenAlex::work("C1", test::scieISSN),    FakeOpenAlex::work("E1", test::esciEISSN),
        FakeOpenAlex::work("O1", test::outsideISSN), FakeOpenAlex::work("N1", "3333-333X")};
    std::vector<Json> renamed;
    for (auto work : themeWorks) {
        // T2 gets the same six works with "B" added to their ids, such as ".../S1B". They need
        // rows of their own, because a shared id would hide which topic's filter had let the work
        // through.
        work["id"] = work["id"].get<std::string>() + "B";
        renamed.push_back(work);
    }
    openAlex().answerTopic("T1", {FakeOpenAlex::page(themeWorks)});
    openAlex().answerTopic("T2", {FakeOpenAlex::page(renamed)});

    const FetchSummary summary = pipeline().fetchNewPapers(workflowID());

    // J1 comes from the journal source, S1 and E1 from T1, and A1B, C1B, E1B, N1B and S1B from T2.
    // O1 is dropped for both topics, though the journal source keeps J1 with the very same ISSN.
    EXPECT_EQ(storedOpenAlexIDs(),
              (std::vector<std::string>{"https://openalex.org/A1B", "https://openalex.org/C1B",
                                        "https://openalex.org/E1", "https://openalex.org/E1B",
                                        "https://openalex.org/J1", "https://openalex.org/N1B",
                                        "https://openalex.org/S1", "https://openalex.org/S1B"}));
    // Works are counted after the filter: the fake served 1 + 6 + 6 = 13, of which 1 + 2 + 5 = 8
    // remain.
    EXPECT_EQ(summary.fetchedWorkCount, 8);
    EXPECT_EQ(summary.requestedSourceCount, 3);
    EXPECT_EQ(summary.requestedTopicCount, 2);
    EXPECT_EQ(summary.requestedJournalCount, 1);
    EXPECT_EQ(summary.requestedISSNCount, 1);
}

TEST_F(FetchRunTest, ThresholdsOfTopicAndKeywordSources) {
    struct Row {
        const char* name;
        JournalSourceKind kind;
        std::optional<std::int64_t> latest;
        std::optional<std::int64_t> classic;
        std::optional<KeywordSubscription> subscription;
        // A piece that must occur in the filter, not the whole filter text.
        const char* expectedClause;
    };
    auto latestKeywords = keywords(KeywordSubscriptionMode::latest);
    latestKeywords.latestWithinDays = 3;
    auto classicKeywords = keywords(KeywordSubscriptionMode::classic);
    classicKeywords.classicMinCitations = 7;
    // The reference date is the fake clock's: 2024-05-01 (UTC).
    const std::array rows = {
        Row{"latest default", JournalSourceKind::topicLatest, std::nullopt, std::nullopt, std::nullopt,
            "from_publication_date:2024-04-01"},
        Row{"latest 0 becomes 1", JournalSourceKind::topicLatest, 0, std::nullopt, std::nullopt,
            "from_publication_date:2024-04-30"},
        Row{"classic default", JournalSourceKind::topicClassic, std::nullopt, std::nullopt, std::nullopt,
            "cited_by_count:>99"},
        Row{"classic -3 becomes 1", JournalSourceKind::topicClassic, std::nullopt, -3, std::nullopt,
            "cited_by_count:>0"},
        // The subscription's own threshold, not the source's.
        Row{"keyword latest", JournalSourceKind::keywordSearch, 90, 90, latestKeywords,
            "from_publication_date:2024-04-28"},
        Row{"keyword classic", JournalSourceKind::keywordSearch, 90, 90, classicKeywords,
            "cited_by_count:>6"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Removes the source of the previous row, so each run has exactly one source to ask.
        raw().execute("DELETE FROM journal_sources;");
        auto source = themeSource("theme", row.kind, "T5");
        source.latestWithinDays = row.latest;
        source.classicMinCitations = row.classic;
        source.keywordSubscription = row.subscription;
        insertSource(source);
        // The fake keeps the filters of earlier rows, so the new request shows only as growth by
        // one.
        const auto before = openAlex().filters().size();

        // No answer is set for T5, so the fake returns an empty page; the filter that was sent is
        // all that counts here.
        pipeline().fetchNewPapers(workflowID());

        const auto filters = openAlex().filters();
        // Stops the test if the request is missing, since back() below would otherwise give an
        // earlier row's filter or read an empty list.
        ASSERT_EQ(filters.size(), before + 1);
        EXPECT_NE(filters.back().find(row.expectedClause), std::string::npos) << filters.back();
    }
}

TEST_F(FetchRunTest, FailingSourceFailsOnlyItself) {
    auto dead = journalSource("dead", "1000-0002");
    // A title changes how the source is named in messages: "title（ISSN）" instead of "ISSN" and the
    // number.
    dead.journalTitle = "Defunct Letters";
    insertSource(journalSource("a", "1000-0001"));
    insertSource(dead);
    insertSource(journalSource("c", "1000-0003"));
    auto keyword = themeSource("keyword", JournalSourceKind::keywordSearch, std::nullopt);
    insertSource(keyword); // no subscription stored
    openAlex().answerISSN("1000-0001", {FakeOpenAlex::page({FakeOpenAlex::work("W1", "1000-0001")})});
    openAlex().answerISSN("1000-0002", {{404, R"({"error":"ISSN not found"})"}});
    openAlex().answerISSN("1000-0003", {FakeOpenAlex::page({FakeOpenAlex::work("W3", "1000-0003")})});

    const FetchSummary summary = pipeline().fetchNewPapers(workflowID());

    EXPECT_EQ(storedOpenAlexIDs(),
              (std::vector<std::string>{"https://openalex.org/W1", "https://openalex.org/W3"}));
    EXPECT_EQ(summary.insertedCount, 2);
    // Failed sources count as requested too: two good journals, the one answered with 404 and the
    // keyword source without an expression.
    EXPECT_EQ(summary.requestedSourceCount, 4);
    EXPECT_EQ(summary.failedSources,
              (std::vector<std::string>{
                  R"(Defunct Letters（1000-0002）：OpenAlex 请求失败（404）：{"error":"ISSN not found"})",
                  "关键词订阅：关键词订阅缺少表达式配置。"}));
    // The entries are joined by "；" behind a common heading. No closing mark is added here,
    // because the last entry already ends in "。".
    const std::string message =
        "以下订阅源抓取失败：" + summary.failedSources[0] + "；" + summary.failedSources[1];
    EXPECT_EQ(text("SELECT status FROM runs;"), "partial");
    EXPECT_EQ(text("SELECT error_message FROM runs;"), message);
    // A partial run keeps its stats; a run in which every source fails stores none, as the next
    // test shows.
    EXPECT_NE(text("SELECT stats_json FROM runs;"), std::nullopt);
}

TEST_F(FetchRunTest, EverySourceFailingFailsTheRunNamingThemAll) {
    insertSource(journalSource("a", "1000-0001"));
    // This source fails on the format of its ISSN while the other fails on a 503, so the message
    // has to join two different kinds of failure.
    insertSource(journalSource("bad", "not an issn"));
    openAlex().answerISSN("1000-0001", {{503, "busy"}});

    const AppError failed = thrownAppError([&] { pipeline().fetchNewPapers(workflowID()); });

    // The joined error is of the network kind even though one of its causes is a malformed ISSN.
    EXPECT_EQ(failed.kind(), AppError::Kind::network);
    EXPECT_EQ(failed.message(),
              "以下订阅源抓取失败：ISSN 1000-0001：OpenAlex 请求失败（503）：busy；"
              "ISSN not an issn：ISSN“not an issn”格式无效，应为 1234-567X 这样的 8 位编号。");
    EXPECT_EQ(runRows(), std::vector<std::string>{"fetch failed " + failed.message() + " <null>"});
    // No run may be left marked as active after the throw.
    EXPECT_EQ(pipeline().activeRunKind(), std::nullopt);
}

TEST_F(FetchRunTest, UnreachableSourcesAreJoinedWithoutDoubledMarksAndSayWhatHappened) {
    auto named = journalSource("a", "1000-0001");
    named.journalTitle = "Sleep Letters";
    insertSource(named);
    insertSource(journalSource("b", "1000-0002"));
    // A label longer than 63 characters is refused by the local resolver
    // itself, so the lookup never leaves the machine; 127.0.0.1 on a port
    // nobody listens on refuses the connection.
    const std::string unresolvable = "http://" + std::string(70, 'a') + ".invalid/";
    struct Case {
        std::string baseURL;
        const char* message;
    };
    // A single "；" stands between the two sources and a single "。" closes the message; "。；" must
    // not appear in the middle.
    const std::array cases{
        Case{unresolvable, "以下订阅源抓取失败：Sleep Letters（1000-0001）：无法解析服务器地址；"
                           "ISSN 1000-0002：无法解析服务器地址。"},
        Case{"http://127.0.0.1:" + std::to_string(test::closedLoopbackPort()) + "/",
             "以下订阅源抓取失败：Sleep Letters（1000-0001）：无法连接到服务器；"
             "ISSN 1000-0002：无法连接到服务器。"},
    };
    const auto services = this->services();
    for (const auto& row : cases) {
        SCOPED_TRACE(row.baseURL);
        // The run is built by hand from the fixture's database and clock so that its client can be
        // aimed at an address where the fake does not answer. collect() is then called directly
        // instead of through fetchNewPapers().
        const FetchRun run(services.database,
                           std::make_shared<const OpenAlexClient>(test::makeTestHttpClient(),
                                                                  test::unthrottledRequestCoordinator(), 5,
                                                                  row.baseURL, LocalCalendar("UTC")),
                           services.now);

        const AppError failed = thrownAppError([&] { run.collect(workflowID()); });

        EXPECT_EQ(failed.kind(), AppError::Kind::network);
        EXPECT_EQ(failed.message(), row.message);
    }
}

TEST_F(FetchRunTest, HostileAnswersFailOnlyTheirSource) {
    struct Row {
        const char* name;
        FakeOpenAlex::Answer answer;
    };
    // The brackets are balanced, so the text is well-formed JSON and only its depth can make it
    // fail.
    const std::string deep = std::string(5000, '[') + std::string(5000, ']');
    const std::array rows = {
        Row{"not JSON", {200, "<html>maintenance</html>"}},
        Row{"nested beyond the depth limit", {200, deep}},
        Row{"results not a list", {200, R"({"results":{"id":"W1"}})"}},
        Row{"wrong field types", {200, R"({"results":[{"id":7,"title":["x"]}]})"}},
        Row{"error with invalid UTF-8", {500, "\xff\xfe broken"}},
    };
    // The good source keeps each run from failing as a whole; with the hostile one alone,
    // fetchNewPapers() would throw and there would be no summary to check.
    insertSource(journalSource("good", "1000-0001"));
    insertSource(journalSource("hostile", "1000-0002"));
    openAlex().answerISSN("1000-0001", {FakeOpenAlex::page({FakeOpenAlex::work("W1", "1000-0001")})});
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Replaces the previous row's answer, while the good source's page stays set for all rows.
        openAlex().answerISSN("1000-0002", {row.answer});

        const FetchSummary summary = pipeline().fetchNewPapers(workflowID());

        // The same W1 is fetched again for each row, so the fetched count stays at 1, whereas the
        // inserted count would differ after the first run.
        EXPECT_EQ(summary.fetchedWorkCount, 1);
        ASSERT_EQ(summary.failedSources.size(), 1u);
        // Only the label is compared, because the reason behind it differs from row to row.
        EXPECT_TRUE(summary.failedSources.front().starts_with("ISSN 1000-0002："))
            << summary.failedSources.front();
        // The reason can quote the server's body, as with the 404 above, so the invalid bytes of
        // the last row must not reach the text unchanged.
        EXPECT_TRUE(isValidUTF8(summary.failedSources.front()));
    }
}

} // namespace
} // namespace vellicor
