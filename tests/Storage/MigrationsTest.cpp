/*
 * Takes files at older schema versions through the real opening and checks both the resulting data
 * and the migration ledger. One fixture writes a version 6 file by hand, the other opens a current
 * database and takes version 26 back out of it. The tests then open the file again, which runs the
 * versions absent from the ledger, and look at the result through a raw connection. Triggers that
 * abort updates make chosen steps fail, which shows the difference between a plain migration,
 * whose earlier statements stay, and a transactional one, which leaves nothing.
 */
#include "DatabaseTestSupport.h"

#include "Domain/ReportStructure.h"
#include "Domain/TrackingJudgment.h"
#include "Platform/AppError.h"
#include "Platform/Json.h"
#include "Storage/Internal/DatabaseSchema.h"

#include <gtest/gtest.h>

namespace vellicor {
namespace {

using test::DatabaseTest;

// A file as the application wrote it at schema version 6: single tables
// without the columns later versions added, ledger rows 1 to 6.
constexpr const char* version6Layout[] = {
    "CREATE TABLE settings (key TEXT PRIMARY KEY, value TEXT NOT NULL, updated_at TEXT NOT NULL);",
    "CREATE TABLE workflows (id TEXT PRIMARY KEY, name TEXT NOT NULL, research_profile TEXT NOT NULL, "
    "fetch_schedule "
    "TEXT NOT NULL, digest_schedule TEXT NOT NULL, batch_size INTEGER NOT NULL, created_at TEXT NOT NULL, "
    "updated_at "
    "TEXT NOT NULL);",
    "CREATE TABLE journal_sources (id TEXT PRIMARY KEY, workflow_id TEXT NOT NULL, issn TEXT NOT NULL, "
    "journal_title "
    "TEXT, source_kind TEXT NOT NULL DEFAULT 'manual', source_index TEXT, selected_category TEXT, "
    "identifier_kind "
    "TEXT NOT NULL DEFAULT 'issn', eissn TEXT, enabled INTEGER NOT NULL, created_at TEXT NOT NULL, "
    "updated_at TEXT "
    "NOT NULL, UNIQUE(workflow_id, issn), FOREIGN KEY(workflow_id) REFERENCES workflows(id) ON DELETE "
    "CASCADE);",
    "CREATE TABLE llm_profiles (id TEXT PRIMARY KEY, workflow_id TEXT NOT NULL, provider TEXT NOT NULL, "
    "model TEXT "
    "NOT NULL, base_url TEXT, api_key_ref TEXT NOT NULL, temperature REAL NOT NULL, max_tokens INTEGER NOT "
    "NULL, "
    "enabled INTEGER NOT NULL, created_at TEXT NOT NULL, updated_at TEXT NOT NULL);",
    "CREATE TABLE papers (id INTEGER PRIMARY KEY AUTOINCREMENT, workflow_id TEXT NOT NULL, openalex_id TEXT "
    "NOT "
    "NULL, issn TEXT NOT NULL, journal TEXT, title TEXT NOT NULL, authors TEXT, abstract TEXT NOT NULL, url "
    "TEXT NOT "
    "NULL, doi TEXT, publication_date TEXT, publication_year INTEGER, first_seen_at TEXT NOT NULL, "
    "last_seen_at TEXT "
    "NOT NULL, state TEXT NOT NULL, pushed_at TEXT, last_error TEXT, created_at TEXT NOT NULL, updated_at "
    "TEXT NOT "
    "NULL);",
    "CREATE TABLE reports (id INTEGER PRIMARY KEY AUTOINCREMENT, workflow_id TEXT NOT NULL, report_date TEXT "
    "NOT "
    "NULL, title TEXT NOT NULL, markdown TEXT NOT NULL, html TEXT NOT NULL, pdf_path TEXT, created_at TEXT "
    "NOT NULL);",
    "CREATE TABLE report_entries (id INTEGER PRIMARY KEY AUTOINCREMENT, report_id INTEGER NOT NULL, paper_id "
    "INTEGER "
    "NOT NULL, position INTEGER NOT NULL, short_hook TEXT NOT NULL, apa_citation TEXT NOT NULL, "
    "abstract_translation "
    "TEXT NOT NULL, plain_explanation TEXT NOT NULL, relevance_status TEXT NOT NULL, relevance_text TEXT NOT "
    "NULL);",
    "CREATE TABLE runs (id INTEGER PRIMARY KEY AUTOINCREMENT, workflow_id TEXT NOT NULL, kind TEXT NOT NULL, "
    "started_at TEXT NOT NULL, finished_at TEXT, status TEXT NOT NULL, stats_json TEXT, error_message TEXT);",
    "CREATE TABLE workflow_zotero_settings (workflow_id TEXT PRIMARY KEY, enabled INTEGER NOT NULL, "
    "target_tree_view_id TEXT NOT NULL, target_name TEXT NOT NULL, library_name TEXT NOT NULL, updated_at "
    "TEXT NOT "
    "NULL);",
    "CREATE TABLE schema_migrations (version INTEGER PRIMARY KEY, applied_at TEXT NOT NULL);",
    "INSERT INTO schema_migrations VALUES (1, '2024-01-01T00:00:00.000Z'), (2, '2024-01-01T00:00:00.000Z'), "
    "(3, "
    "'2024-01-01T00:00:00.000Z'), (4, '2024-01-01T00:00:00.000Z'), ('5', '2024-01-01T00:00:00.000Z'), (6, "
    "'2024-01-01T00:00:00.000Z');",
    "INSERT INTO workflows VALUES ('W1', '默认工作流', '  机器学习，公共卫生  ', "
    "'{\"hour\":6,\"intervalDays\":7,\"isEnabled\":true,\"minute\":0}', "
    "'{\"hour\":18,\"isEnabled\":true,\"minute\":0,\"weekdays\":[2,3,4,5,6]}', 5, "
    "'2024-01-01T00:00:00.000Z', "
    "'2024-01-01T00:00:00.000Z');",
    "INSERT INTO llm_profiles VALUES ('P1', 'W1', 'deepseek', 'deepseek-chat', NULL, 'shared.deepseek', 0.2, "
    "1600, "
    "1, '2024-01-01T00:00:00.000Z', '2024-01-01T00:00:00.000Z');",
    "INSERT INTO papers (id, workflow_id, openalex_id, issn, journal, title, authors, abstract, url, doi, "
    "first_seen_at, last_seen_at, state, created_at, updated_at) VALUES (7, 'W1', 'W100', '0028-0836', "
    "'Nature', "
    "'A paper', 'Ada', 'The abstract.', 'https://example.org/a', '10.1/a', '2024-01-01T00:00:00.000Z', "
    "'2024-01-01T00:00:00.000Z', 'delivered', '2024-01-01T00:00:00.000Z', '2024-01-01T00:00:00.000Z');",
    "INSERT INTO reports (id, workflow_id, report_date, title, markdown, html, created_at) VALUES (3, 'W1', "
    "'2024-01-02', '2024-01-02论文推送', '# r', '<p>r</p>', '2024-01-02T00:00:00.000Z');",
    "INSERT INTO report_entries (report_id, paper_id, position, short_hook, apa_citation, "
    "abstract_translation, "
    "plain_explanation, relevance_status, relevance_text) VALUES (3, 7, 0, 'h', 'c', 't', 'e', 'relevant', "
    "'r'), "
    "(3, 0, 1, 'h', 'c', 't', 'e', 'relevant', 'r'), (99, 0, 0, 'h', 'c', 't', 'e', 'relevant', 'r');",
};

class MigrationsTest : public DatabaseTest {
protected:
    // Replays the statements in order, tables first, and closes the connection on return so that
    // the application opens a finished file.
    void writeVersion6File() const {
        SQLiteDatabase database(paths().databasePath);
        for (const char* statement : version6Layout) {
            database.execute(statement);
        }
    }

