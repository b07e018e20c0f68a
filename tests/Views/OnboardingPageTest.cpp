/*
 * Drives an OnboardingPage built on a loaded AppModel and checks the two directions of its data
 * separately. What the page displays comes from `m_shown`, presented by show(), which also runs
 * when the page reports a new step. What a press or edit does lands in the model, and the tests
 * read it there or from the database. The two are not joined: a press leaves `m_shown` as it was,
 * so a test that needs both sides to agree sets both. Saves use worker threads, so settle() comes
 * before a check on whether one took place.
 */
#include "Views/Onboarding/OnboardingPage.h"
#include "Shell/WorkspaceButton.h"
#include "Shell/WorkspaceChip.h"
#include "Shell/WorkspaceLabel.h"
#include "Shell/WorkspaceStepper.h"
#include "StateSupport/AppModelTestSupport.h"
#include "StateSupport/AwaitTask.h"
#include "Storage/AppDatabase.h"
#include "Storage/SettingsRepository.h"

#include "OnboardingTestState.h"

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QCheckBox>
#include <QLineEdit>
#include <QTimeEdit>

#include <gtest/gtest.h>

namespace vellicor::test {
namespace {

// The guide over a real, loaded state. The test sets what the page shows
// (`m_shown`, presented for the step the page asks for); a press changes
// the state, which the test reads back.
class OnboardingPageTest : public AppModelTest {
protected:
    // The model is loaded and its pending events are drained before the page exists, so load
    // results do not mix with a test's edits. `stepChanged` has to lead to show(), or the page
    // would move to a step without receiving its values.
    OnboardingPageTest() {
        m_model = makeModel();
        awaitTask(m_model->reload().reloadState());
        drainEvents();
        m_page = std::make_unique<OnboardingPage>(OnboardingPage::Actions{
            m_model->workflowLifecycle(), m_model->research(), m_model->researchProfileEditing(),
            m_model->scheduleEditorValues(), m_model->applicationSettings()});
        QObject::connect(m_page.get(), &OnboardingPage::stepChanged, m_page.get(), [this] { show(); });
        show();
    }
    // The page was built from parts of the model, so it is destroyed first.
    ~OnboardingPageTest() override {
        m_page.reset();
        m_model.reset();
    }

    template <class Widget = QAbstractButton>
    Widget* child(const QString& name) const {
        // A match needs both the type and the object name. A miss is a test failure, so checks
        // that a widget is absent call findChild directly.
        auto* widget = m_page->findChild<Widget*>(name);
        EXPECT_NE(widget, nullptr) << name.toStdString();
        return widget;
    }
    // Applies `m_shown` for the step the page asks for.
    void show() { m_page->apply(m_shown.present(m_page->step())); }
    QString counter() const { return child<WorkspaceLabel>(QStringLiteral("stepCounter"))->text(); }
    // isHidden() reads the widget's own flag; isVisible() would also depend on the page being on
    // screen.
    bool visible(const char* name) const { return !child(QString::fromLatin1(name))->isHidden(); }
    // Lets a save the page started finish and its outcome land.
    void settle() {
        // One wait is not enough: a finished job reports back through the event queue, and
        // handling that may start another. A fixed number of rounds also suits tests that expect
        // no save and so have no condition to wait for.
        for (int round = 0; round < 40; ++round) {
            m_model->context().environment().workers->waitForDone();
            drainEvents();
        }
    }
    // Reads the database and not the model's state, so true means the save was written.
    bool onboardingCompletedInStore() const {
        return m_model->services().database->settings().loadAppSettings().onboardingCompleted;
    }
    // Everything the guide's own controls edit.
    struct Edited {
        WorkflowStoreState store;
        ResearchState research;
        ApplicationSettingsState settings;
        bool operator==(const Edited&) const = default;
    };
    Edited edited() const {
        return {m_model->workflowStore().state(), m_model->research().state(),
                m_model->applicationSettings().state()};
    }

