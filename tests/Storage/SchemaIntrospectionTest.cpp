/*
 * Checks that the table and column lookups report what the database holds at the moment of each
 * call, from an empty file through CREATE and ALTER statements.
 */
#include "Storage/Internal/DatabaseSchema.h"

#include "Storage/SQLiteDatabase.h"
#include "Support/TemporaryDirectory.h"

#include <gtest/gtest.h>

namespace vellicor {
namespace {

using Names = std::set<std::string>;

class SchemaIntrospectionTest : public test::SandboxTest {};

TEST_F(SchemaIntrospectionTest, ListsTablesAndColumns) {
    SQLiteDatabase db(sandbox() / "app.db");
    EXPECT_EQ(DatabaseSchema::existingTableNames(db), Names{});
    // An unknown table gives an empty set, not an error.
    EXPECT_EQ(DatabaseSchema::existingColumnNames("papers", db), Names{});

    db.execute("CREATE TABLE papers (id INTEGER PRIMARY KEY, title TEXT);");
    // SQLite's catalogue lists indexes and views beside tables, so both are created to show that
    // they are left out.
    db.execute("CREATE INDEX idx_papers_title ON papers(title);");
    db.execute("CREATE VIEW paper_titles AS SELECT title FROM papers;");
    EXPECT_EQ(DatabaseSchema::existingTableNames(db), Names{"papers"});

    const auto before = DatabaseSchema::existingColumnNames("papers", db);
    EXPECT_EQ(before, (Names{"id", "title"}));
    db.execute("ALTER TABLE papers ADD COLUMN doi TEXT;");
    EXPECT_EQ(DatabaseSchema::existingColumnNames("papers", db), (Names{"doi", "id", "title"}));
    // The earlier result is a copy and does not follow the table.
    EXPECT_EQ(before.count("doi"), 0u);
}

} // namespace
} // namespace vellicor
