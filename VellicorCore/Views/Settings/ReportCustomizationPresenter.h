#pragma once

#include "Domain/ReportModule.h"
#include "Shell/ResearchAutosaveState.h"
#include "Shell/WorkspaceChoice.h"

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

class AppModel;

// What the report settings page reads of the state.
struct ReportCustomizationSnapshot {
    static ReportCustomizationSnapshot of(AppModel& model);

    // The editor values of the selected workflow.
    ResearchAutosaveState editor;
    // The same values of the configuration last loaded; none before a load.
    std::optional<ResearchAutosaveState> loaded;
    std::string researchTopicDraft;
    std::optional<std::string> researchTopicError;
    bool hasAbstractProfiles = false;
    bool hasFullTextProfiles = false;
    bool hasRunnableAbstractModel = false;
    // Modules the state would accept now, per report.
    std::vector<ReportModule> abstractSelectable;
    std::vector<ReportModule> fullTextSelectable;
    // The selected workflow's automatic report time; none without a selection.
    std::optional<std::string> scheduleLabel;
    std::optional<std::string> selectedWorkflowID;
    bool workflowSelected = false;
    std::string unpaywallEmail;
    bool workflowSaving = false;
    // The error banner of the selected workflow (the global one without a selection).
    std::optional<std::string> currentErrorBanner;

    bool operator==(const ReportCustomizationSnapshot&) const = default;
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

// What the page shows for one snapshot and tab.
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
    bool hasSavedEmail = false;

    ReportSaveStatus saveStatus = ReportSaveStatus::saved;

    bool operator==(const ReportCustomizationPresentation&) const = default;
};

class ReportCustomizationPresenter {
public:
    ReportCustomizationPresenter() = delete;

    static bool hasUnsavedChanges(const ReportCustomizationSnapshot& snapshot);
    static ReportSaveStatus saveStatus(const ReportCustomizationSnapshot& snapshot);
    static QString saveStatusText(ReportSaveStatus status);
    static ReportCustomizationPresentation present(const ReportCustomizationSnapshot& snapshot,
                                                   ReportContentTab tab);
};

// Blank: nothing left once white space and line breaks are trimmed.
bool isBlankText(const std::string& text);
bool isBlankText(const QString& text);

} // namespace vellicor
