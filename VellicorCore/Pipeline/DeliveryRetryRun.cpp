/*
 * Repeats failed deliveries of stored reports without analysing any paper again. The enabled
 * outputs are indexed by kind, then each task's failed kinds are looked up there and delivered one
 * after another. Failures are gathered per report to settle its papers and across reports to form
 * the run's message. The stop token is only passed on to the delivery; the loop itself does not
 * test it.
 */
#include "Pipeline/DeliveryRetryRun.h"

#include "Domain/DailyReport.h"
#include "Domain/DeliveryOutcome.h"
#include "Domain/DeliveryRetryTask.h"
#include "Domain/OutputConfig.h"
#include "Domain/PaperRecord.h"
#include "Domain/WorkflowConfiguration.h"
#include "Pipeline/DeliveryFailureText.h"
#include "Storage/AppDatabase.h"
#include "Storage/PaperRepository.h"
#include "Storage/ReportRepository.h"
#include "Storage/WorkflowRepository.h"

#include <map>

namespace vellicor {

DeliveryRetryRun::DeliveryRetryRun(Required<AppDatabase> database, RecordedDelivery delivery)
    : m_database(std::move(database))
    , m_delivery(std::move(delivery)) {}

RunConclusion<DeliveryRetrySummary>
DeliveryRetryRun::retry(const std::string& workflowID,
                        const std::optional<std::vector<std::int64_t>>& reportIDs,
                        std::stop_token stop) const {
    const WorkflowConfiguration configuration = m_database->workflows().loadConfiguration(workflowID);
    std::map<OutputKind, OutputConfig> enabledOutputs;
    for (const auto& output : configuration.outputConfigs) {
        if (output.enabled) {
            // emplace keeps the first entry, so of two enabled outputs of one kind only the first
            // is used.
            enabledOutputs.emplace(output.kind, output);
        }
    }

    auto tasks = m_database->reports().fetchDeliveryRetryTasks(workflowID, reportLimit, reportIDs);
    RunConclusion<DeliveryRetrySummary> conclusion;
    DeliveryRetrySummary& summary = conclusion.summary;
    // Counts the tasks before outputs are filtered, so a report whose failed outputs are all
    // switched off is included.
    summary.retriedReportCount = static_cast<std::int64_t>(tasks.size());
    std::vector<std::string> runErrors;
    for (auto& task : tasks) {
        DailyReport& report = task.report;
        std::vector<std::string> failures;
        for (const auto kind : task.failedKinds) {
            const auto output = enabledOutputs.find(kind);
            if (output == enabledOutputs.end()) {
                // Switched off or removed since: nothing to deliver to.
                continue;
            }
            ++summary.attemptedOutputCount;
            const std::int64_t deliveryID = m_database->reports().startDelivery(report.id, kind);
            const DeliveryOutcome outcome = m_delivery.deliver(report, deliveryID, output->second, stop);
            if (outcome.status == DeliveryStatus::succeeded) {
                ++summary.succeededOutputCount;
            } else {
                ++summary.failedOutputCount;
                failures.push_back(deliveryFailureText(outcome));
            }
        }
        // Also holds when every failed kind was skipped: the papers are then settled as delivered
        // without an attempt. With PDF and Notion failed before and Notion now off, one successful
        // PDF delivery gives attempted 1, succeeded 1, resolved 1.
        if (failures.empty()) {
            m_database->papers().markPapersDelivered(task.paperIDs);
            ++summary.resolvedReportCount;
            continue;
        }
        std::string reportFailure;
        for (const auto& failure : failures) {
            reportFailure += (reportFailure.empty() ? "" : "；") + failure;
        }
        m_database->papers().markPapersState(task.paperIDs, PaperState::deliveryFailed, reportFailure);
        runErrors.push_back(report.title + "：" + reportFailure);
    }

    // One failed output is enough, even when other reports were resolved; their papers stay
    // settled.
    if (summary.failedOutputCount > 0) {
        conclusion.status = RunStatus::failed;
    }
    if (!runErrors.empty()) {
        std::string message;
        for (const auto& error : runErrors) {
            message += (message.empty() ? "" : " | ") + error;
        }
        conclusion.message = std::move(message);
    }
    return conclusion;
}

} // namespace vellicor
