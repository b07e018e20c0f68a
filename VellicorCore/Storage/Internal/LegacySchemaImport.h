#pragma once

#include <array>
#include <map>
#include <set>
#include <string>

namespace vellicor {

class SQLiteDatabase;

// Import of a database written in the older single-workflow layout.
namespace DatabaseSchema {

// Tables whose presence, without a workflows table, marks a database of the
// older single-workflow layout, in the order the import moves them aside.
inline constexpr std::array<const char*, 10> legacyTableNames = {
    "settings", "journal_sources", "llm_profiles", "output_configs", "papers",
    "reports",  "report_entries",  "runs",         "deliveries",     "schema_migrations",
};

// Imports a database of the older single-workflow layout into one
// workflow "默认工作流", in a single transaction: on failure the file is
// left exactly as it was and the next opening tries again.
void migrateLegacySchema(SQLiteDatabase& database, const std::set<std::string>& existingTables);
// The old key/value settings (empty without a settings_legacy table).
std::map<std::string, std::string> loadLegacySettings(SQLiteDatabase& database);

} // namespace DatabaseSchema

} // namespace vellicor
