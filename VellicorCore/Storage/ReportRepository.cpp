// Stored reports with their entries, the delivery attempts of each report,
// and the questions a re-delivery asks.
#include "Storage/ReportRepository.h"

#include "Domain/BuiltReport.h"
#include "Domain/DailyReport.h"
#include "Domain/DeliveryRecord.h"
#include "Domain/DeliveryRetryTask.h"
#include "Domain/PaperRecord.h"
#include "Domain/ReportHeading.h"
#include "Domain/RunRecord.h"
#include "Platform/AppError.h"
#include "Platform/Json.h"
#include "Platform/Timestamp.h"
#include "Storage/DatabaseConnection.h"
#include "Storage/Internal/ReportStatements.h"
#include "Storage/Internal/RowDecoding.h"
#include "Storage/SQLPlaceholders.h"
#include "Storage/SQLiteRowReader.h"

namespace vellicor {

namespace {

// Writes reports, their entries and delivery attempts, and works out from the stored rows what
// still has to be sent again. The repository methods enter through withConnection and hand the
// open database to the ReportStatements functions or to the local helpers, so one method can
// combine several reads under a single hold of the connection. A report is stored by createReport;
// a delivery is then opened by startDelivery and closed by finishDelivery with the id that
// returned. fetchDeliveryRetryTasks later joins the papers' current state with the latest attempt
// per output kind. The repository keeps no rows in memory between calls.
constexpr const char* reportColumns =
    "id, workflow_id, report_date, title, markdown, html, report_structure_json, pdf_path, created_at";
// Same as reportColumns minus markdown, html and report_structure_json, so listing headings does
// not read the page text of the reports.
constexpr const char* reportHeadingColumns = "id, workflow_id, report_date, title, pdf_path, created_at";
constexpr const char* deliveryColumns =
    "id, report_id, output_kind, started_at, finished_at, status, detail_json, error_message";

// Decoding a report takes the database as well as the row, unlike a heading or a delivery, so this
// has to run while the caller still holds the connection. The order of the rows is kept.
std::vector<DailyReport> decodeReports(SQLiteDatabase& database, const std::vector<SQLiteRow>& rows) {
    std::vector<DailyReport> reports;
    reports.reserve(rows.size());
    for (const auto& row : rows) {
        reports.push_back(RowDecoding::decodeReport(database, row));
    }
    return reports;
}

// The entry row keeps its own copy of the citation and analysis texts beside the paper id, so
// reading the entry's text does not depend on the current papers row. Must run inside the
// transaction that inserted the report row, as createReport does.
void insertReportEntry(SQLiteDatabase& database, std::int64_t reportID, std::int64_t position,
                       const BuiltReportEntry& entry) {
    // Columns and values are matched by position alone: short_hook is the thirteenth column and
    // entry.analysis.shortHook the thirteenth value. Most are text, so two swapped values would be
    // stored without an error; add or move a column in both lists together.
    database.execute(R"(INSERT INTO report_entries (
    report_id, paper_id, position, paper_title, journal, authors, publication_date, url, doi,
    analysis_source, entry_modules_json, original_abstract, short_hook, apa_citation, abstract_translation,
    plain_explanation, research_question, method_and_evidence, key_findings, contribution, detailed_argument,
    limitations, relevance_status, relevance_text, tracking_recommendation
) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?);)",
                     {reportID,
                      entry.paperID,
                      position,
                      entry.citation.title,
                      SQLiteValue::optional(entry.citation.journal),
                      SQLiteValue::optional(entry.citation.authors),
                      SQLiteValue::optional(entry.citation.publicationDate),
                      entry.citation.url,
                      SQLiteValue::optional(entry.citation.doi),
                      enumText(entry.analysisSource),
                      encodeJSON(entry.entryModules),
                      entry.originalAbstract,
                      entry.analysis.shortHook,
                      entry.analysis.apaCitation,
                      entry.analysis.abstractTranslation,
                      entry.analysis.plainExplanation,
                      entry.analysis.researchQuestion,
                      entry.analysis.methodAndEvidence,
                      entry.analysis.keyFindings,
                      entry.analysis.contribution,
                      entry.analysis.detailedArgument,
                      entry.analysis.limitations,
                      enumText(entry.relevanceStatus),
                      entry.analysis.relevanceText,
                      SQLiteValue::optional(entry.trackingRecommendation)});
}

