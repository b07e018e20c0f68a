#pragma once

#include "Platform/Clock.h"

#include <string>

namespace vellicor {

class DatabaseConnection;
class LocalCalendar;
struct DashboardMetrics;
struct DashboardSnapshot;

// The dashboard's reads: counters, the seven-day trend, recent runs with
// their jobs and attempts, failed papers and recent reports. Read-only.
// Operations block on the database's lock and throw AppError::database for
// a rejected statement.
class DashboardQueries {
public:
    explicit DashboardQueries(DatabaseConnection& database);

    // The dashboard of one workflow, its trend days taken from `calendar`
    // and the database's clock, all read under one hold of the lock.
    DashboardSnapshot dashboardSnapshot(const std::string& workflowID, const LocalCalendar& calendar);
    DashboardMetrics dashboardMetrics(const std::string& workflowID, Date now, const LocalCalendar& calendar);

private:
    DatabaseConnection& m_database;
};

} // namespace vellicor
