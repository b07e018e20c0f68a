#pragma once

#include "Domain/DigestSummary.h"
#include "Domain/FetchSummary.h"

#include <memory>
#include <stop_token>
#include <string>
#include <vector>

namespace vellicor {

class AppPipeline;

// The run engine's operations the state starts from run control and the
// background prefetch: the fetch and digest runs and the full-text prefetch
// of one workflow. Blocking and thread-safe (called on the state's workers).
// The live one is the application's AppPipeline; tests give a fake.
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

    static std::shared_ptr<RunEngine> overPipeline(std::shared_ptr<AppPipeline> pipeline);
};

} // namespace vellicor
