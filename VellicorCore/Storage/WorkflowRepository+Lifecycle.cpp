// Creating, renaming and deleting workflows, and their paper-browser columns.
#include "Storage/AppDatabase.h"

#include "Domain/OutputConfig.h"
#include "Domain/PaperBrowserColumn.h"
#include "Domain/WorkflowDeletionPlan.h"
#include "Domain/WorkflowRecord.h"
#include "Domain/WorkflowRules.h"
#include "Domain/WorkflowViewPreferences.h"
#include "Domain/ZoteroWorkflowSettings.h"
#include "Platform/AppError.h"
#include "Platform/Timestamp.h"
#include "Platform/UnicodeText.h"
#include "Storage/PDFCacheFolder.h"
#include "Storage/SQLiteDatabase.h"
#include "Storage/SQLiteRowReader.h"

namespace vellicor {

namespace {

constexpr std::int64_t workflowLimit = 7;

std::string workflowName(const std::string& name) {
    auto result = trimmed(name);
    return result.empty() ? "未命名工作流" : result;
}

std::int64_t countRows(SQLiteDatabase& database, const std::string& sql, const SQLiteBindings& bindings) {
    const auto rows = database.query(sql, bindings);
    return rows.empty() ? 0 : SQLiteRowReader(rows.front(), "").integer("count").value_or(0);
}

void upsertViewPreferences(SQLiteDatabase& database, const WorkflowViewPreferences& preferences,
                           const std::string& now) {
    database.execute(
        R"(INSERT INTO workflow_view_preferences (workflow_id, visible_paper_columns_json, updated_at)
VALUES (?, ?, ?)
ON CONFLICT(workflow_id) DO UPDATE SET
    visible_paper_columns_json = excluded.visible_paper_columns_json,
    updated_at = excluded.updated_at;)",
        {preferences.workflowID,
         encodeJSON(AppDatabase::normalizedVisibleColumns(preferences.visiblePaperColumns)), now});
}

} // namespace

WorkflowRecord AppDatabase::createWorkflow(const std::string& name) {
    return withDatabase([&](SQLiteDatabase& database) {
        const auto now = m_now();
        return database.transaction([&] {
            // Counted inside the transaction so another process cannot slip in an eighth.
            if (countRows(database, "SELECT COUNT(*) AS count FROM workflows;", {}) >= workflowLimit) {
                throw AppError::configuration(std::string(WorkflowRules::limitMessage));
            }
            const auto existing = listWorkflows(database);
            auto workflow = makeDefaultWorkflow(workflowName(name), existing, now);
            insertWorkflow(workflow, database);
            insertWorkflowViewPreferences({workflow.id, paperBrowserColumnDefaultVisible()}, database, now);
            insertZoteroSettings(ZoteroWorkflowSettings::defaultSettings([now] { return now; }), workflow.id,
                                 database);
            replaceOutputConfigs(defaultOutputConfigs(workflow.id, m_paths, now), workflow.id, database);
            return workflow;
        });
    });
}

void AppDatabase::renameWorkflow(const std::string& id, const std::string& name) {
    withDatabase([&](SQLiteDatabase& database) {
        database.execute("UPDATE workflows SET name = ?, updated_at = ? WHERE id = ?;",
                         {workflowName(name), timestamp(), id});
    });
}

WorkflowDeletionPlan AppDatabase::workflowDeletionPlan(const std::string& workflowID) {
    return withDatabase([&](SQLiteDatabase& database) {
        const auto record = workflow(database, workflowID);
        if (!record) {
            throw AppError::database("找不到指定工作流。");
        }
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
        plan.cachedPDFPaths = workflowCachedPDFPaths(database, m_paths, workflowID);
        plan.preview.cachedPDFCount = static_cast<std::int64_t>(plan.cachedPDFPaths.size());
        return plan;
    });
}

void AppDatabase::deleteWorkflow(const std::string& id) {
    withDatabase([&](SQLiteDatabase& database) {
        if (!workflow(database, id)) {
            throw AppError::database("找不到指定工作流。");
        }
        database.execute("DELETE FROM workflows WHERE id = ?;", {id});
    });
}

std::int64_t AppDatabase::removeCachedPDFFiles(const WorkflowDeletionPlan& plan) const {
    // The paths came from the database: each is checked again, at the moment
    // of deletion, against the workflow's own cache folder.
    const PDFCacheFolder folder(m_paths.paperPDFCacheDirectory);
    std::int64_t removed = 0;
    for (const auto& path : plan.cachedPDFPaths) {
        if (folder.removeCachedFile(path, plan.preview.workflowID)) {
            ++removed;
        }
    }
    return removed;
}

WorkflowViewPreferences AppDatabase::loadWorkflowViewPreferences(const std::string& workflowID) {
    return withDatabase([&](SQLiteDatabase& database) {
        const auto rows = database.query("SELECT workflow_id, visible_paper_columns_json FROM "
                                         "workflow_view_preferences WHERE workflow_id = ? LIMIT 1;",
                                         {workflowID});
        if (rows.empty()) {
            WorkflowViewPreferences defaults{workflowID, paperBrowserColumnDefaultVisible()};
            upsertViewPreferences(database, defaults, timestamp());
            return defaults;
        }
        const auto columns = SQLiteRowReader(rows.front(), "")
                                 .json<std::vector<PaperBrowserColumn>>("visible_paper_columns_json")
                                 .value_or(paperBrowserColumnDefaultVisible());
        return WorkflowViewPreferences{workflowID, normalizedVisibleColumns(columns)};
    });
}

void AppDatabase::saveWorkflowViewPreferences(const WorkflowViewPreferences& preferences) {
    withDatabase(
        [&](SQLiteDatabase& database) { upsertViewPreferences(database, preferences, timestamp()); });
}

} // namespace vellicor
