#pragma once

#include "Domain/ReportModule.h"
#include "Shell/WorkspaceChoice.h"
#include "Views/Research/ResearchProfileEditorPresenter.h"

#include <optional>
#include <string>
#include <vector>

#include <QList>
#include <QString>

namespace vellicor {

// Which report's modules the content panel shows.
enum class ReportContentTab { abstract, fullText };

// "摘要报告" or "全文报告": the tab's title and the sample sheet's.
QString reportContentTabTitle(ReportContentTab tab);
// The tab's name in the tab strip ("abstract", "fullText").
QString reportContentTabValue(ReportContentTab tab);
std::optional<ReportContentTab> reportContentTabFromValue(const QString& value);

// The modules a tab offers, always in this order.
const std::vector<ReportModule>& reportContentTabModules(ReportContentTab tab);

struct ApplicationSettingsState;
struct LoadedDataState;
struct MessagesState;
struct ResearchState;
struct WorkflowStoreState;

// What the report settings page reads: the concerns' own fields, by
// reference. The editor values are the research fields and the workflow
// editor's batch size; the loaded configuration is what they are saved
// against.
struct ReportCustomizationInputs {
    const ResearchState& research;
    const WorkflowStoreState& workflows;
    const LoadedDataState& loadedData;
    const ApplicationSettingsState& settings;
    const MessagesState& messages;
    // What the models allow, as the research editor reads it (the factory
    // reads it from the derived state).
    ResearchModelAvailability models;
};

// The save line at the bottom of the page.
enum class ReportSaveStatus { saving, failedRetry, waiting, topicDraftPending, saved };

struct ReportModuleOptionView {
    ReportModule module = ReportModule::originalAbstract;
    QString title;
    QString description;
    bool checked = false;
    bool enabled = false;

    bool operator==(const ReportModuleOptionView&) const = default;
};

// What the page shows for the state and one tab.
struct ReportCustomizationPresentation {
    int batchSize = 0;
    bool fullTextAnalysisEnabled = false;
    bool fullTextOptionEnabled = false;
    // The link to the models page in place of the caption under the picker.
    bool showFullTextModelLink = false;
    QString analysisCaption;
    QString scheduleText;

    QList<WorkspaceChoice> tabOptions;
    ReportContentTab tab = ReportContentTab::abstract;
    QString tabCaption;
    std::optional<QString> modelHint;
    std::vector<ReportModuleOptionView> options;
    // Normalised, the tab's whole structure (modules it does not offer too).
    std::vector<ReportModule> selectedModules;
    QString selectedCountText;

    std::vector<QString> topics;
    bool addTopicEnabled = false;
    std::optional<QString> topicError;

    QString accessSubtitle;
    // The saved contact address, as stored.
    QString savedEmail;
    bool hasSavedEmail = false;
    // A save of the address runs; why the last one was refused.
    bool savingEmail = false;
    std::optional<QString> emailSaveError;
    // The topic being typed, as the state holds it.
    QString topicDraft;
    // The selected workflow; whether it is one (not blank).
    std::optional<std::string> selectedWorkflowID;
    bool workflowSelected = false;

    ReportSaveStatus saveStatus = ReportSaveStatus::saved;

    bool operator==(const ReportCustomizationPresentation&) const = default;
};

class ReportCustomizationPresenter {
public:
    ReportCustomizationPresenter() = delete;

    // The editor values differ from the loaded configuration's, or none is loaded.
    static bool hasUnsavedChanges(const ReportCustomizationInputs& in);
    static ReportSaveStatus saveStatus(const ReportCustomizationInputs& in);
    static QString saveStatusText(ReportSaveStatus status);
    static ReportCustomizationPresentation present(const ReportCustomizationInputs& in, ReportContentTab tab);
};

// Blank: nothing left once white space and line breaks are trimmed.
bool isBlankText(const std::string& text);
bool isBlankText(const QString& text);

} // namespace vellicor
