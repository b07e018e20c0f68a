#pragma once

#include "Platform/Clock.h"
#include "Platform/Uuid.h"
#include "Storage/AppPaths.h"
#include "Storage/CatalogSources.h"

#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vellicor {

class SQLiteDatabase;
struct AppSettings;
struct JournalSource;
struct LLMProfile;
struct OutputConfig;
struct WorkflowRecord;
struct WorkflowViewPreferences;
struct ZoteroWorkflowSettings;
enum class PaperBrowserColumn;

// The database service. Every operation runs on its one connection, one
// caller at a time. The static members below run on an explicit connection
// while the service is being built (opening, migrating, seeding).
class AppDatabase {
public:
    // Opens (creating when missing) the file at `paths.databaseURL`, migrates
    // it, seeds the default data and imports the catalogues that changed.
    // Blocks; throws the first failing step's error (AppError). `now` stamps
    // the rows the service's operations write.
    AppDatabase(AppPaths paths, const CatalogSources& catalogs, NowFunction now = systemNow());
    ~AppDatabase();
    AppDatabase(const AppDatabase&) = delete;
    AppDatabase& operator=(const AppDatabase&) = delete;

    const AppPaths& paths() const { return m_paths; }

    // --- Settings -----------------------------------------------------------

    AppSettings loadAppSettings();
    void saveAppSettings(const AppSettings& settings);
    // The stored first local execution time; stores `now` when there is none
    // or it does not read as a timestamp.
    Date localExecutionStartDate(Date now);

    static AppSettings loadAppSettings(SQLiteDatabase& database);
    // Writes the four settings rows one by one (no transaction).
    static void upsertAppSettings(const AppSettings& settings, SQLiteDatabase& database);

    // --- Main-road records: rows, workflows, papers, runs, jobs, reports ----------
    // (declarations of AppDatabase+RowDecoding/Workflows/Papers/Runs/Jobs/Reports/Recovery.cpp)

    // --- Screens and side roads: budgets, hosts, browser, dashboard, Zotero, tracking, catalogues
    // (declarations of AppDatabase+FullTextBudget/PaperBrowser/Dashboard/Zotero/Tracking/CatalogBrowsing.cpp)

    // --- Catalogue seeding ----------------------------------------------------

    // Imports the journal catalogue in one transaction unless the stored
    // fingerprint matches and the table has rows.
    static void seedJournalCatalogIfNeeded(SQLiteDatabase& database, const JournalCatalogSource& source);
    // Imports the topic catalogue unless the fingerprint and both row counts match.
    static void seedTopicCatalogIfNeeded(SQLiteDatabase& database, const TopicCatalogSource& source);

    // --- Schema introspection -------------------------------------------

    // Names of the file's tables (no indexes, no views). Throws AppError::database.
    static std::set<std::string> existingTableNames(SQLiteDatabase& database);

    // Column names of a table; empty for a missing table. The name is placed
    // into the statement unquoted: pass only this system's fixed table names.
    // Throws AppError::database.
    static std::set<std::string> existingColumnNames(std::string_view table, SQLiteDatabase& database);

    // --- Base layout ------------------------------------------------------

    // Creates every base table and index that is missing (never inside a
    // transaction). A failing statement stops the run; the next opening
    // repeats it from the start. Throws AppError::database.
    static void createCurrentSchema(SQLiteDatabase& database);

    // Keeps exactly one of the two Zotero sync indexes: the collection form
    // when zotero_library_syncs has collection_key, else the older form.
    static void ensureZoteroLibrarySyncIndexes(SQLiteDatabase& database);

    // --- Migrations -------------------------------------------------------

    // Brings any file to the current layout: current files get the missing
    // base objects, files of the single-workflow layout are imported, new or
    // foreign files get the base layout; then every numbered migration the
    // ledger lacks runs. Throws the first failure.
    static void migrate(SQLiteDatabase& database, const AppPaths& paths);
    static void applyIncrementalMigrations(SQLiteDatabase& database, const AppPaths& paths);
    // Recorded versions; texts holding whole numbers count, other rows are ignored.
    static std::set<std::int64_t> schemaVersions(SQLiteDatabase& database);
    static void setSchemaVersion(std::int64_t version, SQLiteDatabase& database);

    static void migrateSharedCredentials(SQLiteDatabase& database);                     // 2
    static void migrateWorkflowViewPreferences(SQLiteDatabase& database);               // 3
    static void migrateMarkdownOutput(SQLiteDatabase& database, const AppPaths& paths); // 4
    static void migrateZoteroIntegration(SQLiteDatabase& database);                     // 5
    static void migrateJournalCatalog(SQLiteDatabase& database);                        // 6
    static void migrateReportEntryPresentation(SQLiteDatabase& database);               // 8
    static void migrateReportConfiguration(SQLiteDatabase& database);                   // 9
    static void migrateRunLLMAudit(SQLiteDatabase& database);                           // 10
    static void migrateLLMDispatchRefactor(SQLiteDatabase& database);                   // 11
    static void migrateFullTextEnhancement(SQLiteDatabase& database);                   // 12
    static void migrateFullTextReportPresentation(SQLiteDatabase& database);            // 13
    static void migrateFullTextWorkflowCustomization(SQLiteDatabase& database);         // 14
    static void migrateTopicSubscriptions(SQLiteDatabase& database);                    // 15
    static void migrateKeywordSubscriptions(SQLiteDatabase& database);                  // 16
    static void migrateZoteroWebSync(SQLiteDatabase& database);                         // 17
    static void migrateZoteroCollectionTargets(SQLiteDatabase& database);               // 18
    static void migrateThemeSubscriptionEnhancements(SQLiteDatabase& database);         // 19
    static void migratePaperBibliographicMetadata(SQLiteDatabase& database);            // 20
    static void migrateFullTextDownloadProtection(SQLiteDatabase& database);            // 21
    static void migrateZoteroTwoPhaseSync(SQLiteDatabase& database);                    // 22
    // Versions 25 and 26 run inside a transaction and record their own version.
    static void migrateTrackingLibraryReceipts(SQLiteDatabase& database); // 25
    static void migrateTrackingRecommendations(SQLiteDatabase& database); // 26

