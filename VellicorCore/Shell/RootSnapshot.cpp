/*
 * Copies what the frame needs out of the model's stores into one value. The result does not follow
 * later changes; a caller that wants the new state takes another snapshot and can compare the two
 * with ==.
 */
#include "Shell/RootSnapshot.h"

#include "State/AppModel.h"

namespace vellicor {

RootSnapshot RootSnapshot::of(AppModel& model) {
    RootSnapshot snapshot;
    snapshot.isBootstrappingApp = model.startup().state().isBootstrappingApp;
    snapshot.onboardingPresented = model.navigation().state().onboardingPresented;
    snapshot.selectedSection = model.navigation().state().selectedSection;
    snapshot.workflows = model.workflowStore().state();
    snapshot.messages = model.messages().state();
    // All five run flags below come from this one read of the pipeline state.
    const auto& pipeline = model.pipelineStore().state();
    snapshot.isFetching = pipeline.isFetching;
    snapshot.isDigesting = pipeline.isDigesting;
    snapshot.isRetryingAnalysisFailures = pipeline.isRetryingAnalysisFailures;
    snapshot.isRetryingDeliveries = pipeline.isRetryingDeliveries;
    snapshot.isSyncingZoteroLibrary = pipeline.isSyncingZoteroLibrary;
    snapshot.notionTargetPickerPresented = model.outputs().state().notionTargetPickerPresented;
    snapshot.feedbackSheetPresented = model.feedback().state().feedbackSheetPresented;
    return snapshot;
}

} // namespace vellicor
