// Whole-row writers of a workflow's configuration tables. They open no
// transaction; callers that replace a configuration wrap them in one.
#include "Storage/Internal/ConfigurationWriters.h"

#include "Domain/JournalSource.h"
#include "Domain/LLMProfile.h"
#include "Domain/OutputConfig.h"
#include "Domain/WorkflowRecord.h"
#include "Platform/Timestamp.h"
#include "Storage/SQLiteDatabase.h"

namespace vellicor {

namespace {

// Leaves off the closing semicolon because both writers append their own ending: a bare ";" for
// the plain insert, an ON CONFLICT clause for the upsert. The twelve columns, the twelve
// placeholders and workflowBindings must keep the same order.
constexpr const char* insertWorkflowSQL = R"(INSERT INTO workflows (
    id, name, research_profile, research_topics_json, report_structure_json, full_text_analysis_enabled,
    full_text_report_structure_json, fetch_schedule, digest_schedule, batch_size, created_at, updated_at
) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?))";

// Binds by position, so a new column needs its value at the same place here as in
// insertWorkflowSQL. A swap of two text values would be stored without an error. Lists and
// schedules are encoded as JSON text.
SQLiteBindings workflowBindings(const WorkflowRecord& workflow) {
    return {workflow.id,
            workflow.name,
            workflow.researchProfile,
            encodeJSON(workflow.researchTopics),
            encodeJSON(workflow.reportStructure),
            SQLiteValue::boolean(workflow.fullTextAnalysisEnabled),
            encodeJSON(workflow.fullTextReportStructure),
            encodeJSON(workflow.fetchSchedule),
            encodeJSON(workflow.digestSchedule),
            static_cast<long long>(workflow.batchSize),
            formatTimestamp(workflow.createdAt),
            formatTimestamp(workflow.updatedAt)};
}

} // namespace

// A plain insert: when the id already exists the statement is rejected and the stored row stays
// unchanged. ON CONFLICT(id) in the upsert depends on the same uniqueness of id.
void ConfigurationWriters::insertWorkflow(const WorkflowRecord& workflow, SQLiteDatabase& database) {
    database.execute(std::string(insertWorkflowSQL) + ";", workflowBindings(workflow));
}

// Updates the row in place instead of using INSERT OR REPLACE, which deletes the old row first.
// With foreign keys enforced, that delete would cascade into tables such as
// workflow_tracking_topics that reference workflows(id).
void ConfigurationWriters::insertOrUpdateWorkflow(const WorkflowRecord& workflow, SQLiteDatabase& database) {
    // "excluded" stands for the row that the insert tried to add. The record's createdAt is bound
    // even for an update, but created_at is left out of the SET list, so the stored creation time
    // survives a record that carries a different one.
    database.execute(std::string(insertWorkflowSQL) + R"(
ON CONFLICT(id) DO UPDATE SET
    name = excluded.name,
    research_profile = excluded.research_profile,
    research_topics_json = excluded.research_topics_json,
    report_structure_json = excluded.report_structure_json,
    full_text_analysis_enabled = excluded.full_text_analysis_enabled,
    full_text_report_structure_json = excluded.full_text_report_structure_json,
    fetch_schedule = excluded.fetch_schedule,
    digest_schedule = excluded.digest_schedule,
    batch_size = excluded.batch_size,
    updated_at = excluded.updated_at;)",
                     workflowBindings(workflow));
}

