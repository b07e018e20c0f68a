#pragma once

#include <string>
#include <vector>

namespace vellicor {

class SQLiteDatabase;
struct JournalSource;
struct LLMProfile;
struct OutputConfig;
struct WorkflowRecord;

// Whole-row writers of a workflow's configuration tables. They open no
// transaction (callers that replace a configuration wrap them in one) and
// throw AppError::database for a rejected statement.
namespace ConfigurationWriters {

void insertWorkflow(const WorkflowRecord& workflow, SQLiteDatabase& database);
// Updates every column but id and created_at when the id exists.
void insertOrUpdateWorkflow(const WorkflowRecord& workflow, SQLiteDatabase& database);
// Delete the workflow's rows, then insert the list in order under `workflowID`.
void replaceJournalSources(const std::vector<JournalSource>& sources, const std::string& workflowID,
                           SQLiteDatabase& database);
void replaceLLMProfiles(const std::vector<LLMProfile>& profiles, const std::string& workflowID,
                        SQLiteDatabase& database);
void replaceOutputConfigs(const std::vector<OutputConfig>& outputs, const std::string& workflowID,
                          SQLiteDatabase& database);
void insertOutputConfig(const OutputConfig& output, const std::string& workflowID, SQLiteDatabase& database);

} // namespace ConfigurationWriters

} // namespace vellicor
