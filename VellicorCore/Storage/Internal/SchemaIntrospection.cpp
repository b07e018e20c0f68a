/*
 * Reads table and column names from SQLite's own catalogue and gathers them, through one shared
 * helper, into ordered sets for membership tests.
 */
#include "Storage/Internal/SchemaIntrospection.h"

#include "Storage/Internal/StoredValues.h"
#include "Storage/SQLiteDatabase.h"

namespace vellicor {

namespace {

std::set<std::string> schemaObjectNames(const std::vector<SQLiteRow>& rows) {
    std::set<std::string> names;
    for (const auto& row : rows) {
        // Rows whose name is missing or NULL are skipped, so the set gains no empty placeholder.
        if (auto name = textColumn(row, "name")) {
            names.insert(std::move(*name));
        }
    }
    return names;
}

} // namespace

std::set<std::string> DatabaseSchema::existingTableNames(SQLiteDatabase& database) {
    return schemaObjectNames(database.query("SELECT name\nFROM sqlite_master\nWHERE type = 'table';"));
}

std::set<std::string> DatabaseSchema::existingColumnNames(std::string_view table, SQLiteDatabase& database) {
    return schemaObjectNames(database.query("PRAGMA table_info(" + std::string(table) + ");"));
}

} // namespace vellicor
