// Numbered migrations that move or rewrite stored data with the domain's
// rules. Undecodable stored JSON is never an error here: each migration says
// what takes its place.
#include "Storage/Internal/DataMigrations.h"

#include "Domain/FetchSummary.h"
#include "Domain/LLMProvider.h"
#include "Domain/NotionOutputSettings.h"
#include "Domain/PaperBrowserColumn.h"
#include "Domain/ReportStructure.h"
#include "Domain/ResearchTopicRules.h"
#include "Domain/SharedCredentialKind.h"
#include "Domain/TrackingJudgment.h"
#include "Domain/WorkflowViewPreferences.h"
#include "Domain/ZoteroWorkflowSettings.h"
#include "Platform/Json.h"
#include "Platform/UnicodeText.h"
#include "Storage/Internal/DefaultData.h"
#include "Storage/Internal/SchemaBaseLayout.h"
#include "Storage/Internal/SchemaIntrospection.h"
#include "Storage/Internal/SchemaMigrations.h"
#include "Storage/Internal/StoredValues.h"
#include "Storage/SQLiteDatabase.h"

#include <map>

namespace vellicor {

namespace {

// A JSON text written into a statement between single quotes.
std::string quoted(const std::string& json) {
    // Needed where a value becomes a column DEFAULT, since SQLite accepts no bound parameters in
    // ALTER TABLE.
    std::string text = "'";
    for (const char c : json) {
        text += c;
        // SQL escapes a quote by doubling it: the text it's becomes 'it''s'. Without this, an
        // apostrophe in a module title would end the literal early.
        if (c == '\'') {
            text += '\'';
        }
    }
    return text + "'";
}

} // namespace

// The ids are copied out before anything is returned, so callers can write to the database while
// they loop over them.
std::vector<std::string> DatabaseSchema::workflowIDs(SQLiteDatabase& database) {
    std::vector<std::string> ids;
    for (const auto& row : database.query("SELECT id FROM workflows;")) {
        if (auto id = textColumn(row, "id")) {
            ids.push_back(std::move(*id));
        }
    }
    return ids;
}

// Collects one account per credential kind, first from the LLM profiles and then from the Notion
// outputs, and writes them at the end. Since the map is filled with try_emplace, whatever arrives
// first for a kind stays.
void DatabaseSchema::migrateSharedCredentials(SQLiteDatabase& database) {
    createTable(database, "shared_credentials");
    std::map<std::string, std::string> accounts; // kind -> keychain account
    for (const auto& row : database.query("SELECT provider, api_key_ref, updated_at FROM llm_profiles ORDER "
                                          "BY updated_at ASC, created_at ASC;")) {
        const auto provider = textColumn(row, "provider");
        const auto reference = textColumn(row, "api_key_ref");
        // Skipped before the map is touched, so an old profile with a blank reference does not
        // take the place of a newer one that has an account.
        if (!provider || provider->empty() || !reference || isBlank(*reference)) {
            continue;
        }
        // The first profile of a kind, oldest first, supplies its account.
        accounts.try_emplace(LLMProvider{*provider}.credentialKind().id(), *reference);
    }
    for (const auto& row : database.query(
             "SELECT config_json, updated_at FROM output_configs WHERE kind = ? ORDER BY updated_at ASC, "
             "created_at ASC;",
             {"notion"})) {
        // Settings that do not decode contribute no token, and the loop goes on to the next newer
        // output.
        const auto settings = decodeJSON<NotionOutputSettings>(textColumn(row, "config_json").value_or(""));
        if (!settings) {
            continue;
        }
        const auto token = trimmed(settings->integrationTokenRef);
        if (!token.empty()) {
            accounts.try_emplace(SharedCredentialKind::notionToken().id(), token);
        }
    }
    const auto now = currentTimestamp();
    // Only kinds listed by allCases are written; an account collected under another id is dropped.
    // INSERT OR IGNORE keeps a credential that is already stored, so a repeated run does not
    // overwrite an account chosen since.
    for (const auto& kind : SharedCredentialKind::allCases()) {
        if (const auto it = accounts.find(kind.id()); it != accounts.end()) {
            database.execute(
                "INSERT OR IGNORE INTO shared_credentials (kind, keychain_account, updated_at) VALUES "
                "(?, ?, ?);",
                {kind.id(), it->second, now});
        }
    }
}

// Gives each existing workflow the default visible columns. The table has to be created first, as
// older databases may lack it.
void DatabaseSchema::migrateWorkflowViewPreferences(SQLiteDatabase& database) {
    createTable(database, "workflow_view_preferences");
    for (const auto& id : workflowIDs(database)) {
        DefaultData::insertWorkflowViewPreferences({id, paperBrowserColumnDefaultVisible()}, database,
                                                   std::chrono::system_clock::now());
    }
}

// Changes no table layout, only adds default output rows to existing workflows. The paths are
// handed on to DefaultData for those rows.
void DatabaseSchema::migrateMarkdownOutput(SQLiteDatabase& database, const AppPaths& paths) {
    for (const auto& id : workflowIDs(database)) {
        DefaultData::insertMissingDefaultOutputConfigs(id, paths, database, std::chrono::system_clock::now());
    }
}

// Creates the Zotero tables, adds default settings for each workflow, then rewrites the stored
// column choices. It reads workflow_view_preferences, so it has to come after
// migrateWorkflowViewPreferences.
void DatabaseSchema::migrateZoteroIntegration(SQLiteDatabase& database) {
    createTable(database, "workflow_zotero_settings");
    createTable(database, "zotero_saves");
    for (const auto& id : workflowIDs(database)) {
        DefaultData::insertZoteroSettings(ZoteroWorkflowSettings::defaultSettings(), id, database);
    }
    for (const auto& row :
         database.query("SELECT workflow_id, visible_paper_columns_json FROM workflow_view_preferences;")) {
        const auto workflowID = textColumn(row, "workflow_id");
        if (!workflowID) {
            continue;
        }
        // A list that does not decode is replaced by the default visible columns. Both the stored
        // and the default list then pass through normalizedVisibleColumns before they are saved.
        const auto columns = decodeJSON<std::vector<PaperBrowserColumn>>(
                                 textColumn(row, "visible_paper_columns_json").value_or(""))
                                 .value_or(paperBrowserColumnDefaultVisible());
        // Runs for each row with an id, even if its list did not change, so updated_at moves for
        // all of them.
        database.execute(
            "UPDATE workflow_view_preferences SET visible_paper_columns_json = ?, updated_at = ? WHERE "
            "workflow_id = ?;",
            {encodeJSON(normalizedVisibleColumns(columns)), currentTimestamp(), *workflowID});
    }
}

// Adds the topic and structure columns first, because the SELECT and the back-fills below name
// them and would fail on an older table.
void DatabaseSchema::migrateReportConfiguration(SQLiteDatabase& database) {
    // Taken once, before any ALTER TABLE. Read afterwards, it would report the topics column as
    // present in every case and topicsColumnExisted would lose its meaning.
    const auto workflowColumns = existingColumnNames("workflows", database);
    // With the topics column already there, this step has run before (its
    // ledger row may have been lost) or the rows were written with topics
    // since: a row whose topics read is the user's own and stays as it is.
    const bool topicsColumnExisted = workflowColumns.contains("research_topics_json");
    if (!topicsColumnExisted) {
        database.execute("ALTER TABLE workflows ADD COLUMN research_topics_json TEXT NOT NULL DEFAULT '[]';");
    }
    // SQLite refuses to add a NOT NULL column without a non-null default. The default also fills
    // the existing rows, so they hold a valid structure at once.
    if (!workflowColumns.contains("report_structure_json")) {
        database.execute("ALTER TABLE workflows ADD COLUMN report_structure_json TEXT NOT NULL DEFAULT " +
                         quoted(encodeJSON(ReportStructure::defaultStructure())) + ";");
    }
    // Stored reports get the legacy structure, unlike workflows, which get the current default for
    // the reports still to come.
    if (!existingColumnNames("reports", database).contains("report_structure_json")) {
        database.execute("ALTER TABLE reports ADD COLUMN report_structure_json TEXT NOT NULL DEFAULT " +
                         quoted(encodeJSON(ReportStructure::legacyDefault())) + ";");
    }
    addMissingColumns(database, "report_entries", {"original_abstract TEXT NOT NULL DEFAULT ''"});

    for (const auto& row : database.query(
             "SELECT id, research_profile, research_topics_json, report_structure_json FROM workflows;")) {
        const auto id = textColumn(row, "id");
        if (!id) {
            continue;
        }
        const auto profile = textColumn(row, "research_profile").value_or("");
        const auto storedTopics =
            decodeJSON<std::vector<std::string>>(textColumn(row, "research_topics_json").value_or(""));
        if (topicsColumnExisted && storedTopics) {
            continue;
        }
        // A stored "[]" decodes to no topics and stays so; only text that does
        // not decode falls back to the topics of the old profile.
        const auto topics = storedTopics.value_or(ResearchTopicRules::topics(profile));
        const auto normalized = ResearchTopicRules::normalizeTopics(topics);
        // Only a structure that does not decode is replaced; one that does is encoded again and
        // saved with its content.
        const auto structure =
            decodeJSON<ReportStructure>(textColumn(row, "report_structure_json").value_or(""))
                .value_or(ReportStructure::defaultStructure());
        // The profile text is rebuilt from the normalized topics, with the old profile passed
        // along, so both columns are updated in one statement and stay in step.
        database.execute(
            "UPDATE workflows SET research_profile = ?, research_topics_json = ?, report_structure_json = "
            "? WHERE id = ?;",
            {ResearchTopicRules::summary(normalized, profile), encodeJSON(normalized), encodeJSON(structure),
             *id});
    }
    // Catches rows whose column was there before but is NULL or blank; a column just added already
    // holds the default.
    database.execute(
        "UPDATE reports SET report_structure_json = ? WHERE COALESCE(TRIM(report_structure_json), '') = '';",
        {encodeJSON(ReportStructure::legacyDefault())});
    // Keeps an abstract the entry already has, else copies the paper's, else stores ''. The last
    // step matters because the subquery gives NULL for a missing paper or a NULL abstract, which
    // the NOT NULL column would reject.
    database.execute(R"(UPDATE report_entries SET original_abstract = COALESCE(
    NULLIF(original_abstract, ''),
    (SELECT abstract FROM papers WHERE papers.id = report_entries.paper_id),
    ''
)
WHERE paper_id > 0;)");
}

