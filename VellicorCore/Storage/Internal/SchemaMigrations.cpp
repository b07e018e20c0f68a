/*
 * Looks at which tables a database has to pick one of three ways to prepare it, then works through
 * a fixed list of numbered steps and runs those whose number the schema_migrations ledger lacks. A
 * step counts as done only once its row exists, so one that fails before being recorded is tried
 * again on the next run. The ledger table has to exist before a version is recorded, because
 * recording only inserts a row.
 */
#include "Storage/Internal/SchemaMigrations.h"

#include "Storage/Internal/ColumnMigrations.h"
#include "Storage/Internal/DataMigrations.h"
#include "Storage/Internal/LegacySchemaImport.h"
#include "Storage/Internal/QueryIndexMigration.h"
#include "Storage/Internal/SchemaBaseLayout.h"
#include "Storage/Internal/SchemaIntrospection.h"
#include "Storage/Internal/StoredValues.h"
#include "Storage/SQLiteDatabase.h"

#include <array>

namespace vellicor {

namespace {

using Migration = void (*)(SQLiteDatabase&, const AppPaths&);

struct MigrationStep {
    std::int64_t version;
    // A plain function pointer, so the lambdas in the list cannot capture anything; the database
    // and paths reach them as arguments.
    Migration run;
    // Transactional steps write their own ledger row inside the transaction,
    // so the migration and its row commit or roll back together.
    bool transactional;
};

const std::array<MigrationStep, 24>& migrationSteps() {
    // Steps run in list order, not sorted by version, so a new one belongs at the end. The numbers
    // have gaps (7, 23 and 24 have no step). Keep the array size equal to the number of entries: a
    // larger size would still compile and leave a zeroed step whose null function the runner would
    // call.
    static const std::array<MigrationStep, 24> steps = {{
        {1, [](SQLiteDatabase&, const AppPaths&) {}, false},
        {2, [](SQLiteDatabase& db, const AppPaths&) { DatabaseSchema::migrateSharedCredentials(db); }, false},
        {3, [](SQLiteDatabase& db, const AppPaths&) { DatabaseSchema::migrateWorkflowViewPreferences(db); },
         false},
        {4,
         [](SQLiteDatabase& db, const AppPaths& paths) { DatabaseSchema::migrateMarkdownOutput(db, paths); },
         false},
        {5, [](SQLiteDatabase& db, const AppPaths&) { DatabaseSchema::migrateZoteroIntegration(db); }, false},
        {6, [](SQLiteDatabase& db, const AppPaths&) { DatabaseSchema::migrateJournalCatalog(db); }, false},
        {8, [](SQLiteDatabase& db, const AppPaths&) { DatabaseSchema::migrateReportEntryPresentation(db); },
         false},
        {9, [](SQLiteDatabase& db, const AppPaths&) { DatabaseSchema::migrateReportConfiguration(db); },
         false},
        {10, [](SQLiteDatabase& db, const AppPaths&) { DatabaseSchema::migrateRunLLMAudit(db); }, false},
        {11, [](SQLiteDatabase& db, const AppPaths&) { DatabaseSchema::migrateLLMDispatchRefactor(db); },
         false},
        {12, [](SQLiteDatabase& db, const AppPaths&) { DatabaseSchema::migrateFullTextEnhancement(db); },
         false},
        {13,
         [](SQLiteDatabase& db, const AppPaths&) { DatabaseSchema::migrateFullTextReportPresentation(db); },
         false},
        {14,
         [](SQLiteDatabase& db, const AppPaths&) {
             DatabaseSchema::migrateFullTextWorkflowCustomization(db);
         },
         false},
        {15, [](SQLiteDatabase& db, const AppPaths&) { DatabaseSchema::migrateTopicSubscriptions(db); },
         false},
        {16, [](SQLiteDatabase& db, const AppPaths&) { DatabaseSchema::migrateKeywordSubscriptions(db); },
         false},
        {17, [](SQLiteDatabase& db, const AppPaths&) { DatabaseSchema::migrateZoteroWebSync(db); }, false},
        {18, [](SQLiteDatabase& db, const AppPaths&) { DatabaseSchema::migrateZoteroCollectionTargets(db); },
         false},
        {19,
         [](SQLiteDatabase& db, const AppPaths&) {
             DatabaseSchema::migrateThemeSubscriptionEnhancements(db);
         },
         false},
        {20,
         [](SQLiteDatabase& db, const AppPaths&) { DatabaseSchema::migratePaperBibliographicMetadata(db); },
         false},
        {21,
         [](SQLiteDatabase& db, const AppPaths&) { DatabaseSchema::migrateFullTextDownloadProtection(db); },
         false},
        {22, [](SQLiteDatabase& db, const AppPaths&) { DatabaseSchema::migrateZoteroTwoPhaseSync(db); },
         false},
        {25, [](SQLiteDatabase& db, const AppPaths&) { DatabaseSchema::migrateTrackingLibraryReceipts(db); },
         true},
        {26, [](SQLiteDatabase& db, const AppPaths&) { DatabaseSchema::migrateTrackingRecommendations(db); },
         true},
        {27, [](SQLiteDatabase& db, const AppPaths&) { DatabaseSchema::migrateQueryIndexes(db); }, false},
    }};
    return steps;
}

} // namespace

void DatabaseSchema::migrate(SQLiteDatabase& database, const AppPaths& paths) {
    // Taken before anything is created, so the choice below and the legacy import see the tables
    // as they were found.
    const auto tables = existingTableNames(database);
    if (tables.contains("workflows")) {
        createCurrentSchema(database);
        applyIncrementalMigrations(database, paths);
        return;
    }
    bool legacy = false;
    for (const char* table : legacyTableNames) {
        // One legacy table is enough to choose the import.
        legacy = legacy || tables.contains(table);
    }
    if (legacy) {
        migrateLegacySchema(database, tables);
    } else {
        createCurrentSchema(database);
        // Only version 1, whose step is empty, is recorded here. The later steps still run on a
        // fresh base layout, so each has to cope with tables already in their current form.
        setSchemaVersion(1, database);
    }
    applyIncrementalMigrations(database, paths);
}

void DatabaseSchema::applyIncrementalMigrations(SQLiteDatabase& database, const AppPaths& paths) {
    // Read once before the loop. With 1 to 22 recorded, for example, the steps run are 25, 26 and
    // 27, in that order.
    const auto applied = schemaVersions(database);
    for (const auto& step : migrationSteps()) {
        if (applied.contains(step.version)) {
            continue;
        }
        if (step.transactional) {
            // No version is recorded here because the step does it inside this transaction; a step
            // that left it out would run again each time.
            database.transaction([&] { step.run(database, paths); });
        } else {
            step.run(database, paths);
            // Recorded only after the step returns. An interruption between the two calls leaves
            // the work done but unrecorded, so non-transactional steps must tolerate a second run.
            setSchemaVersion(step.version, database);
        }
    }
}

std::set<std::int64_t> DatabaseSchema::schemaVersions(SQLiteDatabase& database) {
    std::set<std::int64_t> versions;
    // Selecting from a missing table would be rejected, so a database without a ledger yields an
    // empty set and every step is due.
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

void DatabaseSchema::setSchemaVersion(std::int64_t version, SQLiteDatabase& database) {
    // With OR IGNORE, a row that would break a uniqueness rule is dropped without an error and the
    // existing one keeps its applied_at.
    database.execute("INSERT OR IGNORE INTO schema_migrations (version, applied_at) VALUES (?, ?);",
                     {static_cast<long long>(version), currentTimestamp()});
}

void DatabaseSchema::addMissingColumns(SQLiteDatabase& database, std::string_view table,
                                       std::initializer_list<std::string_view> definitions) {
    const auto columns = existingColumnNames(table, database);
    for (const auto definition : definitions) {
        // For "note TEXT" the name is "note"; a definition without a space is taken whole. The
        // comparison is case-sensitive, unlike SQLite's column names, so the spelling must match
        // the stored column.
        const auto name = definition.substr(0, definition.find(' '));
        if (!columns.contains(std::string(name))) {
            database.execute("ALTER TABLE " + std::string(table) + " ADD COLUMN " + std::string(definition) +
                             ";");
        }
    }
}

} // namespace vellicor
