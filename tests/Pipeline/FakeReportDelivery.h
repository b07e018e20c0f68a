#pragma once

#include "Pipeline/ReportDelivery.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

namespace vellicor::test {

// A delivery that reaches nothing: it notes what each output received and
// answers with the outcome set for that output kind (succeeded, naming the
// output, unless the test sets another). Thread-safe.
class FakeReportDelivery : public ReportDelivery {
public:
    struct Received {
        std::int64_t reportID = 0;
        std::string reportTitle;
        OutputKind kind = OutputKind::pdf;
        std::string configJSON;
        std::size_t entryCount = 0;

        bool operator==(const Received&) const = default;
        // For test failure messages.
        friend std::ostream& operator<<(std::ostream& stream, const Received& received);
    };

    // Later deliveries to this kind end with `outcome` (its kind is set to the output's).
    void answer(OutputKind kind, DeliveryOutcome outcome);
    std::vector<Received> received() const;

    DeliveryOutcome deliver(const DailyReport& report, const OutputConfig& output,
                            std::stop_token stop) const override;

private:
    mutable std::mutex m_mutex;
    std::map<OutputKind, DeliveryOutcome> m_answers; // guarded by m_mutex
    mutable std::vector<Received> m_received;        // guarded by m_mutex
};

} // namespace vellicor::test
