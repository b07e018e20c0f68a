#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vellicor {

class DatabaseConnection;
struct DailySchedule;
struct FetchSchedule;
struct JournalSource;
struct LLMProfile;
struct OutputConfig;
struct WorkflowConfiguration;
struct WorkflowDeletionPlan;
struct WorkflowRecord;
struct ZoteroWorkflowSettings;

// Workflows: their rows, their configuration (sources, model chain, outputs,
// Zotero settings) read and replaced together, and their lifecycle.
// Operations block on the database's lock and throw AppError (a rejected
// statement: AppError::database).
class WorkflowRepository {
public:
    explicit WorkflowRepository(DatabaseConnection& database);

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

private:
    DatabaseConnection& m_database;
};

} // namespace vellicor
