/*
 * Gathers the editor's data into one ResearchProfileEditorSnapshot and carries its edits back into
 * the application state. The snapshot copies from the research, settings, workflow and derived
 * state in one pass. Edits take two routes: topics and modules go through
 * researchProfileEditing(), while the draft, the full-text switch and the batch size are written
 * with update(). Each edit tests the QPointer first, so a call made after the model is destroyed
 * does nothing.
 */
#include "Views/Research/AppModelResearchProfileOperations.h"

#include "State/AppModel.h"
#include "State/DerivedState.h"
#include "State/ResearchProfileEditing.h"
#include "Views/Research/ResearchProfileEditorPresenter.h"

#include <algorithm>

namespace vellicor {

ResearchProfileEditorSnapshot ResearchProfileEditorSnapshot::of(AppModel& model) {
    const auto& research = model.research().state();
    const auto& derived = model.derived();
    ResearchProfileEditorSnapshot snapshot;
    snapshot.researchTopics = research.researchTopics;
    snapshot.researchTopicDraft = research.researchTopicDraft;
    snapshot.researchTopicError = research.researchTopicError;
    snapshot.reportStructure = research.reportStructure;
    snapshot.fullTextAnalysisEnabled = research.fullTextAnalysisEnabled;
    snapshot.fullTextReportStructure = research.fullTextReportStructure;
    snapshot.unpaywallEmail = model.applicationSettings().state().unpaywallEmail;
    snapshot.batchSize = model.workflowStore().state().batchSize;
    // Only the emptiness of the display lists is kept. Having a profile and having a runnable
    // model stay separate facts, because the editor words its hint differently for each.
    snapshot.hasAbstractProfiles = !derived.abstractLLMProfilesForDisplay().empty();
    snapshot.hasFullTextProfiles = !derived.fullTextLLMProfilesForDisplay().empty();
    snapshot.hasRunnableAbstractModel = derived.hasRunnableAbstractAnalysisModel();
    // The list keeps the order of abstractConfigurableModules(), and a module's absence from it is
    // the only sign that it cannot be selected.
    for (const auto module : abstractConfigurableModules()) {
        if (derived.isReportModuleSelectable(module)) {
            snapshot.abstractSelectable.push_back(module);
        }
    }
    // Full-text selectability is asked of the research state, not of the derived state as for the
    // abstract modules.
    for (const auto module : fullTextConfigurableModules()) {
        if (research.isFullTextReportModuleSelectable(module)) {
            snapshot.fullTextSelectable.push_back(module);
        }
    }
    return snapshot;
}

AppModelResearchProfileOperations::AppModelResearchProfileOperations(AppModel& model)
    : m_model(&model) {}

void AppModelResearchProfileOperations::setResearchTopicDraft(const std::string& draft) {
    if (m_model) {
        m_model->research().update([&draft](ResearchState& state) { state.researchTopicDraft = draft; });
    }
}

void AppModelResearchProfileOperations::addResearchTopic() {
    if (m_model) {
        m_model->researchProfileEditing().addResearchTopic();
    }
}

void AppModelResearchProfileOperations::removeResearchTopic(const std::string& topic) {
    if (m_model) {
        m_model->researchProfileEditing().removeResearchTopic(topic);
    }
}

void AppModelResearchProfileOperations::setReportModule(ReportModule module, bool enabled) {
    if (m_model) {
        m_model->researchProfileEditing().setReportModule(module, enabled);
    }
}

void AppModelResearchProfileOperations::setFullTextAnalysisEnabled(bool enabled) {
    if (m_model) {
        m_model->research().update(
            [enabled](ResearchState& state) { state.fullTextAnalysisEnabled = enabled; });
    }
}

void AppModelResearchProfileOperations::setFullTextReportModule(ReportModule module, bool enabled) {
    if (m_model) {
        m_model->researchProfileEditing().setFullTextReportModule(module, enabled);
    }
}

void AppModelResearchProfileOperations::setBatchSize(std::int64_t batchSize) {
    if (m_model) {
        // A value outside the range is stored as the nearest bound instead of being refused. The
        // explicit std::int64_t gives the argument and both bounds one common type, which
        // std::clamp needs.
        const auto clamped =
            std::clamp<std::int64_t>(batchSize, ResearchProfileEditorPresenter::minimumBatchSize,
                                     ResearchProfileEditorPresenter::maximumBatchSize);
        m_model->workflowStore().update([clamped](WorkflowStoreState& state) { state.batchSize = clamped; });
    }
}

} // namespace vellicor