    std::unique_ptr<AppModel> m_model;
    OnboardingTestState m_shown;
    std::unique_ptr<OnboardingPage> m_page;
};

TEST_F(OnboardingPageTest, TabsAndNavigationMoveWithoutSaving) {
    EXPECT_EQ(counter(), QStringLiteral("步骤 1 / 5"));
    EXPECT_FALSE(visible("backButton"));
    EXPECT_TRUE(visible("nextButton"));
    EXPECT_FALSE(visible("finishButton"));
    const auto before = edited();

    // Tab names count from 0 and the counter from 1, so `tab:4` is step 5 of 5, the last, where
    // finish takes the place of next.
    child(QStringLiteral("tab:4"))->click();
    EXPECT_EQ(m_page->step(), OnboardingStep::schedule);
    EXPECT_EQ(counter(), QStringLiteral("步骤 5 / 5"));
    EXPECT_TRUE(visible("finishButton"));
    EXPECT_FALSE(visible("nextButton"));
    EXPECT_EQ(child(QStringLiteral("finishButton"))->text(), QStringLiteral("完成并开始使用"));

    child(QStringLiteral("backButton"))->click();
    EXPECT_EQ(m_page->step(), OnboardingStep::outputs);
    child(QStringLiteral("nextButton"))->click();
    EXPECT_EQ(m_page->step(), OnboardingStep::schedule);
    // Gives a save that navigation might have started time to land; without it the two checks
    // below could pass too early.
    settle();
    EXPECT_TRUE(edited() == before);
    EXPECT_FALSE(onboardingCompletedInStore());

    m_shown.workflows.isSaving = true;
    m_shown.setBanners("保存失败");
    show();
    EXPECT_FALSE(child(QStringLiteral("finishButton"))->isEnabled());
    EXPECT_EQ(child(QStringLiteral("finishButton"))->text(), QStringLiteral("保存中..."));
    EXPECT_FALSE(child(QStringLiteral("headerSkipButton"))->isEnabled());
    EXPECT_FALSE(child(QStringLiteral("footerSkipButton"))->isEnabled());
    EXPECT_TRUE(child(QStringLiteral("backButton"))->isEnabled());
    EXPECT_TRUE(child(QStringLiteral("tab:0"))->isEnabled());
    EXPECT_NE(m_page->findChild<QWidget*>(QStringLiteral("onboardingBanner")), nullptr);

    m_shown = {};
    show();
    // The banner must be gone from the widget tree, as a hidden one would still be found.
    EXPECT_EQ(m_page->findChild<QWidget*>(QStringLiteral("onboardingBanner")), nullptr);
}

// Finishing takes up a topic still typed; skipping leaves it out. Either
// saves with the guide marked completed.
struct GuideEnd {
    const char* button;
    bool takesTypedTopic;
};

// WithParamInterface adds just the parameter; TestWithParam would bring in a second
// ::testing::Test base beside the fixture's.
class OnboardingPageEndTest : public OnboardingPageTest, public ::testing::WithParamInterface<GuideEnd> {};

TEST_P(OnboardingPageEndTest, ThePressSavesWithTheGuideCompleted) {
    // The topic goes into the model and not into `m_shown`, so a topic taken up must have come
    // from the model.
    m_model->research().update([](ResearchState& state) { state.researchTopicDraft = "电池"; });
    m_page->showStep(OnboardingStep::schedule);
    child(QString::fromLatin1(GetParam().button))->click();
    settle();
    EXPECT_TRUE(onboardingCompletedInStore());
    const auto& topics = m_model->research().state().researchTopics;
    EXPECT_EQ(std::find(topics.begin(), topics.end(), "电池") != topics.end(), GetParam().takesTypedTopic);
}

INSTANTIATE_TEST_SUITE_P(Presses, OnboardingPageEndTest,
                         ::testing::Values(GuideEnd{"finishButton", true},
                                           GuideEnd{"headerSkipButton", false},
                                           GuideEnd{"footerSkipButton", false}),
                         // Named by the button, so a test's name is the same in every run.
                         [](const ::testing::TestParamInfo<GuideEnd>& info) {
                             return std::string(info.param.button);
                         });

TEST_F(OnboardingPageTest, ScheduleControlsEditTheFields) {
    m_model->workflowStore().update([](WorkflowStoreState& state) {
        state.digestWeekdays = {ScheduleWeekday::friday};
        // 23:00 lies outside the range of 6:00 to 10:59 checked below, and 3:00 is compared again
        // there, so those checks fail if a random button does nothing.
        state.fetchTime = QTime(23, 0);
        state.digestTime = QTime(3, 0);
    });
    // The store's interval is not set here, so the 8 expected later is the shown 7 plus one step.
    m_shown.workflows.fetchIntervalDays = 7;
    m_shown.workflows.digestWeekdays = {ScheduleWeekday::friday};
    show();
    m_page->showStep(OnboardingStep::schedule);

    auto* friday =
        child<WorkspaceChip>(QStringLiteral("weekday:%1").arg(static_cast<int>(ScheduleWeekday::friday)));
    EXPECT_TRUE(friday->isChecked());
    // A click would normally uncheck the chip, but the set of days must not become empty: the chip
    // stays checked and the store keeps Friday.
    friday->click();
    EXPECT_TRUE(friday->isChecked()) << "the only day stays selected";
    EXPECT_EQ(m_model->workflowStore().state().digestWeekdays,
              std::set<ScheduleWeekday>{ScheduleWeekday::friday});
    auto* monday =
        child<WorkspaceChip>(QStringLiteral("weekday:%1").arg(static_cast<int>(ScheduleWeekday::monday)));
    monday->click();
    EXPECT_EQ(m_model->workflowStore().state().digestWeekdays,
              (std::set<ScheduleWeekday>{ScheduleWeekday::monday, ScheduleWeekday::friday}));

    auto* stepper = child<WorkspaceStepper>(QStringLiteral("fetchIntervalStepper"));
    EXPECT_EQ(stepper->value(), 7);
    EXPECT_EQ(stepper->minimum(), 1);
    EXPECT_EQ(stepper->maximum(), 30);
    stepper->incrementButton()->click();
    EXPECT_EQ(m_model->workflowStore().state().fetchIntervalDays, 8);
    child(QStringLiteral("randomFetchTimeButton"))->click();
    child(QStringLiteral("randomDigestTimeButton"))->click();
    child<QCheckBox>(QStringLiteral("launchAtLoginToggle"))->click();
    const auto& store = m_model->workflowStore().state();
    EXPECT_GE(store.fetchTime, QTime(6, 0)) << "a suggested fetch time";
    EXPECT_LE(store.fetchTime, QTime(10, 59));
    EXPECT_TRUE(store.digestTime.isValid());
    EXPECT_NE(store.digestTime, QTime(3, 0)) << "a suggested report time";
    EXPECT_TRUE(m_model->applicationSettings().state().launchAtLoginEnabled);

    // Values from the state do not echo back as edits.
    const auto before = edited();
    m_shown.workflows.fetchTime = QTime(8, 15);
    // The toggle is on in the model by now. If applying this false counted as a user edit, the
    // model would flip to false and the comparison with `before` would fail.
    m_shown.settings.launchAtLoginEnabled = false;
    show();
    EXPECT_EQ(child<QTimeEdit>(QStringLiteral("fetchTimeEdit"))->time(), QTime(8, 15));
    EXPECT_FALSE(child<QCheckBox>(QStringLiteral("launchAtLoginToggle"))->isChecked());
    EXPECT_TRUE(edited() == before);
}

TEST_F(OnboardingPageTest, ResearchStepEditsTopics) {
    m_model->research().update([](ResearchState& state) { state.researchTopics = {"催化"}; });
    m_shown.research.researchTopics = {"催化"};
    m_shown.research.researchTopicError = "这个研究方向已经添加过了。";
    show();
    m_page->showStep(OnboardingStep::research);
    EXPECT_EQ(child<WorkspaceLabel>(QStringLiteral("topicError"))->text(),
              QStringLiteral("这个研究方向已经添加过了。"));
    // Emitting textEdited stands for typing; QLineEdit does not send it for setText(). The draft
    // lands in the model, and the add button then turns it into a topic.
    child<QLineEdit>(QStringLiteral("topicDraftField"))->textEdited(QStringLiteral("电池"));
    EXPECT_EQ(m_model->research().state().researchTopicDraft, "电池");
    child(QStringLiteral("addTopicButton"))->click();
    EXPECT_EQ(m_model->research().state().researchTopics, (std::vector<std::string>{"催化", "电池"}));
    child<WorkspaceChip>(QStringLiteral("topic:催化"))->removeRequested();
    EXPECT_EQ(m_model->research().state().researchTopics, std::vector<std::string>{"电池"});
}

} // namespace
} // namespace vellicor::test

