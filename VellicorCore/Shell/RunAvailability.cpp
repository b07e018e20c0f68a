/*
 * Combines the start-up flag with the pipeline's busy flag, both read afresh on each call.
 */
#include "Shell/RunAvailability.h"

#include "State/AppModel.h"

namespace vellicor {

bool canStartRuns(AppModel& model) {
    return !model.startup().state().isBootstrappingApp && !model.pipelineStore().state().isPipelineBusy();
}

} // namespace vellicor
