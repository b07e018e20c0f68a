/*
 * Builds a database file in the single-workflow layout with plain SQL, opens it as the application
 * does and checks what the import made of it. The rows include gaps, odd spellings and broken
 * JSON, so the checks show which values are carried over, replaced by defaults or skipped. The
 * file has to be written completely and its connection closed before the opening that imports it.
 * Other tests cover a repeated opening, a failing import that must leave the file unchanged, and a
 * file with only some of the tables.
 */
#include "DatabaseTestSupport.h"

#include "Domain/AppSettings.h"
#include "Domain/DailySchedule.h"
#include "Domain/FetchSchedule.h"
#include "Domain/ReportStructure.h"
#include "Platform/AppError.h"
#include "Platform/Json.h"
#include "Storage/Internal/DatabaseSchema.h"
#include "Storage/Internal/SettingsStatements.h"

#include <gtest/gtest.h>

namespace vellicor {
namespace {

using test::DatabaseTest;

// The single-workflow layout of older versions: no workflow column anywhere,
// configuration in key/value settings, and run ids that may be missing.
constexpr const char* legacyLayout[] = {
    "CREATE TABLE settings (key TEXT PRIMARY KEY, value TEXT NOT NULL, updated_at TEXT NOT NULL);",
    "CREATE TABLE journal_sources (id TEXT PRIMARY KEY, issn TEXT NOT NULL UNIQUE, enabled INTEGER NOT NULL, "
    "created_at TEXT NOT NULL, updated_at TEXT NOT NULL);",
    "CREATE TABLE llm_profiles (id TEXT PRIMARY KEY, provider TEXT, model TEXT, base_url TEXT, api_key_ref "
    "TEXT, "
    "temperature REAL, max_tokens INTEGER, enabled INTEGER, created_at TEXT, updated_at TEXT);",
    "CREATE TABLE output_configs (id TEXT PRIMARY KEY, kind TEXT NOT NULL, enabled INTEGER NOT NULL, "
    "config_json "
    "TEXT NOT NULL, created_at TEXT NOT NULL, updated_at TEXT NOT NULL);",
    "CREATE TABLE papers (id INTEGER PRIMARY KEY AUTOINCREMENT, openalex_id TEXT, issn TEXT, journal TEXT, "
    "title "
    "TEXT, authors TEXT, abstract TEXT, url TEXT, doi TEXT, publication_date TEXT, publication_year INTEGER, "
    "first_seen_at TEXT, last_seen_at TEXT, state TEXT, pushed_at TEXT, last_error TEXT, created_at TEXT, "
    "updated_at "
    "TEXT);",
    "CREATE TABLE reports (id INTEGER PRIMARY KEY AUTOINCREMENT, report_date TEXT NOT NULL, title TEXT NOT "
    "NULL, "
    "markdown TEXT NOT NULL, html TEXT NOT NULL, pdf_path TEXT, created_at TEXT NOT NULL);",
    "CREATE TABLE report_entries (id INTEGER PRIMARY KEY AUTOINCREMENT, report_id INTEGER NOT NULL "
    "REFERENCES "
    "reports(id), paper_id INTEGER NOT NULL REFERENCES papers(id), position INTEGER NOT NULL, short_hook "
    "TEXT NOT "
    "NULL, apa_citation TEXT NOT NULL, abstract_translation TEXT NOT NULL, plain_explanation TEXT NOT NULL, "
    "relevance_status TEXT NOT NULL, relevance_text TEXT NOT NULL);",
    "CREATE TABLE runs (id INTEGER, kind TEXT, started_at TEXT, finished_at TEXT, status TEXT, stats_json "
    "TEXT, "
    "error_message TEXT);",
    "CREATE TABLE deliveries (id INTEGER PRIMARY KEY AUTOINCREMENT, report_id INTEGER NOT NULL, output_kind "
    "TEXT "
    "NOT NULL, started_at TEXT NOT NULL, finished_at TEXT, status TEXT NOT NULL, detail_json TEXT, "
    "error_message "
    "TEXT);",
    "CREATE TABLE schema_migrations (version INTEGER PRIMARY KEY, applied_at TEXT NOT NULL);",
    "INSERT INTO settings VALUES ('research_profile', '因果推断，机器学习', 'x'), ('launch_at_login', "
    "'true', 'x'), "
    "('onboarding_completed', 'TRUE', 'x'), ('batch_size', '-3', 'x'), ('fetch_schedule', '{\"broken\":', "
    "'x');",
    "INSERT INTO journal_sources VALUES ('J1', '0028-0836', 1, '2023-01-01T00:00:00.000Z', "
    "'2023-01-01T00:00:00.000Z'), ('J2', '1476-4687', 0, '2023-01-01T00:00:00.000Z', "
    "'2023-01-01T00:00:00.000Z');",
    "INSERT INTO llm_profiles (id, provider, model, api_key_ref, enabled) VALUES ('P1', 'deepseek', "
    "'deepseek-chat', "
    "'shared.deepseek', 1), ('P2', 'openai', 'gpt', NULL, 1);",
    "INSERT INTO output_configs VALUES ('O1', 'pdf', 1, '{\"directoryPath\":\"\\/old\"}', "
    "'2023-01-01T00:00:00.000Z', '2023-01-01T00:00:00.000Z');",
    "INSERT INTO papers (id, openalex_id, issn, title, abstract, url, first_seen_at) VALUES (5, 'W5', "
    "'0028-0836', "
    "'Kept', 'Abstract', 'https://example.org/5', '2023-02-01T00:00:00.000Z'), (6, 'W6', '0028-0836', 'No "
    "abstract', "
    "NULL, 'https://example.org/6', '2023-02-01T00:00:00.000Z');",
    "INSERT INTO reports VALUES (3, '2023-02-02', '2023-02-02论文推送', '# r', '<p>r</p>', '/old/r.pdf', "
    "'2023-02-02T00:00:00.000Z');",
    "INSERT INTO report_entries (report_id, paper_id, position, short_hook, apa_citation, "
    "abstract_translation, "
    "plain_explanation, relevance_status, relevance_text) VALUES (3, 5, 0, 'h', 'c', 't', 'e', 'relevant', "
    "'r'), (3, "
    "6, 1, 'h', 'c', 't', 'e', 'relevant', 'r');",
    "INSERT INTO runs VALUES (NULL, 'fetch', '2023-02-01T00:00:00.000Z', NULL, 'succeeded', NULL, NULL), "
    "(NULL, "
    "'digest', '2023-02-02T00:00:00.000Z', NULL, 'failed', NULL, 'x'), (9, 'fetch', NULL, NULL, 'succeeded', "
    "NULL, "
    "NULL);",
    "INSERT INTO deliveries (report_id, output_kind, started_at, status) VALUES (3, 'pdf', "
    "'2023-02-02T00:00:00.000Z', 'succeeded');",
    "INSERT INTO schema_migrations VALUES (1, 'x');",
};

class LegacyImportTest : public DatabaseTest {
protected:
    // Writes through a plain connection that closes on return, so the application later meets a
    // finished file. With brokenSources the data is the same, but the import cannot succeed.
    void writeLegacyFile(bool brokenSources = false) const {
        SQLiteDatabase database(paths().databasePath);
        // The order of the array matters: tables come before their rows, and reports and papers
        // before the entries that refer to them.
        for (const char* statement : legacyLayout) {
            database.execute(statement);
        }
        if (brokenSources) {
            // A sources table without its enabled column makes the copy fail.
            database.execute("ALTER TABLE journal_sources DROP COLUMN enabled;");
        }
    }
};

TEST_F(LegacyImportTest, ImportsEverythingIntoOneWorkflow) {
    writeLegacyFile();
    { openDatabase(); }
    auto raw = rawConnection();

    EXPECT_EQ(count(*raw, "SELECT COUNT(*) FROM workflows;"), 1);
    // The id is created during the import, so it has to be read back before other rows can be
    // matched to it. The dereference needs the one workflow to exist.
    const auto workflowID = *text(*raw, "SELECT id FROM workflows;");
    EXPECT_EQ(text(*raw, "SELECT name FROM workflows;"), "默认工作流");
    // The full-width comma between the two topics has become the enumeration mark.
    EXPECT_EQ(text(*raw, "SELECT research_profile FROM workflows;"), "因果推断、机器学习");
    // The number is copied as it stands; the import does not force a negative batch size into a
    // valid range.
    EXPECT_EQ(count(*raw, "SELECT batch_size FROM workflows;"), -3);
    // The stored schedule is JSON that breaks off after its key, so the default applies: enabled,
    // 06:00, every 7 days.
    EXPECT_EQ(decodeJSON<FetchSchedule>(*text(*raw, "SELECT fetch_schedule FROM workflows;")),
              FetchSchedule(true, 6, 0, 7));
    // The old settings hold no digest schedule at all, which leads to a default just as unreadable
    // text does.
    EXPECT_EQ(decodeJSON<DailySchedule>(*text(*raw, "SELECT digest_schedule FROM workflows;")),
              DailySchedule::digestDefault());

    const auto settings = SettingsStatements::loadAppSettings(*raw);
    EXPECT_TRUE(settings.launchAtLogin);
    // The stored text is 'TRUE', and only the lower-case spelling counts as true, as the launch
    // setting above shows.
    EXPECT_FALSE(settings.onboardingCompleted);
    // The imported workflow is also made the selected one.
    EXPECT_EQ(settings.selectedWorkflowID, workflowID);

    EXPECT_EQ(count(*raw, "SELECT COUNT(*) FROM journal_sources WHERE workflow_id = ?;", {workflowID}), 2);
    // A journal that was switched off stays off rather than being enabled by the copy.
    EXPECT_EQ(count(*raw, "SELECT enabled FROM journal_sources WHERE id = 'J2';"), 0);
    // The profile without a key reference is skipped; the other gets the defaults.
    EXPECT_EQ(count(*raw, "SELECT COUNT(*) FROM llm_profiles;"), 1);
    const auto profile = raw->query("SELECT * FROM llm_profiles;").front();
    // The old row left temperature and token limit NULL, so these are filled-in values and not
    // copied ones.
    EXPECT_EQ(profile.at("temperature"), SQLiteValue(0.2));
    EXPECT_EQ(profile.at("max_tokens"), SQLiteValue(1600));
    EXPECT_EQ(profile.at("purpose"), SQLiteValue("abstract_analysis"));
    // The old pdf output is kept; the seeding adds the three missing kinds.
    EXPECT_EQ(text(*raw, "SELECT config_json FROM output_configs WHERE id = 'O1';"),
              R"({"directoryPath":"\/old"})");
    EXPECT_EQ(count(*raw, "SELECT COUNT(*) FROM output_configs;"), 4);

    // Papers keep their numbers; a paper without an abstract is skipped.
    EXPECT_EQ(text(*raw, "SELECT state FROM papers WHERE id = 5;"), "queued");
    // Paper 6 has a NULL abstract and is left out, so only paper 5 remains.
    EXPECT_EQ(count(*raw, "SELECT COUNT(*) FROM papers;"), 1);
    EXPECT_EQ(text(*raw, "SELECT report_structure_json FROM reports WHERE id = 3;"),
              encodeJSON(ReportStructure::legacyDefault()));
    // Both entries arrive, including the one that points at the skipped paper 6, so an entry may
    // refer to a paper number that has no row.
    EXPECT_EQ(count(*raw, "SELECT COUNT(*) FROM report_entries WHERE report_id = 3;"), 2);
    EXPECT_EQ(count(*raw, "SELECT COUNT(*) FROM deliveries WHERE report_id = 3;"), 1);
    // Two runs without ids both arrive, with fresh ids; the one without a start is skipped.
    EXPECT_EQ(count(*raw, "SELECT COUNT(*) FROM runs;"), 2);
    // Counting distinct positive ids makes sure that the two NULL ids did not end up as one shared
    // number.
    EXPECT_EQ(count(*raw, "SELECT COUNT(DISTINCT id) FROM runs WHERE id > 0;"), 2);

    // The import leaves no table or index behind whose name ends in legacy.
    EXPECT_EQ(count(*raw, "SELECT COUNT(*) FROM sqlite_master WHERE name LIKE '%_legacy';"), 0);
    // After the copy the file counts as current, so the ledger must reach the newest version this
    // test knows.
    EXPECT_TRUE(DatabaseSchema::schemaVersions(*raw).contains(26));
}

TEST_F(LegacyImportTest, SecondOpeningWritesNothing) {
    writeLegacyFile();
    { openDatabase(); }
    // The dump is taken in its own scope so that the raw connection is closed before the
    // application opens the file again.
    const auto before = [&] {
        auto raw = rawConnection();
        return dump(*raw);
    }();
    { openDatabase(); }
    auto raw = rawConnection();
    // Comparing every row also catches changed timestamps or a second round of seeding, which row
    // counts of single tables would miss.
    EXPECT_EQ(dump(*raw), before);
}

TEST_F(LegacyImportTest, FailingImportLeavesTheFileByteIdenticalAndIsRetried) {
    writeLegacyFile(true);
    // Bytes rather than rows are compared, so even a change that leaves the content equal would be
    // noticed.
    const auto original = test::readFileBytes(paths().databasePath);
    // The second attempt starts from what the first left behind. It must fail in the same way,
    // which shows that a failed import is not recorded as done.
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        EXPECT_THROW(openDatabase(), AppError);
        EXPECT_EQ(test::readFileBytes(paths().databasePath), original);
    }
    {
        SQLiteDatabase database(paths().databasePath);
        // SQLite accepts a NOT NULL column on a table with rows only together with a non-null
        // default. With the column back, the same file can be imported.
        database.execute("ALTER TABLE journal_sources ADD COLUMN enabled INTEGER NOT NULL DEFAULT 1;");
    }
    { openDatabase(); }
    auto raw = rawConnection();
    // Both journals and the one usable paper arrive, so the failed attempts lost nothing and left
    // no duplicates.
    EXPECT_EQ(count(*raw, "SELECT COUNT(*) FROM journal_sources;"), 2);
    EXPECT_EQ(count(*raw, "SELECT COUNT(*) FROM papers;"), 1);
}

TEST_F(LegacyImportTest, ForeignKeysAreOnAgainAfterTheImport) {
    writeLegacyFile();
    SQLiteDatabase database(paths().databasePath);
    DatabaseSchema::migrateLegacySchema(database, DatabaseSchema::existingTableNames(database));
    EXPECT_EQ(count(database, "PRAGMA foreign_keys;"), 1);
    EXPECT_EQ(count(database, "SELECT COUNT(*) FROM workflows;"), 1);
}

// The old tables are optional: with sources, profiles, reports and runs absent, the import must
// still build a complete workflow.
TEST_F(LegacyImportTest, OnlySettingsAndPapersImport) {
    {
        SQLiteDatabase database(paths().databasePath);
        // Position 0 creates the settings table and position 4 below creates the papers table. A
        // statement inserted earlier in the array would shift both numbers.
        database.execute(legacyLayout[0]);
        database.execute(legacyLayout[4]);
        database.execute(
            "INSERT INTO papers (openalex_id, issn, title, abstract, url, state) VALUES ('W1', 'x', 't', "
            "'a', 'u', 'delivered');");
    }
    { openDatabase(); }
    auto raw = rawConnection();
    EXPECT_EQ(count(*raw, "SELECT COUNT(*) FROM workflows;"), 1);
    // A state that is present is kept; the queued default applies only where the old row has none.
    EXPECT_EQ(text(*raw, "SELECT state FROM papers;"), "delivered");
    // The settings table exists but holds no rows, so the profile becomes empty text rather than
    // NULL.
    EXPECT_EQ(text(*raw, "SELECT research_profile FROM workflows;"), "");
}

} // namespace
} // namespace vellicor
