#pragma once

#include "Domain/DailySchedule.h"
#include "State/ApplicationSettingsState.h"
#include "State/LoadedDataState.h"
#include "State/MessagesState.h"
#include "State/ResearchState.h"
#include "State/WorkflowStoreState.h"
#include "Views/Settings/ReportCustomizationPresenter.h"

#include <optional>
#include <string>
#include <utility>

namespace vellicor::test {

// What the report settings page reads, as plain fields: workflow "wf-1"
// selected (no record of it, so no schedule), one topic, both default
// structures, a batch of five, every model condition met and the editor
// values saved (`markSaved`).
struct ReportCustomizationTestState {
    ReportCustomizationTestState() {
        research.researchTopics = {"科学实在论"};
        workflows.batchSize = 5;
        workflows.selectedWorkflowID = "wf-1";
        markSaved();
    }

    ReportCustomizationInputs inputs() const {
        return {research, workflows, loadedData, settings, messages, models};
    }
    ReportCustomizationPresentation present(ReportContentTab tab) const {
        return ReportCustomizationPresenter::present(inputs(), tab);
    }

    // The loaded configuration holds the editor values as they are now.
    void markSaved() {
        WorkflowConfiguration loaded;
        auto& workflow = loaded.workflow;
        workflow.researchTopics = research.researchTopics;
        workflow.reportStructure = research.reportStructure;
        workflow.fullTextAnalysisEnabled = research.fullTextAnalysisEnabled;
        workflow.fullTextReportStructure = research.fullTextReportStructure;
        workflow.batchSize = workflows.batchSize;
        loadedData.loadedConfiguration = std::move(loaded);
    }
    // The selected workflow's record with this automatic report time.
    void schedule(DailySchedule digest) {
        WorkflowRecord workflow;
        workflow.id = workflows.selectedWorkflowID.value_or("");
        workflow.digestSchedule = std::move(digest);
        workflows.workflows = {workflow};
    }
    // The error banner the page reads: the selected workflow's.
    void errorBanner(std::optional<std::string> message) {
        const auto id = workflows.selectedWorkflowID.value_or("");
        if (message) {
            messages.workflowErrorMessagesByID[id] = *message;
        } else {
            messages.workflowErrorMessagesByID.erase(id);
        }
    }

    ResearchState research;
    WorkflowStoreState workflows;
    LoadedDataState loadedData;
    ApplicationSettingsState settings;
    MessagesState messages;
    ResearchModelAvailability models{.hasAbstractProfiles = true,
                                     .hasFullTextProfiles = true,
                                     .hasRunnableAbstractModel = true,
                                     .abstractSelectable = {}};
};

} // namespace vellicor::test
