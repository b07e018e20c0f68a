#pragma once

#include "Platform/Clock.h"
#include "Platform/Uuid.h"
#include "Storage/AppPaths.h"
#include "Storage/CatalogSources.h"
#include "Storage/SQLiteValue.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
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
// Main-road records
struct BuiltReport;
struct DailyReport;
struct DailySchedule;
struct DeliveryRecord;
struct DeliveryRetryTask;
struct DigestPaperJobRecord;
struct FetchedPaper;
struct FetchSchedule;
struct FetchSummary;
struct LLMAttemptRecord;
struct PaperAnalysisResult;
struct PaperRecord;
struct RecoverySummary;
struct ReportEntry;
struct ReportStructure;
struct RunLLMContext;
struct RunRecord;
struct SharedCredentialRecord;
struct SharedCredentialKind;
struct FullTextResolutionResult;
struct WorkflowConfiguration;
struct WorkflowDeletionPlan;
enum class AnalysisInputMode;
enum class DeliveryStatus;
enum class LLMAttemptPhase;
enum class LLMAttemptStatus;
enum class LLMErrorKind;
enum class OutputKind;
enum class PaperState;
enum class ReportModule;
enum class RunKind;
enum class RunStatus;
// Screens and side roads
class LocalCalendar;
struct DailyReport;
struct DashboardMetrics;
struct DashboardSnapshot;
struct FetchSummary;
struct PaperBrowserStats;
struct PaperDetailSnapshot;
struct PaperRecord;
struct PDFHostProtectionState;
struct TrackingAgentSnapshot;
struct TrackingLibraryPage;
struct ZoteroLibrarySyncRecord;
struct ZoteroLibrarySyncWorkItem;
struct ZoteroSaveRecord;
enum class PaperPoolFilter;
enum class PaperState;
enum class ZoteroLibraryType;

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
    // (declarations of AppDatabase+RowDecoding/Workflows/WorkflowLifecycle/Papers/Runs/Jobs/Reports/
    // Recovery.cpp)
    //
    // Instance operations block on the service's lock and throw AppError (a
    // rejected statement: AppError::database). The static forms run on a
    // connection the caller already holds (inside another operation's body,
    // inside its transaction if it opened one) and stamp `now`.

    // Row decoders: one result row to one record; a missing, NULL or unreadable
    // required column throws AppError::database with the record's message:
    // "共享凭证记录不完整。", "工作流记录不完整。", "期刊来源记录不完整。",
    // "模型配置缺少必要字段。", "输出配置记录不完整。", "论文记录缺少必要字段。",
    // "运行日志记录不完整。", "摘要任务记录不完整。", "模型调用记录不完整。",
    // "投递记录不完整。" in the order below.
    static SharedCredentialRecord decodeSharedCredential(const SQLiteRow& row);
    static WorkflowRecord decodeWorkflow(const SQLiteRow& row);
    static JournalSource decodeJournalSource(const SQLiteRow& row);
    static LLMProfile decodeLLMProfile(const SQLiteRow& row);
    static OutputConfig decodeOutputConfig(const SQLiteRow& row);
    static PaperRecord decodePaper(const SQLiteRow& row);
    static RunRecord decodeRun(const SQLiteRow& row);
    static DigestPaperJobRecord decodeDigestPaperJob(const SQLiteRow& row);
    static LLMAttemptRecord decodeLLMAttempt(const SQLiteRow& row);
    static DeliveryRecord decodeDelivery(const SQLiteRow& row);
    // "报告条目记录不完整。"; `fallback` fills an unreadable module list.
    static ReportEntry decodeReportEntry(const SQLiteRow& row, const ReportStructure& fallback);
    // "报告记录不完整。"; also reads the report's entries and its workflow's name.
    static DailyReport decodeReport(SQLiteDatabase& database, const SQLiteRow& row);
    // A stored JSON list of modules as stored; else a report-structure object,
    // normalised; else the fallback's modules, normalised. Never fails.
    static std::vector<ReportModule> decodeEntryModules(const std::optional<std::string>& text,
                                                        const ReportStructure& fallbackReportStructure);

    // Workflow configuration.

    std::optional<WorkflowRecord> workflow(const std::string& id);
    std::vector<WorkflowRecord> listWorkflows(); // by creation time, then name
    std::vector<JournalSource> listJournalSources(const std::string& workflowID); // by issn
    // Abstract-analysis routes first, each purpose by priority, then creation and update time.
    std::vector<LLMProfile> loadLLMProfiles(const std::string& workflowID);
    std::vector<OutputConfig> listOutputConfigs(const std::string& workflowID); // by kind text
    // Creates the default row when missing; never fails on the row's content.
    ZoteroWorkflowSettings loadZoteroSettings(const std::string& workflowID);
    // Upserts all columns; `updatedAt` is the caller's.
    void saveZoteroSettings(const ZoteroWorkflowSettings& settings, const std::string& workflowID);
    // Workflows bound to a tracked research question.
    std::set<std::string> trackingWorkflowIDs();
    // Re-creates missing default rows, then reads everything. "找不到指定工作流。" for an unknown id.
    WorkflowConfiguration loadConfiguration(const std::string& workflowID);
    // Checks the sources (tracking binding, subscription rules), then replaces
    // the whole configuration in one transaction.
    void saveConfiguration(const WorkflowRecord& workflow, const std::vector<JournalSource>& journalSources,
                           const std::vector<LLMProfile>& llmProfiles,
                           const std::vector<OutputConfig>& outputConfigs,
                           const ZoteroWorkflowSettings& zoteroSettings);
    // Replaces the model chain in one transaction; "无法保存模型配置：工作流不存在或模型列表无效。"
    // for an unknown workflow, an empty list or a profile of another workflow.
    void saveModelProfiles(const std::vector<LLMProfile>& profiles, const std::string& workflowID);
    // An unknown id changes nothing.
    void saveSchedules(const std::string& workflowID, const FetchSchedule& fetch,
                       const DailySchedule& digest);

    static std::optional<WorkflowRecord> workflow(SQLiteDatabase& database, const std::string& id);
    static std::vector<WorkflowRecord> listWorkflows(SQLiteDatabase& database);
    static std::vector<JournalSource> listJournalSources(SQLiteDatabase& database,
                                                         const std::string& workflowID);
    static std::vector<LLMProfile> loadLLMProfiles(SQLiteDatabase& database, const std::string& workflowID);
    static std::vector<OutputConfig> listOutputConfigs(SQLiteDatabase& database,
                                                       const std::string& workflowID);
    static ZoteroWorkflowSettings loadZoteroSettings(SQLiteDatabase& database, const std::string& workflowID,
                                                     Date now);
    static void saveZoteroSettings(SQLiteDatabase& database, const ZoteroWorkflowSettings& settings,
                                   const std::string& workflowID);
    static std::set<std::string> trackingWorkflowIDs(SQLiteDatabase& database);

    // Workflow lifecycle and view preferences.

    // A new workflow with its view preferences, Zotero settings and four
    // outputs, in one transaction; AppError::configuration "Attention is all
    // your need" when seven exist. A blank name becomes "未命名工作流".
    WorkflowRecord createWorkflow(const std::string& name);
    // A blank name becomes "未命名工作流"; an unknown id changes nothing.
    void renameWorkflow(const std::string& id, const std::string& name);
    // Row counts and the deletable cached files; writes nothing. "找不到指定工作流。".
    WorkflowDeletionPlan workflowDeletionPlan(const std::string& workflowID);
    // Deletes the row; the cascade removes every dependent row. Files stay. "找不到指定工作流。".
    void deleteWorkflow(const std::string& id);
    // Deletes the plan's cached files that still lie strictly inside the
    // workflow's own cache folder without a symbolic link; returns how many
    // were removed. Touches no row and never fails.
    std::int64_t removeCachedPDFFiles(const WorkflowDeletionPlan& plan) const;
    // The stored columns, normalised; a missing row is created with the
    // defaults. An existing row is never rewritten here.
    WorkflowViewPreferences loadWorkflowViewPreferences(const std::string& workflowID);
    // Upserts the normalised columns.
    void saveWorkflowViewPreferences(const WorkflowViewPreferences& preferences);

    // Papers. "Now" is taken once per call.

    // Stores fetched works in one transaction: inserts new ones as queued;
    // refreshes matched rows unless `preservingExisting`, which also matches
    // by DOI and then leaves the rows untouched. All or nothing.
    FetchSummary upsertFetchedPapers(const std::vector<FetchedPaper>& papers, const std::string& workflowID,
                                     bool preservingExisting);
    // Undelivered queued papers: dated ones by publication date, then undated; at most `limit`.
    std::vector<PaperRecord> fetchPendingPapers(const std::string& workflowID, std::int64_t limit);
    // The workflow's papers with these OpenAlex ids (trimmed, blank ones dropped), in pending order.
    std::vector<PaperRecord> fetchPapers(const std::string& workflowID,
                                         const std::vector<std::string>& openAlexIDs);
    std::optional<PaperRecord> paper(std::int64_t id, const std::string& workflowID);
    // The workflow's papers among `ids`, in the order of `ids` (first position of a repeat).
    std::vector<PaperRecord> papers(const std::vector<std::int64_t>& ids, const std::string& workflowID);
    // Undelivered papers whose analysis or delivery failed, latest update first.
    std::vector<PaperRecord> listFailedPapers(const std::string& workflowID, std::int64_t limit);
    // By id alone, any workflow; no statement for no ids.
    void markPapersState(const std::vector<std::int64_t>& ids, PaperState state,
                         const std::optional<std::string>& errorMessage);
    void markPapersDelivered(const std::vector<std::int64_t>& ids);
    // analysis_failed -> queued (only `ids` when not empty); returns the rows changed.
    std::int64_t requeueAnalysisFailedPapers(const std::string& workflowID,
                                             const std::vector<std::int64_t>& ids);
    // OpenAlex ids of papers with a DOI and no readable cached file; resets
    // "no_doi"/"no_oa_pdf" of those to "unchecked" in one transaction.
    std::vector<std::string> prepareMissingFullTextBackfill(const std::string& workflowID);
    // Distinct stored cached paths that lie strictly inside the workflow's own
    // cache folder without a symbolic link, standardised.
    std::vector<std::string> workflowCachedPDFPaths(const std::string& workflowID);

    // Runs no transaction of its own: call it inside the caller's.
    static FetchSummary upsertFetchedPapers(SQLiteDatabase& database, const std::vector<FetchedPaper>& papers,
                                            const std::string& workflowID, bool preservingExisting, Date now);
    static std::optional<PaperRecord> paper(SQLiteDatabase& database, std::int64_t id,
                                            const std::string& workflowID);
    static std::vector<PaperRecord> listFailedPapers(SQLiteDatabase& database, const std::string& workflowID,
                                                     std::int64_t limit);
    static std::vector<std::string> workflowCachedPDFPaths(SQLiteDatabase& database, const AppPaths& paths,
                                                           const std::string& workflowID);

    // Runs.

    // A "running" row stamped now; NULL model columns without a context. Returns its id.
    std::int64_t startRun(RunKind kind, const std::string& workflowID, std::optional<std::int64_t> reportID,
                          const std::optional<RunLLMContext>& llmContext);
    void updateRunReportID(std::int64_t id, std::optional<std::int64_t> reportID);
    // Absent texts overwrite the columns with NULL.
    void finishRun(std::int64_t id, RunStatus status, const std::optional<std::string>& statsJSON,
                   const std::optional<std::string>& errorMessage);
    std::vector<RunRecord> recentRuns(const std::string& workflowID, std::int64_t limit); // newest first
    // Finish time, else start time, of the newest run of the kind; nothing
    // when there is none or it does not read.
    std::optional<Date> latestRunDate(RunKind kind, const std::string& workflowID);
    std::optional<RunRecord> latestInterruptedDigestRun(const std::string& workflowID);
    // Newest finished fetch or tracking import that stored a summary, any status.
    std::optional<RunRecord> latestCompletedFetch(const std::string& workflowID);

    static std::int64_t startRun(SQLiteDatabase& database, RunKind kind, const std::string& workflowID,
                                 std::optional<std::int64_t> reportID,
                                 const std::optional<RunLLMContext>& llmContext, Date now);
    static void finishRun(SQLiteDatabase& database, std::int64_t id, RunStatus status,
                          const std::optional<std::string>& statsJSON,
                          const std::optional<std::string>& errorMessage, Date now);
    static std::vector<RunRecord> recentRuns(SQLiteDatabase& database, const std::string& workflowID,
                                             std::int64_t limit);
    static std::optional<Date> latestRunDate(SQLiteDatabase& database, RunKind kind,
                                             const std::string& workflowID);
    static std::optional<RunRecord> latestCompletedFetch(SQLiteDatabase& database,
                                                         const std::string& workflowID);

    // Digest paper jobs and model attempts.

    // One queued job per paper at its list position; existing jobs of the
    // run are kept as they are. Returns every job of the run.
    std::vector<DigestPaperJobRecord> createDigestPaperJobs(std::int64_t runID, const std::string& workflowID,
                                                            const std::vector<std::int64_t>& paperIDs);
    std::vector<DigestPaperJobRecord> digestPaperJobs(std::int64_t runID); // by position
    // Highest run id first, each run by position; no statement for no ids.
    std::vector<DigestPaperJobRecord> digestPaperJobs(const std::vector<std::int64_t>& runIDs);
    void markDigestPaperJobRunning(std::int64_t id);
    // Clears the job's last error.
    void finishDigestPaperJobSuccess(std::int64_t id, const PaperAnalysisResult& result,
                                     const std::string& finalProvider, const std::string& finalModel,
                                     AnalysisInputMode finalAnalysisSource, bool fallbackUsed);
    void finishDigestPaperJobFailure(std::int64_t id, const std::string& errorMessage);
    // A "running" attempt; returns its id.
    std::int64_t insertLLMAttempt(std::int64_t jobID, std::int64_t runID, const std::string& workflowID,
                                  std::int64_t paperID, LLMAttemptPhase phase, AnalysisInputMode inputMode,
                                  const std::optional<std::string>& profileID, const std::string& provider,
                                  const std::string& model, std::int64_t attemptIndex,
                                  std::optional<Date> scheduledAt, std::int64_t dispatchWaitMS);
    void finishLLMAttempt(std::int64_t id, std::optional<Date> startedAt, std::optional<Date> finishedAt,
                          LLMAttemptStatus status, std::optional<std::int64_t> httpStatus,
                          std::optional<LLMErrorKind> errorKind, bool retryable,
                          std::optional<std::int64_t> latencyMS, const std::optional<std::string>& usageJSON,
                          const std::optional<std::string>& sanitizedExcerpt);
    // Oldest first; no statement for no ids.
    std::vector<LLMAttemptRecord> llmAttempts(const std::vector<std::int64_t>& jobIDs);

    static std::vector<DigestPaperJobRecord> digestPaperJobs(SQLiteDatabase& database, std::int64_t runID);
    static std::vector<DigestPaperJobRecord> digestPaperJobs(SQLiteDatabase& database,
                                                             const std::vector<std::int64_t>& runIDs);
    static std::vector<LLMAttemptRecord> llmAttempts(SQLiteDatabase& database,
                                                     const std::vector<std::int64_t>& jobIDs);

    // Reports and deliveries.

    // Stores the report and its entries in one transaction, then reads it
    // back; "报告创建后无法重新读取。" when that finds nothing.
    DailyReport createReport(const BuiltReport& report, const std::string& workflowID);
    std::optional<DailyReport> report(std::int64_t id, const std::string& workflowID);
    // The workflow's reports with an entry of the paper, newest first, whole.
    std::vector<DailyReport> reports(std::int64_t paperID, const std::string& workflowID);
    std::vector<DailyReport> recentReports(const std::string& workflowID, std::int64_t limit);
    void updateReportPDFPath(std::int64_t reportID, const std::string& path);
    // A "running" delivery row; returns its id.
    std::int64_t startDelivery(std::int64_t reportID, OutputKind kind);
    void finishDelivery(std::int64_t id, DeliveryStatus status, const std::optional<std::string>& detailJSON,
                        const std::optional<std::string>& errorMessage);
    std::vector<DeliveryRecord> deliveries(std::int64_t reportID); // newest first
    // Newest reports first (at most `limit` candidates, optionally among
    // `reportIDs`) with undelivered "delivery_failed" papers and outputs
    // whose latest attempt failed.
    std::vector<DeliveryRetryTask>
    fetchDeliveryRetryTasks(const std::string& workflowID, std::int64_t limit,
                            const std::optional<std::vector<std::int64_t>>& reportIDs);
    // The newest report holding the undelivered "delivery_failed" paper.
    std::optional<std::int64_t> retryableReportID(const std::string& workflowID, std::int64_t failedPaperID);

    static std::optional<DailyReport> report(SQLiteDatabase& database, std::int64_t id,
                                             const std::string& workflowID);
    static std::vector<DailyReport> reports(SQLiteDatabase& database, std::int64_t paperID,
                                            const std::string& workflowID);
    static std::vector<DailyReport> recentReports(SQLiteDatabase& database, const std::string& workflowID,
                                                  std::int64_t limit);
    static std::vector<DeliveryRecord> deliveries(SQLiteDatabase& database, std::int64_t reportID);

    // Start-up recovery: closes, in one transaction, what the previous
    // process left running (runs, deliveries, model attempts), requeues the
    // jobs and papers of interrupted analyses and marks the papers of an
    // interrupted delivery for re-delivery. Writes nothing when nothing is open.
    RecoverySummary recoverInterruptedState();

    // --- Screens and side roads: budgets, hosts, browser, dashboard, Zotero, tracking, catalogues
    // (declarations of AppDatabase+FullTextBudget/PaperBrowser/Dashboard/Zotero/Tracking/CatalogBrowsing.cpp)

    // Full-text budget and host protection. `now` picks the local day of
    // `calendar` and is written as the rows' update time.

    // Whether today's Unpaywall lookups reached max(limit, 1).
    bool isUnpaywallLookupBudgetReached(int limit, Date now, const LocalCalendar& calendar);
    // Checks and counts one lookup in one transaction; false (nothing written)
    // when today's count already reached max(limit, 1).
    bool consumeUnpaywallLookupBudget(int limit, Date now, const LocalCalendar& calendar);
    // Today's row of the host (trimmed, lower-cased); the all-zero state when
    // there is none, and for a blank host without a query.
    PDFHostProtectionState pdfHostProtectionState(const std::string& host, Date now,
                                                  const LocalCalendar& calendar);
    // Counts one download attempt (`manualIncrement` 1 when the user started
    // it) and merges the verdict; returns the merged row. A blank host writes nothing.
    PDFHostProtectionState recordPDFHostAttempt(const std::string& host, int manualIncrement,
                                                bool markHighRisk, std::optional<Date> retryAfterUntil,
                                                Date now, const LocalCalendar& calendar);
    // Merges a verdict into today's row of every non-blank host, all or none
    // (one transaction); no counting.
    void updatePDFHostProtection(const std::set<std::string>& hosts, bool markHighRisk,
                                 std::optional<Date> retryAfterUntil, Date now,
                                 const LocalCalendar& calendar);
    static PDFHostProtectionState pdfHostProtectionState(SQLiteDatabase& database, const std::string& host,
                                                         Date now, const LocalCalendar& calendar);

    // Paper browser.

    // Narrows a stored report to one paper; nothing when the paper is not in
    // it. The report builder supplies it (it lives above storage); it runs
    // while the service is locked, so it must not call the service.
    using PaperScopedReportFunction =
        std::function<std::optional<DailyReport>(const DailyReport& report, std::int64_t paperID)>;

    // The workflow's papers under the filter and the (trimmed, lower-cased)
    // search text, dated papers first, newest first; at most `limit`.
    std::vector<PaperRecord> queryPapers(const std::string& workflowID, PaperPoolFilter filter,
                                         const std::string& searchText, int limit);
    PaperBrowserStats paperBrowserStats(const std::string& workflowID);
    std::int64_t countPapers(PaperState state, const std::string& workflowID);
    // The paper with the reports that contain it (narrowed by `scopeReport`,
    // newest first), their deliveries and its Zotero save; nothing when the
    // workflow has no such paper.
    std::optional<PaperDetailSnapshot> paperDetailSnapshot(const std::string& workflowID,
                                                           std::int64_t paperID,
                                                           const PaperScopedReportFunction& scopeReport);
    static std::vector<PaperRecord> queryPapers(SQLiteDatabase& database, const std::string& workflowID,
                                                PaperPoolFilter filter, const std::string& searchText,
                                                int limit);
    static PaperBrowserStats paperBrowserStats(SQLiteDatabase& database, const std::string& workflowID);
    static std::int64_t countPapers(SQLiteDatabase& database, PaperState state,
                                    const std::string& workflowID);

    // Version 27: the indexes of the screens' queries (additive, repeatable).
    static void migrateScreenQueryIndexes(SQLiteDatabase& database);

    // Dashboard.

    // The dashboard of one workflow, its trend days taken from `calendar`
    // and the service's clock.
    DashboardSnapshot dashboardSnapshot(const std::string& workflowID, const LocalCalendar& calendar);
    DashboardMetrics dashboardMetrics(const std::string& workflowID, Date now, const LocalCalendar& calendar);
    static DashboardMetrics dashboardMetrics(SQLiteDatabase& database, const std::string& workflowID,
                                             Date now, const LocalCalendar& calendar);

    // Zotero save and sync records.

    // The save records of the listed papers; no statement for no ids.
    std::vector<ZoteroSaveRecord> zoteroSaveRecords(const std::string& workflowID,
                                                    const std::vector<std::int64_t>& paperIDs);
    std::optional<ZoteroSaveRecord> zoteroSaveRecord(const std::string& workflowID, std::int64_t paperID);
    // Replaces the paper's record (absent values as NULL).
    void upsertZoteroSaveRecord(const ZoteroSaveRecord& record);
    // Replaces the record of the paper in that library; the collection key is
    // stored trimmed, the empty text when absent.
    void upsertZoteroLibrarySyncRecord(const ZoteroLibrarySyncRecord& record);
    // Papers the library sync still has to work on (never synced there,
    // failed, missing item, attachment or newer report note), with their sync
    // record for the library and collection; dated papers first, newest first.
    std::vector<ZoteroLibrarySyncWorkItem>
    zoteroLibrarySyncWorkItems(const std::string& workflowID, ZoteroLibraryType libraryType,
                               std::int64_t libraryID, const std::optional<std::string>& collectionKey,
                               int limit);
    static std::optional<ZoteroSaveRecord>
    zoteroSaveRecord(SQLiteDatabase& database, const std::string& workflowID, std::int64_t paperID);
    static ZoteroSaveRecord decodeZoteroSave(const SQLiteRow& row); // "Zotero 收藏记录不完整。"
    // Columns looked up as `prefix` + column name; "Zotero Web 同步记录不完整。".
    static ZoteroLibrarySyncRecord decodeZoteroLibrarySync(const SQLiteRow& row,
                                                           std::string_view prefix = {});
    // Nothing when the row has no `prefix`workflow_id value (no joined sync row).
    static std::optional<ZoteroLibrarySyncRecord> decodeZoteroLibrarySyncIfPresent(const SQLiteRow& row,
                                                                                   std::string_view prefix);

    // Topic tracking.

    // "tracking_cursor:<account>:<topic>:<workflow>", the settings key of a cursor.
    static std::string trackingCursorKey(const std::string& accountID, const std::string& topicID,
                                         const std::string& workflowID);
    // The stored cursor; 0 when there is none or it is not a plain decimal integer.
    std::int64_t trackingCursor(const std::string& accountID, const std::string& topicID,
                                const std::string& workflowID);
    std::int64_t trackedLibraryCount(const std::string& accountID, const std::string& topicID,
                                     const std::string& workflowID);
    // Stores the page's papers (keeping existing rows), their recommendations
    // and receipts, a "tracking_import" run when papers were new, and the
    // raised cursor, all in one transaction. "主动追踪的工作流已变更，等待下次同步。"
    // for a page of another or a deleted workflow; "主动追踪文献尚未入库，未更新同步进度。"
    // when an entry cannot be found afterwards (nothing is kept).
    FetchSummary importTrackedLibraryPage(const TrackingLibraryPage& page, const std::string& workflowID);
    // Replaces the account's bindings with the snapshot's topics that name an
    // existing workflow, in one transaction.
    void syncTrackingWorkflowBindings(const TrackingAgentSnapshot& snapshot);
    // Binds (or moves) one topic to the workflow.
    void registerTrackingTopic(const std::string& accountID, const std::string& topicID,
                               const std::string& workflowID);
    // AppError::configuration when the workflow already follows a question or
    // has journal or theme sources.
    void requireTrackingRoute(const std::string& workflowID);
    static std::int64_t trackingCursor(SQLiteDatabase& database, const std::string& key);

    // Catalogue browsing (read-only).

    // Journals whose lower-cased title contains the trimmed, lower-cased
    // query ("%" and "_" keep their pattern meaning), optionally of one index
    // and one category (ignored when blank); by title, at most `limit`.
    std::vector<JournalCatalogEntry> searchJournalCatalog(const std::string& query,
                                                          std::optional<JournalIndex> index,
                                                          const std::optional<std::string>& category,
                                                          int limit);
    std::vector<std::string> listJournalCatalogCategories(JournalIndex index);
    std::vector<JournalCatalogEntry> listJournalCatalogEntries(JournalIndex index,
                                                               const std::string& category);
    // The indexes of the catalogue entries whose ISSN, eISSN or primary
    // identifier is exactly one of the (trimmed) identifiers; unmatched ones
    // are left out. Each identifier takes three statement parameters.
    std::map<std::string, std::set<JournalIndex>> journalIndices(const std::vector<std::string>& identifiers);
    std::vector<std::string> listTopicCatalogDomains();
    std::vector<std::string> listTopicCatalogFields(const std::string& domainName);
    std::vector<std::string> listTopicCatalogSubfields(const std::string& domainName,
                                                       const std::string& fieldName);
    // Topics whose search text holds every term of the query (split at
    // blanks and punctuation), within the non-blank names given; most works first.
    std::vector<TopicCatalogEntry> searchTopicCatalog(const std::string& query,
                                                      const std::optional<std::string>& domainName,
                                                      const std::optional<std::string>& fieldName,
                                                      const std::optional<std::string>& subfieldName,
                                                      int limit);
    std::vector<TopicCatalogEntry> listTopicCatalogEntries(const std::string& domainName,
                                                           const std::string& fieldName,
                                                           const std::string& subfieldName);
    // Shared readers: run the statement and read its rows with their
    // categories (one more statement); a bad row fails the whole call.
    static std::vector<JournalCatalogEntry> decodeJournalCatalogEntries(SQLiteDatabase& database,
                                                                        std::string_view sql,
                                                                        const SQLiteBindings& bindings);
    static std::vector<TopicCatalogEntry>
    decodeTopicCatalogEntries(SQLiteDatabase& database, std::string_view sql, const SQLiteBindings& bindings);
    // Categories of each entry in catalogue order; no statement for no ids.
    static std::map<std::string, std::vector<std::string>>
    journalCatalogCategoriesByEntryID(SQLiteDatabase& database, const std::vector<std::string>& entryIDs);

    // --- Full-text outcome of a paper
    // Overwrites the paper's eleven full-text columns with the result (absent
    // fields clear theirs) on the row of its id and workflow; no such row is
    // not a failure. Throws AppError::database.
    void updatePaperFullText(const FullTextResolutionResult& result, const PaperRecord& paper);

    // --- Shared credentials: which secret-store account holds each kind's secret
    std::vector<SharedCredentialRecord> listSharedCredentials(); // by kind text ascending
    std::optional<SharedCredentialRecord> sharedCredential(const SharedCredentialKind& kind);
    void saveSharedCredential(const SharedCredentialRecord& record); // insert or replace by kind
    void deleteSharedCredential(const SharedCredentialKind& kind);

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
                                                  SQLiteDatabase& database, Date now);
    // INSERT OR IGNORE: an existing row of the workflow stays unchanged.
    static void insertZoteroSettings(const ZoteroWorkflowSettings& settings, const std::string& workflowID,
                                     SQLiteDatabase& database);
    static void insertWorkflowViewPreferences(const WorkflowViewPreferences& preferences,
                                              SQLiteDatabase& database, Date now);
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
