/*
 * Reads table and column names from SQLite's own catalog as sets, which lets the migrations decide
 * what still has to be created or added.
 */
#include "Storage/AppDatabase.h"

#include "Storage/SQLiteDatabase.h"

namespace vellicor {

namespace {

std::set<std::string> namesOf(const std::vector<SQLiteRow>& rows) {
    std::set<std::string> names;
    for (const auto& row : rows) {
        const auto it = row.find("name");
        if (it == row.end()) {
            continue;
        }
        if (auto name = it->second.stringValue()) {
            names.insert(std::move(*name));
        }
    }
    return names;
}

} // namespace

std::set<std::string> AppDatabase::existingTableNames(SQLiteDatabase& database) {
    return namesOf(database.query("SELECT name\nFROM sqlite_master\nWHERE type = 'table';"));
}

std::set<std::string> AppDatabase::existingColumnNames(std::string_view table, SQLiteDatabase& database) {
    return namesOf(database.query("PRAGMA table_info(" + std::string(table) + ");"));
}

} // namespace vellicor
