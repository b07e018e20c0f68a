/*
 * Checks the database-backed full-text store against a real SQLite file: the daily lookup budget,
 * the merging of per-host download records, and a resolver run that uses both. The fixture builds
 * the database on a test clock and the store with days counted in Shanghai time. Results are read
 * back through the store or with a second connection to the file, while writes to papers are
 * caught in memory.
 */
#include "Retrieval/AppDatabaseFullTextStore.h"

#include "Platform/Timestamp.h"
#include "Storage/AppDatabase.h"
#include "Storage/DatabaseTestSupport.h"
#include "Storage/SQLiteDatabase.h"

#include "FullTextTestSupport.h"

#include <gtest/gtest.h>

namespace vellicor {
namespace {

using namespace std::chrono_literals;
using test::serve;

// The database's store with the paper write kept in memory (the database
// service does not offer that write).
class RecordingDatabaseStore : public AppDatabaseFullTextStore {
public:
    using AppDatabaseFullTextStore::AppDatabaseFullTextStore;

    // Does not call the base class, so the write never reaches the database. The lock covers calls
    // from other threads.
    void updatePaperFullText(const FullTextResolutionResult& result, const PaperRecord& paper) override {
        const std::lock_guard lock(m_mutex);
        m_writes.emplace_back(paper.id, result);
    }
    std::vector<std::pair<std::int64_t, FullTextResolutionResult>> writes() {
        const std::lock_guard lock(m_mutex);
        return m_writes;
    }

private:
    std::mutex m_mutex;
    std::vector<std::pair<std::int64_t, FullTextResolutionResult>> m_writes; // guarded by m_mutex
};

class AppDatabaseFullTextStoreTest : public test::FullTextServiceFixture {
protected:
    AppDatabaseFullTextStoreTest()
        : m_appPaths(AppPaths::live({sandbox() / "home", sandbox() / "data", sandbox() / "config"})) {
        CatalogSources catalogs{std::make_shared<test::FakeJournalCatalog>(),
                                std::make_shared<test::FakeTopicCatalog>()};
        m_database = std::make_shared<AppDatabase>(m_appPaths, catalogs, m_clock.function());
        m_databaseStore =
            std::make_shared<RecordingDatabaseStore>(m_database, LocalCalendar("Asia/Shanghai"));
    }

    // The rows of one day's host table, as "host total manual risk".
    std::vector<std::string> hostRows() const {
        // Opens the file separately from the store, so the rows seen are those really written.
        // Sorting by host fixes the order that the tests compare against.
        SQLiteDatabase raw(m_appPaths.databasePath);
        std::vector<std::string> rows;
        for (const auto& row : raw.query("SELECT day_key, host, total_attempt_count, manual_attempt_count, "
                                         "is_high_risk FROM pdf_host_daily_state ORDER BY host;")) {
            rows.push_back(row.at("day_key").stringValue().value_or("") + " " +
                           row.at("host").stringValue().value_or("") + " " +
                           row.at("total_attempt_count").stringValue().value_or("") + " " +
                           row.at("manual_attempt_count").stringValue().value_or("") + " " +
                           row.at("is_high_risk").stringValue().value_or(""));
        }
        return rows;
    }

