#pragma once

#include "State/RunEngine.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace vellicor::test {

// A run engine that records its calls ("fetch W", "digest W", "prefetch W
// [a b]") and answers through the functions a test sets. While held, every
// call waits after it was recorded until the test lets it go or its stop
// comes (it then throws CancellationError). Thread-safe.
class FakeRunEngine final : public RunEngine {
public:
    FetchSummary fetchNewPapers(const std::string& workflowID, std::stop_token stop) override;
    DigestSummary generateDailyReport(const std::string& workflowID, std::stop_token stop) override;
    void prefetchFullTextForOpenAlexIDs(const std::string& workflowID,
                                        const std::vector<std::string>& openAlexIDs,
                                        std::stop_token stop) override;
    DeliveryRetrySummary retryFailedDeliveries(const std::string& workflowID,
                                               const std::optional<std::vector<std::int64_t>>& reportIDs,
                                               std::stop_token stop) override;
    FullTextResolutionResult redownloadFullTextForPaper(const std::string& workflowID, std::int64_t paperID,
                                                        bool forceRefresh, std::stop_token stop) override;

    // Set before the calls; called on the workers.
    std::function<FetchSummary(const std::string&)> fetch = [](const std::string&) { return FetchSummary{}; };
    std::function<DigestSummary(const std::string&)> digest = [](const std::string&) {
        return DigestSummary{};
    };
    std::function<void(const std::string&, const std::vector<std::string>&)> prefetch =
        [](const std::string&, const std::vector<std::string>&) {};
    // Recorded as "deliver W [r1 r2]" ("deliver W all" without a list) and
    // "pdf W id force".
    std::function<DeliveryRetrySummary(const std::string&)> deliver = [](const std::string&) {
        return DeliveryRetrySummary{};
    };
    std::function<FullTextResolutionResult(const std::string&, std::int64_t)> redownload =
        [](const std::string&, std::int64_t) { return FullTextResolutionResult{}; };

    void hold();
    void letGo();
    std::vector<std::string> calls() const;
    // Returns once `count` calls were recorded; on the main thread it runs
    // the events meanwhile.
    void awaitCalls(std::size_t count) const;

private:
    void record(std::string call, const std::stop_token& stop);

    mutable std::mutex m_mutex;
    mutable std::condition_variable_any m_changed;
    std::vector<std::string> m_calls;
    bool m_held = false;
};

} // namespace vellicor::test
