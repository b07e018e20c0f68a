// A workflow's configuration: its row, sources, model chain, outputs and
// Zotero settings, read and replaced together.
#include "Storage/WorkflowRepository.h"

#include "Domain/DailySchedule.h"
#include "Domain/FetchSchedule.h"
#include "Domain/JournalSource.h"
#include "Domain/LLMProfile.h"
#include "Domain/OutputConfig.h"
#include "Domain/PaperBrowserColumn.h"
#include "Domain/WorkflowConfiguration.h"
#include "Domain/WorkflowDeletionPlan.h"
#include "Domain/WorkflowRecord.h"
#include "Domain/WorkflowRules.h"
#include "Domain/WorkflowViewPreferences.h"
#include "Domain/ZoteroWorkflowSettings.h"
#include "Platform/AppError.h"
#include "Platform/Json.h"
#include "Platform/Timestamp.h"
#include "Platform/UnicodeText.h"
#include "Storage/DatabaseConnection.h"
#include "Storage/Internal/ConfigurationWriters.h"
#include "Storage/Internal/DefaultData.h"
#include "Storage/Internal/PaperStatements.h"
#include "Storage/Internal/RowDecoding.h"
#include "Storage/Internal/StoredValues.h"
#include "Storage/Internal/TrackingStatements.h"
#include "Storage/Internal/WorkflowStatements.h"
#include "Storage/PDFCacheFolder.h"
#include "Storage/SQLiteRowReader.h"

#include <algorithm>

