/*
 * Drives a real ReportCustomizationPage with clicks and keystrokes and checks what reaches the
 * state behind it. The page acts on the stores of a real AppModel, but what it displays comes from
 * a separate set of fields, m_shown, which the tests edit and present themselves. A press
 * therefore changes the model while the display waits for the test to copy the result into
 * m_shown, so both directions can be checked apart. The application settings can be switched to
 * follow the model, for the case where a saved address must show up by itself. Results that arrive
 * later are waited for by draining events or by polling under a deadline.
 */
#include "Views/Settings/ReportCustomizationPage.h"
#include "Views/Settings/ReportContentExampleSheet.h"

#include "Platform/AppError.h"
#include "Shell/RootFrame.h"
#include "Shell/RootSnapshot.h"
#include "Shell/WorkspaceButton.h"
#include "Shell/WorkspaceDisclosure.h"
#include "Shell/WorkspaceLabel.h"
#include "Shell/WorkspaceStepper.h"
#include "Shell/WorkspaceTabs.h"
#include "ShellSupport/StandInPageFactory.h"
#include "State/BackgroundPrefetch.h"
#include "State/PendingWork.h"
#include "StateSupport/AppModelTestSupport.h"
#include "StateSupport/AwaitTask.h"
#include "Views/ReportCustomizationTestState.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

using namespace vellicor;
using namespace std::chrono_literals;

namespace {

// Typing as the keyboard does (the test key helper knows only ASCII keys).
void reportPageType(QWidget* field, const QString& text) {
    // A line edit inserts the text an event carries, whatever its key code, so the whole string
    // arrives in one press, Chinese characters included.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
    // sendEvent delivers before it returns, so the event can live on the stack and the caller can
    // check the state on its next line.
    QApplication::sendEvent(field, &press);
}

// What the page shows at first: the builder's saved workflow with its
// automatic report time.
test::ReportCustomizationTestState reportPageState() {
    test::ReportCustomizationTestState state;
    // Without a schedule the presenter answers 尚未设置; this default is the one the page prints as 每天
    // 14:47.
    state.schedule(DailySchedule::digestDefault());
    return state;
}

bool reportPageContains(const ReportStructure& structure, ReportModule module) {
    const auto& modules = structure.enabledModules;
    return std::find(modules.begin(), modules.end(), module) != modules.end();
}

// The page over a real state: the test presents the fields it wants shown
// (not the state's) and checks what the presses did to the state.
class ReportCustomizationPageTest : public test::AppModelTest {
protected:
    ReportCustomizationPageTest() {
        m_model = makeModel();
        // The backlog checks ask hasPrefetchWork about "wf-1", so a workflow with that id has to
        // exist and be the selected one.
        m_model->workflowStore().update([](WorkflowStoreState& state) {
            WorkflowRecord workflow;
            workflow.id = "wf-1";
            workflow.name = "课题 1";
            state.workflows = {workflow};
            state.selectedWorkflowID = "wf-1";
        });
        // Both sides start from the same research fields, so what a click does shows as a
        // difference from a known start: 科学实在论 is already there when 伦理 is added. m_shown has its
        // own initialiser and is ready before this body runs.
        m_model->research().update([this](ResearchState& state) {
            state.researchTopics = m_shown.research.researchTopics;
            state.reportStructure = m_shown.research.reportStructure;
            state.fullTextReportStructure = m_shown.research.fullTextReportStructure;
        });
        m_frame.render(RootSnapshot::of(*m_model));
        // The page's presses act on these very objects, which is why the tests can read the
        // outcome from m_model and m_frame, and why the page has to be gone before either of them.
        m_page = std::make_unique<ReportCustomizationPage>(
            ReportCustomizationPage::Actions{.workflows = m_model->workflowStore(),
                                             .research = m_model->research(),
                                             .profile = m_model->researchProfileEditing(),
                                             .prefetch = m_model->backgroundPrefetch(),
                                             .autosave = m_model->workflowAutosave(),
                                             .navigation = m_model->navigation(),
                                             .frame = m_frame});
        // As the page factory does: a change of the tab is presented again.
        QObject::connect(m_page.get(), &ReportCustomizationPage::contentTabChanged, m_page.get(),
                         [this] { present(); });
        // The start of an address save is presented at once as well, so the button can show its
        // saving text and turn itself off before the click returns.
        QObject::connect(m_page.get(), &ReportCustomizationPage::emailSaveStarted, m_page.get(),
                         [this] { present(); });
        present();
        m_page->resize(1000, 760);
        // isVisible() is false for every child of a window that is not shown, so the visibility
        // checks in the tests need the page on screen.
        m_page->show();
        QApplication::processEvents();
    }
    ~ReportCustomizationPageTest() override {
        // The page goes before the model whose stores it acts on. Resetting the model here also
        // ends it ahead of the frame and the page factory; left to member order it would outlive
        // both, being declared first.
        m_page.reset();
        m_model.reset();
    }

