#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vellicor {

class SQLiteDatabase;
struct DailyReport;
struct DeliveryRecord;
struct ReportHeading;

// Report and delivery reads on a connection the caller holds. Defined in
// ReportRepository.cpp. Throw AppError::database.
namespace ReportStatements {

std::optional<DailyReport> report(SQLiteDatabase& database, std::int64_t id, const std::string& workflowID);
// The workflow's reports with an entry of the paper, newest first, whole.
std::vector<DailyReport> reports(SQLiteDatabase& database, std::int64_t paperID,
                                 const std::string& workflowID);
// The workflow's newest reports by creation, at most `limit`, as headings:
// one statement, no pages, no entries.
std::vector<ReportHeading> recentReportHeadings(SQLiteDatabase& database, const std::string& workflowID,
                                                std::int64_t limit);
std::vector<DeliveryRecord> deliveries(SQLiteDatabase& database, std::int64_t reportID); // newest first

} // namespace ReportStatements

} // namespace vellicor
