#pragma once

#include "Domain/DeliveryRetrySummary.h"
#include "Domain/DigestSummary.h"
#include "Domain/FetchSummary.h"
#include "Domain/FullTextResolutionResult.h"

#include <cstdint>

#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace vellicor {

class AppPipeline;

// The run engine's operations the state starts from run control, the
// background prefetch and the retries: the fetch, digest and delivery retry
// runs, the full-text prefetch of one workflow and one paper's PDF. Blocking and thread-safe (called on the
// state's workers). The live one is the application's AppPipeline; tests give a fake.
class RunEngine {
public:
    virtual ~RunEngine() = default;

    // Throws what the run throws (the busy error, configuration, network,
    // model and storage failures, CancellationError).
    virtual FetchSummary fetchNewPapers(const std::string& workflowID, std::stop_token stop) = 0;
    virtual DigestSummary generateDailyReport(const std::string& workflowID, std::stop_token stop) = 0;
    // One pass over the given works, then the workflow's other queued papers;
    // an empty list: the queued papers only. Takes no run slot.
    virtual void prefetchFullTextForOpenAlexIDs(const std::string& workflowID,
                                                const std::vector<std::string>& openAlexIDs,
                                                std::stop_token stop) = 0;
    // Delivers the failed outputs of the workflow's reports again (only
    // `reportIDs` when given); takes the run slot, so it throws the busy
    // error beside another run.
    virtual DeliveryRetrySummary
    retryFailedDeliveries(const std::string& workflowID,
                          const std::optional<std::vector<std::int64_t>>& reportIDs,
                          std::stop_token stop) = 0;
    // Asks for one paper's PDF again. Takes no run slot.
    virtual FullTextResolutionResult redownloadFullTextForPaper(const std::string& workflowID,
                                                                std::int64_t paperID, bool forceRefresh,
                                                                std::stop_token stop) = 0;

    static std::shared_ptr<RunEngine> overPipeline(std::shared_ptr<AppPipeline> pipeline);
};

} // namespace vellicor
