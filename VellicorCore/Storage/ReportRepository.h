#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vellicor {

class DatabaseConnection;
struct BuiltReport;
struct DailyReport;
struct DeliveryRecord;
struct ReportHeading;
struct DeliveryRetryTask;
enum class DeliveryStatus;
enum class OutputKind;

// Stored reports with their entries, the delivery attempts of each report,
// and what a re-delivery needs. Rows are stamped with the database's clock.
// Operations block on the database's lock and throw AppError::database for
// a rejected statement.
class ReportRepository {
public:
    explicit ReportRepository(DatabaseConnection& database);

    // Stores the report and its entries in one transaction, then reads it
    // back; "报告创建后无法重新读取。" when that finds nothing.
    DailyReport createReport(const BuiltReport& report, const std::string& workflowID);
    std::optional<DailyReport> report(std::int64_t id, const std::string& workflowID);
    // The workflow's reports with an entry of the paper, newest first, whole.
    std::vector<DailyReport> reports(std::int64_t paperID, const std::string& workflowID);
    // The workflow's newest reports by creation, at most `limit`, without
    // their pages and entries (one statement); `report` reads one whole.
    std::vector<ReportHeading> recentReportHeadings(const std::string& workflowID, std::int64_t limit);
    void updateReportPDFPath(std::int64_t reportID, const std::string& path);

    // A "running" delivery row; returns its id.
    std::int64_t startDelivery(std::int64_t reportID, OutputKind kind);
    void finishDelivery(std::int64_t id, DeliveryStatus status, const std::optional<std::string>& detailJSON,
                        const std::optional<std::string>& errorMessage);
    std::vector<DeliveryRecord> deliveries(std::int64_t reportID); // newest first
    // The deliveries of each listed report, newest first, in one statement;
    // every listed id has an entry (empty when it has no delivery). No
    // statement for no ids.
    std::map<std::int64_t, std::vector<DeliveryRecord>>
    deliveries(const std::vector<std::int64_t>& reportIDs);
    // Newest reports first (at most `limit` candidates, optionally among
    // `reportIDs`) with undelivered "delivery_failed" papers and outputs
    // whose latest attempt failed.
    std::vector<DeliveryRetryTask>
    fetchDeliveryRetryTasks(const std::string& workflowID, std::int64_t limit,
                            const std::optional<std::vector<std::int64_t>>& reportIDs);
    // The newest report holding the undelivered "delivery_failed" paper.
    std::optional<std::int64_t> retryableReportID(const std::string& workflowID, std::int64_t failedPaperID);

private:
    DatabaseConnection& m_database;
};

} // namespace vellicor