    // A current file brought back to version 25: the version 26 objects are
    // removed and its ledger row forgotten.
    void writeVersion25File() {
        { auto database = openDatabase(); }
        // The application's database is closed before this connection changes the tables, so no
        // open service holds on to the newer layout.
        auto raw = rawConnection();
        raw->execute("DROP TABLE workflow_tracking_topics;");
        raw->execute("ALTER TABLE papers DROP COLUMN tracking_recommendation;");
        raw->execute("ALTER TABLE report_entries DROP COLUMN tracking_recommendation;");
        // The ledger alone decides what runs. If this row stayed, the next opening would take
        // version 26 as applied and never recreate the objects dropped above.
        raw->execute("DELETE FROM schema_migrations WHERE version = 26;");
    }
};

// Checks the back-fills in version order; many of them read columns that an earlier version added,
// so the final values also prove that the order was kept.
TEST_F(MigrationsTest, Version6FileIsBroughtUpToDateWithItsBackfills) {
    writeVersion6File();
    { auto database = openDatabase(); }
    auto raw = rawConnection();

    auto versions = DatabaseSchema::schemaVersions(*raw);
    EXPECT_TRUE(versions.contains(26));
    // The ledger may have gaps: version 7 is neither run nor recorded, so code must not assume
    // that every lower number is present.
    EXPECT_FALSE(versions.contains(7));
    // The file came with six ledger rows, so this opening added 18.
    EXPECT_EQ(count(*raw, "SELECT COUNT(*) FROM schema_migrations;"), 24);

    // 8: entries copy their paper's data; an entry without a paper stays empty.
    EXPECT_EQ(text(*raw, "SELECT paper_title FROM report_entries WHERE paper_id = 7;"), "A paper");
    // The entry had no journal column before; the value comes from paper 7 through the entry's
    // paper id.
    EXPECT_EQ(text(*raw, "SELECT journal FROM report_entries WHERE paper_id = 7;"), "Nature");
    // The second entry points at paper 0, which does not exist, so the copied title stays NULL
    // instead of becoming empty text.
    EXPECT_EQ(text(*raw, "SELECT paper_title FROM report_entries WHERE report_id = 3 AND paper_id = 0;"),
              std::nullopt);
    // 9: the topics column came with "[]", so topics stay empty and the profile is trimmed.
    EXPECT_EQ(text(*raw, "SELECT research_topics_json FROM workflows;"), "[]");
    // Only the spaces around the text are removed. The full-width comma inside stays, unlike in
    // the import of the single-workflow layout, where it is replaced.
    EXPECT_EQ(text(*raw, "SELECT research_profile FROM workflows;"), "机器学习，公共卫生");
    EXPECT_EQ(text(*raw, "SELECT report_structure_json FROM workflows;"),
              encodeJSON(ReportStructure::defaultStructure()));
    // The finished report gets the legacy structure, while its workflow gets the current default,
    // so the two differ after the same migration.
    EXPECT_EQ(text(*raw, "SELECT report_structure_json FROM reports;"),
              encodeJSON(ReportStructure::legacyDefault()));
    // Like the title, the abstract is copied into the entry, so the entry can be shown without a
    // look at the paper.
    EXPECT_EQ(text(*raw, "SELECT original_abstract FROM report_entries WHERE paper_id = 7;"),
              "The abstract.");
    // 11 and 12: the profile gets priority 0 and the abstract purpose.
    EXPECT_EQ(count(*raw, "SELECT priority FROM llm_profiles;"), 0);
    // The version 6 profile had no purpose, and the existing row has to receive one, since adding
    // the column alone would not choose it.
    EXPECT_EQ(text(*raw, "SELECT purpose FROM llm_profiles;"), "abstract_analysis");
    EXPECT_EQ(text(*raw, "SELECT full_text_status FROM papers;"), "unchecked");
    // 13: entries of an existing report take its structure; an orphan entry
    // takes the legacy module list.
    EXPECT_EQ(
        text(*raw, "SELECT entry_modules_json FROM report_entries WHERE report_id = 3 AND paper_id = 7;"),
        encodeJSON(ReportStructure::legacyDefault()));
    // Report 99 does not exist, so there is no structure to inherit. The normalised list of the
    // enabled legacy modules is stored instead of a whole structure.
    EXPECT_EQ(text(*raw, "SELECT entry_modules_json FROM report_entries WHERE report_id = 99;"),
              encodeJSON(ReportStructure::normalize(ReportStructure::legacyDefault().enabledModules)));
    // 14: the full-text structure defaults.
    EXPECT_EQ(text(*raw, "SELECT full_text_report_structure_json FROM workflows;"),
              encodeJSON(ReportStructure::fullTextDefault()));
    // 17/18: the sync table exists with only the collection index.
    EXPECT_EQ(count(*raw, "SELECT COUNT(*) FROM sqlite_master WHERE name LIKE 'idx_zotero_library_syncs%';"),
              1);
    // The Zotero table was already in the file, so this column had to be added to it rather than
    // come with a newly created table.
    EXPECT_TRUE(DatabaseSchema::existingColumnNames("workflow_zotero_settings", *raw)
                    .contains("sync_collection_path"));
    // The seeding completed the workflow's rows.
    EXPECT_EQ(count(*raw, "SELECT COUNT(*) FROM output_configs WHERE workflow_id = 'W1';"), 4);
}

// A plain migration is not undone when it fails halfway. Its statements must therefore tolerate a
// second run over columns that already exist.
TEST_F(MigrationsTest, FailedPlainMigrationKeepsItsStatementsAndRunsAgainNextTime) {
    writeVersion6File();
    {
        // The trigger is planted in the version 6 file before the application sees it, so the
        // versions up to 11 can still pass.
        SQLiteDatabase database(paths().databasePath);
        // Version 12 adds its columns, then back-fills profiles; this makes the back-fill fail.
        database.execute("CREATE TRIGGER block_profiles BEFORE UPDATE ON llm_profiles BEGIN SELECT "
                         "RAISE(ABORT, 'blocked'); END;");
    }
    // A plain throw check would not be enough here, because the kind and the text of the error are
    // examined as well.
    try {
        openDatabase();
        // Reached only if opening succeeds; it ends the test, since the checks below would make no
        // sense then.
        FAIL() << "opening should fail";
    } catch (const AppError& error) {
        EXPECT_EQ(error.kind(), AppError::Kind::database);
        // The message carries the text raised by the trigger and, in the next check, the statement
        // that failed, so the error can be traced to one step.
        EXPECT_NE(error.message().find("blocked"), std::string::npos);
        EXPECT_NE(error.message().find("UPDATE llm_profiles SET purpose"), std::string::npos);
    }
    {
        auto raw = rawConnection();
        const auto versions = DatabaseSchema::schemaVersions(*raw);
        // Each version is recorded once it has finished: 11 is in the ledger and 12 is not,
        // although part of 12 has run.
        EXPECT_TRUE(versions.contains(11));
        EXPECT_FALSE(versions.contains(12));
        // Versions after the failed one are not tried, because they may rely on what it would have
        // added.
        EXPECT_FALSE(versions.contains(13));
        // This column belongs to version 12 and was added before its back-fill failed, so it
        // remains although the ledger does not list the version.
        EXPECT_TRUE(DatabaseSchema::existingColumnNames("papers", *raw).contains("full_text_status"));
        EXPECT_FALSE(
            DatabaseSchema::existingColumnNames("report_entries", *raw).contains("entry_modules_json"));
        // With the trigger gone, the next opening meets the half-changed file and has to finish
        // version 12 from there.
        raw->execute("DROP TRIGGER block_profiles;");
    }
    { auto database = openDatabase(); }
    auto raw = rawConnection();
    EXPECT_TRUE(DatabaseSchema::schemaVersions(*raw).contains(26));
    // Version 13 adds this column, so its presence shows that the run went on past the version
    // that had failed.
    EXPECT_TRUE(DatabaseSchema::existingColumnNames("report_entries", *raw).contains("entry_modules_json"));
}

// Sets up receipts around the two rules of version 26: which judgment becomes a paper's
// recommendation, and which receipts count as part of an import run.
TEST_F(MigrationsTest, Version25FileGetsBindingsRecommendationsAndImportRuns) {
    writeVersion25File();
    {
        auto raw = rawConnection();
        // The seeded workflow has a generated id, which the rows below need as their owner.
        const auto workflowID = *text(*raw, "SELECT id FROM workflows;");
        // The second workflow copies the first with a new id and name, so each required column
        // gets a valid value. The select has no condition and adds just one row because only one
        // workflow exists yet.
        raw->execute(
            "INSERT INTO workflows (id, name, research_profile, research_topics_json, report_structure_json, "
            "full_text_report_structure_json, fetch_schedule, digest_schedule, batch_size, created_at, "
            "updated_at) SELECT 'W2', 'second', research_profile, research_topics_json, "
            "report_structure_json, full_text_report_structure_json, fetch_schedule, digest_schedule, "
            "batch_size, created_at, updated_at FROM workflows;");
        const char* paper =
            "INSERT INTO papers (id, workflow_id, openalex_id, issn, title, abstract, url, "
            "first_seen_at, last_seen_at, state, created_at, updated_at) VALUES (?, ?, ?, 'x', 't', "
            "'a', 'u', ?, ?, 'queued', ?, ?);";
        // Papers 1 and 2 are first seen five seconds apart and paper 3 an hour later. Receipt
        // times are measured against these moments.
        for (const auto& [id, seen] :
             std::vector<std::pair<int, const char*>>{{1, "2024-05-01T08:00:00.000Z"},
                                                      {2, "2024-05-01T08:00:05.000Z"},
                                                      {3, "2024-05-01T09:00:00.000Z"}}) {
            // One moment fills four columns: first seen, last seen, created and updated.
            raw->execute(paper, {id, workflowID, "W" + std::to_string(id), seen, seen, seen, seen});
        }
        // Builds stored judgments that differ only in category and reason; the fixed evidence text
        // turns up again in the expected recommendations.
        const auto judgment = [](const char* category, const char* reason) {
            return encodeJSON(TrackingJudgment{category, reason, {"证据"}, ""});
        };
        // The values go in by column position, without names, so their order must match the table:
        // the workflow is the fourth, the paper the fifth and the import time the last.
        const char* receipt = "INSERT INTO tracking_library_receipts VALUES (?, ?, ?, ?, ?, ?, ?, ?);";
        // Paper 1: two receipts; the later one (by imported_at) wins.
        raw->execute(receipt, {"acct", 1, "topicA", workflowID, 1, "run-1", judgment("useful", "早"),
                               "2024-05-01T08:00:01.000Z"});
        // One second later than the receipt above, and with another category and reason, so the
        // result shows which of the two was used.
        raw->execute(receipt, {"acct", 2, "topicA", workflowID, 1, "run-1", judgment("direct", "晚"),
                               "2024-05-01T08:00:02.000Z"});
        // Paper 2 within ten seconds; paper 3 imported eleven seconds after it was first seen.
        raw->execute(receipt, {"acct", 3, "topicA", workflowID, 2, "run-1", judgment("direct", "二"),
                               "2024-05-01T08:00:06.000Z"});
        // 09:00:11 is eleven seconds after paper 3 was first seen at 09:00:00, just beyond the ten
        // that still count as the same import.
        raw->execute(receipt, {"acct", 4, "topicA", workflowID, 3, "run-2", judgment("direct", "三"),
                               "2024-05-01T09:00:11.000Z"});
        // The same topic bound to a second workflow, and an unreadable judgment.
        raw->execute(receipt,
                     {"acct", 5, "topicA", "W2", 3, "run-3", "not json", "2024-05-01T09:00:01.000Z"});
    }
    { auto database = openDatabase(); }
    auto raw = rawConnection();
    EXPECT_TRUE(DatabaseSchema::schemaVersions(*raw).contains(26));
    // Five receipts share one account and one topic but name two workflows. The topic still ends
    // up bound to a single workflow.
    EXPECT_EQ(count(*raw, "SELECT COUNT(*) FROM workflow_tracking_topics;"), 1);
    // The category is turned into its label and followed by the reason; the evidence comes after a
    // blank line. The reason is the one from 08:00:02, not from 08:00:01.
    EXPECT_EQ(text(*raw, "SELECT tracking_recommendation FROM papers WHERE id = 1;"),
              "直接相关：晚\n\n原文依据：证据");
    // The ten-second window limits import runs only: paper 3 gets its recommendation from the
    // receipt that is too late to form a run.
    EXPECT_EQ(text(*raw, "SELECT tracking_recommendation FROM papers WHERE id = 3;"),
              "直接相关：三\n\n原文依据：证据");
    // One import run: run-1 with papers 1 and 2. run-2 lies outside the window;
    // run-3's receipt has an unreadable judgment but still counts for its run.
    const auto runs =
        raw->query("SELECT workflow_id, started_at, finished_at, status, stats_json FROM runs WHERE kind "
                   "= 'tracking_import' ORDER BY workflow_id;");
    // Stops the test on a wrong count, since the rows are indexed below. The two are run-1 of the
    // first workflow and run-3 of W2, and index 0 relies on the generated id sorting before W2.
    ASSERT_EQ(runs.size(), 2u);
    // Start and finish come from when the papers were first seen, 08:00:00 and 08:00:05, not from
    // the receipts, which lie between 08:00:01 and 08:00:06.
    EXPECT_EQ(runs[0].at("started_at").stringValue(), "2024-05-01T08:00:00.000Z");
    EXPECT_EQ(runs[0].at("finished_at").stringValue(), "2024-05-01T08:00:05.000Z");
    EXPECT_EQ(runs[0].at("status").stringValue(), "succeeded");
    const auto stats = decodeJSON<Json>(*runs[0].at("stats_json").stringValue());
    // Has to hold before the value is dereferenced, as unreadable statistics would decode to
    // nothing.
    ASSERT_TRUE(stats);
    // run-1 has three receipts but only two papers, so papers are counted and not receipts.
    EXPECT_EQ((*stats)["insertedCount"], 2);
    EXPECT_EQ((*stats)["fetchedWorkCount"], 2);
    EXPECT_EQ(runs[1].at("workflow_id").stringValue(), "W2");
}

// Version 26 runs in a transaction, and SQLite also rolls back table and column changes. A failure
// must therefore return the file to version 25 as a whole.
TEST_F(MigrationsTest, FailedTransactionalMigrationLeavesNothingBehind) {
    writeVersion25File();
    {
        auto raw = rawConnection();
        const auto workflowID = *text(*raw, "SELECT id FROM workflows;");
        // A paper with a receipt one second after it was first seen gives version 26 both a
        // recommendation to store and an import run to create.
        raw->execute(
            "INSERT INTO papers (id, workflow_id, openalex_id, issn, title, abstract, url, first_seen_at, "
            "last_seen_at, state, created_at, updated_at) VALUES (1, ?, 'W1', 'x', 't', 'a', 'u', "
            "'2024-05-01T08:00:00.000Z', '2024-05-01T08:00:00.000Z', 'queued', '2024-05-01T08:00:00.000Z', "
            "'2024-05-01T08:00:00.000Z');",
            {workflowID});
        raw->execute("INSERT INTO tracking_library_receipts VALUES ('acct', 1, 'topic', ?, 1, 'run', ?, "
                     "'2024-05-01T08:00:01.000Z');",
                     {workflowID, encodeJSON(TrackingJudgment{"direct", "r", {}, ""})});
        // Storing the recommendation is an update of papers, so this aborts the migration at a
        // point where its new column is needed and already there.
        raw->execute(
            "CREATE TRIGGER block_papers BEFORE UPDATE ON papers BEGIN SELECT RAISE(ABORT, 'blocked'); END;");
    }
    EXPECT_THROW(openDatabase(), AppError);
    auto raw = rawConnection();
    // Without the ledger row a later opening would try the version again from the start.
    EXPECT_FALSE(DatabaseSchema::schemaVersions(*raw).contains(26));
    EXPECT_FALSE(DatabaseSchema::existingTableNames(*raw).contains("workflow_tracking_topics"));
    // The update that failed writes to this very column, so it had been added and was taken away
    // again by the rollback.
    EXPECT_FALSE(DatabaseSchema::existingColumnNames("papers", *raw).contains("tracking_recommendation"));
    // No import run may be left behind for recommendations that were not stored.
    EXPECT_EQ(count(*raw, "SELECT COUNT(*) FROM runs;"), 0);
}

// Covers two decisions made on opening: whether a file counts as new, and whether the ledger
// leaves anything to do.
TEST_F(MigrationsTest, LedgerReadingAndFileClassification) {
    // A file holding only unrelated tables is new: they stay untouched.
    {
        // The file exists and is not empty, so its mere presence must not make it count as an old
        // application database.
        SQLiteDatabase database(paths().databasePath);
        database.execute("CREATE TABLE notes (body TEXT);");
        database.execute("INSERT INTO notes VALUES ('keep');");
    }
    { auto database = openDatabase(); }
    auto raw = rawConnection();
    EXPECT_EQ(text(*raw, "SELECT body FROM notes;"), "keep");
    // The application's own tables were created beside the foreign one, and seeding added the
    // first workflow.
    EXPECT_EQ(count(*raw, "SELECT COUNT(*) FROM workflows;"), 1);
    // A ledger that already holds everything runs nothing and adds nothing.
    raw->execute("INSERT INTO schema_migrations VALUES (99, 'x');");
    // Taken after adding the row for 99, a number above the versions used here. The later opening
    // must neither reject nor remove it.
    const auto rowsBefore = count(*raw, "SELECT COUNT(*) FROM schema_migrations;");
    // Closes this connection so that the next opening has the file to itself; the pointer is
    // filled again afterwards.
    raw.reset();
    { auto database = openDatabase(); }
    raw = rawConnection();
    // An equal count means that no migration was recorded a second time and the extra row is still
    // there.
    EXPECT_EQ(count(*raw, "SELECT COUNT(*) FROM schema_migrations;"), rowsBefore);
}

} // namespace
} // namespace vellicor
