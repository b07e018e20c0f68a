/*
 * Gathers four research values and the workflow store's batch size into one comparable value,
 * filled in the order of the fields.
 */
#include "Shell/ResearchAutosaveState.h"

#include "State/AppModel.h"

namespace vellicor {

ResearchAutosaveState ResearchAutosaveState::of(AppModel& model) {
    const auto& research = model.research().state();
    return {research.researchTopics, research.reportStructure, research.fullTextAnalysisEnabled,
            research.fullTextReportStructure, model.workflowStore().state().batchSize};
}

} // namespace vellicor
