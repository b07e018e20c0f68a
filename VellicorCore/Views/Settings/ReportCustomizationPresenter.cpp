#include "Views/Settings/ReportCustomizationPresenter.h"

#include "Domain/ReportStructure.h"
#include "Domain/ResearchTopicRules.h"
#include "Shell/UserFacingMessage.h"
#include "Shell/ViewText.h"
#include "State/AppModel.h"
#include "Views/Settings/ReportContentExampleView.h"

#include <algorithm>

namespace vellicor {

ReportCustomizationSnapshot ReportCustomizationSnapshot::of(AppModel& model) {
    const auto& research = model.research().state();
    const auto& workflows = model.workflowStore().state();
    const auto& derived = model.derived();
    ReportCustomizationSnapshot snapshot;
    snapshot.editor = ResearchAutosaveState::of(model);
    if (const auto& loaded = model.loadedData().state().loadedConfiguration) {
        const auto& workflow = loaded->workflow;
        snapshot.loaded = ResearchAutosaveState{workflow.researchTopics, workflow.reportStructure,
                                                workflow.fullTextAnalysisEnabled,
                                                workflow.fullTextReportStructure, workflow.batchSize};
    }
    snapshot.researchTopicDraft = research.researchTopicDraft;
    snapshot.researchTopicError = research.researchTopicError;
    snapshot.hasAbstractProfiles = !derived.abstractLLMProfilesForDisplay().empty();
    snapshot.hasFullTextProfiles = !derived.fullTextLLMProfilesForDisplay().empty();
    snapshot.hasRunnableAbstractModel = derived.hasRunnableAbstractAnalysisModel();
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
    snapshot.workflowSelected = workflows.selectedWorkflowID && !isBlankText(*workflows.selectedWorkflowID);
    snapshot.unpaywallEmail = model.applicationSettings().state().unpaywallEmail;
    snapshot.workflowSaving = workflows.isSaving || workflows.isAutosaving;
    snapshot.currentErrorBanner = model.messages().currentErrorMessage();
    return snapshot;
}

namespace {

QString reportCustomizationText(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

bool reportCustomizationContains(const std::vector<ReportModule>& modules, ReportModule module) {
    return std::find(modules.begin(), modules.end(), module) != modules.end();
}

} // namespace

QString reportContentTabTitle(ReportContentTab tab) {
    return tab == ReportContentTab::abstract ? QStringLiteral("摘要报告") : QStringLiteral("全文报告");
}

QString reportContentTabValue(ReportContentTab tab) {
    return tab == ReportContentTab::abstract ? QStringLiteral("abstract") : QStringLiteral("fullText");
}

std::optional<ReportContentTab> reportContentTabFromValue(const QString& value) {
    for (const auto tab : {ReportContentTab::abstract, ReportContentTab::fullText}) {
        if (reportContentTabValue(tab) == value) {
            return tab;
        }
    }
    return std::nullopt;
}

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

bool isBlankText(const QString& text) {
    return text.trimmed().isEmpty();
}

bool isBlankText(const std::string& text) {
    return isBlankText(viewText(text));
}

bool ReportCustomizationPresenter::hasUnsavedChanges(const ReportCustomizationSnapshot& snapshot) {
    // Structures compare as stored, not normalised: a reordered list that
    // means the same is still a change to save.
    return !snapshot.loaded || *snapshot.loaded != snapshot.editor;
}

ReportSaveStatus ReportCustomizationPresenter::saveStatus(const ReportCustomizationSnapshot& snapshot) {
    if (snapshot.workflowSaving) {
        return ReportSaveStatus::saving;
    }
    if (hasUnsavedChanges(snapshot)) {
        return snapshot.currentErrorBanner ? ReportSaveStatus::failedRetry : ReportSaveStatus::waiting;
    }
    if (!isBlankText(snapshot.researchTopicDraft)) {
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

ReportCustomizationPresentation
ReportCustomizationPresenter::present(const ReportCustomizationSnapshot& snapshot, ReportContentTab tab) {
    ReportCustomizationPresentation view;
    const auto& editor = snapshot.editor;
    view.batchSize = static_cast<int>(std::clamp<std::int64_t>(editor.batchSize, -1'000'000, 1'000'000));
    view.fullTextAnalysisEnabled = editor.fullTextAnalysisEnabled;
    view.fullTextOptionEnabled = snapshot.hasFullTextProfiles;
    view.showFullTextModelLink = !snapshot.hasFullTextProfiles;
    view.analysisCaption = editor.fullTextAnalysisEnabled ? QStringLiteral("无可用全文时按摘要阅读")
                                                          : QStringLiteral("适合快速浏览新文献");
    view.scheduleText =
        snapshot.scheduleLabel ? viewText(*snapshot.scheduleLabel) : QStringLiteral("尚未设置");

    view.tab = tab;
    view.tabOptions.append({reportContentTabValue(ReportContentTab::abstract),
                            reportContentTabTitle(ReportContentTab::abstract), true});
    if (editor.fullTextAnalysisEnabled) {
        view.tabOptions.append({reportContentTabValue(ReportContentTab::fullText),
                                reportContentTabTitle(ReportContentTab::fullText), true});
    }
    const bool abstractTab = tab == ReportContentTab::abstract;
    view.tabCaption = abstractTab ? QStringLiteral("按摘要阅读；没有可用全文时也使用这份设置。")
                                  : QStringLiteral("有可用 PDF 时，按以下内容生成全文报告。");
    if (abstractTab && !snapshot.hasRunnableAbstractModel) {
        view.modelHint = snapshot.hasAbstractProfiles
                             ? QStringLiteral("请先配置可用的摘要分析模型。")
                             : QStringLiteral("添加摘要分析模型后，可选择更多报告内容。");
    }

    const auto& structure = abstractTab ? editor.reportStructure : editor.fullTextReportStructure;
    const bool hasProfiles = abstractTab ? snapshot.hasAbstractProfiles : snapshot.hasFullTextProfiles;
    const auto& selectable = abstractTab ? snapshot.abstractSelectable : snapshot.fullTextSelectable;
    const bool hasTopic = !ResearchTopicRules::normalizeTopics(editor.researchTopics).empty();
    for (const auto module : reportContentTabModules(tab)) {
        ReportModuleOptionView option;
        option.module = module;
        option.title = reportCustomizationText(displayName(module));
        option.description = module == ReportModule::relevance && !hasTopic
                                 ? QStringLiteral("先添加研究方向后即可选择")
                                 : customizationDescription(module);
        option.checked = structure.isEnabled(module);
        option.enabled = hasProfiles && reportCustomizationContains(selectable, module);
        view.options.push_back(std::move(option));
    }
    view.selectedModules = ReportStructure::normalize(structure.enabledModules);
    view.selectedCountText = QStringLiteral("已选 %1 项").arg(view.selectedModules.size());

    for (const auto& topic : editor.researchTopics) {
        view.topics.push_back(viewText(topic));
    }
    view.addTopicEnabled = !isBlankText(snapshot.researchTopicDraft);
    if (snapshot.researchTopicError && !snapshot.researchTopicError->empty()) {
        view.topicError = UserFacingMessage::error(viewText(*snapshot.researchTopicError));
    }

    view.hasSavedEmail = !isBlankText(snapshot.unpaywallEmail);
    view.accessSubtitle =
        view.hasSavedEmail ? QStringLiteral("已设置联系邮箱") : QStringLiteral("设置联系邮箱");
    view.saveStatus = saveStatus(snapshot);
    return view;
}

} // namespace vellicor