    template <class Widget = QAbstractButton>
    Widget* child(const QString& name) const {
        auto* widget = m_page->findChild<Widget*>(name);
        // ASSERT_NE cannot be used in a function that returns a value, so a missing widget is
        // recorded as a failure under its name and null goes back to the caller.
        EXPECT_NE(widget, nullptr) << name.toStdString();
        return widget;
    }
    template <class Widget = QAbstractButton>
    Widget* child(const char* name) const {
        return child<Widget>(QString::fromLatin1(name));
    }
    // The boxes are found by object name, "module:" followed by the module's identifier, so
    // "short_hook" looks up "module:short_hook".
    QCheckBox* option(const char* module) const {
        return child<QCheckBox>(QStringLiteral("module:") + module);
    }
    // Presents m_shown for the tab the page is on now, so a change of tab needs another call. Once
    // m_settingsFromState is set, the model's settings are copied over first and replace whatever
    // the test had put there.
    void present() {
        if (m_settingsFromState) {
            m_shown.settings = m_model->applicationSettings().state();
        }
        m_page->apply(m_shown.present(m_page->contentTab()));
    }
    // From now on the settings shown are the state's, followed as the
    // factory follows them: a save of the address shows how it went.
    void showTheStateSettings() {
        m_settingsFromState = true;
        // The page is the receiver, so destroying it drops this connection while the model still
        // exists; otherwise a later change would call present() on a page that is gone.
        QObject::connect(m_model.get(), &StateObject::changed, m_page.get(), [this] { present(); });
        present();
    }
    // Plays the part of the state's answer: changes the shown fields, presents them and drains the
    // events that follow. The model is not touched, so a test that needs both sides equal makes
    // the change on each.
    void edit(const std::function<void(test::ReportCustomizationTestState&)>& change) {
        change(m_shown);
        present();
        test::drainEvents();
    }
    const ResearchState& research() const { return m_model->research().state(); }
    // Runs the event loop until `done` holds (the workers' results
    // delivered); false when it did not within a generous bound.
    template <class Condition>
    static bool eventually(Condition done) {
        QDeadlineTimer deadline(30s);
        // The condition is tested before each pass, so one that already holds returns true without
        // running the loop. The deadline is looked at between passes; a condition that blocks
        // would not be cut short by it.
        while (!done()) {
            if (deadline.hasExpired()) {
                return false;
            }
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
            test::drainEvents();
        }
        return true;
    }

