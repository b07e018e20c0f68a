// Start-up recovery: closes what the previous process left in progress.
#include "Storage/RunRepository.h"

#include "Domain/DeliveryStatus.h"
#include "Domain/DigestPaperJobRecord.h"
#include "Domain/LLMAttemptRecord.h"
#include "Domain/PaperRecord.h"
#include "Domain/RunRecord.h"
#include "Platform/Timestamp.h"
#include "Storage/DatabaseConnection.h"
#include "Storage/Internal/StoredValues.h"
#include "Storage/RecoverySummary.h"
#include "Storage/SQLPlaceholders.h"
#include "Storage/SQLiteDatabase.h"
#include "Storage/SQLiteRowReader.h"

#include <algorithm>
#include <set>

namespace vellicor {

namespace {

constexpr const char* runRecoveryMessage = "应用在运行过程中被中断，已在下次启动时恢复。";
constexpr const char* deliveryRecoveryMessage = "应用在投递过程中被中断，已在下次启动时恢复。";
constexpr const char* redeliveryMessage = "上一次投递在处理中断，已标记为待补发。";
constexpr const char* requeueMessage = "上一次运行在处理中断，已自动重新入队。";

struct OpenRun {
    std::optional<std::int64_t> id;
    std::optional<RunKind> kind;
    std::optional<std::int64_t> reportID;
};

} // namespace

RecoverySummary RunRepository::recoverInterruptedState() {
    return m_database.withConnection([&](SQLiteDatabase& database) {
        const auto running = std::string(enumText(RunStatus::running));
        std::vector<OpenRun> runs;
        for (const auto& row :
             database.query("SELECT id, kind, report_id FROM runs WHERE status = ?;", {running})) {
            const SQLiteRowReader reader(row, "");
            runs.push_back(
                {reader.integer("id"), reader.enumeration<RunKind>("kind"), reader.integer("report_id")});
        }
        const auto deliveryCount =
            countRows(database, "SELECT COUNT(*) AS count FROM deliveries WHERE status = ?;", {running});
        const auto paperCount =
            countRows(database, "SELECT COUNT(*) AS count FROM papers WHERE state = ? AND pushed_at IS NULL;",
                      {enumText(PaperState::analyzing)});
        // Attempts belong to runs, but one left open by a run closed at an
        // earlier launch must still be closed.
        const auto attemptCount =
            countRows(database, "SELECT COUNT(*) AS count FROM llm_attempts WHERE status = ?;", {running});

        const RecoverySummary summary{static_cast<std::int64_t>(runs.size()),
                                      std::max<std::int64_t>(deliveryCount, 0),
                                      std::max<std::int64_t>(paperCount, 0)};
        if (runs.empty() && deliveryCount <= 0 && paperCount <= 0 && attemptCount <= 0) {
            return summary;
        }

        const auto now = formatTimestamp(m_database.now());
        database.transaction([&] {
            if (!runs.empty()) {
                database.execute("UPDATE runs\nSET status = ?, finished_at = ?, error_message = "
                                 "COALESCE(error_message, ?)\nWHERE status = ?;",
                                 {enumText(RunStatus::interrupted), now, runRecoveryMessage, running});
            }
            if (deliveryCount > 0) {
                database.execute("UPDATE deliveries\nSET status = ?, finished_at = ?, error_message = "
                                 "COALESCE(error_message, ?)\nWHERE status = ?;",
                                 {enumText(DeliveryStatus::failed), now, deliveryRecoveryMessage, running});
            }
            if (attemptCount > 0) {
                database.execute(
                    "UPDATE llm_attempts\nSET status = ?, finished_at = ?, updated_at = ?\nWHERE status "
                    "= ?;",
                    {enumText(LLMAttemptStatus::failed), now, now, running});
            }
            std::vector<std::int64_t> deliveringReports;
            for (const auto& run : runs) {
                if (!run.id || run.kind != RunKind::digest) {
                    continue;
                }
                if (!run.reportID) {
                    // Interrupted during analysis: the next digest resumes from these jobs.
                    database.execute(
                        "UPDATE digest_paper_jobs\nSET status = ?, updated_at = ?\nWHERE run_id = ?\n  "
                        "AND status IN (?, ?);",
                        {enumText(DigestPaperJobStatus::queued), now, *run.id,
                         enumText(DigestPaperJobStatus::running), enumText(DigestPaperJobStatus::queued)});
                } else if (std::find(deliveringReports.begin(), deliveringReports.end(), *run.reportID) ==
                           deliveringReports.end()) {
                    deliveringReports.push_back(*run.reportID);
                }
            }
            if (!deliveringReports.empty()) {
                SQLiteBindings bindings{enumText(PaperState::deliveryFailed), redeliveryMessage, now};
                bindings.insert(bindings.end(), deliveringReports.begin(), deliveringReports.end());
                database.execute(
                    "UPDATE papers\nSET state = ?, last_error = ?, updated_at = ?\nWHERE pushed_at IS "
                    "NULL\n  AND id IN (SELECT DISTINCT paper_id FROM report_entries WHERE report_id IN (" +
                        sqlPlaceholders(deliveringReports.size()) + "));",
                    bindings);
            }
            if (paperCount > 0) {
                // Papers of a report whose delivery was interrupted wait for re-delivery instead.
                database.execute("UPDATE papers\nSET state = ?, last_error = ?, updated_at = ?\nWHERE state "
                                 "= ?\n  AND pushed_at IS "
                                 "NULL\n  AND id NOT IN (\n    SELECT e.paper_id FROM report_entries e\n    "
                                 "JOIN runs r ON "
                                 "r.report_id = e.report_id\n    WHERE r.kind = ? AND r.status = ? AND "
                                 "r.report_id IS NOT NULL\n  );",
                                 {enumText(PaperState::queued), requeueMessage, now,
                                  enumText(PaperState::analyzing), enumText(RunKind::digest),
                                  enumText(RunStatus::interrupted)});
            }
        });
        return summary;
    });
}

} // namespace vellicor
