#pragma once

#include "Domain/ReportModule.h"
#include "Domain/ReportStructure.h"
#include "State/ApplicationSettingsState.h"
#include "State/ResearchState.h"
#include "State/WorkflowStoreState.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <QString>
#include <QStringList>

namespace vellicor {

class DerivedState;

// What the selected workflow's models allow, read over several concerns.
struct ResearchModelAvailability {
    bool hasAbstractProfiles = false;
    bool hasFullTextProfiles = false;
    bool hasRunnableAbstractModel = false;
    // Abstract report modules the state would switch on now.
    std::vector<ReportModule> abstractSelectable;

    static ResearchModelAvailability of(const DerivedState& derived);
};

// What the research settings editor reads: the research, settings and
// workflow fields, by reference, and what the models allow.
struct ResearchProfileEditorInputs {
    const ResearchState& research;
    const ApplicationSettingsState& settings;
    const WorkflowStoreState& workflows;
    ResearchModelAvailability models;
};

// One module switch of a structure card.
struct ResearchModuleToggleView {
    ReportModule module = ReportModule::originalAbstract;
    QString title;
    bool checked = false;
    bool enabled = false;

    bool operator==(const ResearchModuleToggleView&) const = default;
};

// Everything the editor draws for one state.
struct ResearchProfileEditorPresentation {
    QStringList topics;
    QString topicDraft;
    // The refusal of the last topic entry (shown red), else the hint.
    QString topicMessage;
    bool topicMessageIsError = false;

    std::optional<QString> fullTextActionMessage;
    // The orange note that relevance needs a research topic.
    bool showsNoTopicCallout = false;
    // The structure cards one above the other instead of side by side.
    bool stacksStructureCards = false;

    bool abstractCardEnabled = false;
    QString abstractSubtitle;
    std::optional<QString> abstractModelCallout;
    std::vector<ResearchModuleToggleView> abstractToggles;
    bool showsAbstractEmptyWarning = false;

    bool fullTextCardEnabled = false;
    QString fullTextCaption;
    bool fullTextSwitchOn = false;
    bool fullTextSwitchEnabled = false;
    std::vector<ResearchModuleToggleView> fullTextToggles;
    bool showsFullTextEmptyWarning = false;

    int batchSize = 5;
    QString batchLabel;

    bool operator==(const ResearchProfileEditorPresentation&) const = default;
};

// The rules of the research settings editor. Pure.
namespace ResearchProfileEditorPresenter {

inline constexpr int minimumBatchSize = static_cast<int>(WorkflowStoreState::minimumBatchSize);
inline constexpr int maximumBatchSize = static_cast<int>(WorkflowStoreState::maximumBatchSize);

// `compactStructure`: the embedding screen asks for the cards stacked.
ResearchProfileEditorPresentation present(const ResearchProfileEditorInputs& in, bool compactStructure);
// "每次处理篇数：N".
QString batchLabel(int batchSize);

} // namespace ResearchProfileEditorPresenter

} // namespace vellicor