// The undelivered "delivery_failed" papers of a report that belong to the workflow, ascending.
std::vector<std::int64_t> retryPaperIDs(SQLiteDatabase& database, std::int64_t reportID,
                                        const std::string& workflowID) {
    std::vector<std::int64_t> ids;
    // State and pushed_at come from the papers row, not from the entry, so a paper delivered since
    // through another report drops out here. DISTINCT folds several entries of one paper into one
    // id.
    for (const auto& row : database.query(
             "SELECT DISTINCT e.paper_id AS paper_id\nFROM report_entries e\nJOIN papers p ON p.id = "
             "e.paper_id\n"
             "WHERE e.report_id = ? AND p.workflow_id = ? AND p.state = ? AND p.pushed_at IS NULL\n"
             "ORDER BY e.paper_id ASC;",
             {reportID, workflowID, enumText(PaperState::deliveryFailed)})) {
        if (const auto id = SQLiteRowReader(row, "").integer("paper_id")) {
            ids.push_back(*id);
        }
    }
    return ids;
}

// Kinds whose latest attempt (highest id per kind) failed, by stored text.
std::vector<OutputKind> failedOutputKinds(SQLiteDatabase& database, std::int64_t reportID) {
    std::vector<OutputKind> kinds;
    // The inner select picks the latest attempt whatever its status, and the status is tested
    // afterwards in the loop. With attempts 3 (failed) and 7 (succeeded) of one kind, row 7
    // remains and the kind is not reported. Filtering on "failed" inside the inner select would
    // bring back row 3 and send the output twice.
    for (const auto& row : database.query("SELECT d.output_kind AS output_kind, d.status AS status\nFROM "
                                          "deliveries d\nWHERE d.report_id = ?\n"
                                          "  AND d.id = (SELECT MAX(l.id) FROM deliveries l WHERE "
                                          "l.report_id = d.report_id AND l.output_kind "
                                          "= d.output_kind)\nORDER BY d.output_kind ASC;",
                                          {reportID})) {
        const SQLiteRowReader reader(row, "");
        const auto kind = reader.enumeration<OutputKind>("output_kind");
        // An attempt that is still running does not count as failed, and neither does a row whose
        // kind or status cannot be read; such kinds are left out.
        if (kind && reader.enumeration<DeliveryStatus>("status") == DeliveryStatus::failed) {
            kinds.push_back(*kind);
        }
    }
    return kinds;
}

// A digest run stopped after it linked its report and before it wrote any
// delivery row: every output enabled now counts as failed, so the report's
// papers are not stuck. A report no run links (the run stopped before it
// could) gets nothing: its run is resumed and delivers a report of its own.
std::vector<OutputKind> neverDeliveredOutputKinds(SQLiteDatabase& database, std::int64_t reportID) {
    std::vector<OutputKind> kinds;
    // The last condition looks at the report as a whole: a single delivery row of whatever kind or
    // status empties the result. DISTINCT is needed because a workflow may have several enabled
    // configurations of one kind.
    for (const auto& row : database.query(
             "SELECT DISTINCT o.kind AS kind\nFROM output_configs o\nJOIN reports r ON r.workflow_id = "
             "o.workflow_id\nWHERE r.id = ? AND o.enabled = 1\n"
             "  AND EXISTS (SELECT 1 FROM runs WHERE runs.report_id = r.id AND runs.kind = ?)\n"
             "  AND NOT EXISTS (SELECT 1 FROM deliveries d WHERE d.report_id = r.id)\nORDER BY o.kind ASC;",
             {reportID, enumText(RunKind::digest)})) {
        if (const auto kind = SQLiteRowReader(row, "").enumeration<OutputKind>("kind")) {
            kinds.push_back(*kind);
        }
    }
    return kinds;
}

} // namespace