// Rows always go under the `workflowID` argument. An empty list simply leaves the workflow without
// sources. If an insert fails midway, the delete and the earlier inserts have already run, and
// only a transaction opened by the caller can undo them.
void ConfigurationWriters::replaceJournalSources(const std::vector<JournalSource>& sources,
                                                 const std::string& workflowID, SQLiteDatabase& database) {
    // Has to run before the loop: the statement matches on the workflow alone, so a later delete
    // would remove the new rows too.
    database.execute("DELETE FROM journal_sources WHERE workflow_id = ?;", {workflowID});
    for (const auto& source : sources) {
        // Twenty-four values are matched to the columns by position. An empty
        // allowedJournalIndices list binds a bare SQLiteValue() instead of the text "[]", just as
        // an absent index or keyword subscription does, so the column does not tell an empty list
        // from an unset one.
        database.execute(
            R"(INSERT INTO journal_sources (
    id, workflow_id, issn, journal_title, source_kind, source_index,
    selected_category, identifier_kind, eissn,
    topic_id, topic_name, topic_domain_id, topic_domain_name,
    topic_field_id, topic_field_name, topic_subfield_id, topic_subfield_name,
    latest_within_days, classic_min_citations, keyword_subscription_json,
    allowed_journal_indices_json, enabled, created_at, updated_at
)
VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?);)",
            {source.id,
             workflowID,
             source.issn,
             SQLiteValue::optional(source.journalTitle),
             enumText(source.sourceKind),
             source.sourceIndex ? SQLiteValue(enumText(*source.sourceIndex)) : SQLiteValue(),
             SQLiteValue::optional(source.selectedCategory),
             enumText(source.identifierKind),
             SQLiteValue::optional(source.eissn),
             SQLiteValue::optional(source.topicID),
             SQLiteValue::optional(source.topicName),
             SQLiteValue::optional(source.topicDomainID),
             SQLiteValue::optional(source.topicDomainName),
             SQLiteValue::optional(source.topicFieldID),
             SQLiteValue::optional(source.topicFieldName),
             SQLiteValue::optional(source.topicSubfieldID),
             SQLiteValue::optional(source.topicSubfieldName),
             SQLiteValue::optional(source.latestWithinDays),
             SQLiteValue::optional(source.classicMinCitations),
             source.keywordSubscription ? SQLiteValue(encodeJSON(*source.keywordSubscription))
                                        : SQLiteValue(),
             source.allowedJournalIndices.empty() ? SQLiteValue()
                                                  : SQLiteValue(encodeJSON(source.allowedJournalIndices)),
             SQLiteValue::boolean(source.enabled),
             formatTimestamp(source.createdAt),
             formatTimestamp(source.updatedAt)});
    }
}

// The order among profiles is stored in the priority column, taken from each record and not from
// its place in the list. A stored profile that is absent from `profiles` is gone afterwards.
// api_key_ref receives the reference text as given, which migrateSharedCredentials reads as a
// keychain account.
void ConfigurationWriters::replaceLLMProfiles(const std::vector<LLMProfile>& profiles,
                                              const std::string& workflowID, SQLiteDatabase& database) {
    database.execute("DELETE FROM llm_profiles WHERE workflow_id = ?;", {workflowID});
    for (const auto& profile : profiles) {
        database.execute(R"(INSERT INTO llm_profiles (
    id, workflow_id, priority, purpose, provider, model, base_url, api_key_ref,
    temperature, max_tokens, enabled, created_at, updated_at
) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?);)",
                         {profile.id, workflowID, static_cast<long long>(profile.priority),
                          enumText(profile.purpose), profile.provider.id(), profile.model,
                          SQLiteValue::optional(profile.baseURL), profile.apiKeyRef, profile.temperature,
                          static_cast<long long>(profile.maxTokens), SQLiteValue::boolean(profile.enabled),
                          formatTimestamp(profile.createdAt), formatTimestamp(profile.updatedAt)});
    }
}

// Shares its insert with insertOutputConfig, which can also add a single row without clearing the
// others.
void ConfigurationWriters::replaceOutputConfigs(const std::vector<OutputConfig>& outputs,
                                                const std::string& workflowID, SQLiteDatabase& database) {
    database.execute("DELETE FROM output_configs WHERE workflow_id = ?;", {workflowID});
    for (const auto& output : outputs) {
        insertOutputConfig(output, workflowID, database);
    }
}

// configJSON is already text and is stored as given, with no encoding or check here. Nothing looks
// for an existing output of the same kind either, so a caller that wants one per kind has to check
// first.
void ConfigurationWriters::insertOutputConfig(const OutputConfig& output, const std::string& workflowID,
                                              SQLiteDatabase& database) {
    database.execute("INSERT INTO output_configs (id, workflow_id, kind, enabled, config_json, created_at, "
                     "updated_at)\nVALUES (?, ?, ?, ?, ?, ?, ?);",
                     {output.id, workflowID, enumText(output.kind), SQLiteValue::boolean(output.enabled),
                      output.configJSON, formatTimestamp(output.createdAt),
                      formatTimestamp(output.updatedAt)});
}

} // namespace vellicor
