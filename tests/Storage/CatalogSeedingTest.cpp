/*
 * Checks when opening the database loads the journal and topic catalogues into their tables and
 * when it leaves the stored rows alone. Tests change the payloads of the two fake catalogues, or
 * edit the tables through a raw connection, then open the database again and read the result with
 * plain SQL. The fakes count their loads, which shows whether an opening asked for a payload.
 * Where two imports are compared, the first reopen() does the initial seeding, so changes meant
 * for the second must come after it.
 */
#include "DatabaseTestSupport.h"

#include "Platform/AppError.h"

#include <gtest/gtest.h>

namespace vellicor {
namespace {

using test::DatabaseTest;

class CatalogSeedingTest : public DatabaseTest {
protected:
    // The returned database is dropped at once, so it is closed again before a test opens its raw
    // connection.
    void reopen() { openDatabase(); }
};

TEST_F(CatalogSeedingTest, RowsCarryTheirSearchForms) {
    reopen();
    auto raw = rawConnection();
    // The search form of "Ökologie Online" is lower case but keeps its umlaut; it is not folded to
    // "okologie".
    EXPECT_EQ(text(*raw, "SELECT search_title FROM journal_catalog_entries WHERE id = 'esci:2073-4441';"),
              "ökologie online");
    EXPECT_EQ(text(*raw, "SELECT issn FROM journal_catalog_entries WHERE id = 'esci:2073-4441';"),
              std::nullopt);
    EXPECT_EQ(
        text(*raw,
             "SELECT primary_identifier_kind FROM journal_catalog_entries WHERE id = 'esci:2073-4441';"),
        "eissn");
    // Positions count from 0: the sample lists "Multidisciplinary Sciences" first, so "Biology" is
    // at 1.
    EXPECT_EQ(text(*raw,
                   "SELECT category FROM journal_catalog_entry_categories WHERE entry_id = 'scie:0028-0836' "
                   "AND position = 1;"),
              "Biology");
    EXPECT_EQ(text(*raw, "SELECT keywords FROM topic_catalog_entries WHERE id = 'T10001';"),
              "Seismic, Faults");
    // Topic name and keywords are lowercased and joined by spaces, without the comma that the
    // keywords column keeps.
    EXPECT_EQ(text(*raw, "SELECT search_text FROM topic_catalog_entries WHERE id = 'T10001';"),
              "earthquake dynamics seismic faults");
    EXPECT_EQ(text(*raw, "SELECT topic_description FROM topic_catalog_entries WHERE id = 'T10001';"),
              std::nullopt);
}

TEST_F(CatalogSeedingTest, ChangedFingerprintReplacesOnlyThatCatalogue) {
    reopen();
    journals().payload.entries.pop_back();
    journals().payload.entries.front().categories = {"Physics"};
    journals().payload.fingerprint = "journal-fingerprint-2";
    // The count is a separate field of the payload, so it has to follow the removed entry by hand.
    journals().payload.rowCount = 1;
    const int topicLoads = topics().loads;
    reopen();
    auto raw = rawConnection();
    EXPECT_EQ(count(*raw, "SELECT COUNT(*) FROM journal_catalog_entries;"), 1);
    // The query has no filter, so it would also show categories left behind by the removed journal
    // or by the old version of the kept one.
    EXPECT_EQ(text(*raw, "SELECT group_concat(category) FROM journal_catalog_entry_categories;"), "Physics");
    EXPECT_EQ(text(*raw, "SELECT fingerprint FROM journal_catalog_import_state;"), "journal-fingerprint-2");
    EXPECT_EQ(topics().loads, topicLoads);
}

TEST_F(CatalogSeedingTest, TableContentsDecideAReimport) {
    reopen();
    {
        auto raw = rawConnection();
        raw->execute(
            "DELETE FROM journal_catalog_entries WHERE id = 'scie:0028-0836';"); // one row: no re-import
        raw->execute("DELETE FROM topic_catalog_entries WHERE id = 'T10002';");  // any row: re-import
    }
    reopen();
    {
        auto raw = rawConnection();
        // Journals stay at one row because a table that is merely short is not refilled, while the
        // deleted topic is back.
        EXPECT_EQ(count(*raw, "SELECT COUNT(*) FROM journal_catalog_entries;"), 1);
        EXPECT_EQ(count(*raw, "SELECT COUNT(*) FROM topic_catalog_entries;"), 2);
        raw->execute("DELETE FROM journal_catalog_entries;");
        // The table holds 2 topics but the state now claims 5; that mismatch alone must cause the
        // import, which writes 2 back.
        raw->execute("UPDATE topic_catalog_import_state SET row_count = 5;");
    }
    const int topicLoads = topics().loads;
    reopen();
    auto raw = rawConnection();
    EXPECT_EQ(count(*raw, "SELECT COUNT(*) FROM journal_catalog_entries;"), 2);
    EXPECT_EQ(count(*raw, "SELECT row_count FROM topic_catalog_import_state;"), 2);
    EXPECT_EQ(topics().loads, topicLoads + 1);
}

TEST_F(CatalogSeedingTest, RepeatedIDsKeepTheFirstRowAndOpeningSucceeds) {
    // A copy taken before the extra category is added below, so the two entries share an id but
    // differ in title and categories.
    auto repeat = journals().payload.entries.front();
    repeat.title = "Nature (repeat)";
    repeat.categories = {"Biology", "Biology"};
    journals().payload.entries.push_back(repeat);
    journals().payload.entries.front().categories.push_back("Biology"); // a category listed twice
    auto topicRepeat = topics().payload.entries.front();
    topicRepeat.topicName = "Other";
    topics().payload.entries.push_back(topicRepeat);
    reopen();
    auto raw = rawConnection();
    EXPECT_EQ(count(*raw, "SELECT COUNT(*) FROM journal_catalog_entries;"), 2);
    EXPECT_EQ(text(*raw, "SELECT title FROM journal_catalog_entries WHERE id = 'scie:0028-0836';"), "Nature");
    // The first entry lists three categories, two of them "Biology", which leaves two rows. The
    // repeat adds none, and the other journal has no categories.
    EXPECT_EQ(count(*raw, "SELECT COUNT(*) FROM journal_catalog_entry_categories;"), 2);
    EXPECT_EQ(count(*raw, "SELECT COUNT(*) FROM topic_catalog_entries;"), 2);
    EXPECT_EQ(count(*raw, "SELECT row_count FROM topic_catalog_import_state;"), 2);
    // The recorded counts match the table, so the next opening does not re-import.
    const int topicLoads = topics().loads;
    reopen();
    EXPECT_EQ(topics().loads, topicLoads);
}

TEST_F(CatalogSeedingTest, EmptyPayloadsBehaveAsRecorded) {
    // The values are the entries, the fingerprint and the row count. The fingerprint stays the
    // same for both openings, so it gives no reason to import again.
    journals().payload = {{}, "empty", 0};
    topics().payload = {{}, "empty", 0};
    reopen();
    const int journalLoads = journals().loads;
    const int topicLoads = topics().loads;
    reopen();
    // An empty journal table always asks again; an empty topic import matches its counts.
    EXPECT_EQ(journals().loads, journalLoads + 1);
    EXPECT_EQ(topics().loads, topicLoads);
}

TEST_F(CatalogSeedingTest, FailedImportKeepsThePreviousCatalogue) {
    reopen();
    auto broken = journals().payload.entries.front();
    broken.id = "scie:broken";
    journals().payload.entries = {broken};
    journals().payload.fingerprint = "journal-fingerprint-3";
    {
        // The trigger refuses inserts but not deletes, so an import that clears the table first
        // must also undo that when it fails.
        auto raw = rawConnection();
        raw->execute("CREATE TRIGGER block_catalog BEFORE INSERT ON journal_catalog_entries BEGIN SELECT "
                     "RAISE(ABORT, 'blocked'); END;");
    }
    EXPECT_THROW(reopen(), AppError);
    auto raw = rawConnection();
    EXPECT_EQ(count(*raw, "SELECT COUNT(*) FROM journal_catalog_entries;"), 2);
    // The old fingerprint has to survive with the old rows; the new one would mark the failed
    // import as done.
    EXPECT_EQ(text(*raw, "SELECT fingerprint FROM journal_catalog_import_state;"), "journal-fingerprint-1");
}

} // namespace
} // namespace vellicor