namespace vellicor {

namespace {

// Both workflow reads build their SELECT from this list, so decodeWorkflow is handed the same
// columns for one row as for the whole list. The adjacent literals join into a single string, so
// the comma and space that close each piece must stay, or two column names would run together.
constexpr const char* workflowColumns =
    "id, name, research_profile, research_topics_json, report_structure_json, full_text_analysis_enabled, "
    "full_text_report_structure_json, fetch_schedule, digest_schedule, batch_size, created_at, updated_at";

constexpr const char* journalSourceColumns =
    "id, workflow_id, issn, journal_title, source_kind, source_index, selected_category, identifier_kind, "
    "eissn, "
    "topic_id, topic_name, topic_domain_id, topic_domain_name, topic_field_id, topic_field_name, "
    "topic_subfield_id, topic_subfield_name, latest_within_days, classic_min_citations, "
    "keyword_subscription_json, allowed_journal_indices_json, enabled, created_at, updated_at";

// Turns one instant into a clock that keeps returning it. The capture is by value, so the clock
// stays valid after the caller's variable is gone, and defaults built through it carry the same
// time as the rest of the operation.
NowFunction fixedNow(Date now) {
    return [now] { return now; };
}

} // namespace

// Works on a connection the caller already holds, so it can run inside a larger operation or
// transaction. An unknown id gives nullopt rather than an error; loadConfiguration,
// saveModelProfiles, workflowDeletionPlan and deleteWorkflow use that as their existence test and
// raise their own message.
std::optional<WorkflowRecord> WorkflowStatements::workflow(SQLiteDatabase& database, const std::string& id) {
    const auto rows = database.query(
        std::string("SELECT ") + workflowColumns + " FROM workflows WHERE id = ? LIMIT 1;", {id});
    if (rows.empty()) {
        return std::nullopt;
    }
    return RowDecoding::decodeWorkflow(rows.front());
}

// The name only decides between workflows created at the same stored time. createWorkflow passes
// this list to the builder of the new record.
std::vector<WorkflowRecord> WorkflowStatements::listWorkflows(SQLiteDatabase& database) {
    std::vector<WorkflowRecord> workflows;
    for (const auto& row : database.query(std::string("SELECT ") + workflowColumns +
                                          " FROM workflows ORDER BY created_at ASC, name ASC;")) {
        workflows.push_back(RowDecoding::decodeWorkflow(row));
    }
    return workflows;
}

// Besides serving readers, this list is the stored baseline that saveConfiguration compares
// incoming sources with, so it has to be read before the sources are replaced.
std::vector<JournalSource> WorkflowStatements::listJournalSources(SQLiteDatabase& database,
                                                                  const std::string& workflowID) {
    std::vector<JournalSource> sources;
    for (const auto& row :
         database.query(std::string("SELECT ") + journalSourceColumns +
                            " FROM journal_sources WHERE workflow_id = ? ORDER BY issn ASC;",
                        {workflowID})) {
        sources.push_back(RowDecoding::decodeJournalSource(row));
    }
    return sources;
}

// The four sort keys keep each purpose's rows together in priority order. Two profiles with the
// same purpose and priority fall back to creation time, then update time, so a tie in priority
// does not leave the chain's order to chance.
std::vector<LLMProfile> WorkflowStatements::loadLLMProfiles(SQLiteDatabase& database,
                                                            const std::string& workflowID) {
    std::vector<LLMProfile> profiles;
    for (const auto& row :
         database.query("SELECT * FROM llm_profiles WHERE workflow_id = ?\nORDER BY purpose "
                        "ASC, priority ASC, created_at ASC, updated_at ASC;",
                        {workflowID})) {
        profiles.push_back(RowDecoding::decodeLLMProfile(row));
    }
    return profiles;
}

// The sort is on the stored text of the kind, so the order does not depend on when the rows were
// written.
std::vector<OutputConfig> WorkflowStatements::listOutputConfigs(SQLiteDatabase& database,
                                                                const std::string& workflowID) {
    std::vector<OutputConfig> outputs;
    for (const auto& row : database.query(
             "SELECT * FROM output_configs WHERE workflow_id = ? ORDER BY kind ASC;", {workflowID})) {
        outputs.push_back(RowDecoding::decodeOutputConfig(row));
    }
    return outputs;
}

// A read that may also write: the default row is inserted before the SELECT, so a workflow without
// settings ends up with a stored row and not just an in-memory default. The caller's `now` dates
// that default and also stands in for an unreadable update time further down.
ZoteroWorkflowSettings WorkflowStatements::loadZoteroSettings(SQLiteDatabase& database,
                                                              const std::string& workflowID, Date now) {
    const auto& defaults = ZoteroWorkflowSettings::defaultSettings(fixedNow(now));
    DefaultData::insertZoteroSettings(defaults, workflowID, database);
    const auto rows = database.query(
        "SELECT enabled, target_tree_view_id, target_name, library_name, sync_enabled, sync_library_id, "
        "sync_library_type, sync_library_name, sync_collection_key, sync_collection_path, updated_at\n"
        "FROM workflow_zotero_settings WHERE workflow_id = ? LIMIT 1;",
        {workflowID});
    // Should the SELECT still find nothing after the insert, the caller gets the same defaults
    // that were offered to the table.
    if (rows.empty()) {
        return defaults;
    }
    // The settings row never fails a read: every column has a harmless reading.
    const auto& row = rows.front();
    const SQLiteRowReader reader(row, "");
    // Only a stored integer 1 counts as on. A missing column, NULL, 0, 2 or the text "1" all read
    // as off, so a malformed flag can never switch saving or syncing on.
    const auto isIntegerOne = [&](const char* column) {
        const auto it = row.find(column);
        return it != row.end() && it->second.isInteger() && it->second.int64Value() == 1;
    };
    ZoteroWorkflowSettings settings;
    settings.enabled = isIntegerOne("enabled");
    settings.targetTreeViewID = reader.text("target_tree_view_id").value_or("");
    settings.targetName = reader.text("target_name").value_or("");
    settings.libraryName = reader.text("library_name").value_or("");
    settings.syncEnabled = isIntegerOne("sync_enabled");
    // The library id, library type and collection key stay optional, so "not chosen" remains
    // distinct from a value. The descriptive texts around them collapse to an empty string
    // instead.
    settings.syncLibraryID = reader.integer("sync_library_id");
    settings.syncLibraryType = reader.enumeration<ZoteroLibraryType>("sync_library_type");
    settings.syncLibraryName = reader.text("sync_library_name").value_or("");
    settings.syncCollectionKey = reader.text("sync_collection_key");
    settings.syncCollectionPath = reader.text("sync_collection_path").value_or("");
    settings.updatedAt = reader.timestamp("updated_at").value_or(now);
    return settings;
}

// The workflow id is the conflict key, so there is one settings row per workflow: the first save
// inserts it and later saves overwrite it.
void WorkflowStatements::saveZoteroSettings(SQLiteDatabase& database, const ZoteroWorkflowSettings& settings,
                                            const std::string& workflowID) {
    // The values are bound by position, so the column list, the twelve placeholders and the value
    // list below must keep the same order. On a conflict each column except the key takes the new
    // value, NULL included: clearing the chosen collection in the settings also clears it in the
    // row.
    database.execute(
        R"(INSERT INTO workflow_zotero_settings (
    workflow_id, enabled, target_tree_view_id, target_name, library_name, sync_enabled,
    sync_library_id, sync_library_type, sync_library_name, sync_collection_key, sync_collection_path, updated_at
) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)
ON CONFLICT(workflow_id) DO UPDATE SET
    enabled = excluded.enabled,
    target_tree_view_id = excluded.target_tree_view_id,
    target_name = excluded.target_name,
    library_name = excluded.library_name,
    sync_enabled = excluded.sync_enabled,
    sync_library_id = excluded.sync_library_id,
    sync_library_type = excluded.sync_library_type,
    sync_library_name = excluded.sync_library_name,
    sync_collection_key = excluded.sync_collection_key,
    sync_collection_path = excluded.sync_collection_path,
    updated_at = excluded.updated_at;)",
        {workflowID, SQLiteValue::boolean(settings.enabled), settings.targetTreeViewID, settings.targetName,
         settings.libraryName, SQLiteValue::boolean(settings.syncEnabled),
         SQLiteValue::optional(settings.syncLibraryID),
         settings.syncLibraryType ? SQLiteValue(enumText(*settings.syncLibraryType)) : SQLiteValue(),
         settings.syncLibraryName, SQLiteValue::optional(settings.syncCollectionKey),
         settings.syncCollectionPath, formatTimestamp(settings.updatedAt)});
}

