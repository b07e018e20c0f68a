/*
 * Turns the application state into the plain values and texts that the report settings page shows,
 * without changing that state. present() builds a new view from the inputs and the tab the caller
 * passes, taking the tab's titles, values and module list from the free functions here. The save
 * status comes from comparing the edited fields with the loaded workflow, so it needs no record of
 * which edits were made.
 */
#include "Views/Settings/ReportCustomizationPresenter.h"

#include "Domain/ReportStructure.h"
#include "Domain/ResearchTopicRules.h"
#include "Shell/UserFacingMessage.h"
#include "Shell/ViewText.h"
#include "State/ApplicationSettingsState.h"
#include "State/LoadedDataState.h"
#include "State/MessagesConcern.h"
#include "State/MessagesState.h"
#include "State/ResearchState.h"
#include "State/WorkflowStoreState.h"
#include "Views/Settings/ReportContentExampleSheet.h"

#include <algorithm>

namespace vellicor {

QString reportContentTabTitle(ReportContentTab tab) {
    return tab == ReportContentTab::abstract ? QStringLiteral("摘要报告") : QStringLiteral("全文报告");
}

// This string identifies the tab in the tab options, and reportContentTabFromValue() reads it
// back, so the two must agree; the title is for display only.
QString reportContentTabValue(ReportContentTab tab) {
    return tab == ReportContentTab::abstract ? QStringLiteral("abstract") : QStringLiteral("fullText");
}

// Compares with the value of each tab, so the match is exact and case-sensitive: "fullText" gives
// the full-text tab, while "fulltext" or an empty string gives nullopt.
std::optional<ReportContentTab> reportContentTabFromValue(const QString& value) {
    for (const auto tab : {ReportContentTab::abstract, ReportContentTab::fullText}) {
        if (reportContentTabValue(tab) == value) {
            return tab;
        }
    }
    return std::nullopt;
}

// The order here is the order of the options on the page. Both lists are built once and live until
// the program ends, so the returned reference stays valid. A module may be in both lists, as
// relevance is; its checked state then comes from the structure of the tab shown.
const std::vector<ReportModule>& reportContentTabModules(ReportContentTab tab) {
    static const std::vector<ReportModule> abstractModules{
        ReportModule::originalAbstract,    ReportModule::shortHook,        ReportModule::apaCitation,
        ReportModule::abstractTranslation, ReportModule::plainExplanation, ReportModule::relevance,
    };
    static const std::vector<ReportModule> fullTextModules{
        ReportModule::shortHook,         ReportModule::apaCitation, ReportModule::researchQuestion,
        ReportModule::methodAndEvidence, ReportModule::keyFindings, ReportModule::contribution,
        ReportModule::detailedArgument,  ReportModule::limitations, ReportModule::relevance,
    };
    return tab == ReportContentTab::abstract ? abstractModules : fullTextModules;
}

// Text made only of whitespace counts as blank, so a draft of three spaces neither enables the add
// button nor counts as pending.
bool isBlankText(const QString& text) {
    return text.trimmed().isEmpty();
}

bool isBlankText(const std::string& text) {
    return isBlankText(viewText(text));
}

bool ReportCustomizationPresenter::hasUnsavedChanges(const ReportCustomizationInputs& in) {
    const auto& loaded = in.loadedData.loadedConfiguration;
    if (!loaded) {
        // With no loaded configuration there is nothing to compare with, so the edits count as
        // unsaved and the status cannot read as saved.
        return true;
    }
    // Structures compare as stored, not normalised: a reordered list that
    // means the same is still a change to save.
    const auto& saved = loaded->workflow;
    const auto& research = in.research;
    // A field the page edits must be compared here, or a change to it alone would show as saved.
    // The topic draft is left out because it is not part of the workflow; saveStatus() looks at it
    // separately.
    return saved.researchTopics != research.researchTopics ||
           saved.reportStructure != research.reportStructure ||
           saved.fullTextAnalysisEnabled != research.fullTextAnalysisEnabled ||
           saved.fullTextReportStructure != research.fullTextReportStructure ||
           saved.batchSize != in.workflows.batchSize;
}

// The order of the checks sets the priority: a running save hides an earlier failure, and unsaved
// edits hide a pending topic draft.
ReportSaveStatus ReportCustomizationPresenter::saveStatus(const ReportCustomizationInputs& in) {
    if (in.workflows.isSaving || in.workflows.isAutosaving) {
        return ReportSaveStatus::saving;
    }
    if (hasUnsavedChanges(in)) {
        // The error banner of the selected workflow (the global one without a selection).
        const auto& messages = in.messages;
        const auto banner = MessagesConcern::currentBannerMessage(
            messages.workflowErrorMessagesByID, messages.globalErrorMessage, in.workflows.selectedWorkflowID);
        // A banner counts as a failed save only while edits are unsaved; once the fields match the
        // loaded workflow, it no longer affects this status.
        return banner ? ReportSaveStatus::failedRetry : ReportSaveStatus::waiting;
    }
    if (!isBlankText(in.research.researchTopicDraft)) {
        return ReportSaveStatus::topicDraftPending;
    }
    return ReportSaveStatus::saved;
}

QString ReportCustomizationPresenter::saveStatusText(ReportSaveStatus status) {
    switch (status) {
    case ReportSaveStatus::saving:
        return QStringLiteral("正在保存…");
    case ReportSaveStatus::failedRetry:
        return QStringLiteral("保存失败 · 重试");
    case ReportSaveStatus::waiting:
        return QStringLiteral("等待保存…");
    case ReportSaveStatus::topicDraftPending:
        return QStringLiteral("研究方向尚未添加");
    case ReportSaveStatus::saved:
        break;
    }
    return QStringLiteral("已保存");
}

ReportCustomizationPresentation ReportCustomizationPresenter::present(const ReportCustomizationInputs& in,
                                                                      ReportContentTab tab) {
    ReportCustomizationPresentation view;
    const auto& research = in.research;
    const auto& models = in.models;
    // Clamped as a 64-bit value before the cast, so that a huge number cannot change its sign or
    // value when narrowed to int: 5,000,000,000 becomes 1,000,000.
    view.batchSize =
        static_cast<int>(std::clamp<std::int64_t>(in.workflows.batchSize, -1'000'000, 1'000'000));
    view.fullTextAnalysisEnabled = research.fullTextAnalysisEnabled;
    view.fullTextOptionEnabled = models.hasFullTextProfiles;
    view.showFullTextModelLink = !models.hasFullTextProfiles;
    view.analysisCaption = research.fullTextAnalysisEnabled ? QStringLiteral("无可用全文时按摘要阅读")
                                                            : QStringLiteral("适合快速浏览新文献");
    const auto workflow = in.workflows.selectedWorkflow();
    view.scheduleText = workflow ? viewText(workflow->digestSchedule.label()) : QStringLiteral("尚未设置");

    view.tab = tab;
    view.tabOptions.append({reportContentTabValue(ReportContentTab::abstract),
                            reportContentTabTitle(ReportContentTab::abstract), true});
    // The full-text tab is offered only while full-text analysis is on. The tab passed in is not
    // corrected here, so the caller has to choose one that is offered.
    if (research.fullTextAnalysisEnabled) {
        view.tabOptions.append({reportContentTabValue(ReportContentTab::fullText),
                                reportContentTabTitle(ReportContentTab::fullText), true});
    }
    const bool abstractTab = tab == ReportContentTab::abstract;
    view.tabCaption = abstractTab ? QStringLiteral("按摘要阅读；没有可用全文时也使用这份设置。")
                                  : QStringLiteral("有可用 PDF 时，按以下内容生成全文报告。");
    if (abstractTab && !models.hasRunnableAbstractModel) {
        view.modelHint = models.hasAbstractProfiles
                             ? QStringLiteral("请先配置可用的摘要分析模型。")
                             : QStringLiteral("添加摘要分析模型后，可选择更多报告内容。");
    }

    const auto& structure = abstractTab ? research.reportStructure : research.fullTextReportStructure;
    const bool hasProfiles = abstractTab ? models.hasAbstractProfiles : models.hasFullTextProfiles;
    // Tested on the normalised topics, so a list that normalises to nothing counts as having no
    // topic, even though the stored entries are still listed below.
    const bool hasTopic = !ResearchTopicRules::normalizeTopics(research.researchTopics).empty();
    for (const auto module : reportContentTabModules(tab)) {
        ReportModuleOptionView option;
        option.module = module;
        option.title = viewText(displayName(module));
        option.description = module == ReportModule::relevance && !hasTopic
                                 ? QStringLiteral("先添加研究方向后即可选择")
                                 : customizationDescription(module);
        // Checked and enabled are independent: a module chosen earlier stays checked when its
        // model is gone, but its option is disabled.
        option.checked = structure.isEnabled(module);
        // What the state would accept now: a module of the abstract report
        // needs a runnable abstract model too.
        option.enabled = hasProfiles && (!abstractTab || models.hasRunnableAbstractModel) &&
                         research.isFullTextReportModuleSelectable(module);
        view.options.push_back(std::move(option));
    }
    // The count comes from the normalised structure and not from the checked options above, so it
    // always agrees with selectedModules.
    view.selectedModules = ReportStructure::normalize(structure.enabledModules);
    view.selectedCountText = QStringLiteral("已选 %1 项").arg(view.selectedModules.size());

    for (const auto& topic : research.researchTopics) {
        view.topics.push_back(viewText(topic));
    }
    view.topicDraft = viewText(research.researchTopicDraft);
    view.addTopicEnabled = !isBlankText(research.researchTopicDraft);
    // An error that is present but empty counts as no error, so topicError stays unset.
    if (research.researchTopicError && !research.researchTopicError->empty()) {
        view.topicError = UserFacingMessage::error(viewText(*research.researchTopicError));
    }

    view.savedEmail = viewText(in.settings.unpaywallEmail);
    view.hasSavedEmail = !isBlankText(in.settings.unpaywallEmail);
    view.savingEmail = in.settings.isSavingContactEmail;
    if (in.settings.contactEmailSaveError) {
        view.emailSaveError = viewText(*in.settings.contactEmailSaveError);
    }
    view.accessSubtitle =
        view.hasSavedEmail ? QStringLiteral("已设置联系邮箱") : QStringLiteral("设置联系邮箱");
    view.saveStatus = saveStatus(in);
    view.selectedWorkflowID = in.workflows.selectedWorkflowID;
    // A blank ID counts as no selection here, although selectedWorkflowID above still carries it
    // unchanged.
    view.workflowSelected = in.workflows.selectedWorkflowID && !isBlankText(*in.workflows.selectedWorkflowID);
    return view;
}

} // namespace vellicor
