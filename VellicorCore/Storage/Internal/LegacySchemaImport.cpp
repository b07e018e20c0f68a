// Import of a database written in the older single-workflow layout: its
// tables are moved aside, the current layout is created, one workflow is
// built from the old settings and every old row is copied under it.
//
// Everything from the first rename to the last drop runs in one transaction
// (SQLite's schema changes are transactional). If any step fails the file
// stays exactly as it was, still in the old layout, and the next opening
// tries the import again; nothing of the user's data is lost or stranded in
// "_legacy" tables.
#include "Storage/Internal/LegacySchemaImport.h"

#include "Domain/AppSettings.h"
#include "Domain/DailySchedule.h"
#include "Domain/FetchSchedule.h"
#include "Domain/ReportStructure.h"
#include "Domain/ResearchTopicRules.h"
#include "Domain/WorkflowRecord.h"
#include "Platform/Json.h"
#include "Platform/Timestamp.h"
#include "Platform/Uuid.h"
#include "Storage/Internal/ConfigurationWriters.h"
#include "Storage/Internal/SchemaBaseLayout.h"
#include "Storage/Internal/SchemaIntrospection.h"
#include "Storage/Internal/SettingsStatements.h"
#include "Storage/Internal/StoredValues.h"
#include "Storage/SQLiteDatabase.h"
#include "Storage/SQLiteRowReader.h"

#include <array>
#include <functional>

namespace vellicor {

namespace {

// One legacy row and the reading rules of the old layout.
class LegacyRow {
public:
    // Takes its own copy of the fallback timestamp, which textOrNow returns for a missing time.
    LegacyRow(const SQLiteRow& row, std::string now)
        : m_reader(row, "")
        , m_now(std::move(now)) {}

    std::optional<std::string> text(const char* column) const { return m_reader.text(column); }
    std::optional<std::int64_t> integer(const char* column) const { return m_reader.integer(column); }
    std::optional<double> number(const char* column) const { return m_reader.real(column); }
    // Only an integer 1 counts as on; NULL, an unreadable value and any other number such as 2
    // become 0, so the new table receives just 0 or 1.
    long long flag(const char* column) const { return integer(column) == 1 ? 1 : 0; }
    // Keeps a missing value as NULL in the new row instead of turning it into an empty text or 0.
    SQLiteValue optionalText(const char* column) const { return SQLiteValue::optional(text(column)); }
    SQLiteValue optionalInteger(const char* column) const { return SQLiteValue::optional(integer(column)); }
    // For time columns where a missing value should not cost the whole row: it gets the import
    // time.
    std::string textOrNow(const char* column) const { return text(column).value_or(m_now); }
    // A row id of the old layout; a row without one gets a fresh id from the
    // new table instead of 0, which a second such row would collide with.
    SQLiteValue rowID() const { return optionalInteger("id"); }

