/*
 * Adapts the application's pipeline to the `RunEngine` interface, so that state code depends on
 * the interface alone. `overPipeline` wraps a shared pipeline in an adapter, which passes each
 * call on with its arguments unchanged.
 */
#include "State/RunEngine.h"

#include "Pipeline/AppPipeline.h"

#include <utility>

namespace vellicor {

namespace {

// Catches nothing, so results and exceptions, the busy error included, reach the caller as the
// pipeline gives them. It adds no locking either: calls from several workers meet in the pipeline
// itself.
class PipelineRunEngine final : public RunEngine {
public:
    explicit PipelineRunEngine(std::shared_ptr<AppPipeline> pipeline)
        : m_pipeline(std::move(pipeline)) {}

    FetchSummary fetchNewPapers(const std::string& workflowID, std::stop_token stop) override {
        return m_pipeline->fetchNewPapers(workflowID, std::move(stop));
    }
    DigestSummary generateDailyReport(const std::string& workflowID, std::stop_token stop) override {
        return m_pipeline->generateDailyReport(workflowID, std::move(stop));
    }
    void prefetchFullTextForOpenAlexIDs(const std::string& workflowID,
                                        const std::vector<std::string>& openAlexIDs,
                                        std::stop_token stop) override {
        m_pipeline->prefetchFullTextForOpenAlexIDs(workflowID, openAlexIDs, std::move(stop));
    }
    DeliveryRetrySummary retryFailedDeliveries(const std::string& workflowID,
                                               const std::optional<std::vector<std::int64_t>>& reportIDs,
                                               std::stop_token stop) override {
        return m_pipeline->retryFailedDeliveries(workflowID, reportIDs, std::move(stop));
    }
    FullTextResolutionResult redownloadFullTextForPaper(const std::string& workflowID, std::int64_t paperID,
                                                        bool forceRefresh, std::stop_token stop) override {
        return m_pipeline->redownloadFullTextForPaper(workflowID, paperID, forceRefresh, std::move(stop));
    }

private:
    // Shared ownership keeps the pipeline alive for as long as a running job still holds this
    // engine.
    std::shared_ptr<AppPipeline> m_pipeline;
};

} // namespace

// Expects a non-null pipeline, since each call dereferences it.
std::shared_ptr<RunEngine> RunEngine::overPipeline(std::shared_ptr<AppPipeline> pipeline) {
    return std::make_shared<PipelineRunEngine>(std::move(pipeline));
}

} // namespace vellicor
