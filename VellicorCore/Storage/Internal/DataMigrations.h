#pragma once

#include <string>
#include <vector>

namespace vellicor {

class SQLiteDatabase;
struct AppPaths;

// Numbered migrations that move or rewrite stored data with the domain's
// rules (the number after each). Undecodable stored JSON is never an error
// here: each migration says what takes its place.
namespace DatabaseSchema {

// Ids of every workflow row, read as text; rows without one are skipped.
std::vector<std::string> workflowIDs(SQLiteDatabase& database);

void migrateSharedCredentials(SQLiteDatabase& database);                     // 2
void migrateWorkflowViewPreferences(SQLiteDatabase& database);               // 3
void migrateMarkdownOutput(SQLiteDatabase& database, const AppPaths& paths); // 4
void migrateZoteroIntegration(SQLiteDatabase& database);                     // 5
void migrateReportConfiguration(SQLiteDatabase& database);                   // 9
void migrateFullTextReportPresentation(SQLiteDatabase& database);            // 13
void migrateFullTextWorkflowCustomization(SQLiteDatabase& database);         // 14
// Runs inside a transaction and records its own version.
void migrateTrackingRecommendations(SQLiteDatabase& database); // 26

} // namespace DatabaseSchema

} // namespace vellicor
