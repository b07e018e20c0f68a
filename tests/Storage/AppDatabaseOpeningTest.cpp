/*
 * Opens the application database at the fixture's paths and then checks the file through a
 * separate raw connection, so the assertions see what was stored rather than what the opened
 * object reports. The cases follow the life of one file: first creation, an opening with nothing
 * to do, an opening that fills gaps, and openings that fail and are tried again. They share the
 * file and the catalogue sources of the fixture, whose load counters show whether a catalogue was
 * parsed. Each successful opening stands in its own braces, so the database object is gone before
 * the file is inspected or opened again.
 */
#include "DatabaseTestSupport.h"

#include "Domain/AppSettings.h"
#include "Domain/OutputConfig.h"
#include "Domain/PDFOutputSettings.h"
#include "Domain/ZoteroWorkflowSettings.h"
#include "Platform/AppError.h"
#include "Storage/Internal/DatabaseSchema.h"
#include "Storage/Internal/SettingsStatements.h"

#include <gtest/gtest.h>

namespace vellicor {
namespace {

using test::DatabaseTest;
using Names = std::set<std::string>;

class AppDatabaseOpeningTest : public DatabaseTest {};

TEST_F(AppDatabaseOpeningTest, FreshFileGetsLayoutVersionsDefaultWorkflowAndCatalogues) {
    { auto database = openDatabase(); }
    auto raw = rawConnection();

    // The sets are compared whole, so an unexpected table fails the test just as a missing one
    // does. SQLite itself creates sqlite_sequence once a table uses AUTOINCREMENT, which is why it
    // has to be listed too.
    const Names expectedTables = {"settings",
                                  "workflows",
                                  "journal_sources",
                                  "llm_profiles",
                                  "output_configs",
                                  "papers",
                                  "reports",
                                  "unpaywall_daily_usage",
                                  "pdf_host_daily_state",
                                  "report_entries",
                                  "runs",
                                  "digest_paper_jobs",
                                  "llm_attempts",
                                  "deliveries",
                                  "schema_migrations",
                                  "shared_credentials",
                                  "workflow_view_preferences",
                                  "workflow_zotero_settings",
                                  "zotero_saves",
                                  "zotero_library_syncs",
                                  "journal_catalog_entries",
                                  "journal_catalog_entry_categories",
                                  "journal_catalog_import_state",
                                  "topic_catalog_entries",
                                  "topic_catalog_import_state",
                                  "tracking_library_receipts",
                                  "workflow_tracking_topics",
                                  "sqlite_sequence"};
    EXPECT_EQ(DatabaseSchema::existingTableNames(*raw), expectedTables);
    // The twenty indexes of the base layout and eight that speed up the paper
    // browser, the dashboard and the report reads.
    EXPECT_EQ(count(*raw, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name LIKE 'idx_%';"),
              28);
    // Checked by name as well, because the total above would not notice one index taking the place
    // of another.
    EXPECT_EQ(count(*raw, "SELECT COUNT(*) FROM sqlite_master WHERE name = "
                          "'idx_zotero_library_syncs_workflow_target_collection_status';"),
              1);
    EXPECT_TRUE(DatabaseSchema::existingColumnNames("papers", *raw).contains("tracking_recommendation"));
    EXPECT_TRUE(
        DatabaseSchema::existingColumnNames("report_entries", *raw).contains("tracking_recommendation"));
    // The numbers have gaps: 7, 23 and 24 are not expected. A new schema step has to be added here
    // under its own number, not as a higher count.
    EXPECT_EQ(DatabaseSchema::schemaVersions(*raw),
              (std::set<std::int64_t>{1,  2,  3,  4,  5,  6,  8,  9,  10, 11, 12, 13,
                                      14, 15, 16, 17, 18, 19, 20, 21, 22, 25, 26, 27}));

    // One default workflow with its companion rows, selected in the settings.
    EXPECT_EQ(count(*raw, "SELECT COUNT(*) FROM workflows;"), 1);
    // The id is read from the file, not known beforehand; the checks below use it to tie the
    // companion rows and the selection to this workflow.
    const auto workflowID = *text(*raw, "SELECT id FROM workflows;");
    EXPECT_EQ(text(*raw, "SELECT name FROM workflows;"), "默认工作流");
    EXPECT_EQ(count(*raw, "SELECT batch_size FROM workflows;"), 5);
    EXPECT_EQ(
        count(*raw, "SELECT COUNT(*) FROM workflow_view_preferences WHERE workflow_id = ?;", {workflowID}),
        1);
    EXPECT_EQ(count(*raw,
                    "SELECT COUNT(*) FROM workflow_zotero_settings WHERE workflow_id = ? AND enabled = 0;",
                    {workflowID}),
              1);
    const auto outputs = raw->query(
        "SELECT kind, enabled, config_json FROM output_configs WHERE workflow_id = ? ORDER BY kind;",
        {workflowID});
    // The map below would fold two rows of the same kind into one entry. Four rows here and four
    // keys there together show that each kind has exactly one row.
    ASSERT_EQ(outputs.size(), 4u);
    std::map<std::string, std::int64_t> enabled;
    for (const auto& row : outputs) {
        enabled[*row.at("kind").stringValue()] = *row.at("enabled").int64Value();
    }
    EXPECT_EQ(enabled, (std::map<std::string, std::int64_t>{
                           {"markdown", 0}, {"notion", 0}, {"pdf", 1}, {"printer", 0}}));
    const auto pdf = decodeJSON<PDFOutputSettings>(
        *text(*raw, "SELECT config_json FROM output_configs WHERE kind = 'pdf';"));
    // Ends the test when the stored JSON does not decode, since the next line dereferences the
    // result.
    ASSERT_TRUE(pdf);
    EXPECT_EQ(pdf->directoryPath, paths().reportsDirectory.string());
    EXPECT_EQ(SettingsStatements::loadAppSettings(*raw).selectedWorkflowID, workflowID);

    // Both catalogues imported, with their state rows.
    EXPECT_EQ(count(*raw, "SELECT COUNT(*) FROM journal_catalog_entries;"), 2);
    EXPECT_EQ(count(*raw, "SELECT COUNT(*) FROM journal_catalog_entry_categories;"), 2);
    EXPECT_EQ(text(*raw, "SELECT fingerprint FROM journal_catalog_import_state WHERE id = 1;"),
              "journal-fingerprint-1");
    // Reads the count kept in the state row, not the number of catalogue rows.
    EXPECT_EQ(count(*raw, "SELECT row_count FROM topic_catalog_import_state WHERE id = 1;"), 2);
}

// Compares a dump of the file from before and after the second opening, so that even a rewritten
// row with a changed value would show.
TEST_F(AppDatabaseOpeningTest, SecondOpeningWritesNothingAndParsesNoCatalogue) {
    { auto database = openDatabase(); }
    // The lambda limits the raw connection's life to the dump, so it is closed before the database
    // is opened again.
    const auto before = [&] {
        auto raw = rawConnection();
        return dump(*raw);
    }();
    // The counters already include the first opening's loads, so the later checks ask for no
    // increase rather than for zero.
    const int journalLoads = journals().loads;
    const int topicLoads = topics().loads;
    { auto database = openDatabase(); }
    auto raw = rawConnection();
    EXPECT_EQ(dump(*raw), before);
    EXPECT_EQ(journals().loads, journalLoads);
    EXPECT_EQ(topics().loads, topicLoads);
}

// Damages the companion rows of the default workflow in several ways, then expects the next
// opening to add what is gone and leave the surviving row as it is.
TEST_F(AppDatabaseOpeningTest, RepairAddsMissingCompanionRowsOnly) {
    { auto database = openDatabase(); }
    {
        auto raw = rawConnection();
        // Leaves the pdf row alone in the table, so the update that follows needs no WHERE clause.
        raw->execute("DELETE FROM output_configs WHERE kind <> 'pdf';");
        raw->execute(
            "UPDATE output_configs SET enabled = 0, config_json = '{\"directoryPath\":\"\\/elsewhere\"}';");
        raw->execute("DELETE FROM workflow_view_preferences;");
        // Without this key the selection has to be found again from the workflows table, which
        // still holds its one row.
        raw->execute("DELETE FROM settings WHERE key = 'selected_workflow_id';");
    }
    { auto database = openDatabase(); }
    auto raw = rawConnection();
    // One surviving row and three added again.
    EXPECT_EQ(count(*raw, "SELECT COUNT(*) FROM output_configs;"), 4);
    EXPECT_EQ(text(*raw, "SELECT config_json FROM output_configs WHERE kind = 'pdf';"),
              R"({"directoryPath":"\/elsewhere"})");
    // The row was set to 0 while a fresh one gets 1, so a repair that replaced it with the default
    // would be caught here.
    EXPECT_EQ(count(*raw, "SELECT enabled FROM output_configs WHERE kind = 'pdf';"), 0);
    EXPECT_EQ(count(*raw, "SELECT COUNT(*) FROM workflow_view_preferences;"), 1);
    EXPECT_EQ(SettingsStatements::loadAppSettings(*raw).selectedWorkflowID,
              text(*raw, "SELECT id FROM workflows;"));
}

TEST_F(AppDatabaseOpeningTest, FailuresReachTheCallerAndTheNextOpeningCompletes) {
    // SQLite does not create missing parent folders, so it cannot create the file here.
    std::filesystem::remove_all(paths().appSupportDirectory);
    try {
        openDatabase();
        // FAIL() records the failure and returns from the test; it throws no AppError, so the
        // handler below cannot swallow it.
        FAIL() << "opening should fail";
    } catch (const AppError& error) {
        EXPECT_EQ(error.message(), "无法打开 SQLite 数据库。");
    }
    std::filesystem::create_directories(paths().appSupportDirectory);

    // A topic catalogue that cannot be read fails the opening after the
    // schema, the defaults and the journal catalogue are in place.
    struct MissingTopics : TopicCatalogSource {
        // The checks below expect the kind and message of this error to arrive unchanged, not
        // wrapped in a general database error.
        std::string fingerprint() const override {
            throw AppError::configuration("找不到内置 topic 目录文件：openalex_topic_hierarchy.csv");
        }
        TopicCatalogSeedPayload load() const override { return {}; }
    };
    // The journal source stays the working one, so the topic catalogue is the single cause of the
    // failure.
    CatalogSources broken{catalogs().journals, std::make_shared<MissingTopics>()};
    try {
        AppDatabase database(paths(), broken);
        FAIL() << "opening should fail";
    } catch (const AppError& error) {
        EXPECT_EQ(error.kind(), AppError::Kind::configuration);
        EXPECT_EQ(error.message(), "找不到内置 topic 目录文件：openalex_topic_hierarchy.csv");
    }
    {
        // What was stored before the error stays: one workflow and two journal entries, but no
        // topics. The failure does not undo the earlier steps.
        auto raw = rawConnection();
        EXPECT_EQ(count(*raw, "SELECT COUNT(*) FROM workflows;"), 1);
        EXPECT_EQ(count(*raw, "SELECT COUNT(*) FROM journal_catalog_entries;"), 2);
        EXPECT_EQ(count(*raw, "SELECT COUNT(*) FROM topic_catalog_entries;"), 0);
    }
    { auto database = openDatabase(); }
    auto raw = rawConnection();
    EXPECT_EQ(count(*raw, "SELECT COUNT(*) FROM topic_catalog_entries;"), 2);
    // The retry finds the default workflow left by the failed opening and does not add a second
    // one.
    EXPECT_EQ(count(*raw, "SELECT COUNT(*) FROM workflows;"), 1);
}

} // namespace
} // namespace vellicor
