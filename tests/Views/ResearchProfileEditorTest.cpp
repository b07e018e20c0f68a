/*
 * Checks the research profile editor at two levels. The presenter tests take ready editor fields,
 * change some of them and compare the view values that come out, without a widget. The card tests
 * build the real widget over a real app model: edits go from the widget into the model's state,
 * while the chips and switches are drawn from the inputs handed to `apply`. Nothing in these tests
 * carries the model's state back to the widget, so a test has to change its own `fields` and call
 * `apply` again before it can expect a redraw.
 */
#include "Views/Research/ResearchProfileCard.h"

#include "Shell/WorkspaceLabel.h"
#include "Shell/WorkspaceStepper.h"
#include "State/AppModel.h"
#include "Views/Research/ResearchProfileEditorPresenter.h"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QBoxLayout>
#include <QCheckBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QStringList>
#include <QTest>

#include "StateSupport/AppModelTestSupport.h"
#include "Views/ResearchProfileEditorTestState.h"

#include <gtest/gtest.h>

using namespace vellicor;

namespace {

using EditorFields = test::ResearchProfileEditorTestState;

// The module has to be in the list, because the search result is dereferenced without a check. The
// reference points into the vector and lasts only as long as that vector is alive and unchanged.
const ResearchModuleToggleView& researchToggle(const std::vector<ResearchModuleToggleView>& toggles,
                                               ReportModule module) {
    return *std::find_if(toggles.begin(), toggles.end(), [module](const ResearchModuleToggleView& toggle) {
        return toggle.module == module;
    });
}

// Every row starts from fresh ready fields, so no row sees the change of another. The full-text
// card needs two things at once, the analysis switched on and a full-text model: "ready" lacks the
// first and "no full-text model" lacks the second, and the card is off in both.
TEST(ResearchProfileEditorPresenterTest, TheModelsAndTheTopicsDecideWhatCanBeSwitched) {
    struct Row {
        const char* name;
        // A plain function pointer is enough, since no lambda in the rows captures anything.
        void (*change)(EditorFields&);
        bool abstractEnabled;
        const char* abstractSubtitle;
        // Empty means that no callout may be shown at all, which is not the same as a callout with
        // empty text.
        std::optional<QString> abstractCallout;
        bool relevanceSwitchable;
        bool stacks;
        bool fullTextCardEnabled;
        const char* fullTextCaption;
        bool fullTextSwitchEnabled;
    };
    const std::array rows{
        Row{"ready", [](EditorFields&) {}, true, "摘要分析与全文回退都使用这里", std::nullopt, true, false,
            false, "启用后在拿到 PDF 时使用", true},
        Row{"no abstract model", [](EditorFields& fields) { fields.removeAbstractModels(); }, false,
            "请先在“模型”页添加摘要分析模型", QStringLiteral("请先在“模型”页添加摘要分析模型。"), false, true,
            false, "启用后在拿到 PDF 时使用", true},
        Row{"abstract model not runnable",
            [](EditorFields& fields) {
                // Models are still listed here but none can run, so the card stays enabled and
                // keeps its usual subtitle. Only the callout and the locked relevance switch tell
                // the difference from "ready".
                fields.models.hasRunnableAbstractModel = false;
                fields.models.abstractSelectable.clear();
            },
            true, "摘要分析与全文回退都使用这里", QStringLiteral("请在“分析模型”中配置可用的摘要分析模型。"),
            false, false, false, "启用后在拿到 PDF 时使用", true},
        Row{"full text on", [](EditorFields& fields) { fields.research.fullTextAnalysisEnabled = true; },
            true, "摘要分析与全文回退都使用这里", std::nullopt, true, false, true, "拿到 PDF 时使用", true},
        Row{"no full-text model",
            [](EditorFields& fields) {
                // The analysis stays switched on in the state although its model is gone, so the
                // missing model alone has to turn off both the card and its switch.
                fields.models.hasFullTextProfiles = false;
                fields.research.fullTextAnalysisEnabled = true;
            },
            true, "摘要分析与全文回退都使用这里", std::nullopt, true, false, false,
            "请先在“模型”页添加全文分析模型", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto fields = EditorFields::ready();
        row.change(fields);
        // With `false` as the second argument, stacking depends on the fields alone; of these
        // rows, only the one without an abstract model stacks.
        const auto view = ResearchProfileEditorPresenter::present(fields.inputs(), false);
        EXPECT_EQ(view.abstractCardEnabled, row.abstractEnabled);
        EXPECT_EQ(view.abstractSubtitle, QString::fromUtf8(row.abstractSubtitle));
        EXPECT_EQ(view.abstractModelCallout, row.abstractCallout);
        EXPECT_EQ(researchToggle(view.abstractToggles, ReportModule::relevance).enabled,
                  row.relevanceSwitchable);
        EXPECT_EQ(view.stacksStructureCards, row.stacks);
        EXPECT_EQ(view.fullTextCardEnabled, row.fullTextCardEnabled);
        EXPECT_EQ(view.fullTextCaption, QString::fromUtf8(row.fullTextCaption));
        EXPECT_EQ(view.fullTextSwitchEnabled, row.fullTextSwitchEnabled);
        // A module switch of the full-text card works only while the card does.
        EXPECT_EQ(researchToggle(view.fullTextToggles, ReportModule::keyFindings).enabled,
                  row.fullTextCardEnabled);
        // With `true` the cards stack in every row, also in those where the call above left them
        // side by side.
        EXPECT_TRUE(ResearchProfileEditorPresenter::present(fields.inputs(), true).stacksStructureCards);
    }
}

// The titles are collected in the order of the toggles, so a module that moves fails the test just
// as a renamed one does. The two lists share three titles: the one-sentence introduction, the APA
// reference and the relevance to the research topics.
TEST(ResearchProfileEditorPresenterTest, ModuleListsFollowTheirOrderAndLabels) {
    const auto view = ResearchProfileEditorPresenter::present(EditorFields::ready().inputs(), false);
    QStringList abstractTitles;
    for (const auto& toggle : view.abstractToggles) {
        abstractTitles << toggle.title;
    }
    EXPECT_EQ(abstractTitles, (QStringList{"原文摘要", "一句话极简介绍", "APA格式文献信息", "中文摘要翻译",
                                           "通俗化解释", "与研究方向的相关性"}));
    QStringList fullTextTitles;
    for (const auto& toggle : view.fullTextToggles) {
        fullTextTitles << toggle.title;
    }
    EXPECT_EQ(fullTextTitles, (QStringList{"一句话极简介绍", "APA格式文献信息", "研究问题与核心论点",
                                           "方法、材料与证据", "关键发现 / 结论", "贡献与新意", "详细论证",
                                           "局限与可疑点", "与研究方向的相关性"}));
}

// The first half brings up all the notes in one view. The second half goes back to ready fields
// with full-text analysis on and checks that the notes it looks at are gone, so none of those is
// shown regardless of the input.
TEST(ResearchProfileEditorPresenterTest, TopicsEmailAndEmptyStructuresShowTheirNotes) {
    auto fields = EditorFields::ready();
    fields.research.researchTopics.clear();
    // The selectable modules are a field of their own that clearing the topics does not touch, so
    // relevance has to be taken out by hand to match a profile without topics.
    fields.models.abstractSelectable.erase(std::remove(fields.models.abstractSelectable.begin(),
                                                       fields.models.abstractSelectable.end(),
                                                       ReportModule::relevance),
                                           fields.models.abstractSelectable.end());
    fields.research.fullTextAnalysisEnabled = true;
    // An address of nothing but white space counts as missing, so the message asking for one still
    // appears.
    fields.settings.unpaywallEmail = " \n ";
    fields.research.reportStructure = ReportStructure(std::vector<ReportModule>{});
    fields.research.fullTextReportStructure = ReportStructure(std::vector<ReportModule>{});
    fields.research.researchTopicError = "这个研究方向已经添加过了。";
    // Out of range on purpose: 40 has to come out as 10, both in the number and in the label's
    // text.
    fields.workflows.batchSize = 40;
    auto view = ResearchProfileEditorPresenter::present(fields.inputs(), false);
    EXPECT_TRUE(view.showsNoTopicCallout);
    EXPECT_EQ(view.fullTextActionMessage,
              QStringLiteral("先去“模型”页填写 Unpaywall 联系邮箱，系统才能自动获取可用 PDF。"));
    EXPECT_TRUE(view.showsAbstractEmptyWarning);
    EXPECT_TRUE(view.showsFullTextEmptyWarning);
    EXPECT_TRUE(view.topicMessageIsError);
    EXPECT_EQ(view.topicMessage, QStringLiteral("这个研究方向已经添加过了。"));
    EXPECT_FALSE(researchToggle(view.abstractToggles, ReportModule::relevance).enabled);
    EXPECT_EQ(view.batchSize, 10);
    EXPECT_EQ(view.batchLabel, QStringLiteral("每次处理篇数：10"));

    fields = EditorFields::ready();
    fields.research.fullTextAnalysisEnabled = true;
    view = ResearchProfileEditorPresenter::present(fields.inputs(), false);
    EXPECT_FALSE(view.showsNoTopicCallout);
    EXPECT_EQ(view.fullTextActionMessage, std::nullopt);
    EXPECT_FALSE(view.topicMessageIsError);
    EXPECT_EQ(view.topicMessage, QStringLiteral("用于说明文献与你的研究有何关联。"));
    EXPECT_FALSE(view.showsAbstractEmptyWarning);
}

// The editor over a real state: it draws the views it is given, and its
// edits land in the state's editor fields.
class ResearchProfileCardTest : public test::AppModelTest {
protected:
    ResearchProfileCardTest()
        : m_model(makeModel())
        , m_editor({.research = m_model->research(),
                    .editing = m_model->researchProfileEditing(),
                    .workflows = m_model->workflowStore()},
                   false, 150) {
        m_editor.resize(900, 1200);
        // Qt reports a child as visible only while its window is shown, so the `isVisible` checks
        // depend on this.
        m_editor.show();
    }
    // A missing child fails the test with its name in the message. ASSERT is no choice here,
    // because it works only in functions that return void.
    template <class Widget = QAbstractButton>
    Widget* child(const QString& name) const {
        auto* widget = m_editor.findChild<Widget*>(name);
        EXPECT_NE(widget, nullptr) << name.toStdString();
        return widget;
    }
    // Lays the editor out now, as the next paint would.
    void layOut() {
        // Pending layout requests are delivered first, then the layout computes its geometry.
        // Positions read without this could still be those from before the last `apply`.
        QCoreApplication::sendPostedEvents();
        m_editor.layout()->activate();
    }

    const ResearchState& research() const { return m_model->research().state(); }
    // Looks at the model's structure and not at the switches, so a test can tell what was stored
    // from what is drawn.
    bool holdsModule(ReportModule module) const {
        const auto& modules = research().reportStructure.enabledModules;
        return std::find(modules.begin(), modules.end(), module) != modules.end();
    }

    // Declared before the editor, which is built from parts of this model: members are made in
    // this order and destroyed in reverse, so the model outlives the editor.
    std::unique_ptr<AppModel> m_model;
    ResearchProfileCard m_editor;
};

TEST_F(ResearchProfileCardTest, TopicsAreTypedAddedByReturnOrButtonAndRemovedFromTheirChip) {
    auto fields = EditorFields::ready();
    fields.research.researchTopics = {"平台劳动", "算法治理", "零工经济"};
    // The model gets the same topics as the drawn fields, because adding and removing work on the
    // model's list while the chips come from `apply`.
    m_model->research().update(
        [&fields](ResearchState& state) { state.researchTopics = fields.research.researchTopics; });
    m_editor.apply(fields.inputs());
    EXPECT_FALSE(child<QWidget>(QStringLiteral("noTopics"))->isVisible());
    auto* field = child<QLineEdit>(QStringLiteral("topicDraftField"));
    // Typing writes the draft; Return adds it, and so does the button.
    field->setText(QStringLiteral("性别"));
    // `setText` does not emit `textEdited`, which Qt keeps for edits by the user, so the test
    // emits it to stand in for typing.
    emit field->textEdited(field->text());
    EXPECT_EQ(research().researchTopicDraft, "性别");
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(research().researchTopics,
              (std::vector<std::string>{"平台劳动", "算法治理", "零工经济", "性别"}));
    field->setText(QStringLiteral("数字劳动"));
    emit field->textEdited(field->text());
    child(QStringLiteral("addTopicButton"))->click();
    EXPECT_EQ(research().researchTopics.back(), "数字劳动");
    // The chips are still those of the last `apply`: three are drawn while the model already holds
    // five topics. The removal must therefore hit the right topic in a list that has grown since.
    auto* chip = child<QWidget>(QStringLiteral("topic:算法治理"));
    auto* remove = chip->findChild<QAbstractButton*>(QStringLiteral("removeTopic"));
    EXPECT_EQ(remove->toolTip(), QStringLiteral("删除 算法治理"));
    remove->click();
    EXPECT_EQ(research().researchTopics,
              (std::vector<std::string>{"平台劳动", "零工经济", "性别", "数字劳动"}));

    // Five columns of at least 150 fit 900 points: the three chips share one row.
    layOut();
    // The chip of the removed topic is still drawn between these two, as no `apply` has followed
    // the click.
    const auto first = child<QWidget>(QStringLiteral("topic:平台劳动"))->geometry();
    const auto third = child<QWidget>(QStringLiteral("topic:零工经济"))->geometry();
    EXPECT_EQ(first.top(), third.top());
    EXPECT_GE(first.width(), 150);

    fields.research.researchTopics.clear();
    // Draft and error are both set by hand; this part checks that the card shows what it is given,
    // not how a topic is judged.
    fields.research.researchTopicDraft = "太长的研究方向名字呀";
    fields.research.researchTopicError = "每个研究方向最多 10 个字，且不能只包含空白。";
    m_editor.apply(fields.inputs());
    EXPECT_TRUE(child<QWidget>(QStringLiteral("noTopics"))->isVisible());
    EXPECT_TRUE(child<QWidget>(QStringLiteral("noTopicCallout"))->isVisible());
    EXPECT_EQ(field->text(), QStringLiteral("太长的研究方向名字呀"));
    EXPECT_EQ(child<WorkspaceLabel>(QStringLiteral("topicMessage"))->text(),
              QStringLiteral("每个研究方向最多 10 个字，且不能只包含空白。"));
}

TEST_F(ResearchProfileCardTest, SwitchesShowWhatTheStateHoldsAndTheStepperStaysInItsRange) {
    auto fields = EditorFields::ready();
    fields.workflows.batchSize = 10;
    fields.research.reportStructure =
        ReportStructure({ReportModule::originalAbstract, ReportModule::relevance});
    // The model starts out with the topics, structure and batch size that the editor draws, so
    // each click below changes the very value that is on screen.
    m_model->research().update([&fields](ResearchState& state) {
        state.researchTopics = fields.research.researchTopics;
        state.reportStructure = fields.research.reportStructure;
    });
    m_model->workflowStore().update([](WorkflowStoreState& state) { state.batchSize = 10; });
    m_editor.apply(fields.inputs());
    auto* relevance =
        child<QCheckBox>(QStringLiteral("abstractModule:%1").arg(static_cast<int>(ReportModule::relevance)));
    // These stop the test early: a click on a disabled switch does nothing, and a module that was
    // never held could not be seen to go.
    ASSERT_TRUE(relevance->isEnabled());
    ASSERT_TRUE(relevance->isChecked());
    ASSERT_TRUE(holdsModule(ReportModule::relevance));
    relevance->click();
    EXPECT_FALSE(holdsModule(ReportModule::relevance)) << "the switch goes to the state's module rule";
    EXPECT_TRUE(relevance->isChecked()) << "until the state's answer comes back";

    auto* keyFindings = child<QCheckBox>(
        QStringLiteral("fullTextModule:%1").arg(static_cast<int>(ReportModule::keyFindings)));
    EXPECT_FALSE(keyFindings->isEnabled()) << "full-text analysis is off";
    child<QCheckBox>(QStringLiteral("fullTextSwitch"))->click();
    EXPECT_TRUE(research().fullTextAnalysisEnabled);
    // The click has already changed the model, but the module switches stay off until the editor
    // is given inputs that say so.
    fields.research.fullTextAnalysisEnabled = true;
    m_editor.apply(fields.inputs());
    EXPECT_TRUE(keyFindings->isEnabled());

    auto* stepper = child<WorkspaceStepper>(QStringLiteral("batchSizeStepper"));
    // The batch is at 10, the top of the range, so only the way down is open. One step takes the
    // model to 9, and a batch of 1 then closes the way down.
    EXPECT_FALSE(stepper->findChild<QAbstractButton*>(QStringLiteral("increment"))->isEnabled());
    stepper->findChild<QAbstractButton*>(QStringLiteral("decrement"))->click();
    EXPECT_EQ(m_model->workflowStore().state().batchSize, 9);
    fields.workflows.batchSize = 1;
    m_editor.apply(fields.inputs());
    EXPECT_FALSE(stepper->findChild<QAbstractButton*>(QStringLiteral("decrement"))->isEnabled());

    // Without an abstract model the cards stack and every abstract switch is off limits.
    fields.removeAbstractModels();
    m_editor.apply(fields.inputs());
    EXPECT_FALSE(relevance->isEnabled());
    // The cards' places are compared next, so the new arrangement has to be computed first.
    layOut();
    const auto abstractCard = child<QWidget>(QStringLiteral("abstractStructureCard"))->geometry();
    const auto fullTextCard = child<QWidget>(QStringLiteral("fullTextStructureCard"))->geometry();
    EXPECT_GT(fullTextCard.top(), abstractCard.top());
}

} // namespace
