#pragma once

namespace vellicor {

class SQLiteDatabase;

// Numbered migrations that only add tables, columns and indexes, or back-fill
// columns with SQL (the number after each). Each is safe to repeat: columns
// are added only when missing and objects are created with IF NOT EXISTS.
namespace DatabaseSchema {

void migrateJournalCatalog(SQLiteDatabase& database);                // 6
void migrateReportEntryPresentation(SQLiteDatabase& database);       // 8
void migrateRunLLMAudit(SQLiteDatabase& database);                   // 10
void migrateLLMDispatchRefactor(SQLiteDatabase& database);           // 11
void migrateFullTextEnhancement(SQLiteDatabase& database);           // 12
void migrateTopicSubscriptions(SQLiteDatabase& database);            // 15
void migrateKeywordSubscriptions(SQLiteDatabase& database);          // 16
void migrateZoteroWebSync(SQLiteDatabase& database);                 // 17
void migrateZoteroCollectionTargets(SQLiteDatabase& database);       // 18
void migrateThemeSubscriptionEnhancements(SQLiteDatabase& database); // 19
void migratePaperBibliographicMetadata(SQLiteDatabase& database);    // 20
void migrateFullTextDownloadProtection(SQLiteDatabase& database);    // 21
void migrateZoteroTwoPhaseSync(SQLiteDatabase& database);            // 22
// Runs inside a transaction and records its own version.
void migrateTrackingLibraryReceipts(SQLiteDatabase& database); // 25

} // namespace DatabaseSchema

} // namespace vellicor
