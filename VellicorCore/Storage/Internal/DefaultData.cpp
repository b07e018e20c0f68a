/*
 * Builds the records a workflow starts with and fills the gaps in a database that already holds
 * workflows. The seeding function at the end drives the rest: with an empty workflows table it
 * creates one workflow and its dependent rows, otherwise it visits the stored workflows and adds
 * what each lacks. Both paths also yield a candidate for the selected workflow, which the settings
 * take over only if they name none. A second run leaves existing rows alone, because the
 * gap-filling inserts either ignore conflicts or compare the stored kinds first.
 */
#include "Storage/Internal/DefaultData.h"

#include "Domain/AppSettings.h"
#include "Domain/MarkdownOutputSettings.h"
#include "Domain/OutputConfig.h"
#include "Domain/PDFOutputSettings.h"
#include "Domain/PaperBrowserColumn.h"
#include "Domain/PrinterOutputSettings.h"
#include "Domain/ResearchTopicRules.h"
#include "Domain/WorkflowRecord.h"
#include "Domain/WorkflowScheduleDefaults.h"
#include "Domain/WorkflowViewPreferences.h"
#include "Domain/ZoteroWorkflowSettings.h"
#include "Platform/Timestamp.h"
#include "Storage/AppPaths.h"
#include "Storage/Internal/ConfigurationWriters.h"
#include "Storage/Internal/DatabaseSchema.h"
#include "Storage/Internal/SettingsStatements.h"
#include "Storage/Internal/StoredValues.h"
#include "Storage/SQLiteDatabase.h"

#include <algorithm>
#include <set>

namespace vellicor {

// The id has to be set before the times are chosen, since both are derived from it; the report
// time also depends on the minutes the other workflows already use.
WorkflowRecord DefaultData::makeDefaultWorkflow(const std::string& name,
                                                const std::vector<WorkflowRecord>& existingWorkflows,
                                                Date now, const UUIDFunction& makeID) {
    WorkflowRecord workflow;
    workflow.id = makeID();
    workflow.name = name;
    std::set<int> usedMinutes;
    for (const auto& existing : existingWorkflows) {
        // Times are compared as minutes since midnight, so 20:30 becomes 20 * 60 + 30 = 1230.
        // Clamping first keeps a stored value outside the clock within the day: hour 25 counts as
        // 23.
        const auto hour = std::clamp<std::int64_t>(existing.digestSchedule.hour, 0, 23);
        const auto minute = std::clamp<std::int64_t>(existing.digestSchedule.minute, 0, 59);
        usedMinutes.insert(static_cast<int>(hour * 60 + minute));
    }
    const int digestMinute = WorkflowScheduleDefaults::defaultDigestMinute(workflow.id, usedMinutes);
    const int fetchMinute = WorkflowScheduleDefaults::defaultFetchMinute(workflow.id);
    workflow.researchTopics = ResearchTopicRules::normalizeTopics(ResearchTopicRules::topics(""));
    workflow.researchProfile = ResearchTopicRules::summary(workflow.researchTopics, "");
    workflow.reportStructure = ReportStructure::defaultStructure();
    workflow.fullTextAnalysisEnabled = false;
    workflow.fullTextReportStructure = ReportStructure::fullTextDefault();
    // Splits the minute of the day back into hour and minute: 390 gives 390 / 60 = 6 and 390 % 60
    // = 30, so 06:30.
    workflow.fetchSchedule = FetchSchedule(true, fetchMinute / 60, fetchMinute % 60, 7);
    workflow.digestSchedule =
        DailySchedule(true, digestMinute / 60, digestMinute % 60,
                      {scheduleWeekdayAllCases().begin(), scheduleWeekdayAllCases().end()});
    workflow.batchSize = 5;
    workflow.createdAt = now;
    workflow.updatedAt = now;
    return workflow;
}

std::vector<OutputConfig> DefaultData::defaultOutputConfigs(const std::string& workflowID,
                                                            const AppPaths& paths, Date now,
                                                            const UUIDFunction& makeID) {
    // Each call draws a fresh id, while all outputs of one set share the same workflow and
    // timestamps.
    const auto make = [&](OutputKind kind, bool enabled, std::string configJSON) {
        OutputConfig output;
        output.id = makeID();
        output.workflowID = workflowID;
        output.kind = kind;
        output.enabled = enabled;
        output.configJSON = std::move(configJSON);
        output.createdAt = now;
        output.updatedAt = now;
        return output;
    };
    // A braced list is evaluated from left to right, so a makeID that returns a fixed sequence
    // hands its ids out in this order.
    return {
        make(OutputKind::pdf, true, encodeJSON(PDFOutputSettings{paths.reportsDirectory.string()})),
        make(OutputKind::markdown, false,
             encodeJSON(MarkdownOutputSettings{(paths.reportsDirectory / "Markdown").string()})),
        make(OutputKind::printer, false, encodeJSON(PrinterOutputSettings{"", "iso-a4", true, 1})),
        OutputConfig::notionPlaceholder(workflowID, false, now, makeID),
    };
}

void DefaultData::insertMissingDefaultOutputConfigs(const std::string& workflowID, const AppPaths& paths,
                                                    SQLiteDatabase& database, Date now) {
    std::set<OutputKind> present;
    for (const auto& row :
         database.query("SELECT kind FROM output_configs WHERE workflow_id = ?;", {workflowID})) {
        // A kind that is null or not recognised does not count as present, so it never keeps a
        // default output from being added.
        if (const auto text = textColumn(row, "kind")) {
            if (const auto kind = enumFromText<OutputKind>(*text)) {
                present.insert(*kind);
            }
        }
    }
    // The full default set is built and then filtered by kind. A workflow that has pdf and notion
    // gains only markdown and printer, and a disabled output still counts as present, so the
    // user's choice is not undone.
    for (const auto& output : defaultOutputConfigs(workflowID, paths, now)) {
        if (!present.contains(output.kind)) {
            ConfigurationWriters::insertOutputConfig(output, workflowID, database);
        }
    }
}

void DefaultData::insertZoteroSettings(const ZoteroWorkflowSettings& settings, const std::string& workflowID,
                                       SQLiteDatabase& database) {
    database.execute(
        R"(INSERT OR IGNORE INTO workflow_zotero_settings (
    workflow_id, enabled, target_tree_view_id, target_name, library_name, sync_enabled,
    sync_library_id, sync_library_type, sync_library_name, sync_collection_key, sync_collection_path, updated_at
) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?);)",
        {workflowID, SQLiteValue::boolean(settings.enabled), settings.targetTreeViewID, settings.targetName,
         settings.libraryName, SQLiteValue::boolean(settings.syncEnabled),
         settings.syncLibraryID ? SQLiteValue(static_cast<long long>(*settings.syncLibraryID))
                                : SQLiteValue(),
         settings.syncLibraryType ? SQLiteValue(enumText(*settings.syncLibraryType)) : SQLiteValue(),
         settings.syncLibraryName, SQLiteValue::optional(settings.syncCollectionKey),
         settings.syncCollectionPath, formatTimestamp(settings.updatedAt)});
}