// Adds the columns first, then fills them from data already stored. The entry back-fill reads
// reports.report_structure_json, so migrateReportConfiguration has to come earlier.
void DatabaseSchema::migrateFullTextReportPresentation(SQLiteDatabase& database) {
    addMissingColumns(database, "workflows", {"full_text_analysis_enabled INTEGER NOT NULL DEFAULT 0"});
    addMissingColumns(database, "papers",
                      {"source_landing_url TEXT", "cached_pdf_file_name TEXT", "cached_pdf_byte_size INTEGER",
                       "cached_pdf_downloaded_at TEXT"});
    addMissingColumns(
        database, "report_entries",
        {"entry_modules_json TEXT NOT NULL DEFAULT '[]'", "research_question TEXT NOT NULL DEFAULT ''",
         "method_and_evidence TEXT NOT NULL DEFAULT ''", "key_findings TEXT NOT NULL DEFAULT ''",
         "contribution TEXT NOT NULL DEFAULT ''", "limitations TEXT NOT NULL DEFAULT ''"});
    database.execute(
        "UPDATE workflows SET full_text_analysis_enabled = COALESCE(full_text_analysis_enabled, 0);");
    // Papers with a cached PDF but no download time borrow the time of the full-text check. A time
    // already stored wins, and papers with a NULL or blank path are left alone.
    database.execute("UPDATE papers SET cached_pdf_downloaded_at = COALESCE(cached_pdf_downloaded_at, "
                     "full_text_checked_at) WHERE COALESCE(TRIM(cached_pdf_path), '') <> '';");
    const auto legacyModules =
        encodeJSON(ReportStructure::normalize(ReportStructure::legacyDefault().enabledModules));
    // "[]" counts as unset here because it is the default the new column has just given to old
    // entries. The value is the entry's own non-empty list, else the structure of its report, else
    // the legacy modules. An entry holding ' [] ' is trimmed to '[]', turned into NULL and so
    // takes its report's structure.
    database.execute(R"(UPDATE report_entries SET entry_modules_json = COALESCE(
    NULLIF(NULLIF(TRIM(entry_modules_json), ''), '[]'),
    (SELECT report_structure_json FROM reports WHERE reports.id = report_entries.report_id),
    )" + quoted(legacyModules) +
                     R"(
);)");
}