// Id and workflow must both match, so the id of another workflow's report gives the same empty
// result as an unknown id.
std::optional<DailyReport> ReportStatements::report(SQLiteDatabase& database, std::int64_t id,
                                                    const std::string& workflowID) {
    const auto rows = database.query(std::string("SELECT ") + reportColumns +
                                         " FROM reports WHERE id = ? AND workflow_id = ? LIMIT 1;",
                                     {id, workflowID});
    if (rows.empty()) {
        return std::nullopt;
    }
    return RowDecoding::decodeReport(database, rows.front());
}

std::vector<DailyReport> ReportStatements::reports(SQLiteDatabase& database, std::int64_t paperID,
                                                   const std::string& workflowID) {
    // The paper is looked up in a subquery instead of a join, so a report holding it in two
    // entries still comes back once. The id settles the order of reports created at the same
    // timestamp.
    return decodeReports(
        database, database.query(std::string("SELECT ") + reportColumns +
                                     " FROM reports\nWHERE workflow_id = ? AND id IN (SELECT report_id FROM "
                                     "report_entries WHERE paper_id = ?)\nORDER BY created_at DESC, id DESC;",
                                 {workflowID, paperID}));
}

// SQLite reads a negative limit as no limit, so such a value returns the headings of the whole
// workflow.
std::vector<ReportHeading> ReportStatements::recentReportHeadings(SQLiteDatabase& database,
                                                                  const std::string& workflowID,
                                                                  std::int64_t limit) {
    std::vector<ReportHeading> headings;
    for (const auto& row :
         database.query(std::string("SELECT ") + reportHeadingColumns +
                            " FROM reports WHERE workflow_id = ?\nORDER BY created_at DESC LIMIT ?;",
                        {workflowID, limit})) {
        headings.push_back(RowDecoding::decodeReportHeading(row));
    }
    return headings;
}

// The order here is by start time, with the id for ties, while failedOutputKinds takes the highest
// id as the latest attempt.
std::vector<DeliveryRecord> ReportStatements::deliveries(SQLiteDatabase& database, std::int64_t reportID) {
    std::vector<DeliveryRecord> deliveries;
    for (const auto& row :
         database.query(std::string("SELECT ") + deliveryColumns +
                            " FROM deliveries WHERE report_id = ?\nORDER BY started_at DESC, id DESC;",
                        {reportID})) {
        deliveries.push_back(RowDecoding::decodeDelivery(row));
    }
    return deliveries;
}

// A reference is kept, so the connection must outlive the repository.
ReportRepository::ReportRepository(DatabaseConnection& database)
    : m_database(database) {}

DailyReport ReportRepository::createReport(const BuiltReport& built, const std::string& workflowID) {
    return m_database.withConnection([&](SQLiteDatabase& database) {
        const auto now = formatTimestamp(m_database.now());
        // The report row and its entries belong together: when an entry is rejected, the exception
        // leaves the transaction and the report row is not kept either.
        const auto reportID = database.transaction([&] {
            database.execute("INSERT INTO reports (workflow_id, report_date, title, markdown, html, "
                             "report_structure_json, created_at)\nVALUES (?, ?, ?, ?, ?, ?, ?);",
                             {workflowID, built.reportDate, built.title, built.markdown, built.html,
                              encodeJSON(built.reportStructure), now});
            // Has to be read before the loop, because the entry inserts move the last row id on.
            const auto id = database.lastInsertRowID();
            // The stored position is the index in built.entries, counted from 0, and so preserves
            // the order of the built report.
            for (std::size_t position = 0; position < built.entries.size(); ++position) {
                insertReportEntry(database, id, static_cast<std::int64_t>(position), built.entries[position]);
            }
            return id;
        });
        // Reading back returns the report as later calls will see it, with its id and creation
        // time. This runs after the transaction has ended, so the exception below does not undo
        // the stored report.
        auto stored = ReportStatements::report(database, reportID, workflowID);
        if (!stored) {
            throw AppError::database("报告创建后无法重新读取。");
        }
        return std::move(*stored);
    });
}

