/*
 * Brings a database of any age up to the current layout. migrate looks at the tables present to
 * tell an existing, an older single-workflow and a new database apart, prepares the base layout
 * for each, and then hands over to applyIncrementalMigrations. That walks the ordered step list
 * and runs the steps whose version is not in the schema_migrations table. This ledger is the only
 * state kept between launches, so a step and its version have to be recorded in the right order.
 */
#include "Storage/AppDatabase.h"

#include "Platform/Timestamp.h"
#include "Storage/SQLiteDatabase.h"

#include <array>
#include <chrono>

namespace vellicor {

namespace {

// Tables whose presence, without a workflows table, marks a database of the
// older single-workflow layout.
constexpr std::array<const char*, 10> legacyTables = {
    "settings", "journal_sources", "llm_profiles", "output_configs", "papers",
    "reports",  "report_entries",  "runs",         "deliveries",     "schema_migrations",
};

using Migration = void (*)(SQLiteDatabase&, const AppPaths&);

struct MigrationStep {
    std::int64_t version;
    Migration run;
    // Transactional steps write their own ledger row inside the transaction,
    // so the migration and its row commit or roll back together.
    bool transactional;
};

// Steps run in the order listed, so later ones may rely on columns and tables from earlier ones.
// Step 1 does nothing and only stands for the base layout. The array size has to grow with the
// list: a size too large would leave trailing steps with a null function pointer. The lambdas
// capture nothing, which lets them convert to the plain Migration pointer.
const std::array<MigrationStep, 24>& migrationSteps() {
    static const std::array<MigrationStep, 24> steps = {{
        {1, [](SQLiteDatabase&, const AppPaths&) {}, false},
        {2, [](SQLiteDatabase& db, const AppPaths&) { AppDatabase::migrateSharedCredentials(db); }, false},
        {3, [](SQLiteDatabase& db, const AppPaths&) { AppDatabase::migrateWorkflowViewPreferences(db); },
         false},
        {4, [](SQLiteDatabase& db, const AppPaths& paths) { AppDatabase::migrateMarkdownOutput(db, paths); },
         false},
        {5, [](SQLiteDatabase& db, const AppPaths&) { AppDatabase::migrateZoteroIntegration(db); }, false},
        {6, [](SQLiteDatabase& db, const AppPaths&) { AppDatabase::migrateJournalCatalog(db); }, false},
        {8, [](SQLiteDatabase& db, const AppPaths&) { AppDatabase::migrateReportEntryPresentation(db); },
         false},
        {9, [](SQLiteDatabase& db, const AppPaths&) { AppDatabase::migrateReportConfiguration(db); }, false},
        {10, [](SQLiteDatabase& db, const AppPaths&) { AppDatabase::migrateRunLLMAudit(db); }, false},
        {11, [](SQLiteDatabase& db, const AppPaths&) { AppDatabase::migrateLLMDispatchRefactor(db); }, false},
        {12, [](SQLiteDatabase& db, const AppPaths&) { AppDatabase::migrateFullTextEnhancement(db); }, false},
        {13, [](SQLiteDatabase& db, const AppPaths&) { AppDatabase::migrateFullTextReportPresentation(db); },
         false},
        {14,
         [](SQLiteDatabase& db, const AppPaths&) { AppDatabase::migrateFullTextWorkflowCustomization(db); },
         false},
        {15, [](SQLiteDatabase& db, const AppPaths&) { AppDatabase::migrateTopicSubscriptions(db); }, false},
        {16, [](SQLiteDatabase& db, const AppPaths&) { AppDatabase::migrateKeywordSubscriptions(db); },
         false},
        {17, [](SQLiteDatabase& db, const AppPaths&) { AppDatabase::migrateZoteroWebSync(db); }, false},
        {18, [](SQLiteDatabase& db, const AppPaths&) { AppDatabase::migrateZoteroCollectionTargets(db); },
         false},
        {19,
         [](SQLiteDatabase& db, const AppPaths&) { AppDatabase::migrateThemeSubscriptionEnhancements(db); },
         false},
        {20, [](SQLiteDatabase& db, const AppPaths&) { AppDatabase::migratePaperBibliographicMetadata(db); },
         false},
        {21, [](SQLiteDatabase& db, const AppPaths&) { AppDatabase::migrateFullTextDownloadProtection(db); },
         false},
        {22, [](SQLiteDatabase& db, const AppPaths&) { AppDatabase::migrateZoteroTwoPhaseSync(db); }, false},
        {25, [](SQLiteDatabase& db, const AppPaths&) { AppDatabase::migrateTrackingLibraryReceipts(db); },
         true},
        {26, [](SQLiteDatabase& db, const AppPaths&) { AppDatabase::migrateTrackingRecommendations(db); },
         true},
        {27, [](SQLiteDatabase& db, const AppPaths&) { AppDatabase::migrateScreenQueryIndexes(db); }, false},
    }};
    return steps;
}

} // namespace

std::string AppDatabase::currentTimestamp() {
    return formatTimestamp(std::chrono::system_clock::now());
}

void AppDatabase::migrate(SQLiteDatabase& database, const AppPaths& paths) {
    // Taken before createCurrentSchema runs, so the choice below rests on what the database held
    // when it was opened.
    const auto tables = existingTableNames(database);
    if (tables.contains("workflows")) {
        createCurrentSchema(database);
        applyIncrementalMigrations(database, paths);
        return;
    }
    bool legacy = false;
    for (const char* table : legacyTables) {
        legacy = legacy || tables.contains(table);
    }
    if (legacy) {
        migrateLegacySchema(database, tables);
    } else {
        createCurrentSchema(database);
        // Only the base version is recorded for a new database. The later steps still run on it,
        // which is why they must cope with columns and tables that already exist.
        setSchemaVersion(1, database);
    }
    applyIncrementalMigrations(database, paths);
}

// If a step throws, its version is not recorded and the ones after it do not run; the next call
// starts again at that step.
void AppDatabase::applyIncrementalMigrations(SQLiteDatabase& database, const AppPaths& paths) {
    const auto applied = schemaVersions(database);
    for (const auto& step : migrationSteps()) {
        if (applied.contains(step.version)) {
            continue;
        }
        if (step.transactional) {
            database.transaction([&] { step.run(database, paths); });
        } else {
            // The work comes before its ledger row. An interruption between the two runs the step
            // again next time, so a step that is not transactional must be repeatable. The reverse
            // order could mark unfinished work as done.
            step.run(database, paths);
            setSchemaVersion(step.version, database);
        }
    }
}

// Returns each recorded version, not just the highest, so a gap gets filled: with 1 to 4 and 6
// recorded, step 5 still runs. Without a ledger table the set is empty and all steps count as
// pending.
std::set<std::int64_t> AppDatabase::schemaVersions(SQLiteDatabase& database) {
    std::set<std::int64_t> versions;
    if (!existingTableNames(database).contains("schema_migrations")) {
        return versions;
    }
    for (const auto& row : database.query("SELECT version FROM schema_migrations;")) {
        const auto it = row.find("version");
        if (it == row.end()) {
            continue;
        }
        if (const auto version = it->second.int64Value()) {
            versions.insert(*version);
        }
    }
    return versions;
}

// Recording a version that is already there changes nothing, so its first applied_at stays.
void AppDatabase::setSchemaVersion(std::int64_t version, SQLiteDatabase& database) {
    database.execute("INSERT OR IGNORE INTO schema_migrations (version, applied_at) VALUES (?, ?);",
                     {static_cast<long long>(version), currentTimestamp()});
}

// Each definition must start with the column name, followed by a space.
void AppDatabase::addMissingColumns(SQLiteDatabase& database, std::string_view table,
                                    std::initializer_list<std::string_view> definitions) {
    const auto columns = existingColumnNames(table, database);
    for (const auto definition : definitions) {
        // "tracking_recommendation TEXT" gives "tracking_recommendation", the name compared with
        // the existing columns. SQLite has no IF NOT EXISTS for ADD COLUMN and would reject a
        // second one, so this check is what makes a repeated run possible.
        const auto name = definition.substr(0, definition.find(' '));
        if (!columns.contains(std::string(name))) {
            database.execute("ALTER TABLE " + std::string(table) + " ADD COLUMN " + std::string(definition) +
                             ";");
        }
    }
}

} // namespace vellicor
