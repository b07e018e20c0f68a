// The settings rows and the paper-browser columns of each workflow.
#include "Storage/SettingsRepository.h"

#include "Domain/AppSettings.h"
#include "Domain/PaperBrowserColumn.h"
#include "Domain/WorkflowViewPreferences.h"
#include "Platform/Json.h"
#include "Platform/Timestamp.h"
#include "Platform/UnicodeText.h"
#include "Storage/DatabaseConnection.h"
#include "Storage/Internal/SettingsStatements.h"
#include "Storage/Internal/StoredValues.h"
#include "Storage/SQLiteRowReader.h"

namespace vellicor {

namespace {

// Writes the whole row of one workflow, replacing the column list of an existing one. The list is
// normalized before it is encoded, so callers may pass it as they have it. The caller supplies the
// timestamp text; both callers here take it from the database's clock.
void upsertViewPreferences(SQLiteDatabase& database, const WorkflowViewPreferences& preferences,
                           const std::string& now) {
    database.execute(
        R"(INSERT INTO workflow_view_preferences (workflow_id, visible_paper_columns_json, updated_at)
VALUES (?, ?, ?)
ON CONFLICT(workflow_id) DO UPDATE SET
    visible_paper_columns_json = excluded.visible_paper_columns_json,
    updated_at = excluded.updated_at;)",
        {preferences.workflowID, encodeJSON(normalizedVisibleColumns(preferences.visiblePaperColumns)), now});
}

} // namespace

// Starts from the defaults of AppSettings and overwrites a field only when its key has a row, so a
// missing key keeps its default. Unknown keys are passed over, which matters because
// localExecutionStartDate keeps its own row in the same table.
AppSettings SettingsStatements::loadAppSettings(SQLiteDatabase& database) {
    AppSettings settings;
    for (const auto& row : database.query("SELECT key, value FROM settings;")) {
        const auto keyIt = row.find("key");
        const auto valueIt = row.find("value");
        if (keyIt == row.end() || valueIt == row.end()) {
            continue;
        }
        const auto key = keyIt->second.stringValue();
        const auto value = valueIt->second.stringValue();
        // A NULL value counts as a missing row and leaves the default in place.
        if (!key || !value) {
            continue;
        }
        if (*key == "launch_at_login") {
            // Only the exact text "true" switches the flag on. Another stored text, such as "1" or
            // "TRUE", sets it to false even if the default differs.
            settings.launchAtLogin = *value == "true";
        } else if (*key == "onboarding_completed") {
            settings.onboardingCompleted = *value == "true";
        } else if (*key == "selected_workflow_id") {
            // A blank text means that no workflow is selected, so callers never receive a blank
            // id.
            settings.selectedWorkflowID = isBlank(*value) ? std::nullopt : std::optional<std::string>(*value);
        } else if (*key == "unpaywall_email") {
            settings.unpaywallEmail = *value;
        }
    }
    return settings;
}

// Works on a connection the caller already holds and opens no transaction. If a statement throws,
// the rows written before it stay unless the caller wraps the call in a transaction.
void SettingsStatements::upsertAppSettings(const AppSettings& settings, SQLiteDatabase& database) {
    // The keys and the "true"/"false" spelling must match what loadAppSettings compares against; a
    // key changed on one side only would load as its default. A new setting needs an entry in both
    // places.
    const std::pair<const char*, std::string> rows[] = {
        {"launch_at_login", settings.launchAtLogin ? "true" : "false"},
        {"onboarding_completed", settings.onboardingCompleted ? "true" : "false"},
        {"selected_workflow_id", settings.selectedWorkflowID.value_or("")},
        {"unpaywall_email", settings.unpaywallEmail},
    };
    for (const auto& [key, value] : rows) {
        database.execute(
            "INSERT INTO settings (key, value, updated_at)\nVALUES (?, ?, ?)\nON CONFLICT(key) DO UPDATE "
            "SET\n    value = excluded.value,\n    updated_at = excluded.updated_at;",
            {key, value, currentTimestamp()});
    }
}

SettingsRepository::SettingsRepository(DatabaseConnection& database)
    : m_database(database) {}

AppSettings SettingsRepository::loadAppSettings() {
    return m_database.withConnection(
        [](SQLiteDatabase& database) { return SettingsStatements::loadAppSettings(database); });
}

void SettingsRepository::saveAppSettings(const AppSettings& settings) {
    m_database.withConnection(
        [&](SQLiteDatabase& database) { SettingsStatements::upsertAppSettings(settings, database); });
}

// The first call records now as the start date and returns it; later calls return the recorded
// date and ignore their argument. A stored value that is NULL or does not parse counts as absent
// and is replaced by now.
Date SettingsRepository::localExecutionStartDate(Date now) {
    return m_database.withConnection([&](SQLiteDatabase& database) {
        const auto rows =
            database.query("SELECT value FROM settings WHERE key = 'local_execution_started_at';");
        if (!rows.empty()) {
            if (const auto text = textColumn(rows.front(), "value")) {
                if (const auto stored = parseTimestamp(*text)) {
                    return *stored;
                }
            }
        }
        // The same text serves as value and as updated_at. This call returns now itself, while
        // later ones return what parseTimestamp reads back from the text.
        const auto text = formatTimestamp(now);
        // OR REPLACE is needed because this point is also reached when the row exists but is
        // unreadable; a plain INSERT would then fail on the duplicate key.
        database.execute("INSERT OR REPLACE INTO settings (key, value, updated_at) VALUES "
                         "('local_execution_started_at', ?, ?);",
                         {text, text});
        return now;
    });
}

// May write although it is a load: the first request for a workflow stores the default columns as
// its row, and later loads find that row.
WorkflowViewPreferences SettingsRepository::loadWorkflowViewPreferences(const std::string& workflowID) {
    return m_database.withConnection([&](SQLiteDatabase& database) {
        const auto rows = database.query("SELECT workflow_id, visible_paper_columns_json FROM "
                                         "workflow_view_preferences WHERE workflow_id = ? LIMIT 1;",
                                         {workflowID});
        if (rows.empty()) {
            WorkflowViewPreferences defaults{workflowID, paperBrowserColumnDefaultVisible()};
            upsertViewPreferences(database, defaults, formatTimestamp(m_database.now()));
            return defaults;
        }
        // The reader's message can stay empty because json() is an optional read and never throws
        // it. A column list that does not decode falls back to the defaults for this result only;
        // the stored row is left as it is.
        const auto columns = SQLiteRowReader(rows.front(), "")
                                 .json<std::vector<PaperBrowserColumn>>("visible_paper_columns_json")
                                 .value_or(paperBrowserColumnDefaultVisible());
        // Normalizing again on the way out means the result does not depend on how the row was
        // written.
        return WorkflowViewPreferences{workflowID, normalizedVisibleColumns(columns)};
    });
}

void SettingsRepository::saveWorkflowViewPreferences(const WorkflowViewPreferences& preferences) {
    m_database.withConnection([&](SQLiteDatabase& database) {
        upsertViewPreferences(database, preferences, formatTimestamp(m_database.now()));
    });
}

} // namespace vellicor
