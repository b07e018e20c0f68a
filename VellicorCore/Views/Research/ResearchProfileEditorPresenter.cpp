/*
 * Turns the editor's inputs into a plain view of texts, flags and toggles, without touching
 * widgets or keeping state. ResearchModelAvailability::of first reduces the derived state to three
 * flags and a list of selectable abstract modules. `present` then combines these with the
 * research, settings and workflow state. Checked and enabled are worked out separately, so a
 * module can show as on while it cannot be changed.
 */
#include "Views/Research/ResearchProfileEditorPresenter.h"

#include "Domain/ResearchTopicRules.h"
#include "Platform/UnicodeText.h"
#include "Shell/UserFacingMessage.h"
#include "Shell/ViewText.h"
#include "State/DerivedState.h"

#include <algorithm>

namespace vellicor {

ResearchModelAvailability ResearchModelAvailability::of(const DerivedState& derived) {
    ResearchModelAvailability models;
    models.hasAbstractProfiles = !derived.abstractLLMProfilesForDisplay().empty();
    models.hasFullTextProfiles = !derived.fullTextLLMProfilesForDisplay().empty();
    models.hasRunnableAbstractModel = derived.hasRunnableAbstractAnalysisModel();
    // Only abstract modules are listed here; `present` asks the research state about the full-text
    // ones.
    for (const auto module : abstractConfigurableModules()) {
        if (derived.isReportModuleSelectable(module)) {
            models.abstractSelectable.push_back(module);
        }
    }
    return models;
}

namespace ResearchProfileEditorPresenter {

namespace {

bool researchEditorAllows(const std::vector<ReportModule>& selectable, ReportModule module) {
    return std::find(selectable.begin(), selectable.end(), module) != selectable.end();
}

// An empty list also counts as having none on.
bool researchEditorNoneOn(const std::vector<ResearchModuleToggleView>& toggles) {
    return std::none_of(toggles.begin(), toggles.end(),
                        [](const ResearchModuleToggleView& toggle) { return toggle.checked; });
}

} // namespace

QString batchLabel(int batchSize) {
    return QStringLiteral("每次处理篇数：%1").arg(batchSize);
}

ResearchProfileEditorPresentation present(const ResearchProfileEditorInputs& in, bool compactStructure) {
    ResearchProfileEditorPresentation view;
    const auto& research = in.research;
    const auto& models = in.models;
    for (const auto& topic : research.researchTopics) {
        view.topics << viewText(topic);
    }
    view.topicDraft = viewText(research.researchTopicDraft);
    // An error that is set but empty is treated as no error, so the general hint appears instead
    // of a blank red line.
    if (research.researchTopicError && !research.researchTopicError->empty()) {
        view.topicMessage = UserFacingMessage::error(viewText(*research.researchTopicError));
        view.topicMessageIsError = true;
    } else {
        view.topicMessage = QStringLiteral("用于说明文献与你的研究有何关联。");
    }

    if (research.fullTextAnalysisEnabled && isBlank(in.settings.unpaywallEmail)) {
        view.fullTextActionMessage =
            QStringLiteral("先去“模型”页填写 Unpaywall 联系邮箱，系统才能自动获取可用 PDF。");
    }
    // Normalising serves this test only, and the chips still show the topics as stored. If nothing
    // is left after normalising, the callout appears even beside existing chips.
    const bool hasTopics = !ResearchTopicRules::normalizeTopics(research.researchTopics).empty();
    view.showsNoTopicCallout = !hasTopics;
    view.stacksStructureCards = compactStructure || !models.hasAbstractProfiles;

    view.abstractCardEnabled = models.hasAbstractProfiles;
    view.abstractSubtitle = models.hasAbstractProfiles ? QStringLiteral("摘要分析与全文回退都使用这里")
                                                       : QStringLiteral("请先在“模型”页添加摘要分析模型");
    // A missing profile and a profile that cannot run need different steps from the user, hence
    // the two texts.
    if (!models.hasRunnableAbstractModel) {
        view.abstractModelCallout = models.hasAbstractProfiles
                                        ? QStringLiteral("请在“分析模型”中配置可用的摘要分析模型。")
                                        : QStringLiteral("请先在“模型”页添加摘要分析模型。");
    }
    for (const auto module : abstractConfigurableModules()) {
        view.abstractToggles.push_back(
            {module, viewText(displayName(module)), research.reportStructure.isEnabled(module),
             models.hasAbstractProfiles && researchEditorAllows(models.abstractSelectable, module)});
    }
    // Counts checked modules whether or not they are enabled, so one that is on but not selectable
    // still suppresses the warning.
    view.showsAbstractEmptyWarning = models.hasAbstractProfiles && researchEditorNoneOn(view.abstractToggles);

    const bool fullTextOn = research.fullTextAnalysisEnabled;
    view.fullTextCardEnabled = models.hasFullTextProfiles && fullTextOn;
    // A missing profile takes precedence over the switch: with no full-text profile the caption
    // asks for one even when the switch is on.
    view.fullTextCaption = !models.hasFullTextProfiles ? QStringLiteral("请先在“模型”页添加全文分析模型")
                           : fullTextOn                ? QStringLiteral("拿到 PDF 时使用")
                                                       : QStringLiteral("启用后在拿到 PDF 时使用");
    // Shows the stored choice even without a profile; the switch is then merely disabled.
    view.fullTextSwitchOn = fullTextOn;
    view.fullTextSwitchEnabled = models.hasFullTextProfiles;
    for (const auto module : fullTextConfigurableModules()) {
        view.fullTextToggles.push_back(
            {module, viewText(displayName(module)), research.fullTextReportStructure.isEnabled(module),
             models.hasFullTextProfiles && fullTextOn && research.isFullTextReportModuleSelectable(module)});
    }
    view.showsFullTextEmptyWarning =
        models.hasFullTextProfiles && fullTextOn && researchEditorNoneOn(view.fullTextToggles);

    // Clamps in 64 bits before narrowing to int, so a stored 5,000,000,000 becomes the maximum
    // rather than a truncated number.
    view.batchSize = static_cast<int>(
        std::clamp<std::int64_t>(in.workflows.batchSize, minimumBatchSize, maximumBatchSize));
    view.batchLabel = batchLabel(view.batchSize);
    return view;
}

} // namespace ResearchProfileEditorPresenter

} // namespace vellicor
