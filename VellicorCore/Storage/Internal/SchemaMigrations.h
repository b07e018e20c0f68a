#pragma once

#include <cstdint>
#include <initializer_list>
#include <set>
#include <string_view>

namespace vellicor {

class SQLiteDatabase;
struct AppPaths;

// The numbered migrations' runner and their ledger. Every function runs on
// the connection it is given and throws AppError::database for a rejected
// statement.
namespace DatabaseSchema {

// Brings any file to the current layout: current files get the missing
// base objects, files of the single-workflow layout are imported, new or
// foreign files get the base layout; then every numbered migration the
// ledger lacks runs. Throws the first failure.
void migrate(SQLiteDatabase& database, const AppPaths& paths);
void applyIncrementalMigrations(SQLiteDatabase& database, const AppPaths& paths);
// Recorded versions; texts holding whole numbers count, other rows are ignored.
std::set<std::int64_t> schemaVersions(SQLiteDatabase& database);
void setSchemaVersion(std::int64_t version, SQLiteDatabase& database);
// Reads the table's columns once, then adds each definition whose first
// word names a missing column ("ALTER TABLE t ADD COLUMN <definition>;").
void addMissingColumns(SQLiteDatabase& database, std::string_view table,
                       std::initializer_list<std::string_view> definitions);

} // namespace DatabaseSchema

} // namespace vellicor