std::optional<DailyReport> ReportRepository::report(std::int64_t id, const std::string& workflowID) {
    return m_database.withConnection(
        [&](SQLiteDatabase& database) { return ReportStatements::report(database, id, workflowID); });
}

std::vector<DailyReport> ReportRepository::reports(std::int64_t paperID, const std::string& workflowID) {
    return m_database.withConnection(
        [&](SQLiteDatabase& database) { return ReportStatements::reports(database, paperID, workflowID); });
}

std::vector<ReportHeading> ReportRepository::recentReportHeadings(const std::string& workflowID,
                                                                  std::int64_t limit) {
    return m_database.withConnection([&](SQLiteDatabase& database) {
        return ReportStatements::recentReportHeadings(database, workflowID, limit);
    });
}

// createReport leaves pdf_path out of its insert; this sets it once a path is known. The row is
// found by id without a workflow check, and an unknown id changes nothing and raises no error.
void ReportRepository::updateReportPDFPath(std::int64_t reportID, const std::string& path) {
    m_database.withConnection([&](SQLiteDatabase& database) {
        database.execute("UPDATE reports SET pdf_path = ? WHERE id = ?;", {path, reportID});
    });
}

// A repeated delivery gets a new row instead of reusing the old one. That row has the higher id
// and so becomes the attempt failedOutputKinds judges, which means a kind stops being retryable as
// soon as its new attempt starts.
std::int64_t ReportRepository::startDelivery(std::int64_t reportID, OutputKind kind) {
    return m_database.withConnection([&](SQLiteDatabase& database) {
        database.execute(
            "INSERT INTO deliveries (report_id, output_kind, started_at, status)\nVALUES (?, ?, ?, ?);",
            {reportID, enumText(kind), formatTimestamp(m_database.now()), enumText(DeliveryStatus::running)});
        // Read under the same hold of the connection as the insert, so that an insert from another
        // caller cannot come between them and supply the wrong id.
        return database.lastInsertRowID();
    });
}

// Writes all four outcome columns, so an absent detail or error message clears what was stored. A
// status of failed is what later makes this output kind a candidate for another delivery; an
// unknown id is ignored.
void ReportRepository::finishDelivery(std::int64_t id, DeliveryStatus status,
                                      const std::optional<std::string>& detailJSON,
                                      const std::optional<std::string>& errorMessage) {
    m_database.withConnection([&](SQLiteDatabase& database) {
        database.execute("UPDATE deliveries SET finished_at = ?, status = ?, detail_json = ?, error_message "
                         "= ? WHERE id = ?;",
                         {formatTimestamp(m_database.now()), enumText(status),
                          SQLiteValue::optional(detailJSON), SQLiteValue::optional(errorMessage), id});
    });
}

std::vector<DeliveryRecord> ReportRepository::deliveries(std::int64_t reportID) {
    return m_database.withConnection(
        [&](SQLiteDatabase& database) { return ReportStatements::deliveries(database, reportID); });
}

std::map<std::int64_t, std::vector<DeliveryRecord>>
ReportRepository::deliveries(const std::vector<std::int64_t>& reportIDs) {
    std::map<std::int64_t, std::vector<DeliveryRecord>> deliveriesByReportID;
    if (reportIDs.empty()) {
        return deliveriesByReportID;
    }
    SQLiteBindings bindings;
    for (const auto id : reportIDs) {
        // The bare index expression creates the empty list for a report without deliveries. A
        // repeated id is harmless: for 5, 9, 5 there are three placeholders but two keys, and IN
        // still returns each delivery once.
        deliveriesByReportID[id];
        bindings.emplace_back(static_cast<long long>(id));
    }
    const auto sql = std::string("SELECT ") + deliveryColumns + " FROM deliveries WHERE report_id IN (" +
                     sqlPlaceholders(reportIDs.size()) + ")\nORDER BY report_id, started_at DESC, id DESC;";
    return m_database.withConnection([&](SQLiteDatabase& database) {
        // Rows arrive newest first within a report, and appending keeps that order in the lists.
        for (const auto& row : database.query(sql, bindings)) {
            auto delivery = RowDecoding::decodeDelivery(row);
            deliveriesByReportID[delivery.reportId].push_back(std::move(delivery));
        }
        // The map is captured by reference, so a plain return would copy it.
        return std::move(deliveriesByReportID);
    });
}