// Only a reference is kept, so the connection must outlive the repository.
WorkflowRepository::WorkflowRepository(DatabaseConnection& database)
    : m_database(database) {}

// The public reads are thin wrappers: they take the connection, run the matching
// WorkflowStatements function and return the result by value. Methods here that need several steps
// call the WorkflowStatements functions directly with the connection they already hold.
std::optional<WorkflowRecord> WorkflowRepository::workflow(const std::string& id) {
    return m_database.withConnection(
        [&](SQLiteDatabase& database) { return WorkflowStatements::workflow(database, id); });
}

std::vector<WorkflowRecord> WorkflowRepository::listWorkflows() {
    return m_database.withConnection(
        [&](SQLiteDatabase& database) { return WorkflowStatements::listWorkflows(database); });
}

std::vector<JournalSource> WorkflowRepository::listJournalSources(const std::string& workflowID) {
    return m_database.withConnection([&](SQLiteDatabase& database) {
        return WorkflowStatements::listJournalSources(database, workflowID);
    });
}

std::vector<LLMProfile> WorkflowRepository::loadLLMProfiles(const std::string& workflowID) {
    return m_database.withConnection(
        [&](SQLiteDatabase& database) { return WorkflowStatements::loadLLMProfiles(database, workflowID); });
}

std::vector<OutputConfig> WorkflowRepository::listOutputConfigs(const std::string& workflowID) {
    return m_database.withConnection([&](SQLiteDatabase& database) {
        return WorkflowStatements::listOutputConfigs(database, workflowID);
    });
}