void DefaultData::insertWorkflowViewPreferences(const WorkflowViewPreferences& preferences,
                                                SQLiteDatabase& database, Date now) {
    database.execute(
        "INSERT OR IGNORE INTO workflow_view_preferences (workflow_id, visible_paper_columns_json, "
        "updated_at) VALUES (?, ?, ?);",
        {preferences.workflowID, encodeJSON(normalizedVisibleColumns(preferences.visiblePaperColumns)),
         formatTimestamp(now)});
}

void DefaultData::seedDefaultsIfNeeded(SQLiteDatabase& database, const AppPaths& paths) {
    // This count decides between creating the first workflow and completing existing ones; it is
    // read before anything is written.
    const auto count = countRows(database, "SELECT COUNT(*) AS count FROM workflows;");
    std::optional<std::string> candidate;
    if (count == 0) {
        const auto now = std::chrono::system_clock::now();
        const auto workflow = makeDefaultWorkflow("默认工作流", {}, now);
        // The workflow row goes in first because the preferences, Zotero settings and outputs
        // below all refer to its id.
        ConfigurationWriters::insertWorkflow(workflow, database);
        insertWorkflowViewPreferences({workflow.id, paperBrowserColumnDefaultVisible()}, database, now);
        insertZoteroSettings(ZoteroWorkflowSettings::defaultSettings(), workflow.id, database);
        ConfigurationWriters::replaceOutputConfigs(defaultOutputConfigs(workflow.id, paths, now), workflow.id,
                                                   database);
        candidate = workflow.id;
    } else {
        const auto now = std::chrono::system_clock::now();
        // The oldest workflow becomes the candidate, with the name breaking ties between equal
        // creation times, so the choice does not depend on row order.
        const auto first =
            database.query("SELECT id FROM workflows ORDER BY created_at ASC, name ASC LIMIT 1;");
        if (!first.empty()) {
            candidate = textColumn(first.front(), "id");
        }
        // Runs for every workflow on each call, which also completes workflows written before one
        // of these tables or output kinds existed.
        for (const auto& id : DatabaseSchema::workflowIDs(database)) {
            insertWorkflowViewPreferences({id, paperBrowserColumnDefaultVisible()}, database, now);
            insertZoteroSettings(ZoteroWorkflowSettings::defaultSettings(), id, database);
            insertMissingDefaultOutputConfigs(id, paths, database, now);
        }
    }
    auto settings = SettingsStatements::loadAppSettings(database);
    bool changed = false;
    // Only an absent selection is filled in; a stored one stays as it is. If no candidate was
    // found either, the settings keep no selection.
    if (!settings.selectedWorkflowID && candidate) {
        settings.selectedWorkflowID = candidate;
        changed = true;
    }
    // Rewriting unchanged settings would make every opening a write; the
    // rows are written when a selection was added or one of them is missing.
    const bool complete =
        countRows(database, "SELECT COUNT(*) AS count FROM settings WHERE key IN ('launch_at_login', "
                            "'onboarding_completed', 'selected_workflow_id', 'unpaywall_email');") == 4;
    if (changed || !complete) {
        SettingsStatements::upsertAppSettings(settings, database);
    }
}

} // namespace vellicor
