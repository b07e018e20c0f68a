#pragma once

#include <set>
#include <string>
#include <string_view>

namespace vellicor {

class SQLiteDatabase;

// The database service. Every operation runs on its one connection, one
// caller at a time. The static members below run on an explicit connection
// while the service is being built (opening, migrating, seeding).
class AppDatabase {
public:
    // Names of the file's tables (no indexes, no views). Throws AppError::database.
    static std::set<std::string> existingTableNames(SQLiteDatabase& database);

    // Column names of a table; empty for a missing table. The name is placed
    // into the statement unquoted: pass only this system's fixed table names.
    // Throws AppError::database.
    static std::set<std::string> existingColumnNames(std::string_view table, SQLiteDatabase& database);
};

} // namespace vellicor
