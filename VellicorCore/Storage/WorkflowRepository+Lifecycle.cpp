// Creating, renaming and deleting workflows.
#include "Storage/WorkflowRepository.h"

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
#include "Storage/DatabaseConnection.h"
#include "Storage/Internal/ConfigurationWriters.h"
#include "Storage/Internal/DefaultData.h"
#include "Storage/Internal/PaperStatements.h"
#include "Storage/Internal/StoredValues.h"
#include "Storage/Internal/WorkflowStatements.h"
#include "Storage/PDFCacheFolder.h"

namespace vellicor {

namespace {

// Creation is refused once the count reaches this number, so the seventh workflow is accepted and
// the next is not. The message shown comes from WorkflowRules::limitMessage and is not built from
// this constant, so check both when changing it.
constexpr std::int64_t workflowLimit = 7;

// Creating and renaming both pass through here, so neither stores a blank name: "  A " becomes
// "A", and a name of only spaces becomes the placeholder.
std::string workflowName(const std::string& name) {
    auto result = trimmed(name);
    return result.empty() ? "未命名工作流" : result;
}

} // namespace

// Inserts the workflow row first because the view preferences, Zotero settings and output
// configurations all carry its id. The shared transaction means a failure in any of them leaves no
// half-configured workflow.
WorkflowRecord WorkflowRepository::createWorkflow(const std::string& name) {
    return m_database.withTransaction([&](SQLiteDatabase& database) {
        const auto now = m_database.now();
        // Counted inside the transaction so another process cannot slip in an eighth.
        if (countRows(database, "SELECT COUNT(*) AS count FROM workflows;") >= workflowLimit) {
            throw AppError::configuration(std::string(WorkflowRules::limitMessage));
        }
        // Read before the insert, so the list given to makeDefaultWorkflow does not contain the
        // workflow being made.
        const auto existing = WorkflowStatements::listWorkflows(database);
        auto workflow = DefaultData::makeDefaultWorkflow(workflowName(name), existing, now);
        ConfigurationWriters::insertWorkflow(workflow, database);
        DefaultData::insertWorkflowViewPreferences({workflow.id, paperBrowserColumnDefaultVisible()},
                                                   database, now);
        // The fixed clock gives the Zotero settings the same instant as the other rows.
        DefaultData::insertZoteroSettings(ZoteroWorkflowSettings::defaultSettings([now] { return now; }),
                                          workflow.id, database);
        ConfigurationWriters::replaceOutputConfigs(
            DefaultData::defaultOutputConfigs(workflow.id, m_database.paths(), now), workflow.id, database);
        return workflow;
    });
}

// An unknown id updates no row and raises no error, unlike deleteWorkflow, which throws for one.
void WorkflowRepository::renameWorkflow(const std::string& id, const std::string& name) {
    m_database.withConnection([&](SQLiteDatabase& database) {
        database.execute("UPDATE workflows SET name = ?, updated_at = ? WHERE id = ?;",
                         {workflowName(name), formatTimestamp(m_database.now()), id});
    });
}

// Only reads, and has to run before deleteWorkflow: it throws once the workflow row is gone, and
// the cached file paths come from the database. The plan then carries those paths to
// removeCachedPDFFiles.
WorkflowDeletionPlan WorkflowRepository::workflowDeletionPlan(const std::string& workflowID) {
    return m_database.withConnection([&](SQLiteDatabase& database) {
        const auto record = WorkflowStatements::workflow(database, workflowID);
        if (!record) {
            throw AppError::database("找不到指定工作流。");
        }
        // SQL parameters cannot stand for table names, so the name is joined into the text. Pass
        // only fixed literals, as the calls below do; the workflow id stays a bound value.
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
        // Taken from the path list itself, so the previewed number matches the files that removal
        // will try.
        plan.preview.cachedPDFCount = static_cast<std::int64_t>(plan.cachedPDFPaths.size());
        return plan;
    });
}

// Removes no cached files; those are left to removeCachedPDFFiles with a plan made beforehand.
void WorkflowRepository::deleteWorkflow(const std::string& id) {
    m_database.withConnection([&](SQLiteDatabase& database) {
        if (!WorkflowStatements::workflow(database, id)) {
            throw AppError::database("找不到指定工作流。");
        }
        database.execute("DELETE FROM workflows WHERE id = ?;", {id});
    });
}

// Works from the plan without querying the database, so it can run after the workflow is deleted.
// The result counts only files the folder reports as removed and can be lower than the previewed
// cachedPDFCount.
std::int64_t WorkflowRepository::removeCachedPDFFiles(const WorkflowDeletionPlan& plan) const {
    // The paths came from the database: each is checked again, at the moment
    // of deletion, against the workflow's own cache folder.
    const PDFCacheFolder folder(m_database.paths().paperPDFCacheDirectory);
    std::int64_t removed = 0;
    for (const auto& path : plan.cachedPDFPaths) {
        if (folder.removeCachedFile(path, plan.preview.workflowID)) {
            ++removed;
        }
    }
    return removed;
}

} // namespace vellicor