// The time is taken inside the connection callback, just before the default row may be written.
ZoteroWorkflowSettings WorkflowRepository::loadZoteroSettings(const std::string& workflowID) {
    return m_database.withConnection([&](SQLiteDatabase& database) {
        return WorkflowStatements::loadZoteroSettings(database, workflowID, m_database.now());
    });
}

void WorkflowRepository::saveZoteroSettings(const ZoteroWorkflowSettings& settings,
                                            const std::string& workflowID) {
    m_database.withConnection([&](SQLiteDatabase& database) {
        WorkflowStatements::saveZoteroSettings(database, settings, workflowID);
    });
}

// The order matters. The workflow is looked up first, so an unknown id throws before any default
// row is written for it; the missing defaults are inserted next, so that the reads below already
// see them.
WorkflowConfiguration WorkflowRepository::loadConfiguration(const std::string& workflowID) {
    return m_database.withConnection([&](SQLiteDatabase& database) {
        auto record = WorkflowStatements::workflow(database, workflowID);
        if (!record) {
            throw AppError::database("找不到指定工作流。");
        }
        // One instant serves all the defaults, so rows re-created by the same call do not differ
        // in time.
        const auto now = m_database.now();
        DefaultData::insertMissingDefaultOutputConfigs(workflowID, m_database.paths(), database, now);
        // View preferences are restored here along with the other defaults, but they are not part
        // of the returned configuration.
        DefaultData::insertWorkflowViewPreferences({workflowID, paperBrowserColumnDefaultVisible()}, database,
                                                   now);
        DefaultData::insertZoteroSettings(ZoteroWorkflowSettings::defaultSettings(fixedNow(now)), workflowID,
                                          database);
        WorkflowConfiguration configuration;
        // The record was read before the defaults were inserted and is not read again; moving it
        // out is fine because nothing uses it afterwards.
        configuration.workflow = std::move(*record);
        configuration.journalSources = WorkflowStatements::listJournalSources(database, workflowID);
        configuration.llmProfiles = WorkflowStatements::loadLLMProfiles(database, workflowID);
        configuration.outputConfigs = WorkflowStatements::listOutputConfigs(database, workflowID);
        configuration.zoteroSettings = WorkflowStatements::loadZoteroSettings(database, workflowID, now);
        return configuration;
    });
}

// All checks run before the transaction opens, so a rejected configuration leaves the stored one
// as it was. The lists are complete replacements, not additions: a source, profile or output left
// out of its list is not kept.
void WorkflowRepository::saveConfiguration(const WorkflowRecord& workflow,
                                           const std::vector<JournalSource>& journalSources,
                                           const std::vector<LLMProfile>& llmProfiles,
                                           const std::vector<OutputConfig>& outputConfigs,
                                           const ZoteroWorkflowSettings& zoteroSettings) {
    m_database.withConnection([&](SQLiteDatabase& database) {
        // Both checks below need the sources as they stand before the replacement.
        const auto existing = WorkflowStatements::listJournalSources(database, workflow.id);
        // An empty list can only remove sources, so it passes without asking which workflows are
        // bound to tracking.
        if (!journalSources.empty() &&
            TrackingStatements::trackingWorkflowIDs(database).contains(workflow.id)) {
            // Keeping or removing stored sources is allowed; adding or changing one is not.
            std::vector<JournalSource::CleanupSignature> stored;
            for (const auto& source : existing) {
                stored.push_back(source.cleanupSignature());
            }
            for (const auto& source : journalSources) {
                // Each incoming source must match a stored one by its cleanup signature. With A
                // and B stored, saving A alone passes and so does saving both, while saving A and
                // C throws at C. An edit that alters the signature counts as a new source and is
                // refused too.
                if (std::find(stored.begin(), stored.end(), source.cleanupSignature()) == stored.end()) {
                    throw AppError::configuration("当前工作流已选择问题主动追踪，无法添加期刊或主题订阅。");
                }
            }
        }
        // Applies to every workflow, tracked or not, and receives the stored sources as well as
        // the new ones.
        WorkflowRules::validateSubscriptionConfiguration(journalSources, existing);
        // The workflow row is written first because the other rows refer to its id, which may be
        // new at this point. Keeping all five writes in one transaction means readers never find
        // new sources beside an old model chain.
        database.transaction([&] {
            ConfigurationWriters::insertOrUpdateWorkflow(workflow, database);
            ConfigurationWriters::replaceJournalSources(journalSources, workflow.id, database);
            ConfigurationWriters::replaceLLMProfiles(llmProfiles, workflow.id, database);
            ConfigurationWriters::replaceOutputConfigs(outputConfigs, workflow.id, database);
            WorkflowStatements::saveZoteroSettings(database, zoteroSettings, workflow.id);
        });
    });
}