    // --- Configuration row writers (no transaction of their own) --------------

    static void insertWorkflow(const WorkflowRecord& workflow, SQLiteDatabase& database);
    // Updates every column but id and created_at when the id exists.
    static void insertOrUpdateWorkflow(const WorkflowRecord& workflow, SQLiteDatabase& database);
    // Delete the workflow's rows, then insert the list in order under `workflowID`.
    static void replaceJournalSources(const std::vector<JournalSource>& sources,
                                      const std::string& workflowID, SQLiteDatabase& database);
    static void replaceLLMProfiles(const std::vector<LLMProfile>& profiles, const std::string& workflowID,
                                   SQLiteDatabase& database);
    static void replaceOutputConfigs(const std::vector<OutputConfig>& outputs, const std::string& workflowID,
                                     SQLiteDatabase& database);

    // --- Default data ---------------------------------------------------------

    // A new workflow: random id, default structures, a fetch time from the id
    // hash (06:00-10:59) and a report time free among the existing
    // workflows' report times (preferably 12:00-20:59). Stamped with `now`.
    static WorkflowRecord makeDefaultWorkflow(const std::string& name,
                                              const std::vector<WorkflowRecord>& existingWorkflows, Date now,
                                              const UUIDFunction& makeID = makeUUIDString);
    // The four default outputs, pdf enabled, in the order pdf, markdown, printer, notion.
    static std::vector<OutputConfig> defaultOutputConfigs(const std::string& workflowID,
                                                          const AppPaths& paths, Date now,
                                                          const UUIDFunction& makeID = makeUUIDString);
    // Inserts the default output of every kind the workflow lacks.
    static void insertMissingDefaultOutputConfigs(const std::string& workflowID, const AppPaths& paths,
                                                  SQLiteDatabase& database);
    // INSERT OR IGNORE: an existing row of the workflow stays unchanged.
    static void insertZoteroSettings(const ZoteroWorkflowSettings& settings, const std::string& workflowID,
                                     SQLiteDatabase& database);
    static void insertWorkflowViewPreferences(const WorkflowViewPreferences& preferences,
                                              SQLiteDatabase& database);
    // The members of the full column list that occur in `columns`, in list
    // order, each once; the default visible columns when none remains.
    static std::vector<PaperBrowserColumn>
    normalizedVisibleColumns(const std::vector<PaperBrowserColumn>& columns);

    // Makes sure a workflow exists, every workflow has its view preferences,
    // Zotero settings and four outputs, and the settings name a selected
    // workflow. Adds only what is missing.
    static void seedDefaultsIfNeeded(SQLiteDatabase& database, const AppPaths& paths);

    // Imports a database of the older single-workflow layout into one
    // workflow "默认工作流", in a single transaction: on failure the file is
    // left exactly as it was and the next opening tries again.
    static void migrateLegacySchema(SQLiteDatabase& database, const std::set<std::string>& existingTables);
    // The old key/value settings (empty without a settings_legacy table).
    static std::map<std::string, std::string> loadLegacySettings(SQLiteDatabase& database);

protected:
    // Runs `body` with the connection while holding the service's lock: the
    // service admits one caller at a time.
    template <class Body>
    auto withDatabase(Body&& body) {
        std::lock_guard lock(m_mutex);
        return body(*m_database);
    }

    std::string timestamp() const;

private:
    static std::string currentTimestamp();
    // Creates one base table or index by name (IF NOT EXISTS).
    static void createTable(SQLiteDatabase& database, std::string_view table);
    static void createIndex(SQLiteDatabase& database, std::string_view index);
    // Reads the table's columns once, then adds each definition whose first
    // word names a missing column ("ALTER TABLE t ADD COLUMN <definition>;").
    static WorkflowRecord makeLegacyWorkflow(const std::map<std::string, std::string>& settings, Date now);
    static void copyLegacyRows(SQLiteDatabase& database, const std::string& workflowID);
    // Ids of every workflow row, read as text; rows without one are skipped.
    static std::vector<std::string> workflowIDs(SQLiteDatabase& database);
    static void insertOutputConfig(const OutputConfig& output, const std::string& workflowID,
                                   SQLiteDatabase& database);
    static void addMissingColumns(SQLiteDatabase& database, std::string_view table,
                                  std::initializer_list<std::string_view> definitions);

    AppPaths m_paths;
    NowFunction m_now;
    std::mutex m_mutex;
    std::unique_ptr<SQLiteDatabase> m_database; // guarded by m_mutex
};

} // namespace vellicor
