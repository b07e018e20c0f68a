/*
 * Takes reports without sending them: deliver() notes the report and output it was given, then
 * returns the outcome a test set with answer(), or a success naming the output kind. Notes and
 * preset outcomes share one mutex, so deliveries may run on other threads than the test's.
 */
#include "FakeReportDelivery.h"

#include "Domain/DailyReport.h"
#include "Domain/OutputConfig.h"
#include "Platform/EnumText.h"

namespace vellicor::test {

// The outcome stays in force for later deliveries of this kind until another call replaces it.
void FakeReportDelivery::answer(OutputKind kind, DeliveryOutcome outcome) {
    const std::lock_guard lock(m_mutex);
    m_answers[kind] = std::move(outcome);
}

std::ostream& operator<<(std::ostream& stream, const FakeReportDelivery::Received& received) {
    return stream << "{report " << received.reportID << " \"" << received.reportTitle << "\" "
                  << enumText(received.kind) << " " << received.configJSON << " entries "
                  << received.entryCount << "}";
}

std::vector<FakeReportDelivery::Received> FakeReportDelivery::received() const {
    const std::lock_guard lock(m_mutex);
    return m_received;
}

DeliveryOutcome FakeReportDelivery::deliver(const DailyReport& report, const OutputConfig& output,
                                            std::stop_token) const {
    const std::lock_guard lock(m_mutex);
    // Noted before the outcome is chosen, so a delivery answered with a failure is recorded too.
    m_received.push_back({report.id, report.title, output.kind, output.configJSON, report.entries.size()});
    DeliveryOutcome outcome;
    if (const auto found = m_answers.find(output.kind); found != m_answers.end()) {
        outcome = found->second;
    } else {
        outcome.status = DeliveryStatus::succeeded;
        outcome.detail = "delivered to " + std::string(enumText(output.kind));
    }
    outcome.kind = output.kind;
    return outcome;
}

} // namespace vellicor::test