// Replaces the whole chain, so the caller passes every profile it wants to keep, not just the
// changed ones.
void WorkflowRepository::saveModelProfiles(const std::vector<LLMProfile>& profiles,
                                           const std::string& workflowID) {
    m_database.withConnection([&](SQLiteDatabase& database) {
        // The explicit empty check is needed because all_of is true for an empty range, which
        // would otherwise let a call wipe the chain. The database lookup comes last, so it is
        // skipped when the list itself is already invalid.
        const bool valid =
            !profiles.empty() &&
            std::all_of(profiles.begin(), profiles.end(),
                        [&](const LLMProfile& profile) { return profile.workflowID == workflowID; }) &&
            WorkflowStatements::workflow(database, workflowID).has_value();
        if (!valid) {
            throw AppError::database("无法保存模型配置：工作流不存在或模型列表无效。");
        }
        database.transaction(
            [&] { ConfigurationWriters::replaceLLMProfiles(profiles, workflowID, database); });
    });
}

// Both schedules are stored as JSON text by a single UPDATE, so they change together and share one
// update time. The caller therefore passes both, even when only one has changed.
void WorkflowRepository::saveSchedules(const std::string& workflowID, const FetchSchedule& fetch,
                                       const DailySchedule& digest) {
    m_database.withConnection([&](SQLiteDatabase& database) {
        database.execute(
            "UPDATE workflows SET fetch_schedule = ?, digest_schedule = ?, updated_at = ? WHERE id = ?;",
            {encodeJSON(fetch), encodeJSON(digest), formatTimestamp(m_database.now()), workflowID});
    });
}

namespace {

// Compared with >= before the insert: with 6 rows the seventh workflow is created, with 7 the call
// throws.
constexpr std::int64_t workflowLimit = 7;

// Shared by creation and renaming so that both store names alike: "  Cells " becomes "Cells", and
// a name of spaces only becomes the placeholder.
std::string workflowName(const std::string& name) {
    auto result = trimmed(name);
    return result.empty() ? "未命名工作流" : result;
}

} // namespace

// The count, the new row and its dependent rows share one transaction, so a failure in any later
// step does not leave a workflow without its settings or outputs.
WorkflowRecord WorkflowRepository::createWorkflow(const std::string& name) {
    return m_database.withTransaction([&](SQLiteDatabase& database) {
        const auto now = m_database.now();
        // Counted inside the transaction so another process cannot slip in an eighth.
        if (countRows(database, "SELECT COUNT(*) AS count FROM workflows;") >= workflowLimit) {
            throw AppError::configuration(std::string(WorkflowRules::limitMessage));
        }
        // Read before the insert, so the list holds only the workflows that were there already.
        const auto existing = WorkflowStatements::listWorkflows(database);
        auto workflow = DefaultData::makeDefaultWorkflow(workflowName(name), existing, now);
        // Must come before the inserts below, which all refer to the new workflow's id.
        ConfigurationWriters::insertWorkflow(workflow, database);
        DefaultData::insertWorkflowViewPreferences({workflow.id, paperBrowserColumnDefaultVisible()},
                                                   database, now);
        DefaultData::insertZoteroSettings(ZoteroWorkflowSettings::defaultSettings([now] { return now; }),
                                          workflow.id, database);
        // The workflow is new and has no outputs yet, so the replacement acts as a plain insert of
        // the defaults.
        ConfigurationWriters::replaceOutputConfigs(
            DefaultData::defaultOutputConfigs(workflow.id, m_database.paths(), now), workflow.id, database);
        // This is the record as it was built and inserted; it is not read back from the table.
        return workflow;
    });
}

