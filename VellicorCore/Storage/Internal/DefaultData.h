#pragma once

#include "Platform/Clock.h"
#include "Platform/Uuid.h"

#include <string>
#include <vector>

namespace vellicor {

class SQLiteDatabase;
struct AppPaths;
struct OutputConfig;
struct WorkflowRecord;
struct WorkflowViewPreferences;
struct ZoteroWorkflowSettings;

// What every workflow has from the start, and the seeding that makes sure
// it exists. The writers open no transaction and throw AppError::database
// for a rejected statement.
namespace DefaultData {

// A new workflow: random id, default structures, a fetch time from the id
// hash (06:00-10:59) and a report time free among the existing
// workflows' report times (preferably 12:00-20:59). Stamped with `now`.
WorkflowRecord makeDefaultWorkflow(const std::string& name,
                                   const std::vector<WorkflowRecord>& existingWorkflows, Date now,
                                   const UUIDFunction& makeID = makeUUIDString);
// The four default outputs, pdf enabled, in the order pdf, markdown, printer, notion.
std::vector<OutputConfig> defaultOutputConfigs(const std::string& workflowID, const AppPaths& paths, Date now,
                                               const UUIDFunction& makeID = makeUUIDString);
// Inserts the default output of every kind the workflow lacks.
void insertMissingDefaultOutputConfigs(const std::string& workflowID, const AppPaths& paths,
                                       SQLiteDatabase& database, Date now);
// INSERT OR IGNORE: an existing row of the workflow stays unchanged.
void insertZoteroSettings(const ZoteroWorkflowSettings& settings, const std::string& workflowID,
                          SQLiteDatabase& database);
void insertWorkflowViewPreferences(const WorkflowViewPreferences& preferences, SQLiteDatabase& database,
                                   Date now);

// Makes sure a workflow exists, every workflow has its view preferences,
// Zotero settings and four outputs, and the settings name a selected
// workflow. Adds only what is missing.
void seedDefaultsIfNeeded(SQLiteDatabase& database, const AppPaths& paths);

} // namespace DefaultData

} // namespace vellicor
