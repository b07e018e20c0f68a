#include "Storage/AppDatabase.h"

#include "Domain/AppSettings.h"
#include "Platform/Timestamp.h"
#include "Platform/UnicodeText.h"
#include "Storage/SQLiteDatabase.h"

namespace vellicor {

AppSettings AppDatabase::loadAppSettings(SQLiteDatabase& database) {
    AppSettings settings;
    for (const auto& row : database.query("SELECT key, value FROM settings;")) {
        const auto keyIt = row.find("key");
        const auto valueIt = row.find("value");
        if (keyIt == row.end() || valueIt == row.end()) {
            continue;
        }
        const auto key = keyIt->second.stringValue();
        const auto value = valueIt->second.stringValue();
        if (!key || !value) {
            continue;
        }
        if (*key == "launch_at_login") {
            settings.launchAtLogin = *value == "true";
        } else if (*key == "onboarding_completed") {
            settings.onboardingCompleted = *value == "true";
        } else if (*key == "selected_workflow_id") {
            settings.selectedWorkflowID = isBlank(*value) ? std::nullopt : std::optional<std::string>(*value);
        } else if (*key == "unpaywall_email") {
            settings.unpaywallEmail = *value;
        }
    }
    return settings;
}

void AppDatabase::upsertAppSettings(const AppSettings& settings, SQLiteDatabase& database) {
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

AppSettings AppDatabase::loadAppSettings() {
    return withDatabase([](SQLiteDatabase& database) { return loadAppSettings(database); });
}

void AppDatabase::saveAppSettings(const AppSettings& settings) {
    withDatabase([&](SQLiteDatabase& database) { upsertAppSettings(settings, database); });
}

Date AppDatabase::localExecutionStartDate(Date now) {
    return withDatabase([&](SQLiteDatabase& database) {
        const auto rows =
            database.query("SELECT value FROM settings WHERE key = 'local_execution_started_at';");
        if (!rows.empty()) {
            if (const auto it = rows.front().find("value"); it != rows.front().end()) {
                if (const auto text = it->second.stringValue()) {
                    if (const auto stored = parseTimestamp(*text)) {
                        return *stored;
                    }
                }
            }
        }
        const auto text = formatTimestamp(now);
        database.execute("INSERT OR REPLACE INTO settings (key, value, updated_at) VALUES "
                         "('local_execution_started_at', ?, ?);",
                         {text, text});
        return now;
    });
}

} // namespace vellicor
