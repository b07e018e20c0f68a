/*
 * Gives the report settings page one combined reading of the state and turns its presses into
 * changes. Batch size, the full-text switch and the topic draft are written straight into the
 * state, while module switches and topic changes go through the profile editing. The direct writes
 * schedule no save themselves; retryWorkflowSave asks for one. The model and the window frame are
 * held weakly, so an action does nothing once its target is gone.
 */
#include "Views/Settings/AppModelReportCustomizationOperations.h"

#include "Shell/RootFrame.h"
#include "State/AppModel.h"

#include <chrono>
#include <utility>

namespace vellicor {

namespace {

// A free coroutine, so the state it needs lives in its frame and not in a
// closure; a state that went away meanwhile saves nothing.
QCoro::Task<> reportCustomizationSaveEmail(QPointer<AppModel> model, std::string email) {
    // One check is enough: it runs before the first suspension, and nothing here touches the model
    // after the await.
    if (!model) {
        co_return;
    }
    co_await model->backgroundPrefetch().savePDFContactEmail(std::move(email));
}

} // namespace

AppModelReportCustomizationOperations::AppModelReportCustomizationOperations(AppModel& model,
                                                                             RootFrame& frame)
    : m_model(&model)
    , m_frame(&frame) {}

// Needs a live model. `editor` takes the values being edited and `loaded` those of the loaded
// configuration, both as the same type, so the two can be compared field by field.
ReportCustomizationSnapshot AppModelReportCustomizationOperations::snapshot(AppModel& model) {
    const auto& research = model.research().state();
    const auto& workflows = model.workflowStore().state();
    const auto& derived = model.derived();
    ReportCustomizationSnapshot snapshot;
    snapshot.editor = ResearchAutosaveState::of(model);
    // With no configuration loaded, `loaded` keeps its default. The five values are matched by
    // position, so their order must follow ResearchAutosaveState.
    if (const auto& loaded = model.loadedData().state().loadedConfiguration) {
        const auto& workflow = loaded->workflow;
        snapshot.loaded = ResearchAutosaveState{workflow.researchTopics, workflow.reportStructure,
                                                workflow.fullTextAnalysisEnabled,
                                                workflow.fullTextReportStructure, workflow.batchSize};
    }
    snapshot.researchTopicDraft = research.researchTopicDraft;
    snapshot.researchTopicError = research.researchTopicError;
    // Having profiles to display and having a model that can run are read separately, so the page
    // can tell the two situations apart.
    snapshot.hasAbstractProfiles = !derived.abstractLLMProfilesForDisplay().empty();
    snapshot.hasFullTextProfiles = !derived.fullTextLLMProfilesForDisplay().empty();
    snapshot.hasRunnableAbstractModel = derived.hasRunnableAbstractAnalysisModel();
    // Modules are tested in tab order, so the list keeps that order and drops the ones refused.
    // Abstract modules are judged by the derived state, full-text modules by the research state.
    for (const auto module : reportContentTabModules(ReportContentTab::abstract)) {
        if (derived.isReportModuleSelectable(module)) {
            snapshot.abstractSelectable.push_back(module);
        }
    }
    for (const auto module : reportContentTabModules(ReportContentTab::fullText)) {
        if (research.isFullTextReportModuleSelectable(module)) {
            snapshot.fullTextSelectable.push_back(module);
        }
    }
    if (const auto workflow = workflows.selectedWorkflow()) {
        snapshot.scheduleLabel = workflow->digestSchedule.label();
    }
    snapshot.selectedWorkflowID = workflows.selectedWorkflowID;
    // A blank ID counts as no selection: selectedWorkflowID still carries it, but workflowSelected
    // is false.
    snapshot.workflowSelected = workflows.selectedWorkflowID && !isBlankText(*workflows.selectedWorkflowID);
    snapshot.unpaywallEmail = model.applicationSettings().state().unpaywallEmail;
    // Either kind of save counts, so the flag drops only when both have ended.
    snapshot.workflowSaving = workflows.isSaving || workflows.isAutosaving;
    snapshot.currentErrorBanner = model.messages().currentErrorMessage();
    return snapshot;
}

void AppModelReportCustomizationOperations::setBatchSize(std::int64_t batchSize) {
    if (m_model) {
        m_model->workflowStore().update(
            [batchSize](WorkflowStoreState& state) { state.batchSize = batchSize; });
    }
}

void AppModelReportCustomizationOperations::setFullTextAnalysisEnabled(bool enabled) {
    if (m_model) {
        // Writes the switch alone and leaves the chosen full-text modules as they are.
        m_model->research().update(
            [enabled](ResearchState& state) { state.fullTextAnalysisEnabled = enabled; });
    }
}

void AppModelReportCustomizationOperations::setReportModule(ReportModule module, bool enabled) {
    if (m_model) {
        m_model->researchProfileEditing().setReportModule(module, enabled);
    }
}

void AppModelReportCustomizationOperations::setFullTextReportModule(ReportModule module, bool enabled) {
    if (m_model) {
        m_model->researchProfileEditing().setFullTextReportModule(module, enabled);
    }
}

void AppModelReportCustomizationOperations::setResearchTopicDraft(const std::string& draft) {
    if (m_model) {
        // The draft is captured by reference, so update has to run the change before it returns; a
        // deferred change would need its own copy.
        m_model->research().update([&draft](ResearchState& state) { state.researchTopicDraft = draft; });
    }
}

void AppModelReportCustomizationOperations::addResearchTopic() {
    if (m_model) {
        // No text is passed along, so the draft has to be in the state already, through
        // setResearchTopicDraft.
        m_model->researchProfileEditing().addResearchTopic();
    }
}

void AppModelReportCustomizationOperations::removeResearchTopic(const std::string& topic) {
    if (m_model) {
        m_model->researchProfileEditing().removeResearchTopic(topic);
    }
}

QCoro::Task<> AppModelReportCustomizationOperations::savePDFContactEmail(std::string email) {
    // This is not a coroutine itself. The weak pointer is copied and the text moved into the free
    // coroutine, so the returned task does not depend on this object and may outlive it.
    return reportCustomizationSaveEmail(m_model, std::move(email));
}

// The outcome is reported in the workflow's banners.
void AppModelReportCustomizationOperations::retryMissingFullText() {
    if (m_model) {
        // The result is held only to be discarded, so the caller does not wait for the outcome.
        auto retrying = m_model->backgroundPrefetch().retryMissingFullTextForCurrentWorkflow();
        static_cast<void>(retrying);
    }
}

void AppModelReportCustomizationOperations::prefetchSelectedWorkflowBacklog() {
    if (!m_model) {
        return;
    }
    const auto& selected = m_model->workflowStore().state().selectedWorkflowID;
    // Uses the same test as workflowSelected in the snapshot, so nothing is scheduled for a
    // missing or blank ID.
    if (selected && !isBlankText(*selected)) {
        m_model->backgroundPrefetch().scheduleBackgroundFullTextPrefetch(*selected, {});
    }
}

void AppModelReportCustomizationOperations::retryWorkflowSave() {
    if (m_model) {
        // A retry is scheduled 600 ms ahead like the other delayed saves, not run at once.
        m_model->workflowAutosave().scheduleWorkflowAutosave(std::chrono::milliseconds(600));
    }
}

void AppModelReportCustomizationOperations::openModelSettings() {
    if (m_model) {
        m_model->navigation().update(
            [](NavigationState& state) { state.selectedSection = SidebarSection::model; });
    }
}

void AppModelReportCustomizationOperations::editSchedule() {
    // The plan sheet belongs to the window and edits one workflow, so the frame is asked for a
    // selection first.
    if (m_frame && m_frame->hasSelectedWorkflow()) {
        m_frame->setScheduleEditorPresented(true);
    }
}

} // namespace vellicor