namespace vellicor::test {
namespace {

TEST_F(OnboardingPageTest, StepContentFromAnEditorIsBuiltAfreshEachTimeItsStepShows) {
    const auto before = edited();
    // The page keeps the factory and calls it again later, so `built`, captured by reference, has
    // to outlive the last tab click.
    int built = 0;
    m_page->setStepContent(OnboardingStep::subscriptions, [&built] {
        ++built;
        auto* content = new QWidget;
        content->setObjectName(QStringLiteral("embeddedSubscriptions"));
        return content;
    });
    EXPECT_EQ(built, 1) << "the step shown is rebuilt at once";
    EXPECT_EQ(child<WorkspaceLabel>(QStringLiteral("introTitle"))->text(), QStringLiteral("文献订阅"));
    EXPECT_NE(m_page->findChild<QWidget*>(QStringLiteral("embeddedSubscriptions")), nullptr);

    // Research is not the step on show, so its factory waits until `tab:2` is pressed. The content
    // then replaces the page's own topic field.
    m_page->setStepContent(OnboardingStep::research, [] {
        auto* content = new QWidget;
        content->setObjectName(QStringLiteral("embeddedResearch"));
        return content;
    });
    EXPECT_EQ(m_page->findChild<QWidget*>(QStringLiteral("embeddedResearch")), nullptr);
    child(QStringLiteral("tab:2"))->click();
    EXPECT_NE(m_page->findChild<QWidget*>(QStringLiteral("embeddedResearch")), nullptr);
    EXPECT_EQ(m_page->findChild<QLineEdit*>(QStringLiteral("topicDraftField")), nullptr);
    child(QStringLiteral("tab:0"))->click();
    // Coming back builds the content a second time instead of reusing the first widget: 1 at
    // setStepContent, 2 here.
    EXPECT_EQ(built, 2);
    EXPECT_TRUE(edited() == before);
}

} // namespace
} // namespace vellicor::test