// Touches only the name and the update time, so sources, schedules and the rest of the row keep
// their values.
void WorkflowRepository::renameWorkflow(const std::string& id, const std::string& name) {
    m_database.withConnection([&](SQLiteDatabase& database) {
        database.execute("UPDATE workflows SET name = ?, updated_at = ? WHERE id = ?;",
                         {workflowName(name), formatTimestamp(m_database.now()), id});
    });
}

// Has to be called before deleteWorkflow: afterwards the id is unknown and this throws, and the
// cached paths can no longer be gathered from the workflow's papers. The usual sequence is plan,
// delete, then removeCachedPDFFiles with the saved plan.
WorkflowDeletionPlan WorkflowRepository::workflowDeletionPlan(const std::string& workflowID) {
    return m_database.withConnection([&](SQLiteDatabase& database) {
        const auto record = WorkflowStatements::workflow(database, workflowID);
        if (!record) {
            throw AppError::database("找不到指定工作流。");
        }
        // SQL cannot bind a table name, so it is joined into the text. Pass only fixed names, as
        // the calls below do; the workflow id stays a bound value.
        const auto countOf = [&](const char* table) {
            return countRows(
                database, std::string("SELECT COUNT(*) AS count FROM ") + table + " WHERE workflow_id = ?;",
                {workflowID});
        };
        WorkflowDeletionPlan plan;
        plan.preview.workflowID = record->id;
        plan.preview.workflowName = record->name;
        plan.preview.journalSourceCount = countOf("journal_sources");
        plan.preview.llmProfileCount = countOf("llm_profiles");
        plan.preview.outputConfigCount = countOf("output_configs");
        plan.preview.paperCount = countOf("papers");
        plan.preview.reportCount = countOf("reports");
        plan.preview.runCount = countOf("runs");
        plan.preview.zoteroSaveCount = countOf("zotero_saves");
        plan.preview.zoteroSyncCount = countOf("zotero_library_syncs");
        plan.cachedPDFPaths =
            PaperStatements::workflowCachedPDFPaths(database, m_database.paths(), workflowID);
        // Taken from the list itself, so the number shown in the preview equals the number of
        // paths removeCachedPDFFiles will try.
        plan.preview.cachedPDFCount = static_cast<std::int64_t>(plan.cachedPDFPaths.size());
        return plan;
    });
}

// The lookup is there because a DELETE that matches no row succeeds silently; without it an
// unknown id would look like a completed deletion.
void WorkflowRepository::deleteWorkflow(const std::string& id) {
    m_database.withConnection([&](SQLiteDatabase& database) {
        if (!WorkflowStatements::workflow(database, id)) {
            throw AppError::database("找不到指定工作流。");
        }
        database.execute("DELETE FROM workflows WHERE id = ?;", {id});
    });
}

// Works from the plan and the configured cache directory alone, with no query, so it can still run
// once the workflow's rows are gone.
std::int64_t WorkflowRepository::removeCachedPDFFiles(const WorkflowDeletionPlan& plan) const {
    // The paths came from the database: each is checked again, at the moment
    // of deletion, against the workflow's own cache folder.
    const PDFCacheFolder folder(m_database.paths().paperPDFCacheDirectory);
    // Counts only the files actually removed, so the result may be lower than the preview's count,
    // for example when a file has disappeared since the plan was made.
    std::int64_t removed = 0;
    for (const auto& path : plan.cachedPDFPaths) {
        if (folder.removeCachedFile(path, plan.preview.workflowID)) {
            ++removed;
        }
    }
    return removed;
}

} // namespace vellicor
