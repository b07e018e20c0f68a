#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vellicor {

class SQLiteDatabase;
struct AppPaths;

// The layout of the database file and how any older file reaches it: the
// base tables and indexes, the numbered migrations with their ledger, and
// the import of the older single-workflow layout. Used by the opening of
// the database; every function runs on the connection it is given and
// throws AppError::database for a rejected statement.
namespace DatabaseSchema {

// --- Introspection (DatabaseSchema+Introspection.cpp) ----------------------

// Names of the file's tables (no indexes, no views).
std::set<std::string> existingTableNames(SQLiteDatabase& database);

// Column names of a table; empty for a missing table. The name is placed
// into the statement unquoted: pass only this system's fixed table names.
std::set<std::string> existingColumnNames(std::string_view table, SQLiteDatabase& database);

// --- Base layout (DatabaseSchema+BaseLayout.cpp) ---------------------------

// Creates every base table and index that is missing (never inside a
// transaction). A failing statement stops the run; the next opening
// repeats it from the start.
void createCurrentSchema(SQLiteDatabase& database);

// Creates one base table or index by name (IF NOT EXISTS).
void createTable(SQLiteDatabase& database, std::string_view table);
void createIndex(SQLiteDatabase& database, std::string_view index);

// Keeps exactly one of the two Zotero sync indexes: the collection form
// when zotero_library_syncs has collection_key, else the older form.
void ensureZoteroLibrarySyncIndexes(SQLiteDatabase& database);

// --- Numbered migrations (DatabaseSchema+Migrations.cpp and the files of each kind) ---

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
// Ids of every workflow row, read as text; rows without one are skipped.
std::vector<std::string> workflowIDs(SQLiteDatabase& database);

void migrateSharedCredentials(SQLiteDatabase& database);                     // 2
void migrateWorkflowViewPreferences(SQLiteDatabase& database);               // 3
void migrateMarkdownOutput(SQLiteDatabase& database, const AppPaths& paths); // 4
void migrateZoteroIntegration(SQLiteDatabase& database);                     // 5
void migrateJournalCatalog(SQLiteDatabase& database);                        // 6
void migrateReportEntryPresentation(SQLiteDatabase& database);               // 8
void migrateReportConfiguration(SQLiteDatabase& database);                   // 9
void migrateRunLLMAudit(SQLiteDatabase& database);                           // 10
void migrateLLMDispatchRefactor(SQLiteDatabase& database);                   // 11
void migrateFullTextEnhancement(SQLiteDatabase& database);                   // 12
void migrateFullTextReportPresentation(SQLiteDatabase& database);            // 13
void migrateFullTextWorkflowCustomization(SQLiteDatabase& database);         // 14
void migrateTopicSubscriptions(SQLiteDatabase& database);                    // 15
void migrateKeywordSubscriptions(SQLiteDatabase& database);                  // 16
void migrateZoteroWebSync(SQLiteDatabase& database);                         // 17
void migrateZoteroCollectionTargets(SQLiteDatabase& database);               // 18
void migrateThemeSubscriptionEnhancements(SQLiteDatabase& database);         // 19
void migratePaperBibliographicMetadata(SQLiteDatabase& database);            // 20
void migrateFullTextDownloadProtection(SQLiteDatabase& database);            // 21
void migrateZoteroTwoPhaseSync(SQLiteDatabase& database);                    // 22
// Versions 25 and 26 run inside a transaction and record their own version.
void migrateTrackingLibraryReceipts(SQLiteDatabase& database); // 25
void migrateTrackingRecommendations(SQLiteDatabase& database); // 26
// The indexes of the paper browser's, the dashboard's and the report reads
// (additive, repeatable).
void migrateQueryIndexes(SQLiteDatabase& database); // 27

// --- Import of the single-workflow layout (DatabaseSchema+LegacyImport.cpp) ---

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
