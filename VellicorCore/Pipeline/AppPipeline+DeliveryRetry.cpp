// The delivery retry run: reports whose delivery failed, delivered again to
// the outputs that failed, and their papers settled.
#include "Pipeline/AppPipeline.h"

#include "Domain/DailyReport.h"
#include "Domain/DeliveryOutcome.h"
#include "Domain/DeliveryRetryTask.h"
#include "Domain/OutputConfig.h"
#include "Domain/PaperRecord.h"
#include "Domain/WorkflowConfiguration.h"
#include "Pipeline/DeliveryFailureText.h"
#include "Platform/AppError.h"
#include "Platform/Json.h"
#include "Storage/AppDatabase.h"
#include "Storage/PaperRepository.h"
#include "Storage/ReportRepository.h"
#include "Storage/RunRepository.h"
#include "Storage/WorkflowRepository.h"

#include <map>

namespace vellicor {

DeliveryRetrySummary
AppPipeline::retryFailedDeliveries(const std::string& workflowID,
                                   const std::optional<std::vector<std::int64_t>>& reportIDs,
                                   std::stop_token stop) {
    // Declared first and therefore destroyed last: the slot stays taken until the run's row has
    // been finished on either exit.
    const RunSlot::Claim claim = m_runSlot.claim(RunKind::deliver);
    // A run's row references its workflow, so a workflow deleted meanwhile
    // could only fail the insert with a raw storage message.
    if (!m_database->workflows().workflow(workflowID)) {
        throw AppError::database("找不到指定工作流。");
    }
    // Written before any delivery work, so that an error from here on has a row to be recorded on.
    const std::int64_t runID =
        m_database->runs().startRun(RunKind::deliver, workflowID, std::nullopt, std::nullopt);
    try {
        // Loading the configuration and the tasks happens inside this call, so their failures also
        // finish the row as failed.
        RunConclusion<DeliveryRetrySummary> conclusion = retryDeliveries(workflowID, reportIDs, stop);
        // The summary is encoded for the row before the return below moves it out of the
        // conclusion.
        m_database->runs().finishRun(runID, conclusion.status, encodeJSON(conclusion.summary),
                                     conclusion.message);
        return std::move(conclusion.summary);
    } catch (...) {
        // Reached for cancellation too, and when finishRun itself throws. The error is rethrown so
        // the caller sees the original failure.
        finishFailedRun(runID);
        throw;
    }
}

// Works through the reports one by one, sending each to its failed outputs that are still enabled
// and settling its papers before the next report starts. A failed output is collected as text and
// does not stop the loop, whereas an exception leaves at once and papers already settled stay
// settled.
RunConclusion<DeliveryRetrySummary>
AppPipeline::retryDeliveries(const std::string& workflowID,
                             const std::optional<std::vector<std::int64_t>>& reportIDs,
                             std::stop_token stop) {
    {
        const WorkflowConfiguration configuration = m_database->workflows().loadConfiguration(workflowID);
        std::map<OutputKind, OutputConfig> enabledOutputs;
        for (const auto& output : configuration.outputConfigs) {
            if (output.enabled) {
                // emplace keeps the first entry, so if two enabled configurations share a kind,
                // the earlier one is used.
                enabledOutputs.emplace(output.kind, output);
            }
        }

        auto tasks =
            m_database->reports().fetchDeliveryRetryTasks(workflowID, deliveryRetryReportLimit, reportIDs);
        RunConclusion<DeliveryRetrySummary> conclusion;
        DeliveryRetrySummary& summary = conclusion.summary;
        // Counts every fetched report, including those whose failed outputs have all been switched
        // off and which cause no attempt.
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
                // Each attempt gets a new delivery row, opened before sending; its id tells
                // deliverRecorded where the outcome belongs.
                const std::int64_t deliveryID = m_database->reports().startDelivery(report.id, kind);
                const DeliveryOutcome outcome = deliverRecorded(report, deliveryID, output->second, stop);
                if (outcome.status == DeliveryStatus::succeeded) {
                    ++summary.succeededOutputCount;
                } else {
                    ++summary.failedOutputCount;
                    failures.push_back(deliveryFailureText(outcome));
                }
            }
            // Also true when every failed kind was skipped above. A report whose only failed
            // output is now disabled gets its papers marked delivered and counts as resolved with
            // zero attempts.
            if (failures.empty()) {
                m_database->papers().markPapersDelivered(task.paperIDs);
                ++summary.resolvedReportCount;
                continue;
            }
            std::string reportFailure;
            for (const auto& failure : failures) {
                reportFailure += (reportFailure.empty() ? "" : "；") + failure;
            }
            // One failed output is enough to keep all papers of the report in the failed state,
            // even if its other outputs succeeded this time.
            m_database->papers().markPapersState(task.paperIDs, PaperState::deliveryFailed, reportFailure);
            runErrors.push_back(report.title + "：" + reportFailure);
        }

        // With three attempts of which two succeed, the run still ends failed, and the summary
        // carries the counts 3, 2 and 1.
        if (summary.failedOutputCount > 0) {
            conclusion.status = RunStatus::failed;
        }
        if (!runErrors.empty()) {
            std::string message;
            for (const auto& error : runErrors) {
                // Reports are parted by " | " and the failures within one by "；": report T1
                // failing with A and B and T2 with C gives "T1：A；B | T2：C".
                message += (message.empty() ? "" : " | ") + error;
            }
            conclusion.message = std::move(message);
        }
        return conclusion;
    }
}

} // namespace vellicor