    std::unique_ptr<AppModel> m_model;
    test::StandInPageFactory m_pages;
    // The frame is built from m_pages, so it has to be declared after it.
    RootFrame m_frame{m_pages};
    test::ReportCustomizationTestState m_shown = reportPageState();
    bool m_settingsFromState = false;
    std::unique_ptr<ReportCustomizationPage> m_page;
};

TEST_F(ReportCustomizationPageTest, AddsAndRemovesTopics) {
    auto* field = child<QLineEdit>("topicField");
    EXPECT_FALSE(child("addTopicButton")->isEnabled());
    reportPageType(field, QStringLiteral("伦理"));
    EXPECT_EQ(research().researchTopicDraft, "伦理");
    // The typed text is in the model's draft by now, but the button follows the presented draft,
    // so it is mirrored into m_shown before the button is expected to be on.
    edit([](test::ReportCustomizationTestState& shown) { shown.research.researchTopicDraft = "伦理"; });
    EXPECT_EQ(field->text(), QStringLiteral("伦理"));
    EXPECT_TRUE(child("addTopicButton")->isEnabled());
    EXPECT_EQ(child<WorkspaceLabel>("saveStatus")->text(), QStringLiteral("研究方向尚未添加"));
    child("addTopicButton")->click();
    // The press works on the model's draft: it appends the text to the topics and empties the
    // draft. m_shown still has the one topic and the old draft until the next edit.
    EXPECT_EQ(research().researchTopics, (std::vector<std::string>{"科学实在论", "伦理"}));
    EXPECT_TRUE(research().researchTopicDraft.empty());
    // Return adds what is typed: nothing is left in the state's draft now.
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(research().researchTopicError, "请输入研究方向。");
    EXPECT_EQ(research().researchTopics.size(), 2u);

    // The state took the topic and cleared the draft.
    edit([](test::ReportCustomizationTestState& shown) {
        shown.research.researchTopicDraft.clear();
        shown.research.researchTopics.push_back("伦理");
    });
    EXPECT_TRUE(field->text().isEmpty());
    auto texts = m_page->findChildren<WorkspaceLabel*>(QStringLiteral("topicText"));
    ASSERT_EQ(texts.size(), 2);
    EXPECT_EQ(texts[1]->text(), QStringLiteral("伦理"));
    // Both lists are expected in the order of the topics, so index 1 is 伦理 in each, and pressing
    // that button must leave 科学实在论 in the model.
    auto removes = m_page->findChildren<QAbstractButton*>(QStringLiteral("removeTopicButton"));
    ASSERT_EQ(removes.size(), 2);
    EXPECT_EQ(removes[1]->accessibleName(), QStringLiteral("删除研究方向：伦理"));
    removes[1]->click();
    EXPECT_EQ(research().researchTopics, std::vector<std::string>{"科学实在论"});

    // A removal the state answers while the button's click is still running.
    edit([](test::ReportCustomizationTestState& shown) {
        shown.research.researchTopics = {"科学实在论"};
        shown.research.researchTopicError = "这个研究方向已经添加过了。";
    });
    EXPECT_EQ(m_page->findChildren<WorkspaceLabel*>(QStringLiteral("topicText")).size(), 1);
    EXPECT_TRUE(child<WorkspaceLabel>("topicError")->isVisible());
    EXPECT_EQ(child<WorkspaceLabel>("topicError")->text(), QStringLiteral("这个研究方向已经添加过了。"));
}

TEST_F(ReportCustomizationPageTest, ModuleSwitchesGoToTheTabsOwnReport) {
    auto* hook = option("short_hook");
    ASSERT_TRUE(hook->isChecked());
    hook->click();
    EXPECT_FALSE(reportPageContains(research().reportStructure, ReportModule::shortHook));
    // Kept as it stands after this click, to prove further down that a click on the full-text tab
    // leaves the abstract report alone.
    const auto abstractStructure = research().reportStructure;
    // The fields shown still hold it: the box shows what the structure holds.
    EXPECT_TRUE(hook->isChecked());
    // While full text is off there is a single tab, the abstract one; the second comes with the
    // switch below.
    EXPECT_EQ(child<WorkspaceTabs>("contentTabs")->options().size(), 1);

    // Full text on: the page moves to the full-text tab with its nine options.
    m_shown.settings.unpaywallEmail = "reader@example.org";
    // The address and the switch are presented together because the backlog needs both: with full
    // text on and no address, no prefetch work is expected.
    m_shown.research.fullTextAnalysisEnabled = true;
    present();
    // Asked before the event loop runs: the backlog's first pass finds no
    // paper here and ends at once.
    EXPECT_TRUE(m_model->backgroundPrefetch().hasPrefetchWork("wf-1"))
        << "a saved address starts the selected workflow's backlog";
    test::drainEvents();
    EXPECT_EQ(m_page->contentTab(), ReportContentTab::fullText);
    // Counts each check box under the page, not just the module options, so a box added anywhere
    // else on the page would change this nine and the six at the end.
    EXPECT_EQ(m_page->findChildren<QCheckBox*>().size(), 9);
    ASSERT_TRUE(option("key_findings")->isChecked());
    option("key_findings")->click();
    EXPECT_FALSE(reportPageContains(research().fullTextReportStructure, ReportModule::keyFindings));
    EXPECT_EQ(research().reportStructure, abstractStructure) << "the full-text tab edits its own report";

    // Unticking everything: count 0 and the red warning.
    edit([](test::ReportCustomizationTestState& shown) {
        shown.research.fullTextReportStructure = ReportStructure();
    });
    EXPECT_EQ(child<WorkspaceLabel>("selectedCount")->text(), QStringLiteral("已选 0 项"));
    EXPECT_TRUE(child<WorkspaceLabel>("emptySelectionWarning")->isVisible());

    // Back to abstract reading.
    edit([](test::ReportCustomizationTestState& shown) { shown.research.fullTextAnalysisEnabled = false; });
    EXPECT_EQ(m_page->contentTab(), ReportContentTab::abstract);
    EXPECT_EQ(m_page->findChildren<QCheckBox*>().size(), 6);
}

TEST_F(ReportCustomizationPageTest, TheAnalysisPickerAndTheModelLinks) {
    // The press reaches the model's switch, while m_shown still says abstract reading; the checks
    // below therefore run with the abstract tab on show.
    child("segment:fullText")->click();
    EXPECT_TRUE(research().fullTextAnalysisEnabled);
    // Without a full-text model the option is off and the link replaces the caption.
    edit([](test::ReportCustomizationTestState& shown) {
        shown.models.hasFullTextProfiles = false;
        shown.models.hasRunnableAbstractModel = false;
    });
    EXPECT_FALSE(child("segment:fullText")->isEnabled());
    EXPECT_TRUE(child("fullTextModelLink")->isVisible());
    EXPECT_FALSE(child<WorkspaceLabel>("analysisCaption")->isVisible());
    const auto section = [this] { return m_model->navigation().state().selectedSection; };
    // Moves away from the model section before each link is pressed, so that arriving there proves
    // this link works and is not left over from the one before.
    const auto leaveModels = [this] {
        m_model->navigation().update(
            [](NavigationState& state) { state.selectedSection = SidebarSection::research; });
    };
    leaveModels();
    child("fullTextModelLink")->click();
    EXPECT_EQ(section(), SidebarSection::model);
    EXPECT_TRUE(child<QWidget>("modelHintRow")->isVisible());
    EXPECT_EQ(child<WorkspaceLabel>("modelHint")->text(), QStringLiteral("请先配置可用的摘要分析模型。"));
    leaveModels();
    child("configureModelLink")->click();
    EXPECT_EQ(section(), SidebarSection::model);
    // The abstract tab is showing, and without a runnable abstract model none of its options can
    // be chosen, so each box has to be off.
    for (auto* box : m_page->findChildren<QCheckBox*>()) {
        EXPECT_FALSE(box->isEnabled()) << box->objectName().toStdString();
    }
    // Checked before the press as well, so the true that follows can be put down to the button.
    EXPECT_FALSE(m_frame.scheduleEditorPresented());
    child("editScheduleButton")->click();
    EXPECT_TRUE(m_frame.scheduleEditorPresented());
    EXPECT_EQ(child<WorkspaceLabel>("scheduleText")->text(), QStringLiteral("每天 14:47"));
}

TEST_F(ReportCustomizationPageTest, TheBatchStepperClampsOnlyOnAClick) {
    auto* stepper = child<WorkspaceStepper>("batchStepper");
    EXPECT_EQ(stepper->label()->text(), QStringLiteral("最多 5 篇"));
    stepper->incrementButton()->click();
    // The step starts from the shown 5 and writes 6 to the store. m_shown keeps its 5, which is
    // why the next edit can set any value without the store following.
    EXPECT_EQ(m_model->workflowStore().state().batchSize, 6);
    // A stored value out of range is shown as stored and not written back.
    edit([](test::ReportCustomizationTestState& shown) { shown.workflows.batchSize = 25; });
    EXPECT_EQ(stepper->label()->text(), QStringLiteral("最多 25 篇"));
    EXPECT_EQ(m_model->workflowStore().state().batchSize, 6);
    EXPECT_FALSE(stepper->incrementButton()->isEnabled());
    stepper->decrementButton()->click();
    // The step starts from the shown 25, not from the store's 6: one less is 24, which is then cut
    // to the upper limit of 10. Starting from 6 would have written 5.
    EXPECT_EQ(m_model->workflowStore().state().batchSize, 10);
    // The shown 25 differs from the batch size of the loaded configuration, so the page counts it
    // as an unsaved change and says it is waiting.
    EXPECT_EQ(child<WorkspaceLabel>("saveStatus")->text(), QStringLiteral("等待保存…"));
    // With a change still unsaved, an error turns the waiting status into a failed one, and that
    // brings up the retry button.
    edit([](test::ReportCustomizationTestState& shown) { shown.errorBanner("数据库忙"); });
    EXPECT_TRUE(child("retrySaveButton")->isVisible());
    // Drops the save that the stepper clicks may have left scheduled, so the task found after the
    // press has to come from the retry button.
    m_model->workflowStore().cancelWorkflowAutosave();
    child("retrySaveButton")->click();
    EXPECT_NE(m_model->workflowStore().workflowAutosaveTask(), nullptr) << "the delayed save is asked again";
}

TEST_F(ReportCustomizationPageTest, SavesTheEmailOnlyWhenAsked) {
    showTheStateSettings();
    auto* access = child<WorkspaceDisclosure>("fullTextAccess");
    EXPECT_FALSE(access->isExpanded());
    access->header()->click();
    auto* field = child<QLineEdit>("emailField");
    auto* save = child<WorkspaceButton>("saveEmailButton");
    // Reads the model's settings afresh at each call, so the same helper serves before, during and
    // after a save.
    const auto saved = [this] { return m_model->applicationSettings().state().unpaywallEmail; };
    EXPECT_FALSE(save->isEnabled());
    EXPECT_FALSE(child("retryFullTextButton")->isEnabled());
    QTest::keyClicks(field, QStringLiteral("reader@example.org"));
    EXPECT_TRUE(save->isEnabled());
    test::drainEvents();
    EXPECT_EQ(saved(), "") << "typing saves nothing";

    // While the save runs the button says so and waits (held here while it
    // is looked at; left free the save may end before the click returns).
    {
        // The gate holds the workers for the length of this block, so the save cannot end while
        // the button is looked at. The closing brace lets it go on; the wait below would run into
        // its deadline if the gate were still held.
        test::WorkerGate saving(*m_model);
        save->click();
        EXPECT_TRUE(m_page->savingEmail());
        EXPECT_EQ(save->text(), QStringLiteral("正在保存…"));
        EXPECT_FALSE(save->isEnabled());
    }
    // savingEmail() turns false after a refusal just as after a success, so the stored address and
    // the error label are checked separately.
    ASSERT_TRUE(eventually([&] { return !m_page->savingEmail(); }));
    EXPECT_EQ(saved(), "reader@example.org");
    EXPECT_FALSE(child<WorkspaceLabel>("emailError")->isVisible());

    // The saved address (the state's now) drives the label and the backfill.
    test::drainEvents();
    EXPECT_EQ(child<WorkspaceLabel>("accessSubtitle")->text(), QStringLiteral("已设置联系邮箱"));
    // No message may be there beforehand, or the wait after the click would end on an old one.
    ASSERT_EQ(m_model->messages().currentStatusMessage(), std::nullopt);
    child("retryFullTextButton")->click();
    ASSERT_TRUE(eventually([&] { return m_model->messages().currentStatusMessage().has_value(); }));
    // The count is 0 because the model holds no paper to fetch; the message still appears, which
    // shows that the press was taken up.
    EXPECT_EQ(m_model->messages().currentStatusMessage(), BackgroundPrefetch::backfillMessage(0));

    // A refusal shows under the field and keeps what was typed.
    field->clear();
    QTest::keyClicks(field, QStringLiteral("not-an-address"));
    save->click();
    ASSERT_TRUE(eventually([&] { return !m_page->savingEmail(); }));
    EXPECT_EQ(child<WorkspaceLabel>("emailError")->text(),
              QStringLiteral("请输入有效的邮箱地址，或清空后保存。"));
    EXPECT_EQ(field->text(), QStringLiteral("not-an-address"));
    // A refused address must not replace the one saved earlier, even though the field now shows
    // something else.
    EXPECT_EQ(saved(), "reader@example.org");

    // Return in an empty field saves the empty address (the button could not).
    field->clear();
    EXPECT_FALSE(save->isEnabled());
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(eventually([&] { return !m_page->savingEmail(); }));
    EXPECT_EQ(saved(), "");
    EXPECT_FALSE(child<WorkspaceLabel>("emailError")->isVisible())
        << "a save that went through clears the error";
}

TEST_F(ReportCustomizationPageTest, TurningFullTextOnWithoutAnEmailOpensTheAccessGroup) {
    // Typed but not saved, so neither the model nor m_shown knows this text; the present that
    // follows has to clear it.
    QTest::keyClicks(child<QLineEdit>("emailField"), QStringLiteral("typed"));
    edit([](test::ReportCustomizationTestState& shown) { shown.research.fullTextAnalysisEnabled = true; });
    EXPECT_TRUE(m_page->fullTextAccessExpanded());
    // Unsaved typing gives way to the saved (empty) address.
    EXPECT_TRUE(child<QLineEdit>("emailField")->text().isEmpty());
    // The counterpart of the module switch test: there an address was shown together with full
    // text and the backlog started, here the address is empty and it must not.
    EXPECT_FALSE(m_model->backgroundPrefetch().hasPrefetchWork("wf-1"));
    EXPECT_EQ(m_page->contentTab(), ReportContentTab::fullText);
    // Another workflow keeps the full-text tab while full text is on.
    child("tab:abstract")->click();
    EXPECT_EQ(m_page->contentTab(), ReportContentTab::abstract);
    // "wf-2" exists in the shown fields alone; the changed id is enough for the page to drop the
    // tab picked for the workflow before and go back to the full-text one.
    edit([](test::ReportCustomizationTestState& shown) { shown.workflows.selectedWorkflowID = "wf-2"; });
    EXPECT_EQ(m_page->contentTab(), ReportContentTab::fullText);
}

TEST_F(ReportCustomizationPageTest, OpensTheSampleSheetWithTheCurrentTabsSelection) {
    edit([](test::ReportCustomizationTestState& shown) {
        shown.research.fullTextAnalysisEnabled = true;
        shown.research.fullTextReportStructure =
            ReportStructure({ReportModule::keyFindings, ReportModule::shortHook});
    });
    child("exampleButton")->click();
    test::drainEvents();
    // A QPointer turns null when its object is destroyed, so the check at the end proves that the
    // sheet was deleted and not merely hidden; a plain pointer would dangle there.
    QPointer<QDialog> sheet = m_page->exampleSheet();
    ASSERT_NE(sheet, nullptr);
    auto* example = sheet->findChild<ReportContentExampleSheet*>();
    ASSERT_NE(example, nullptr);
    // One block for each of the two modules in the full-text structure set above, so the sheet
    // follows the current selection and not the whole catalogue of nine.
    EXPECT_EQ(example->moduleBlockCount(), 2);
    const auto labels = example->findChildren<WorkspaceLabel*>();
    // Looks for the caption in any label, so the test does not depend on where in the sheet it
    // stands.
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [](const WorkspaceLabel* label) {
        return label->text() == QStringLiteral("全文报告 · 按当前勾选内容展示");
    }));
    example->findChild<QAbstractButton*>(QStringLiteral("doneButton"))->click();
    test::drainEvents();
    EXPECT_TRUE(sheet.isNull());
    EXPECT_EQ(m_page->exampleSheet(), nullptr);
}

} // namespace