void DatabaseSchema::migrateFullTextWorkflowCustomization(SQLiteDatabase& database) {
    // Used twice: as the default of a new column and as the replacement for blank values in an
    // existing one, so both routes give the same structure.
    const auto fullTextDefault = quoted(encodeJSON(ReportStructure::fullTextDefault()));
    if (!existingColumnNames("workflows", database).contains("full_text_report_structure_json")) {
        database.execute(
            "ALTER TABLE workflows ADD COLUMN full_text_report_structure_json TEXT NOT NULL DEFAULT " +
            fullTextDefault + ";");
    }
    addMissingColumns(database, "report_entries", {"detailed_argument TEXT NOT NULL DEFAULT ''"});
    // Non-blank values are written back with surrounding spaces trimmed, but are not checked for
    // valid JSON.
    database.execute("UPDATE workflows SET full_text_report_structure_json = "
                     "COALESCE(NULLIF(TRIM(full_text_report_structure_json), ''), " +
                     fullTextDefault + ");");
}

// Must run inside the transaction opened by applyIncrementalMigrations. Unlike the guarded steps
// before it, the insert into runs has no check for existing rows, so a second pass would duplicate
// them. Committing the version together with the data prevents that. The table
// tracking_library_receipts has to exist already.
void DatabaseSchema::migrateTrackingRecommendations(SQLiteDatabase& database) {
    addMissingColumns(database, "papers", {"tracking_recommendation TEXT"});
    addMissingColumns(database, "report_entries", {"tracking_recommendation TEXT"});
    database.execute(R"(CREATE TABLE IF NOT EXISTS workflow_tracking_topics (
    account_id TEXT NOT NULL,
    topic_id TEXT NOT NULL,
    workflow_id TEXT NOT NULL REFERENCES workflows(id) ON DELETE CASCADE,
    PRIMARY KEY(account_id, topic_id)
);)");
    // The key is account and topic without the workflow. If receipts link one topic to two
    // workflows, DISTINCT yields two rows and OR IGNORE keeps the one inserted first.
    database.execute(
        "INSERT OR IGNORE INTO workflow_tracking_topics (account_id, topic_id, workflow_id)\nSELECT "
        "DISTINCT account_id, topic_id, workflow_id FROM tracking_library_receipts;");

    // Oldest import first, so each later receipt overwrites the earlier value: a paper imported on
    // Monday and again on Friday ends with Friday's recommendation. entry_id settles equal times.
    // A judgment that does not decode is skipped and leaves the value set before it.
    for (const auto& row : database.query("SELECT paper_id, judgment_json FROM tracking_library_receipts "
                                          "ORDER BY imported_at, entry_id;")) {
        const auto paperIt = row.find("paper_id");
        const auto paperID = paperIt == row.end() ? std::nullopt : paperIt->second.int64Value();
        if (!paperID) {
            continue;
        }
        const auto judgment = decodeJSON<TrackingJudgment>(textColumn(row, "judgment_json").value_or(""));
        if (!judgment) {
            continue;
        }
        database.execute("UPDATE papers SET tracking_recommendation = ? WHERE id = ?;",
                         {judgment->recommendationText(), static_cast<long long>(*paperID)});
    }

    // Rebuilds one run per workflow and run id from papers first seen at most ten seconds before
    // their receipt, taken as inserted by that import. julianday counts in days, so the limit is
    // 10/86400, about 0.000116. A gap of 7 seconds (0.000081) counts, while 15 seconds (0.000174)
    // or a negative gap, where the paper was seen after the receipt, does not. DISTINCT stops a
    // paper with several receipts in a run from counting twice.
    for (const auto& group : database.query(R"(SELECT r.workflow_id AS workflow_id, r.run_id AS run_id,
    MIN(p.first_seen_at) AS started_at, MAX(p.first_seen_at) AS finished_at, COUNT(DISTINCT p.id) AS count
FROM tracking_library_receipts r JOIN papers p ON p.id = r.paper_id
WHERE julianday(r.imported_at) - julianday(p.first_seen_at) BETWEEN 0 AND (10.0 / 86400)
GROUP BY r.workflow_id, r.run_id;)")) {
        const auto workflowID = textColumn(group, "workflow_id");
        const auto startedAt = textColumn(group, "started_at");
        const auto finishedAt = textColumn(group, "finished_at");
        if (!workflowID || !startedAt || !finishedAt) {
            continue;
        }
        const auto countIt = group.find("count");
        const auto count = countIt == group.end() ? 0 : countIt->second.int64Value().value_or(0);
        // Both counts get the same number because the query saw only papers that were new; the
        // other fields stay as empty() sets them.
        auto summary = FetchSummary::empty();
        summary.fetchedWorkCount = count;
        summary.insertedCount = count;
        database.execute(
            "INSERT INTO runs (workflow_id,kind,started_at,finished_at,status,stats_json) VALUES (?, "
            "'tracking_import', ?, ?, 'succeeded', ?);",
            {*workflowID, *startedAt, *finishedAt, encodeJSON(summary)});
    }
    // Comes last and inside the transaction: if anything above throws, neither the data nor the
    // version is kept.
    setSchemaVersion(26, database);
}

} // namespace vellicor
