#pragma once

#include "Platform/Clock.h"

#include <optional>
#include <string>
#include <vector>

namespace vellicor {

class SQLiteDatabase;
struct JournalSource;
struct LLMProfile;
struct OutputConfig;
struct WorkflowRecord;
struct ZoteroWorkflowSettings;

// Reads and writes of a workflow's configuration rows that run on a
// connection the caller holds (inside its transaction when it opened one).
// Defined in WorkflowRepository.cpp. Throw AppError::database.
namespace WorkflowStatements {

std::optional<WorkflowRecord> workflow(SQLiteDatabase& database, const std::string& id);
std::vector<WorkflowRecord> listWorkflows(SQLiteDatabase& database); // by creation time, then name
std::vector<JournalSource> listJournalSources(SQLiteDatabase& database, const std::string& workflowID);
std::vector<LLMProfile> loadLLMProfiles(SQLiteDatabase& database, const std::string& workflowID);
std::vector<OutputConfig> listOutputConfigs(SQLiteDatabase& database, const std::string& workflowID);
// Creates the default row (stamped `now`) when missing; never fails on the row's content.
ZoteroWorkflowSettings loadZoteroSettings(SQLiteDatabase& database, const std::string& workflowID, Date now);
void saveZoteroSettings(SQLiteDatabase& database, const ZoteroWorkflowSettings& settings,
                        const std::string& workflowID);

} // namespace WorkflowStatements

} // namespace vellicor
