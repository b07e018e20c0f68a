/*
 * Checks that opening a database creates the query indexes and records schema version 27, that
 * running the migration again changes nothing, and that SQLite can serve paper lists without
 * sorting. The tests open and close a database just to have its schema set up, then look at it
 * through a raw connection. The planner checks search the text of EXPLAIN QUERY PLAN, so no papers
 * need to be stored.
 */
#include "DatabaseTestSupport.h"

#include "Storage/Internal/DatabaseSchema.h"

#include <gtest/gtest.h>

namespace vellicor {
namespace {

using test::DatabaseTest;

// Other indexes may exist, but each of these must, and a failure prints the absent name.
const std::set<std::string> queryIndexes = {
    "idx_papers_workflow_browser",   "idx_papers_workflow_updated", "idx_papers_workflow_first_seen",
    "idx_papers_workflow_full_text", "idx_report_entries_paper",    "idx_report_entries_report_position",
    "idx_deliveries_report_kind",    "idx_runs_report_status",
};

std::set<std::string> indexNames(SQLiteDatabase& database) {
    std::set<std::string> names;
    for (const auto& row : database.query("SELECT name FROM sqlite_master WHERE type = 'index';")) {
        names.insert(*row.at("name").stringValue());
    }
    return names;
}

// Puts one plan step on each line; a null detail becomes an empty line.
std::string plan(SQLiteDatabase& database, const std::string& sql, const SQLiteBindings& bindings) {
    std::string text;
    for (const auto& row : database.query("EXPLAIN QUERY PLAN " + sql, bindings)) {
        text += row.at("detail").stringValue().value_or("") + "\n";
    }
    return text;
}

class QueryIndexMigrationTest : public DatabaseTest {};

TEST_F(QueryIndexMigrationTest, OpeningAddsTheIndexesOnceAndRecordsVersion27) {
    { auto database = openDatabase(); }
    auto raw = rawConnection();
    const auto names = indexNames(*raw);
    for (const auto& index : queryIndexes) {
        EXPECT_TRUE(names.contains(index)) << index;
    }
    EXPECT_TRUE(DatabaseSchema::schemaVersions(*raw).contains(27));

    // Additive and repeatable: running it again changes nothing.
    const auto before = dump(*raw);
    DatabaseSchema::migrateQueryIndexes(*raw);
    EXPECT_EQ(indexNames(*raw), names);
    EXPECT_EQ(dump(*raw), before);
}

// The browser's index only helps while its expression is the browser's
// ORDER BY, letter for letter: then a page needs no sort.
TEST_F(QueryIndexMigrationTest, PaperBrowserOrderIsReadFromItsIndex) {
    { auto database = openDatabase(); }
    auto raw = rawConnection();
    // CASE gives 1 to undated papers and 0 to dated ones, so undated papers sort last.
    const std::string order = "\nORDER BY CASE WHEN publication_date IS NULL THEN 1 ELSE 0 END,\n"
                              "         publication_date DESC,\n"
                              "         created_at DESC,\n"
                              "         id DESC\n"
                              "LIMIT ?;";
    const auto all = plan(*raw, "SELECT *\nFROM papers\nWHERE workflow_id = ?" + order, {"w", 300});
    EXPECT_NE(all.find("idx_papers_workflow_browser"), std::string::npos) << all;
    // SQLite reports a separate sort as a TEMP B-TREE step, so its absence means the rows already
    // arrive in order.
    EXPECT_EQ(all.find("TEMP B-TREE"), std::string::npos) << all;

    // Checks only that no sort is needed here, not which index is used.
    const auto failed =
        plan(*raw,
             "SELECT * FROM papers WHERE workflow_id = ? AND pushed_at IS NULL AND state IN (?, ?)\n"
             "ORDER BY updated_at DESC, id DESC LIMIT ?;",
             {"w", "analysis_failed", "delivery_failed", 12});
    EXPECT_EQ(failed.find("TEMP B-TREE"), std::string::npos) << failed;
}

} // namespace
} // namespace vellicor