    // True when every named column reads as text.
    bool hasText(std::initializer_list<const char*> columns) const {
        for (const char* column : columns) {
            if (!text(column)) {
                return false;
            }
        }
        return true;
    }

private:
    SQLiteRowReader m_reader;
    std::string m_now;
};

// Runs the query and hands each row to the callback. A callback that returns early skips just that
// row, whereas an exception leaves the loop and makes the surrounding import transaction fail as a
// whole.
void copyRows(SQLiteDatabase& database, const std::string& query,
              const std::function<void(const LegacyRow&)>& copy, const std::string& now) {
    for (const auto& row : database.query(query)) {
        copy(LegacyRow(row, now));
    }
}

// Declared here because migrateLegacySchema calls them before their definitions; the unnamed
// namespace reopened further down is the same one within this source file.
WorkflowRecord makeLegacyWorkflow(const std::map<std::string, std::string>& settings, Date now);
void copyLegacyRows(SQLiteDatabase& database, const std::string& workflowID);

} // namespace

std::map<std::string, std::string> DatabaseSchema::loadLegacySettings(SQLiteDatabase& database) {
    std::map<std::string, std::string> settings;
    // The table carries this name only between the renames and the drops of an import. Outside
    // that span, or if the old file had no settings table, the result is empty and every setting
    // takes its default.
    if (!existingTableNames(database).contains("settings_legacy")) {
        return settings;
    }
    for (const auto& row : database.query("SELECT key, value FROM settings_legacy;")) {
        const auto key = textColumn(row, "key");
        const auto value = textColumn(row, "value");
        // A pair with a null key or value is left out, so callers see it as absent and use their
        // fallback. Should a key occur twice, the row read last wins.
        if (key && value) {
            settings[*key] = *value;
        }
    }
    return settings;
}

void DatabaseSchema::migrateLegacySchema(SQLiteDatabase& database,
                                         const std::set<std::string>& existingTables) {
    // Foreign keys cannot be switched inside a transaction; the copied rows
    // keep their old references whatever they point to.
    database.execute("PRAGMA foreign_keys = OFF;");
    try {
        database.transaction([&] {
            // Frees the old names for the new layout: papers becomes papers_legacy, for example.
            // The set must describe the file as it was before the import, since it also decides
            // below which tables are dropped.
            for (const char* table : legacyTableNames) {
                if (existingTables.contains(table)) {
                    database.execute("ALTER TABLE " + std::string(table) + " RENAME TO " + table +
                                     "_legacy;");
                }
            }
            // Has to come after the renames, because the old tables would otherwise still occupy
            // names the current layout needs.
            createCurrentSchema(database);
            const auto now = std::chrono::system_clock::now();
            // The old settings are readable only now, under the renamed table, and the workflow
            // must exist before the copied rows are placed under its id.
            const auto workflow = makeLegacyWorkflow(loadLegacySettings(database), now);
            ConfigurationWriters::insertWorkflow(workflow, database);
            const auto legacySettings = loadLegacySettings(database);
            AppSettings settings;
            // The old layout kept these switches as text. Only the exact text "true" turns one on;
            // a missing key or "1" leaves it off.
            settings.launchAtLogin =
                legacySettings.contains("launch_at_login") && legacySettings.at("launch_at_login") == "true";
            settings.onboardingCompleted = legacySettings.contains("onboarding_completed") &&
                                           legacySettings.at("onboarding_completed") == "true";
            // The imported workflow is the only one in the new tables, so it becomes the selected
            // one.
            settings.selectedWorkflowID = workflow.id;
            SettingsStatements::upsertAppSettings(settings, database);
            copyLegacyRows(database, workflow.id);
            // The old tables go only after every copy has succeeded. The old schema_migrations
            // rows are not carried over: that table is moved aside and dropped with the rest.
            for (const char* table : legacyTableNames) {
                if (existingTables.contains(table)) {
                    database.execute("DROP TABLE IF EXISTS " + std::string(table) + "_legacy;");
                }
            }
        });
    } catch (...) {
        // The connection outlives the failed import, so foreign key checking is switched back on
        // here too. An error from that attempt is swallowed, and the bare throw then passes on the
        // original exception that explains why the import failed.
        try {
            database.execute("PRAGMA foreign_keys = ON;");
        } catch (...) {
        }
        throw;
    }
    try {
        database.execute("PRAGMA foreign_keys = ON;");
    } catch (...) {
    }
}

namespace {

WorkflowRecord makeLegacyWorkflow(const std::map<std::string, std::string>& settings, Date now) {
    // Distinguishes a missing key from a stored value, so each use below can name its own
    // fallback.
    const auto setting = [&](const char* key) -> std::optional<std::string> {
        const auto it = settings.find(key);
        return it == settings.end() ? std::nullopt : std::optional<std::string>(it->second);
    };
    const auto profile = setting("research_profile").value_or("");
    WorkflowRecord workflow;
    workflow.id = makeUUIDString();
    workflow.name = "默认工作流";
    // The topics come from the old free-text profile, and the summary is then formed from those
    // topics together with the same text. A file without a profile goes through the same steps
    // with an empty text.
    workflow.researchTopics = ResearchTopicRules::normalizeTopics(ResearchTopicRules::topics(profile));
    workflow.researchProfile = ResearchTopicRules::summary(workflow.researchTopics, profile);
    workflow.reportStructure = ReportStructure::defaultStructure();
    workflow.fullTextAnalysisEnabled = false;
    workflow.fullTextReportStructure = ReportStructure::fullTextDefault();
    // A schedule that is missing or does not decode falls back to daily fetching at 06:00, not to
    // a time derived from the id as for a newly made workflow. A damaged setting therefore does
    // not stop the import.
    workflow.fetchSchedule = decodeJSON<FetchSchedule>(setting("fetch_schedule").value_or(""))
                                 .value_or(FetchSchedule(true, 6, 0, 7));
    workflow.digestSchedule = decodeJSON<DailySchedule>(setting("digest_schedule").value_or(""))
                                  .value_or(DailySchedule::digestDefault());
    // The old value is text, so it is read as an integer through SQLiteValue; if that gives none,
    // the batch size is 5, as for a new workflow.
    workflow.batchSize = SQLiteValue(setting("batch_size").value_or("")).int64Value().value_or(5);
    // The workflow is stamped with the import time, while the rows copied under it keep their own
    // times where they have them.
    workflow.createdAt = now;
    workflow.updatedAt = now;
    return workflow;
}

// Copies table by table in an order that puts papers and reports before the entries and deliveries
// that refer to them. In each table a row lacking a required value is skipped, so one incomplete
// row does not cost the user the rest.
void copyLegacyRows(SQLiteDatabase& database, const std::string& workflowID) {
    const auto tables = DatabaseSchema::existingTableNames(database);
    // One timestamp serves all copied rows, so every time filled in by this step is the same.
    const auto now = currentTimestamp();
    // Tests for the renamed table, so an old file that never had one of these tables simply skips
    // that section.
    const auto present = [&](const char* table) { return tables.contains(std::string(table) + "_legacy"); };

    if (present("journal_sources")) {
        copyRows(
            database, "SELECT id, issn, enabled, created_at, updated_at FROM journal_sources_legacy;",
            [&](const LegacyRow& row) {
                // Without an id or ISSN the source cannot be carried over. The enabled flag and
                // the times have fallbacks and are not required.
                if (!row.hasText({"id", "issn"})) {
                    return;
                }
                database.execute("INSERT INTO journal_sources (id, workflow_id, issn, enabled, created_at, "
                                 "updated_at) VALUES (?, ?, ?, ?, ?, ?);",
                                 {*row.text("id"), workflowID, *row.text("issn"), row.flag("enabled"),
                                  row.textOrNow("created_at"), row.textOrNow("updated_at")});
            },
            now);
    }
    if (present("llm_profiles")) {
        copyRows(
            database, "SELECT * FROM llm_profiles_legacy;",
            [&](const LegacyRow& row) {
                if (!row.hasText({"id", "provider", "model", "api_key_ref"})) {
                    return;
                }
                // Priority 0 and the purpose 'abstract_analysis' are fixed for every imported
                // profile. A missing temperature becomes 0.2 and a missing token limit 1600, while
                // a missing base URL stays NULL. Only the key reference is copied, as stored.
                database.execute(
                    "INSERT INTO llm_profiles (id, workflow_id, priority, purpose, provider, model, "
                    "base_url, api_key_ref, temperature, max_tokens, enabled, created_at, updated_at) "
                    "VALUES (?, ?, 0, 'abstract_analysis', ?, ?, ?, ?, ?, ?, ?, ?, ?);",
                    {*row.text("id"), workflowID, *row.text("provider"), *row.text("model"),
                     row.optionalText("base_url"), *row.text("api_key_ref"),
                     row.number("temperature").value_or(0.2),
                     static_cast<long long>(row.integer("max_tokens").value_or(1600)), row.flag("enabled"),
                     row.textOrNow("created_at"), row.textOrNow("updated_at")});
            },
            now);
    }
    if (present("output_configs")) {
        copyRows(
            database, "SELECT * FROM output_configs_legacy;",
            [&](const LegacyRow& row) {
                // The kind is carried over as plain text without being matched against the known
                // output kinds; only its presence is required.
                if (!row.hasText({"id", "kind", "config_json"})) {
                    return;
                }
                database.execute("INSERT INTO output_configs (id, workflow_id, kind, enabled, config_json, "
                                 "created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?);",
                                 {*row.text("id"), workflowID, *row.text("kind"), row.flag("enabled"),
                                  *row.text("config_json"), row.textOrNow("created_at"),
                                  row.textOrNow("updated_at")});
            },
            now);
    }
    if (present("papers")) {
        copyRows(
            database, "SELECT * FROM papers_legacy;",
            [&](const LegacyRow& row) {
                if (!row.hasText({"openalex_id", "issn", "title", "abstract", "url"})) {
                    return;
                }
                // The old id is kept, which is what holds the report entries together: an entry
                // with paper_id 12 still finds paper 12. A paper without a state enters as
                // "queued", and missing seen times become the import time.
                database.execute(
                    "INSERT INTO papers (id, workflow_id, openalex_id, issn, journal, title, authors, "
                    "abstract, url, "
                    "doi, publication_date, publication_year, first_seen_at, last_seen_at, state, pushed_at, "
                    "last_error, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                    "?, ?, "
                    "?, ?, ?);",
                    {row.rowID(), workflowID, *row.text("openalex_id"), *row.text("issn"),
                     row.optionalText("journal"), *row.text("title"), row.optionalText("authors"),
                     *row.text("abstract"), *row.text("url"), row.optionalText("doi"),
                     row.optionalText("publication_date"), row.optionalInteger("publication_year"),
                     row.textOrNow("first_seen_at"), row.textOrNow("last_seen_at"),
                     row.text("state").value_or("queued"), row.optionalText("pushed_at"),
                     row.optionalText("last_error"), row.textOrNow("created_at"),
                     row.textOrNow("updated_at")});
            },
            now);
    }
    if (present("reports")) {
        // Every imported report gets the same legacy structure, so it is encoded once, outside the
        // row callback.
        const auto structure = encodeJSON(ReportStructure::legacyDefault());
        copyRows(
            database, "SELECT * FROM reports_legacy;",
            [&](const LegacyRow& row) {
                if (!row.hasText({"report_date", "title", "markdown", "html"})) {
                    return;
                }
                // The report keeps its old id, because both the entries and the deliveries copied
                // below refer to it by number.
                database.execute(
                    "INSERT INTO reports (id, workflow_id, report_date, title, markdown, html, "
                    "report_structure_json, pdf_path, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?);",
                    {row.rowID(), workflowID, *row.text("report_date"), *row.text("title"),
                     *row.text("markdown"), *row.text("html"), structure, row.optionalText("pdf_path"),
                     row.textOrNow("created_at")});
            },
            now);
    }
    if (present("report_entries")) {
        copyRows(
            database, "SELECT * FROM report_entries_legacy;",
            [&](const LegacyRow& row) {
                const auto reportID = row.integer("report_id");
                const auto paperID = row.integer("paper_id");
                const auto position = row.integer("position");
                // These tests ask whether a value is present, not whether it is nonzero: position
                // 0 is copied, while a NULL position skips the entry.
                if (!reportID || !paperID || !position ||
                    !row.hasText({"short_hook", "apa_citation", "abstract_translation", "plain_explanation",
                                  "relevance_status", "relevance_text"})) {
                    return;
                }
                // The references are written unchanged, which works because papers and reports
                // kept their ids. An entry has no workflow column and belongs to the workflow
                // through its report; original_abstract starts as an empty text.
                database.execute(
                    "INSERT INTO report_entries (id, report_id, paper_id, position, original_abstract, "
                    "short_hook, apa_citation, abstract_translation, plain_explanation, "
                    "relevance_status, relevance_text) VALUES (?, ?, ?, ?, '', ?, ?, ?, ?, ?, ?);",
                    {row.rowID(), static_cast<long long>(*reportID), static_cast<long long>(*paperID),
                     static_cast<long long>(*position), *row.text("short_hook"), *row.text("apa_citation"),
                     *row.text("abstract_translation"), *row.text("plain_explanation"),
                     *row.text("relevance_status"), *row.text("relevance_text")});
            },
            now);
    }
    if (present("runs")) {
        copyRows(
            database, "SELECT * FROM runs_legacy;",
            [&](const LegacyRow& row) {
                // Unlike created_at elsewhere, a missing start time is not replaced by the import
                // time: the run is skipped instead of being given an invented start.
                if (!row.hasText({"kind", "started_at", "status"})) {
                    return;
                }
                // A run without a finish time, statistics or error message keeps NULL in those
                // columns.
                database.execute("INSERT INTO runs (id, workflow_id, kind, started_at, finished_at, status, "
                                 "stats_json, error_message) VALUES (?, ?, ?, ?, ?, ?, ?, ?);",
                                 {row.rowID(), workflowID, *row.text("kind"), *row.text("started_at"),
                                  row.optionalText("finished_at"), *row.text("status"),
                                  row.optionalText("stats_json"), row.optionalText("error_message")});
            },
            now);
    }
    if (present("deliveries")) {
        copyRows(
            database, "SELECT * FROM deliveries_legacy;",
            [&](const LegacyRow& row) {
                const auto reportID = row.integer("report_id");
                // A delivery is attached to its workflow only through the report, so one without a
                // report id is dropped along with those lacking a kind, start time or status.
                if (!reportID || !row.hasText({"output_kind", "started_at", "status"})) {
                    return;
                }
                database.execute(
                    "INSERT INTO deliveries (id, report_id, output_kind, started_at, finished_at, "
                    "status, detail_json, error_message) VALUES (?, ?, ?, ?, ?, ?, ?, ?);",
                    {row.rowID(), static_cast<long long>(*reportID), *row.text("output_kind"),
                     *row.text("started_at"), row.optionalText("finished_at"), *row.text("status"),
                     row.optionalText("detail_json"), row.optionalText("error_message")});
            },
            now);
    }
}

} // namespace

} // namespace vellicor
