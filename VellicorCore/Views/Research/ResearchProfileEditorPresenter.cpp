#include "Views/Research/ResearchProfileEditorPresenter.h"

#include "Domain/ResearchTopicRules.h"
#include "Platform/UnicodeText.h"
#include "Shell/UserFacingMessage.h"
#include "Shell/ViewText.h"
#include "State/AppModel.h"
#include "State/DerivedState.h"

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
    snapshot.hasAbstractProfiles = !derived.abstractLLMProfilesForDisplay().empty();
    snapshot.hasFullTextProfiles = !derived.fullTextLLMProfilesForDisplay().empty();
    snapshot.hasRunnableAbstractModel = derived.hasRunnableAbstractAnalysisModel();
    for (const auto module : abstractConfigurableModules()) {
        if (derived.isReportModuleSelectable(module)) {
            snapshot.abstractSelectable.push_back(module);
        }
    }
    for (const auto module : fullTextConfigurableModules()) {
        if (research.isFullTextReportModuleSelectable(module)) {
            snapshot.fullTextSelectable.push_back(module);
        }
    }
    return snapshot;
}

namespace ResearchProfileEditorPresenter {

namespace {

bool researchEditorAllows(const std::vector<ReportModule>& selectable, ReportModule module) {
    return std::find(selectable.begin(), selectable.end(), module) != selectable.end();
}

bool researchEditorNoneOn(const std::vector<ResearchModuleToggleView>& toggles) {
    return std::none_of(toggles.begin(), toggles.end(),
                        [](const ResearchModuleToggleView& toggle) { return toggle.checked; });
}

} // namespace

QString batchLabel(int batchSize) {
    return QStringLiteral("每次处理篇数：%1").arg(batchSize);
}

ResearchProfileEditorPresentation present(const ResearchProfileEditorSnapshot& snapshot,
                                          bool compactStructure) {
    ResearchProfileEditorPresentation view;
    for (const auto& topic : snapshot.researchTopics) {
        view.topics << viewText(topic);
    }
    view.topicDraft = viewText(snapshot.researchTopicDraft);
    if (snapshot.researchTopicError && !snapshot.researchTopicError->empty()) {
        view.topicMessage = UserFacingMessage::error(viewText(*snapshot.researchTopicError));
        view.topicMessageIsError = true;
    } else {
        view.topicMessage = QStringLiteral("用于说明文献与你的研究有何关联。");
    }

    if (snapshot.fullTextAnalysisEnabled && isBlank(snapshot.unpaywallEmail)) {
        view.fullTextActionMessage =
            QStringLiteral("先去“模型”页填写 Unpaywall 联系邮箱，系统才能自动获取可用 PDF。");
    }
    const bool hasTopics = !ResearchTopicRules::normalizeTopics(snapshot.researchTopics).empty();
    view.showsNoTopicCallout = !hasTopics;
    view.stacksStructureCards = compactStructure || !snapshot.hasAbstractProfiles;

    view.abstractCardEnabled = snapshot.hasAbstractProfiles;
    view.abstractSubtitle = snapshot.hasAbstractProfiles ? QStringLiteral("摘要分析与全文回退都使用这里")
                                                         : QStringLiteral("请先在“模型”页添加摘要分析模型");
    if (!snapshot.hasRunnableAbstractModel) {
        view.abstractModelCallout = snapshot.hasAbstractProfiles
                                        ? QStringLiteral("请在“分析模型”中配置可用的摘要分析模型。")
                                        : QStringLiteral("请先在“模型”页添加摘要分析模型。");
    }
    for (const auto module : abstractConfigurableModules()) {
        view.abstractToggles.push_back(
            {module, viewText(displayName(module)), snapshot.reportStructure.isEnabled(module),
             snapshot.hasAbstractProfiles && researchEditorAllows(snapshot.abstractSelectable, module)});
    }
    view.showsAbstractEmptyWarning =
        snapshot.hasAbstractProfiles && researchEditorNoneOn(view.abstractToggles);

    const bool fullTextOn = snapshot.fullTextAnalysisEnabled;
    view.fullTextCardEnabled = snapshot.hasFullTextProfiles && fullTextOn;
    view.fullTextCaption = !snapshot.hasFullTextProfiles ? QStringLiteral("请先在“模型”页添加全文分析模型")
                           : fullTextOn                  ? QStringLiteral("拿到 PDF 时使用")
                                                         : QStringLiteral("启用后在拿到 PDF 时使用");
    view.fullTextSwitchOn = fullTextOn;
    view.fullTextSwitchEnabled = snapshot.hasFullTextProfiles;
    for (const auto module : fullTextConfigurableModules()) {
        view.fullTextToggles.push_back({module, viewText(displayName(module)),
                                        snapshot.fullTextReportStructure.isEnabled(module),
                                        snapshot.hasFullTextProfiles && fullTextOn &&
                                            researchEditorAllows(snapshot.fullTextSelectable, module)});
    }
    view.showsFullTextEmptyWarning =
        snapshot.hasFullTextProfiles && fullTextOn && researchEditorNoneOn(view.fullTextToggles);

    view.batchSize =
        static_cast<int>(std::clamp<std::int64_t>(snapshot.batchSize, minimumBatchSize, maximumBatchSize));
    view.batchLabel = batchLabel(view.batchSize);
    return view;
}

} // namespace ResearchProfileEditorPresenter

} // namespace vellicor
