#pragma once

namespace vellicor {

class SQLiteDatabase;
struct AppSettings;

// The application settings rows, on a connection the caller holds. Defined
// in SettingsRepository.cpp. Throw AppError::database.
namespace SettingsStatements {

// Unknown keys and unreadable rows are skipped; missing rows keep the defaults.
AppSettings loadAppSettings(SQLiteDatabase& database);
// Writes the four settings rows one by one (no transaction).
void upsertAppSettings(const AppSettings& settings, SQLiteDatabase& database);

} // namespace SettingsStatements

} // namespace vellicor