    AppPaths m_appPaths;
    std::shared_ptr<AppDatabase> m_database;
    std::shared_ptr<RecordingDatabaseStore> m_databaseStore;
};

TEST_F(AppDatabaseFullTextStoreTest, BudgetOfTheLocalDay) {
    // This is 08:30 UTC. Eight hours later it is 16:30 UTC, still 1 May there but 00:30 on 2 May
    // in Shanghai, so the last check would fail if days were counted in UTC.
    const Date now = m_clock.now(); // 2024-05-01 16:30 in Shanghai
    // Asking spends nothing: after this check both consume calls still fit in the limit of two,
    // and the third is refused.
    EXPECT_FALSE(m_databaseStore->isUnpaywallLookupBudgetReached(2, now));
    EXPECT_TRUE(m_databaseStore->consumeUnpaywallLookupBudget(2, now));
    EXPECT_TRUE(m_databaseStore->consumeUnpaywallLookupBudget(2, now));
    EXPECT_FALSE(m_databaseStore->consumeUnpaywallLookupBudget(2, now));
    EXPECT_TRUE(m_databaseStore->isUnpaywallLookupBudgetReached(2, now));
    // Local midnight in Shanghai is 16:00 UTC: eight hours later is a new day.
    EXPECT_FALSE(m_databaseStore->isUnpaywallLookupBudgetReached(2, now + 8h));
}

TEST_F(AppDatabaseFullTextStoreTest, HostRecordsMergeInTheDatabase) {
    const Date now = m_clock.now();
    const auto fresh = m_databaseStore->pdfHostProtectionState(" Publisher.EXAMPLE ", now);
    // The host name is trimmed and lowercased, and a host with no record yet reads as zero counts,
    // no risk and no wait.
    EXPECT_EQ(fresh, (PDFHostProtectionState{"publisher.example", "2024-05-01", 0, 0, false, std::nullopt}));

    (void)m_databaseStore->recordPDFHostAttempt("publisher.example", 1, false, now + 900s, now);
    const auto merged =
        m_databaseStore->recordPDFHostAttempt("PUBLISHER.example", 0, false, std::nullopt, now);
    // Each call adds one to the total, while the manual count adds the number passed, 1 + 0.
    // Passing no wait the second time leaves the earlier 900 seconds in force.
    EXPECT_EQ(merged.totalAttemptCount, 2);
    EXPECT_EQ(merged.manualAttemptCount, 1);
    EXPECT_EQ(merged.retryAfterUntil, now + 900s);

    // One call marks several hosts; the shorter wait of 60 seconds must not replace the 900
    // already stored.
    m_databaseStore->updatePDFHostProtection({"publisher.example", "cdn.publisher.example"}, true, now + 60s,
                                             now);
    const auto marked = m_databaseStore->pdfHostProtectionState("publisher.example", now);
    EXPECT_TRUE(marked.isHighRisk);
    EXPECT_EQ(marked.retryAfterUntil, now + 900s); // never earlier
    // The cdn host has a row with no attempts, since marking it is enough to create one.
    EXPECT_EQ(hostRows(), (std::vector<std::string>{"2024-05-01 cdn.publisher.example 0 0 1",
                                                    "2024-05-01 publisher.example 2 1 1"}));
}

TEST_F(AppDatabaseFullTextStoreTest, ResolutionKeepsItsRationsInTheDatabase) {
    unpaywallOffers({{"https://publisher.example/a.pdf", std::nullopt}});
    // A single 403 is enough to mark the host as high risk, as the trailing 1 in the row checked
    // below shows.
    route("publisher.example/a.pdf", serve(403, "blocked", "text/html"));
    UnpaywallClient unpaywall(m_http, m_gate, "https://api.test/", m_clock.function());
    // The store is shared by pointer, so the test can read its state after the service has used
    // it.
    const FullTextResolverService service(m_databaseStore, m_appPaths, std::move(unpaywall), m_http,
                                          PDFIngestionService{}, m_requestCoordinator, m_downloadCoordinator,
                                          quickPolicy(), {}, m_serviceSleep.function(), m_clock.function(),
                                          "https://api.test/");

    const auto refused =
        service.resolveFullText(paper(1), "reader@example.org", FullTextDownloadTrigger::automatic, false);
    EXPECT_EQ(refused.status, FullTextStatus::downloadFailed);
    EXPECT_EQ(refused.errorMessage, "PDF 下载失败（403）。");
    EXPECT_EQ(hostRows(), (std::vector<std::string>{"2024-05-01 publisher.example 1 0 1"}));

    // The next paper on the same host waits for tomorrow, without a request.
    const auto deferred =
        service.resolveFullText(paper(2), "reader@example.org", FullTextDownloadTrigger::automatic, false);
    EXPECT_EQ(deferred.status, FullTextStatus::unchecked);
    const auto requests = requested();
    // Exactly one request for the file means the 403 was not retried and the second paper sent
    // none.
    EXPECT_EQ(std::count(requests.begin(), requests.end(), "publisher.example/a.pdf"), 1);
    // The two resolutions used up a limit of two, and the store reports that count for the local
    // day.
    EXPECT_TRUE(m_databaseStore->isUnpaywallLookupBudgetReached(2, m_clock.now()));
    ASSERT_EQ(m_databaseStore->writes().size(), 1u); // the deferred paper's row is left alone
    EXPECT_EQ(m_databaseStore->writes()[0].first, 1);
}

} // namespace
} // namespace vellicor
