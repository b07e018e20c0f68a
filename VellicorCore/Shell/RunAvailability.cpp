#include "Shell/RunAvailability.h"

#include "State/AppModel.h"

namespace vellicor {

bool canStartRuns(AppModel& model) {
    const auto& pipeline = model.pipelineStore().state();
    const bool busy = pipeline.isFetching || pipeline.isDigesting || pipeline.isRetryingAnalysisFailures ||
                      pipeline.isRetryingDeliveries;
    return !busy && !model.startup().state().isBootstrappingApp;
}

} // namespace vellicor