std::vector<DeliveryRetryTask>
ReportRepository::fetchDeliveryRetryTasks(const std::string& workflowID, std::int64_t limit,
                                          const std::optional<std::vector<std::int64_t>>& reportIDs) {
    return m_database.withConnection([&](SQLiteDatabase& database) {
        std::string sql =
            "SELECT DISTINCT e.report_id AS report_id\nFROM report_entries e\n"
            "JOIN papers p ON p.id = e.paper_id\nJOIN reports r ON r.id = e.report_id\n"
            "WHERE p.workflow_id = ? AND r.workflow_id = ? AND p.state = ? AND p.pushed_at IS NULL";
        // The values follow the placeholders in the text: the workflow twice, the state, then the
        // optional report ids and the limit last. An added condition must append its value at the
        // matching place.
        SQLiteBindings bindings{workflowID, workflowID, enumText(PaperState::deliveryFailed)};
        // A missing list and an empty one both mean no filter, in contrast to the deliveries
        // overload above, where an empty list gives an empty result.
        if (reportIDs && !reportIDs->empty()) {
            sql += "\n  AND e.report_id IN (" + sqlPlaceholders(reportIDs->size()) + ")";
            bindings.insert(bindings.end(), reportIDs->begin(), reportIDs->end());
        }
        // The limit cuts the candidates before the checks in the loop. With a limit of 10 and four
        // candidates skipped below, six tasks come back; older reports are not fetched to fill the
        // gap.
        sql += "\nORDER BY e.report_id DESC\nLIMIT ?;";
        bindings.emplace_back(limit);

        std::vector<DeliveryRetryTask> tasks;
        for (const auto& row : database.query(sql, bindings)) {
            const auto reportID = SQLiteRowReader(row, "").integer("report_id");
            if (!reportID) {
                continue;
            }
            auto stored = ReportStatements::report(database, *reportID, workflowID);
            if (!stored) {
                continue;
            }
            auto paperIDs = retryPaperIDs(database, *reportID, workflowID);
            if (paperIDs.empty()) {
                continue;
            }
            auto kinds = failedOutputKinds(database, *reportID);
            // The fallback covers reports without a delivery row. If attempts exist and none of
            // the latest failed, it is empty too, and the report is skipped although its papers
            // are still marked as failed.
            if (kinds.empty()) {
                kinds = neverDeliveredOutputKinds(database, *reportID);
            }
            if (kinds.empty()) {
                continue;
            }
            tasks.push_back({std::move(*stored), std::move(paperIDs), std::move(kinds)});
        }
        return tasks;
    });
}

std::optional<std::int64_t> ReportRepository::retryableReportID(const std::string& workflowID,
                                                                std::int64_t failedPaperID) {
    // The return type is spelled out because std::nullopt and the optional id would otherwise
    // deduce two different types.
    return m_database.withConnection([&](SQLiteDatabase& database) -> std::optional<std::int64_t> {
        // For a failed paper in reports 12 and 15 this gives 15. MAX without GROUP BY yields one
        // row even when nothing matches, holding NULL, which is then read as no id. Output kinds
        // are not examined, so the report found may still produce no retry task.
        const auto rows =
            database.query("SELECT MAX(e.report_id) AS report_id\nFROM report_entries e\nJOIN papers p ON "
                           "p.id = e.paper_id\n"
                           "JOIN reports r ON r.id = e.report_id\nWHERE e.paper_id = ? AND p.workflow_id = ? "
                           "AND r.workflow_id = ? "
                           "AND p.state = ? AND p.pushed_at IS NULL;",
                           {failedPaperID, workflowID, workflowID, enumText(PaperState::deliveryFailed)});
        if (rows.empty()) {
            return std::nullopt;
        }
        return SQLiteRowReader(rows.front(), "").integer("report_id");
    });
}

} // namespace vellicor
