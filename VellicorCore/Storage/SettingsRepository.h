#pragma once

#include "Platform/Clock.h"

#include <string>

namespace vellicor {

class DatabaseConnection;
struct AppSettings;
struct WorkflowViewPreferences;

// The application settings and each workflow's paper-browser columns.
// Operations block on the database's lock and throw AppError::database for
// a rejected statement.
class SettingsRepository {
public:
    explicit SettingsRepository(DatabaseConnection& database);

    AppSettings loadAppSettings();
    // Writes the four settings rows one by one.
    void saveAppSettings(const AppSettings& settings);
    // The stored first local execution time; stores `now` when there is none
    // or it does not read as a timestamp.
    Date localExecutionStartDate(Date now);

    // The stored columns, normalised; a missing row is created with the
    // defaults. An existing row is never rewritten here.
    WorkflowViewPreferences loadWorkflowViewPreferences(const std::string& workflowID);
    // Upserts the normalised columns.
    void saveWorkflowViewPreferences(const WorkflowViewPreferences& preferences);

private:
    DatabaseConnection& m_database;
};

} // namespace vellicor
