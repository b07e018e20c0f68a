/*
 * Checks ReportCustomizationPresenter as a plain mapping from state fields to view values, with no
 * page, model or event loop involved. A case sets the fields it is about on a
 * ReportCustomizationTestState, then presents a tab or passes inputs() to the save checks. The
 * first three tests walk tables and trace each row's name, so a failure tells which combination
 * broke; the others build their states by hand. Fields a case leaves alone keep the test state's
 * defaults, among them one topic and a loaded configuration that matches the shown fields, and
 * many expectations rest on these.
 */
#include "Views/Settings/ReportCustomizationPresenter.h"
#include "Views/ReportCustomizationTestState.h"
#include "Views/Settings/ReportContentExampleSheet.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace vellicor;
using vellicor::test::ReportCustomizationTestState;

namespace {

// Keeps the order of the view's options, so the result can be compared with an ordered list.
// Enabled means that the option may be chosen, not that it is ticked.
std::vector<ReportModule> reportPresenterEnabled(const ReportCustomizationPresentation& view) {
    std::vector<ReportModule> enabled;
    for (const auto& option : view.options) {
        if (option.enabled) {
            enabled.push_back(option.module);
        }
    }
    return enabled;
}

TEST(ReportCustomizationPresenterTest, ModuleOptionsFollowTheTabAndTheModelConditions) {
    using M = ReportModule;
    struct Row {
        const char* name;
        ReportContentTab tab;
        bool hasAbstractProfiles;
        bool hasFullTextProfiles;
        bool runnable;
        bool withTopic;
        std::vector<M> expectedOrder;
        std::vector<M> expectedEnabled;
        std::optional<QString> expectedHint;
    };
    const std::vector<M> abstractOrder{M::originalAbstract,    M::shortHook,        M::apaCitation,
                                       M::abstractTranslation, M::plainExplanation, M::relevance};
    const std::vector<M> fullTextOrder{M::shortHook,         M::apaCitation, M::researchQuestion,
                                       M::methodAndEvidence, M::keyFindings, M::contribution,
                                       M::detailedArgument,  M::limitations, M::relevance};
    // Relevance is the last entry of both orders, so dropping the last element gives what stays
    // enabled without a topic. A module placed after it would upset these two lists and the
    // options.back() check below.
    const std::vector<M> abstractWithoutRelevance(abstractOrder.begin(), abstractOrder.end() - 1);
    const std::vector<M> fullTextWithoutRelevance(fullTextOrder.begin(), fullTextOrder.end() - 1);
    // The abstract tab needs a runnable abstract model, the full-text tab just a full-text
    // profile: the last row has neither abstract profile nor runnable model, yet all nine options
    // stay on and no hint is given. On the abstract tab the hint tells two cases apart: with
    // profiles of which none can run it asks to configure one, with no profile at all it asks to
    // add one.
    const std::array rows{
        Row{"everything ready, abstract", ReportContentTab::abstract, true, true, true, true, abstractOrder,
            abstractOrder, std::nullopt},
        Row{"everything ready, full text", ReportContentTab::fullText, true, true, true, true, fullTextOrder,
            fullTextOrder, std::nullopt},
        Row{"no topic: relevance refused on both tabs", ReportContentTab::fullText, true, true, true, false,
            fullTextOrder, fullTextWithoutRelevance, std::nullopt},
        Row{"no topic, abstract", ReportContentTab::abstract, true, true, true, false, abstractOrder,
            abstractWithoutRelevance, std::nullopt},
        Row{"abstract profiles, none runnable",
            ReportContentTab::abstract,
            true,
            true,
            false,
            true,
            abstractOrder,
            {},
            QStringLiteral("请先配置可用的摘要分析模型。")},
        Row{"no abstract profile",
            ReportContentTab::abstract,
            false,
            true,
            false,
            true,
            abstractOrder,
            {},
            QStringLiteral("添加摘要分析模型后，可选择更多报告内容。")},
        Row{"no full-text profile: all nine off",
            ReportContentTab::fullText,
            true,
            false,
            true,
            true,
            fullTextOrder,
            {},
            std::nullopt},
        Row{"the hint belongs to the abstract tab only", ReportContentTab::fullText, false, true, false, true,
            fullTextOrder, fullTextOrder, std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ReportCustomizationTestState state;
        // Replaces the whole struct, so no model default of the test state can slip into a row.
        state.models = {.hasAbstractProfiles = row.hasAbstractProfiles,
                        .hasFullTextProfiles = row.hasFullTextProfiles,
                        .hasRunnableAbstractModel = row.runnable,
                        .abstractSelectable = {}};
        // Rows with a topic keep the one the test state starts with.
        if (!row.withTopic) {
            // A blank topic is no topic.
            state.research.researchTopics = {"   "};
        }
        const auto view = state.present(row.tab);
        std::vector<M> order;
        for (const auto& option : view.options) {
            order.push_back(option.module);
        }
        EXPECT_EQ(order, row.expectedOrder);
        EXPECT_EQ(reportPresenterEnabled(view), row.expectedEnabled);
        EXPECT_EQ(view.modelHint, row.expectedHint);
        const auto& relevance = view.options.back();
        EXPECT_EQ(relevance.title, QStringLiteral("与研究方向的相关性"));
        // The missing topic alone changes this text. In the row without a runnable model relevance
        // is off as well, but a topic exists, so the usual description stays.
        EXPECT_EQ(relevance.description, row.withTopic ? customizationDescription(M::relevance)
                                                       : QStringLiteral("先添加研究方向后即可选择"));
    }
}

TEST(ReportCustomizationPresenterTest, AnalysisModeDecidesTheTabsAndCaptions) {
    struct Row {
        const char* name;
        bool fullText;
        bool hasFullTextProfiles;
        int tabCount;
        bool link;
        QString caption;
    };
    // The third row leaves full text off and also takes its model away: the link is then asked
    // for, while the caption is still that of abstract reading. Hiding the caption in favour of
    // the link is left to the page.
    const std::array rows{
        Row{"abstract reading", false, true, 1, false, QStringLiteral("适合快速浏览新文献")},
        Row{"full text first", true, true, 2, false, QStringLiteral("无可用全文时按摘要阅读")},
        Row{"no full-text model", false, false, 1, true, QStringLiteral("适合快速浏览新文献")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ReportCustomizationTestState state;
        state.research.fullTextAnalysisEnabled = row.fullText;
        state.models.hasFullTextProfiles = row.hasFullTextProfiles;
        const auto view = state.present(ReportContentTab::abstract);
        // Has to be an ASSERT, because front() and back() below may not be called on an empty
        // list.
        ASSERT_EQ(view.tabOptions.size(), row.tabCount);
        EXPECT_EQ(view.tabOptions.front().title, QStringLiteral("摘要报告"));
        // With a single tab, front() and back() are the same entry, so the last title is then the
        // abstract one again.
        EXPECT_EQ(view.tabOptions.back().title,
                  row.tabCount == 2 ? QStringLiteral("全文报告") : QStringLiteral("摘要报告"));
        EXPECT_EQ(view.fullTextOptionEnabled, row.hasFullTextProfiles);
        EXPECT_EQ(view.showFullTextModelLink, row.link);
        EXPECT_EQ(view.analysisCaption, row.caption);
    }
}

TEST(ReportCustomizationPresenterTest, SaveStatusTakesTheFirstRuleThatApplies) {
    struct Row {
        const char* name;
        bool saving;
        bool loaded;
        bool changed;
        std::optional<std::string> error;
        std::string draft;
        ReportSaveStatus expected;
    };
    // The rules in order: a running save wins over everything, as the first row shows with all the
    // other conditions set too. Next, a change or a missing configuration gives failedRetry if
    // there is an error and waiting if not. After that a draft with more than white space gives
    // topicDraftPending, and what is left is saved. An error therefore counts just while something
    // is unsaved; the last row has one and is still saved.
    const std::array rows{
        Row{"a save runs", true, true, true, "失败", "x", ReportSaveStatus::saving},
        Row{"changed after a failure", false, true, true, "数据库忙", "", ReportSaveStatus::failedRetry},
        Row{"changed, no failure", false, true, true, std::nullopt, "", ReportSaveStatus::waiting},
        Row{"nothing loaded", false, false, false, std::nullopt, "", ReportSaveStatus::waiting},
        Row{"nothing loaded, global error", false, false, false, "失败", "", ReportSaveStatus::failedRetry},
        Row{"saved, a topic typed", false, true, false, std::nullopt, " 伦理 ",
            ReportSaveStatus::topicDraftPending},
        Row{"saved, only white space typed", false, true, false, std::nullopt, " \n\t",
            ReportSaveStatus::saved},
        Row{"saved, an old error", false, true, false, "失败", "", ReportSaveStatus::saved},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ReportCustomizationTestState state;
        state.workflows.isSaving = row.saving;
        if (!row.loaded) {
            // Without a loaded configuration there is nothing to call saved, so these rows must
            // not end up as saved although no field was changed.
            state.loadedData.loadedConfiguration.reset();
        }
        if (row.changed) {
            // The loaded batch size is 5, so 7 is enough to make the state differ from it.
            state.workflows.batchSize = 7;
        }
        state.errorBanner(row.error);
        state.research.researchTopicDraft = row.draft;
        EXPECT_EQ(ReportCustomizationPresenter::saveStatus(state.inputs()), row.expected);
    }
    EXPECT_EQ(ReportCustomizationPresenter::saveStatusText(ReportSaveStatus::failedRetry),
              QStringLiteral("保存失败 · 重试"));
    EXPECT_EQ(ReportCustomizationPresenter::saveStatusText(ReportSaveStatus::saved),
              QStringLiteral("已保存"));
}

TEST(ReportCustomizationPresenterTest, EachComparedValueCountsAsAChange) {
    using M = ReportModule;
    const ReportCustomizationTestState base;
    auto reordered = base;
    // The same modules in another order: stored lists are compared as they are.
    reordered.research.reportStructure.enabledModules = {M::shortHook, M::originalAbstract};
    // The loaded side gets the same two modules the other way round, so their order is the one
    // difference between shown and loaded.
    reordered.loadedData.loadedConfiguration->workflow.reportStructure.enabledModules = {M::originalAbstract,
                                                                                         M::shortHook};
    auto topics = base;
    topics.research.researchTopics = {"科学实在论", "伦理"};
    auto fullText = base;
    fullText.research.fullTextAnalysisEnabled = true;
    auto fullTextStructure = base;
    fullTextStructure.research.fullTextReportStructure = ReportStructure({M::keyFindings});
    auto batch = base;
    batch.workflows.batchSize = 6;
    // Each state differs from the base in a single compared value, so a comparison dropped from
    // hasUnsavedChanges fails for the state that relies on it.
    for (const auto* state : {&reordered, &topics, &fullText, &fullTextStructure, &batch}) {
        EXPECT_TRUE(ReportCustomizationPresenter::hasUnsavedChanges(state->inputs()));
    }
    // The control case: without it, a check that answered true for any state would pass the loop
    // above.
    EXPECT_FALSE(ReportCustomizationPresenter::hasUnsavedChanges(base.inputs()));
}

TEST(ReportCustomizationPresenterTest, SelectedModulesAreTheTabsWholeNormalisedStructure) {
    using M = ReportModule;
    ReportCustomizationTestState state;
    // Repeats and a module the abstract tab does not offer.
    state.research.reportStructure.enabledModules = {M::relevance, M::keyFindings, M::relevance,
                                                     M::shortHook};
    auto view = state.present(ReportContentTab::abstract);
    // Four entries become three: the second relevance is dropped and the rest are put in a fixed
    // order, with shortHook moving from last to first. keyFindings stays and is counted, although
    // the abstract tab has no box for it.
    EXPECT_EQ(view.selectedModules, (std::vector<M>{M::shortHook, M::keyFindings, M::relevance}));
    EXPECT_EQ(view.selectedCountText, QStringLiteral("已选 3 项"));

    // The abstract structure still holds its modules, so a count of 0 shows that the full-text tab
    // reads its own list.
    state.research.fullTextReportStructure.enabledModules = {};
    view = state.present(ReportContentTab::fullText);
    EXPECT_TRUE(view.selectedModules.empty());
    EXPECT_EQ(view.selectedCountText, QStringLiteral("已选 0 项"));
}

TEST(ReportCustomizationPresenterTest, TopicsEmailAndScheduleTexts) {
    ReportCustomizationTestState state;
    state.research.researchTopicError = "这个研究方向已经添加过了。";
    // White space counts as empty for the draft and the address alike: the add button stays off,
    // and the page still asks for an address.
    state.research.researchTopicDraft = "  ";
    state.settings.unpaywallEmail = " \n";
    auto view = state.present(ReportContentTab::abstract);
    EXPECT_EQ(view.topicError, QStringLiteral("这个研究方向已经添加过了。"));
    EXPECT_FALSE(view.addTopicEnabled);
    EXPECT_FALSE(view.hasSavedEmail);
    EXPECT_EQ(view.accessSubtitle, QStringLiteral("设置联系邮箱"));
    EXPECT_EQ(view.scheduleText, QStringLiteral("尚未设置"));

    // An empty error text must come out as no error at all, not as a blank message.
    state.research.researchTopicError = "";
    state.research.researchTopicDraft = "伦理";
    state.settings.unpaywallEmail = "reader@example.org";
    // The same state is used again, so each text seen above has to change with its field and may
    // not stick from the first present.
    state.schedule(DailySchedule::digestDefault());
    view = state.present(ReportContentTab::abstract);
    EXPECT_FALSE(view.topicError.has_value());
    EXPECT_TRUE(view.addTopicEnabled);
    EXPECT_EQ(view.accessSubtitle, QStringLiteral("已设置联系邮箱"));
    EXPECT_EQ(view.scheduleText, QStringLiteral("每天 14:47"));
}

} // namespace
