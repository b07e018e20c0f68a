#pragma once

#include <set>
#include <string>
#include <string_view>

namespace vellicor {

class SQLiteDatabase;

// What the database file holds now, read from its own catalogue.
namespace DatabaseSchema {

// Names of the file's tables (no indexes, no views).
std::set<std::string> existingTableNames(SQLiteDatabase& database);

// Column names of a table; empty for a missing table. The name is placed
// into the statement unquoted: pass only this system's fixed table names.
std::set<std::string> existingColumnNames(std::string_view table, SQLiteDatabase& database);

} // namespace DatabaseSchema

} // namespace vellicor
